/*
 * Paints one strip of a drum score for the tick window t0 to t1: chord names in a header, and
 * below them beat ticks, the selection, the playhead and simplified drum notation. Everything
 * horizontal goes through tick_to_x, which clamps to the window, so items that cross an edge are
 * cut there. Later layers cover earlier ones, so the drum hits stay on top. Nearby hits are merged
 * into one symbol group, whose pitches pick the staff lines and whose loudest velocity sets the
 * ink.
 */
#include "player_kit/panel/notation.hpp"

#include <algorithm>
#include <vector>

#include "controls.hpp"
#include "gui/shape.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

constexpr gui::Color32 kPaper = gui::Color32::opaque(238, 227, 199);
constexpr gui::Color32 kInk = gui::Color32::opaque(37, 43, 41);
constexpr gui::Color32 kRedInk = gui::Color32::opaque(158, 50, 29);
constexpr gui::Color32 kRule = gui::Color32::opaque(162, 148, 116);

// These keys are the hi-hats, crashes, rides, splash and china of the General MIDI drum map. The
// gaps are deliberate: 54 and 56, for example, are tambourine and cowbell.
bool is_cymbal(std::uint8_t key) {
    switch (key) {
        case 42:
        case 44:
        case 46:
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 57:
        case 59:
            return true;
        default:
            return false;
    }
}
bool is_bass_drum(std::uint8_t key) {
    return key == 35 || key == 36;
}
bool is_snare(std::uint8_t key) {
    return key >= 37 && key <= 40;
}

// Louder hits are more opaque: velocity 0 gives alpha 0.38 and 127 just under 1. The colour
// channels are multiplied by alpha because Rgba holds premultiplied values.
gui::Color32 hit_ink(std::uint8_t velocity) {
    const float a = static_cast<float>(velocity) / 205.0f + 0.38f;
    return gui::Rgba{0.0185f * a, 0.02416f * a, 0.02217f * a, a}.to_color32();
}

}  // namespace

// An empty or reversed window gives x0, which avoids dividing by zero. Clamping first keeps the
// unsigned subtraction from wrapping, and subtracting before the float conversion keeps precision
// at large ticks. Tick 720 in 480..960 lands halfway between x0 and x1.
float tick_to_x(std::uint64_t t, std::uint64_t t0, std::uint64_t t1, float x0, float x1) {
    if (t1 <= t0) return x0;
    const std::uint64_t c = std::clamp(t, t0, t1);
    return x0 + static_cast<float>(c - t0) * (x1 - x0) / static_cast<float>(t1 - t0);
}

// Needs t1 >= t0, as the beat count subtracts them unsigned, and score.events sorted by start_tick
// for the binary search.
void draw_chords_and_rhythm(const gui::Painter& p, const player::Score& score, gui::Rect v,
                            std::uint64_t t0, std::uint64_t t1, std::uint64_t play_tick,
                            const BeatSelection& selection, const PanelContext& context) {
    const float x0 = v.min.x;
    const float y0 = v.min.y;
    const float x1 = v.max.x;
    const float y1 = v.max.y;
    const std::uint64_t q = score.ticks_per_quarter;
    const auto x = [&](std::uint64_t t) { return tick_to_x(t, t0, t1, x0, x1); };

    // Paper and header.
    p.rect_filled(v, gui::CornerRadius::same(1), kPaper);
    const vidid_studio::GradientStop shading[] = {
        {0.0f, gui::Color32::premultiplied(0, 0, 0, 54)},
        {0.12f, gui::Color32::transparent()},
        {0.6f, gui::Color32::premultiplied(37, 37, 37, 37)},
        {1.0f, gui::Color32::premultiplied(0, 0, 0, 22)}};
    vidid_studio::paint_gradient_rect(p, v, false, shading);
    // The header takes 46% of the height within 19 to 32 units; a strip 60 high puts hb at 27.6.
    const float hb = y0 + std::clamp(0.46f * (y1 - y0), 19.0f, 32.0f);
    const gui::FontId label_font = proportional(y1 - y0 < 52.0f ? 16.0f : 19.0f);
    const gui::Color32 current_fill = gui::Rgba{0.588f, 0.392f, 0.168f, 0.65f}.to_color32();

    for (const player::ChordLabel& section : score.chords) {
        // Ranges are half open, so a section ending exactly at t0 is left out.
        if (!(section.end_tick > t0 && section.start_tick < t1)) continue;
        const float xs = x(section.start_tick);
        const float xe = x(section.end_tick);
        const bool current = section.start_tick <= play_tick && play_tick < section.end_tick;
        if (current) {
            p.rect_filled({{xs, y0}, {xe, y1}}, {}, current_fill);
            p.line_segment({xs, y0 + 1.0f}, {xe, y0 + 1.0f}, gui::Stroke{2.0f, kRedInk});
        }
        p.line_segment({xs, y0 + 3.0f}, {xs, y1 - 3.0f}, gui::Stroke{1.0f, kRule});
        const float pad = std::min((xe - xs) * 0.08f, 11.0f);
        const float w = text_width(p.context(), section.symbol, label_font);
        vidid_studio::paint_fitted_label(
            p, {{xs + pad, y0 + 1.0f}, {std::min(xs + pad + w + 0.3f, xe - pad), hb - 1.0f}},
            section.symbol, label_font, current ? kRedInk : kInk);
    }

    // Beat ticks.
    if (q > 0) {
        // Rounds up so that a partial last beat still gets its tick: 1000 ticks with q = 480 make
        // 3.
        const std::uint64_t beats = (t1 - t0 + q - 1) / q;
        for (std::uint64_t k = 0; k < beats; ++k) {
            const float bx = x(t0 + k * q);
            p.line_segment({bx, y1 - 4.0f}, {bx, y1}, gui::Stroke{1.0f, kRule});
        }
    }

    // The beat selection.
    if (selection.present()) {
        const float sx0 = x(std::uint64_t{selection.first} * q);
        const float sx1 = x(std::uint64_t{selection.end} * q);
        // Both ends clamp to the same edge when the selection lies outside the window, and then
        // nothing is drawn.
        if (sx1 > sx0) {
            p.rect_filled({{sx0, y0}, {sx1, y1}}, {},
                          gui::Rgba{0.37f, 0.1355f, 0.0109f, 0.37f}.to_color32());
            for (const float sx : {sx0, sx1}) {
                p.line_segment({sx, y0}, {sx, y1}, gui::Stroke{2.0f, kRedInk});
            }
            p.rect_filled({{sx0, y0}, {sx0 + 8.0f, y0 + 4.0f}}, {}, kRedInk);
            p.rect_filled({{sx1 - 8.0f, y0}, {sx1, y0 + 4.0f}}, {}, kRedInk);
        }
    }

    const float yb = y1 - 2.0f;
    if (context.playing) {
        const float px = x(play_tick);
        p.line_segment({px, hb}, {px, yb}, gui::Stroke{1.6f, kRedInk});
        p.convex_polygon({{px - 4.0f, hb}, {px + 4.0f, hb}, {px, hb + 4.0f}}, kRedInk, {});
    }

    // Drum notation.
    const float hr = yb - hb;
    const float s = std::clamp(hr / 29.0f, 0.68f, 1.0f);
    // The width of a quarter note, limited so that hit spacing stays sensible at extreme zoom.
    const float bw = std::clamp(x(t0 + q) - x(t0), 18.0f, 66.0f);
    // Bass, snare and cymbal lines stack upward from here. In a strip 60 high, s is 1 and they
    // fall at 51.3, 44.75 and 37.8 below the top.
    const float bass_line = std::min(yb - 5.85f * s, (yb + hb) / 2.0f + 8.5f * s);
    const float snare_line = bass_line - 6.55f * s;
    const float cymbal_line = bass_line - 13.5f * s;
    const float merge = std::max(10.5f * s, 0.13f * bw);

    const auto& events = score.events;
    // Skips to the first event starting in the window; one that began earlier is not drawn, even
    // if it still sounds.
    auto it = std::partition_point(events.begin(), events.end(),
                                   [t0](const player::ScoreEvent& e) { return e.start_tick < t0; });
    const auto hit_x = [&](const player::ScoreEvent& e) {
        // Shifts the symbol right so it clears the beat line, but keeps its centre 7.5 units
        // inside the right edge.
        return std::min(x(e.start_tick) + 0.19f * bw, x1 - 7.5f);
    };
    while (it != events.end() && it->start_tick < t1) {
        const float xg = hit_x(*it);
        bool sounding = false;
        bool long_note = false;
        bool cymbal = false;
        bool bass = false;
        bool snare = false;
        std::uint8_t loudest = 0;
        auto group_end = it;
        // Distance is measured from the group's first hit, not the previous one, so a fast roll
        // splits into several groups instead of chaining into one. The first event skips the
        // distance test, so each pass consumes at least one.
        while (group_end != events.end() && group_end->start_tick < t1 &&
               (group_end == it || hit_x(*group_end) - xg < merge)) {
            const player::ScoreEvent& e = *group_end;
            sounding = sounding || (e.start_tick <= play_tick && play_tick < e.end_tick);
            // A note of a quarter and a half or longer, 720 ticks with q = 480, makes the heads of
            // the whole group hollow.
            long_note = long_note || e.end_tick - e.start_tick >= q + q / 2;
            cymbal = cymbal || is_cymbal(e.pitch);
            bass = bass || is_bass_drum(e.pitch);
            snare = snare || is_snare(e.pitch);
            loudest = std::max(loudest, e.velocity);
            ++group_end;
        }
        it = group_end;

        const gui::Color32 color = context.playing && sounding ? kRedInk : hit_ink(loudest);
        if (cymbal) {
            const float d = 3.2f * s;
            const gui::Stroke pen{1.3f, color};
            p.line_segment({xg - d, cymbal_line - d}, {xg + d, cymbal_line + d}, pen);
            p.line_segment({xg - d, cymbal_line + d}, {xg + d, cymbal_line - d}, pen);
        }
        const auto head = [&](float line) {
            const gui::Vec2 radius{4.1f * s, 2.75f * s};
            if (long_note) {
                p.ellipse_stroke({xg, line}, radius, gui::Stroke{1.5f, color});
            } else {
                p.ellipse_filled({xg, line}, radius, color);
            }
        };
        if (bass) head(bass_line);
        // Pitches outside the three families, such as 45, use the snare line, but only when the
        // group has no bass drum or cymbal.
        if (snare || (!bass && !cymbal)) head(snare_line);
        // Loud groups get an accent wedge under the header, if the drum area is tall enough to
        // hold it.
        if (loudest >= 104 && hr > 27.0f) {
            p.path({{xg - 3.0f, hb + 0.5f}, {xg + 3.0f, hb + 2.4f}, {xg - 3.0f, hb + 4.3f}}, false,
                   gui::Stroke{1.3f, color});
        }
    }
}

}  // namespace player_kit
