// Seven-segment digits, the analog level meter, fitted labels and the focus
// marker.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/fmath.hpp"
#include "base/text.hpp"
#include "geometry.hpp"
#include "gui/interact.hpp"
#include "gui/text/galley.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace vidid_studio {

using detail::disc;
using detail::line;
using detail::rgb;
using detail::rgba;

// Bit i of the mask lights entry i of kSegments in paint_seven_segment_glyph, so the two orders
// must change together. For example '2' is 91 = 1 + 2 + 8 + 16 + 64: top, upper right, bottom,
// lower left and middle.
std::uint8_t seven_segment_mask(char32_t ch) {
    switch (ch) {
        case U'+':
            return 64;
        case U'-':
            return 64;
        case U'0':
            return 63;
        case U'1':
            return 6;
        case U'2':
            return 91;
        case U'3':
            return 79;
        case U'4':
            return 102;
        case U'5':
            return 109;
        case U'6':
            return 125;
        case U'7':
            return 7;
        case U'8':
            return 127;
        case U'9':
            return 111;
        // An unknown character, a space included, lights nothing, so the glyph appears as seven
        // dim segments.
        default:
            return 0;
    }
}

// The size is the length of one segment, so the digit is about one size wide and two sizes high
// around (cx, cy). Unlit segments are drawn too, in a dim tone.
void paint_seven_segment_glyph(const gui::Painter& painter, char32_t ch, gui::Color32 color,
                               float cx, float cy, float size) {
    struct Segment {
        float u, v;
        bool horizontal;
    };
    static constexpr std::array<Segment, 7> kSegments = {{
        {0.0f, -1.0f, true},    // top
        {0.5f, -0.5f, false},   // upper right
        {0.5f, 0.5f, false},    // lower right
        {0.0f, 1.0f, true},     // bottom
        {-0.5f, 0.5f, false},   // lower left
        {-0.5f, -0.5f, false},  // upper left
        {0.0f, 0.0f, true},     // middle
    }};
    const float s = size;
    const std::uint8_t mask = seven_segment_mask(ch);
    const gui::Color32 glow = panel_scale(color, 0.13f);
    const gui::Color32 dim = panel_scale(color, 0.09f);
    for (std::size_t i = 0; i < kSegments.size(); ++i) {
        const Segment& seg = kSegments[i];
        // The glyph leans: x moves right as v goes up.
        const float e = cx + (seg.u - 0.06f * seg.v) * s;
        const float c = cy + seg.v * s;
        // (d, h) is the vector along the segment. An upright one drifts by -0.06 of the size on
        // its way down, the same lean as the centres above, so the strokes stay in line.
        const float d = seg.horizontal ? s : -0.06f * s;
        const float h = seg.horizontal ? 0.0f : s;
        // The tips stop at 0.46 of the length, which leaves a gap at the joints, and the shoulders
        // stand 0.08 to either side. At size 10 a horizontal bar runs from -4.6 to 4.6 and is 1.6
        // thick.
        std::vector<gui::Vec2> hexagon = {
            {e - 0.46f * d, c - 0.46f * h},
            {e - 0.38f * d + 0.08f * h, c - 0.38f * h - 0.08f * d},
            {e + 0.38f * d + 0.08f * h, c + 0.38f * h - 0.08f * d},
            {e + 0.46f * d, c + 0.46f * h},
            {e + 0.38f * d - 0.08f * h, c + 0.38f * h + 0.08f * d},
            {e - 0.38f * d - 0.08f * h, c - 0.38f * h + 0.08f * d},
        };
        if ((mask >> i) & 1u) {
            // The broad glow goes down first so that the segment itself lies on top of it.
            line(painter, {e - 0.35f * d, c - 0.35f * h}, {e + 0.35f * d, c + 0.35f * h}, 0.4f * s,
                 glow);
            painter.convex_polygon(std::move(hexagon), color, gui::Stroke{});
        } else {
            painter.convex_polygon(std::move(hexagon), dim, gui::Stroke{});
        }
    }
    // '+' shares the mask of '-', the middle bar alone; this upright stroke is what tells them
    // apart.
    if (ch == U'+') line(painter, {cx, cy - 0.46f * s}, {cx, cy + 0.46f * s}, 0.15f * s, color);
}

// Returns the needle's place along the scale, 0 at the left end and 1 at the right. An unlit meter
// or a level that is not finite keeps -60 dB, which clamps to 0.
float vu_needle_position(bool lit, float level) {
    float db = -60.0f;
    if (lit && std::isfinite(level)) {
        // The floor keeps zero and negative levels out of the logarithm; it corresponds to -100
        // dB.
        db = 20.0f * static_cast<float>(base::log10_f64(std::max(level, 0.00001f)));
    }
    // Two straight pieces meet at -12 dB, where both give 0.5, so the upper 12 dB get half the
    // scale. A level of 0.5 is about -6 dB and lands at 0.75, under the label for -6.
    const float g = db < -12.0f ? (36.0f + db) / 48.0f : db / 24.0f + 1.0f;
    return std::clamp(g, 0.0f, 1.0f);
}

void paint_vu_meter(const gui::Painter& painter, gui::Rect rect, bool lit, float level) {
    const gui::Color32 ink = rgb(57, 45, 36);
    const gui::Color32 red = rgb(179, 57, 34);
    const float cx = (rect.min.x + rect.max.x) / 2.0f;
    const float cy = (rect.min.y + rect.max.y) / 2.0f;
    const float face_w = std::min(rect.width(), 186.0f);
    const float face_h = std::min(rect.height(), 0.61f * rect.width());
    const gui::Rect face = detail::centred({cx, cy}, face_w, face_h);

    paint_recessed_well(painter, face, lit ? rgb(255, 239, 193) : rgb(189, 178, 153));
    const gui::Color32 clear = gui::Color32::transparent();
    const std::array<GradientStop, 4> vertical = {{{0.0f, rgba(0, 0, 0, 74)},
                                                   {0.28f, clear},
                                                   {0.73f, rgba(53, 53, 53, 53)},
                                                   {1.0f, rgba(0, 0, 0, 62)}}};
    const std::array<GradientStop, 4> horizontal = {
        {{0.0f, rgba(0, 0, 0, 53)}, {0.14f, clear}, {0.86f, clear}, {1.0f, rgba(0, 0, 0, 53)}}};
    paint_gradient_rect(painter, face, false, vertical);
    paint_gradient_rect(painter, face, true, horizontal);

    // The scale is an arc of a circle whose centre lies below the face.
    const float chord = std::min(0.79f * face_w, 2.16f * face_h);
    const float sagitta = std::min(0.28f * face_h, 0.17f * chord);
    // The circle through an arc of this chord and height. A face of 100 by 61 has chord 79 and
    // height 13.4, giving a radius of about 64.8. The floor of 1 in the divisor avoids dividing by
    // zero on a flat face.
    const float radius = chord * chord / (8.0f * std::max(sagitta, 1.0f)) + sagitta / 2.0f;
    // Puts the top of the arc 0.3 of the face height below the upper edge.
    const gui::Vec2 pivot{cx, face.min.y + radius + 0.3f * face_h};
    const float half_angle =
        static_cast<float>(base::asin_f64(std::min(1.0f, std::max(0.0f, (chord / 2.0f) / radius))));
    const auto angle_of = [&](int k) {
        // Since y grows downwards, -pi / 2 points straight up: tick 12 is upright, and ticks 0 and
        // 24 lie half_angle to either side.
        return (static_cast<float>(k) / 24.0f * 2.0f - 1.0f) * half_angle - detail::kPi / 2.0f;
    };
    const auto on_circle = [&](float angle, float r) {
        return gui::Vec2{pivot.x + r * detail::cos_f(angle), pivot.y + r * detail::sin_f(angle)};
    };

    const gui::Painter p = painter.with_clip(face.expand(-1.0f));
    for (int k = 0; k <= 24; ++k) {
        const float a = angle_of(k);
        const bool major = k % 6 == 0;
        const gui::Color32 tone = k < 18 ? ink : red;
        const float length = major ? 5.6f : 2.9f;
        line(p, on_circle(a, radius), on_circle(a, radius - length), major ? 1.3f : 0.72f, tone);
        // The arc is made of 24 short lines, each running to the next tick, so the last tick
        // starts none.
        if (k < 24) {
            line(p, on_circle(a, radius), on_circle(angle_of(k + 1), radius), k < 18 ? 1.0f : 2.1f,
                 tone);
        }
    }
    if (chord >= 52.0f) {
        static constexpr const char* kLabels[5] = {"\u221236", "\u221224", "\u221212", "\u22126",
                                                   "0"};
        const gui::FontId font{9.0f, gui::FontFamily::proportional()};
        for (int j = 0; j < 5; ++j) {
            // Between 52 and 77 there is room for every other label only: -36, -12 and 0.
            if (chord < 77.0f && j % 2 == 1) continue;
            const int k = j * 6;
            const gui::Vec2 at = on_circle(angle_of(k), radius + 0.14f * face_h);
            paint_fitted_label(p, detail::centred(at, 19.0f, 12.0f), kLabels[j], font,
                               k < 18 ? ink : red);
        }
    }
    if (face_h >= 47.0f && chord >= 77.0f) {
        paint_fitted_label(p, detail::centred({cx, cy + 4.0f}, 37.0f, 13.0f), "dBFS",
                           gui::FontId{9.0f, gui::FontFamily::proportional()}, ink);
    }

    const float g = vu_needle_position(lit, level);
    const gui::Vec2 tip =
        on_circle(half_angle * (2.0f * g - 1.0f) - detail::kPi / 2.0f, radius + 1.0f);
    // The needle starts at the bottom of the face, not at the arc's centre, which lies lower. Only
    // its tip gives the reading.
    const gui::Vec2 foot{cx, face.max.y};
    line(p, foot, {tip.x + 2.0f, tip.y + 1.6f}, 1.8f, rgba(0, 0, 0, 62));
    line(p, foot, tip, 1.5f, red);

    const float bar = 0.2f * chord;
    // Drawn after the needle to cover its foot; the clip cuts off the part below the face.
    p.rect_filled(detail::rect_xyxy(cx - bar, face.max.y - 4.0f, cx + bar, face.max.y + 4.0f),
                  detail::corners(2), ink);
    disc(p, cx, face.max.y, 5.0f, rgb(36, 35, 35));
    disc(p, cx - 0.6f, face.max.y - 2.4f, 1.3f, rgb(173, 153, 128));
}

namespace {

// Characters as the layout shows them (an ill-formed sequence is one U+FFFD).
bool seven_or_more_characters(std::string_view text) {
    // Ill-formed bytes are replaced before counting, so such text still gets a count rather than
    // falling to 0.
    return base::count_scalars(base::replace_invalid_utf8(text)).value_or(0) >= 7;
}

}  // namespace

void paint_fitted_label(const gui::Painter& painter, gui::Rect rect, std::string_view text,
                        const gui::FontId& font, gui::Color32 color) {
    const float w = rect.width();
    const float h = rect.height();
    // The negated comparisons also turn away a width or height that is not a number.
    if (!(w >= 2.0f) || text.empty() || !(h >= 3.0f)) return;
    gui::Context& ctx = painter.context();
    gui::Galley galley = gui::layout_single_line(ctx, std::string(text), font);
    // A width ratio that is not a number gives way to the height ratio.
    const float scale = std::fmin(w / galley.size.x, h / galley.size.y);
    if (!(scale >= 1.0f)) {
        // Rounds down to half points, with 6 as the minimum. A 9 point font at scale 0.77 gives
        // 13.86, then 13, then 6.5. At the minimum the text may still be too wide, and the clip
        // below trims it.
        const float size = std::max(std::floor(scale * font.size * 2.0f), 12.0f) / 2.0f;
        bool wrapped = false;
        // Two rows are tried only when one row would be small, the box is tall enough and the text
        // is long enough to break. A height of 24 gives 24 / 2.42 = 9.9 points.
        if (h >= 21.0f && size < 9.5f && seven_or_more_characters(text)) {
            const gui::FontId wrap_font{std::clamp(h / 2.42f, 8.0f, 10.5f), font.family};
            gui::Galley candidate = gui::layout_wrapped(ctx, std::string(text), wrap_font, w);
            // A wrapped layout that overflows is dropped in favour of the shrunken single row.
            if (candidate.size.y <= h && candidate.size.x <= w + 0.5f) {
                galley = std::move(candidate);
                wrapped = true;
            }
        }
        if (!wrapped) galley = gui::layout_single_line(ctx, std::string(text), {size, font.family});
    }
    if (galley.rows.empty()) return;
    const gui::Vec2 centre{(rect.min.x + rect.max.x) / 2.0f, (rect.min.y + rect.max.y) / 2.0f};
    const gui::Vec2 top_left{centre.x - galley.size.x / 2.0f, centre.y - galley.size.y / 2.0f};
    gui::paint_galley(painter.with_clip(rect.expand(0.75f)), top_left, galley, color);
}

void paint_focus_marker(const gui::Painter& painter, gui::Rect rect, const gui::Response& response,
                        gui::Color32 color) {
    gui::Context& ctx = painter.context();
    // The frame needs both the window and the control to have focus. With either missing, a
    // hovered control gets only the small corner mark at its lower left.
    if (gui::window_has_focus(ctx) && gui::has_focus(ctx, response.id)) {
        painter.rect_stroke(rect.expand(-1.5f), detail::corners(0), gui::Stroke{2.0f, color},
                            gui::StrokeKind::Inside);
    } else if (response.hovered) {
        const gui::Color32 faint = panel_scale(color, 0.75f);
        const gui::Vec2 corner{rect.min.x + 3.0f, rect.max.y - 3.0f};
        line(painter, corner, {rect.min.x + 3.0f, rect.max.y - 9.0f}, 1.5f, faint);
        line(painter, corner, {rect.min.x + 9.0f, rect.max.y - 3.0f}, 1.5f, faint);
    }
}

}  // namespace vidid_studio
