/*
 * Draws a drum kit into a rectangle and turns a touch on it into a note to audition. The kit is a
 * table of pieces in relative units, which draw_drum_kit scales to the rectangle and paints in
 * layers: background, pulse band, stands, pieces, corner screws. The contact argument goes both
 * ways: it brings the touch, the last note and its glow, and takes back hit and hit_note. Hits are
 * stored while painting, so the paint order also decides which note remains.
 */
#include "player_kit/stage/drum_kit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string_view>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "gui/shape.hpp"
#include "player_kit/stage/finish.hpp"
#include "player_kit/stage/pulse_band.hpp"
#include "vidid_studio/components/instrument.hpp"
#include "vidid_studio/components/instrument/texture.hpp"

namespace player_kit {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

float fsin(float x) {
    return static_cast<float>(base::sin_f64(x));
}
float fcos(float x) {
    return static_cast<float>(base::cos_f64(x));
}

gui::Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return gui::Color32::opaque(r, g, b);
}
gui::Color32 black(std::uint8_t alpha) {
    return gui::Color32::premultiplied(0, 0, 0, alpha);
}

enum class Piece : std::uint8_t { Kick, HighTom, MidTom, FloorTom, Snare, HiHat, Crash, Ride };

// Geometry is relative, so one table serves rectangles of different sizes. For a kit 1292 wide and
// 400 high, the kick's centre lies 0.5 * 1292 = 646 from the kit's left edge and 0.664 * 400 =
// 265.6 from its top, with a radius of 0.292 * 400 = 116.8.
struct PieceSpec {
    Piece piece;
    float fx;
    float fy;
    float fr;
    std::uint8_t note;
    bool cymbal;
    // Pitches that light this piece. The span owns nothing; it points at the constant arrays
    // below.
    std::span<const std::uint8_t> family;
};

// No pitch appears in two of these lists, so one note lights at most one piece, and a pitch in
// none of them, such as 54, lights nothing. The pulse band's lane_of repeats the snare, kick, hat
// and cymbal keys, so keep the two in step.
constexpr std::uint8_t kKickKeys[] = {35, 36};
constexpr std::uint8_t kSnareKeys[] = {37, 38, 39, 40};
constexpr std::uint8_t kHatKeys[] = {42, 44, 46};
constexpr std::uint8_t kFloorTomKeys[] = {41, 43, 45};
constexpr std::uint8_t kMidTomKeys[] = {47, 48};
constexpr std::uint8_t kCrashKeys[] = {49, 52, 55, 57};
constexpr std::uint8_t kHighTomKeys[] = {50};
constexpr std::uint8_t kRideKeys[] = {51, 53, 59};

// Order matters: later entries are painted over earlier ones, and where two touched discs overlap,
// the later entry's note wins.
constexpr PieceSpec kPieces[] = {
    {Piece::Kick, 0.5f, 0.664f, 0.292f, 36, false, kKickKeys},
    {Piece::HighTom, 0.399f, 0.222f, 0.172f, 50, false, kHighTomKeys},
    {Piece::MidTom, 0.579f, 0.215f, 0.186f, 47, false, kMidTomKeys},
    {Piece::FloorTom, 0.747f, 0.68f, 0.244f, 45, false, kFloorTomKeys},
    {Piece::Snare, 0.269f, 0.69f, 0.231f, 38, false, kSnareKeys},
    {Piece::HiHat, 0.102f, 0.59f, 0.193f, 42, true, kHatKeys},
    {Piece::Crash, 0.186f, 0.255f, 0.226f, 49, true, kCrashKeys},
    {Piece::Ride, 0.873f, 0.345f, 0.286f, 51, true, kRideKeys},
};

bool in_family(std::span<const std::uint8_t> family, std::uint8_t key) {
    return std::find(family.begin(), family.end(), key) != family.end();
}

// The audition note of a tap at f = distance / radius (f <= 1).
player::AuditionEvent tap_note(const PieceSpec& piece_desc, float f, float effort) {
    const float closeness = std::clamp(1.0f - 0.8f * f, 0.0f, 1.0f);
    const int velocity =
        std::clamp(base::round_sat<int>(28.0f + 56.0f * effort + 42.0f * closeness), 1, 127);
    player::AuditionEvent note;
    note.velocity = static_cast<std::uint8_t>(velocity);
    note.string = 0;
    // The pitches chosen here belong to the tapped piece's own family, so in_family can light that
    // same piece when the note comes back as last_note. Changes must keep that match.
    switch (piece_desc.piece) {
        case Piece::Snare:
            note.pitch = f > 0.79f ? 37 : 38;
            note.duration_ms = 350;
            break;
        case Piece::HiHat:
            note.pitch = f > 0.58f ? 46 : 42;
            note.duration_ms = 1300;
            break;
        case Piece::Ride:
            note.pitch = f < 0.23f ? 53 : 51;
            note.duration_ms = 1300;
            break;
        case Piece::Crash:
            note.pitch = 49;
            note.duration_ms = 1300;
            break;
        default:
            note.pitch = piece_desc.note;
            note.duration_ms = 350;
            break;
    }
    return note;
}

gui::Rect square(gui::Vec2 c, float side) {
    return {{c.x - side / 2.0f, c.y - side / 2.0f}, {c.x + side / 2.0f, c.y + side / 2.0f}};
}

gui::FontId monospace(float size) {
    return gui::FontId{size, gui::FontFamily::monospace()};
}

// Spreads n lugs evenly round the rim. The half step moves the first one off the x axis: with n =
// 8 the angles start at 22.5 and 67.5 degrees. The tubes run from 0.892 to 1.024 of r, so their
// ends show just past the rim.
void paint_lugs(const gui::Painter& p, gui::Vec2 c, float r, int n) {
    for (int k = 0; k < n; ++k) {
        const float angle = (static_cast<float>(k) + 0.5f) / static_cast<float>(n) * kTau;
        const float cs = fcos(angle);
        const float sn = fsin(angle);
        const gui::Vec2 at{c.x + 0.956f * r * cs, c.y + 0.956f * r * sn};
        paint_tube(p, {at.x - 0.064f * r * cs, at.y - 0.064f * r * sn},
                   {at.x + 0.068f * r * cs, at.y + 0.068f * r * sn},
                   std::clamp(0.15f * r, 4.0f, 7.0f));
        paint_bolt(p, at, std::clamp(0.07f * r, 2.1f, 3.8f));
    }
}

}  // namespace

// Imitates a round metal tube with parallel strokes, whose offsets along the unit normal and
// widths scale with width. For a tube drawn left to right the normal points up the screen, so the
// bright strip at offset 0.29 sits above the middle; swapping from and to moves it to the other
// side.
void paint_tube(const gui::Painter& p, gui::Vec2 from, gui::Vec2 to, float width) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = static_cast<float>(base::hypot_f64(dx, dy));
    gui::Vec2 n{0.0f, 0.0f};
    // Equal ends give no direction and a zero divisor, so the normal stays zero and no stroke is
    // shifted.
    if (length > 0.0f) n = {dy / length, -dx / length};
    struct Layer {
        float offset;
        float stroke;
        gui::Color32 color;
    };
    // Order matters: the first stroke leaves a dark edge of 0.1 * width on both sides of the
    // second, and the narrower ones after it lie inside that.
    const Layer layers[] = {{0.0f, 1.2f, rgb(0x14, 0x16, 0x13)},
                            {0.0f, 1.0f, rgb(0x77, 0x77, 0x71)},
                            {0.29f, 0.26f, rgb(0xE5, 0xE0, 0xD2)},
                            {-0.14f, 0.32f, rgb(0x41, 0x46, 0x47)},
                            {0.4f, 0.06f, rgb(0xFF, 0xFB, 0xEC)}};
    for (const Layer& l : layers) {
        const gui::Vec2 o{n.x * l.offset * width, n.y * l.offset * width};
        p.line_segment({from.x + o.x, from.y + o.y}, {to.x + o.x, to.y + o.y},
                       gui::Stroke{l.stroke * width, l.color});
    }
}

void paint_bolt(const gui::Painter& p, gui::Vec2 c, float radius) {
    p.circle_filled({c.x, c.y + 0.4f * radius}, 1.1f * radius, black(180));
    p.circle_filled(c, radius, rgb(0xB8, 0xAC, 0x99));
    p.circle_filled({c.x, c.y + 0.08f * radius}, 0.84f * radius, rgb(0x49, 0x49, 0x46));
    p.circle_filled({c.x - 0.16f * radius, c.y - 0.23f * radius}, 0.64f * radius,
                    rgb(0xE1, 0xDC, 0xCC));
    p.circle_filled(c, 0.35f * radius, rgb(0x17, 0x18, 0x18));
}

void paint_glow_dot(const gui::Painter& p, gui::Color32 color, gui::Vec2 c, float radius) {
    // Pairs of radius factor and brightness, largest first, so that the faint halo lies under the
    // full-strength core.
    const float rings[4][2] = {{3.6f, 0.05f}, {2.5f, 0.1f}, {1.65f, 0.15f}, {1.0f, 1.0f}};
    for (const auto& [k, a] : rings) p.circle_filled(c, k * radius, gui::scale_linear(color, a));
    p.circle_filled({c.x - 0.18f * radius, c.y - 0.3f * radius}, 0.44f * radius,
                    gui::Color32::opaque(255, 255, 255));
}

// Caps the kit at 3.23 times the height: a rectangle 400 high gives at most 1292, and what is left
// over becomes side margins for the pulse band. std::min would hand back a NaN width as it is,
// hence the separate test.
float drum_kit_width(gui::Rect rect) {
    const float h = rect.max.y - rect.min.y;
    const float width = rect.max.x - rect.min.x;
    if (std::isnan(width)) return 3.23f * h;
    return std::min(width, 3.23f * h);
}

// contact.hit is only set here and not cleared, so a caller that keeps a StageContact between
// frames has to reset it first. The touch must be in the same coordinates as rect, because it is
// tested against the circles being painted.
void draw_drum_kit(const gui::Painter& p, gui::Rect rect, const StageInput& input,
                   StageContact& contact) {
    const float x0 = rect.min.x;
    const float y0 = rect.min.y;
    const float x1 = rect.max.x;
    const float y1 = rect.max.y;
    const float h = y1 - y0;
    const float w = drum_kit_width(rect);
    const float cx = (x0 + x1) / 2.0f;
    const float cy = (y0 + y1) / 2.0f;
    const float left = cx - w / 2.0f;
    const float top = y0;
    const float d = std::isnan(h) ? 0.347f * w : std::min(0.347f * w, h);

    // Background.
    const vidid_studio::GradientStop stops[] = {{0.0f, rgb(33, 26, 25)}, {1.0f, rgb(16, 18, 20)}};
    vidid_studio::paint_gradient_rect(p, rect, false, stops);
    vidid_studio::paint_material_texture(2, p, rect);
    p.rect_filled(rect, {}, black(78));

    // Runs before the pieces, so a disc under the same touch replaces a note the band has stored.
    // It takes w to work out the margins beside the kit.
    draw_pulse_band(p, rect, input, contact, w);

    struct Placed {
        gui::Vec2 c;
        float r;
    };
    Placed placed[std::size(kPieces)];
    for (std::size_t i = 0; i < std::size(kPieces); ++i) {
        placed[i] = {{left + kPieces[i].fx * w, top + kPieces[i].fy * h}, kPieces[i].fr * d};
    }

    // Stands.
    for (const Placed& piece : placed) {
        const gui::Vec2 hub{piece.c.x + 0.4f * (cx - piece.c.x), cy};
        paint_tube(p, hub, piece.c, 6.0f);
        paint_bolt(p, hub, 6.0f);
        for (int i = 0; i < 3; ++i) {
            const float angle = static_cast<float>(i) * kTau / 3.0f + 0.43f;
            // The legs stand 120 degrees apart and reach 1.22 of the radius, so their tips still
            // show once the disc covers the rest.
            const gui::Vec2 end{piece.c.x + 1.22f * piece.r * fcos(angle),
                                piece.c.y + 1.22f * piece.r * fsin(angle)};
            paint_tube(p, piece.c, end, 3.0f);
            p.circle_filled(end, 3.0f, rgb(13, 16, 17));
        }
    }

    // The score's time at the play position, for the lights.
    std::uint64_t t = 0;
    std::uint64_t tolerance = 0;
    if (input.score != nullptr) {
        const double q = static_cast<double>(input.score->ticks_per_quarter);
        t = base::sat_cast<std::uint64_t>(q * input.play_position);
        tolerance = input.score->ticks_per_quarter / 5u;
    }

    for (std::size_t i = 0; i < std::size(kPieces); ++i) {
        const PieceSpec& piece_desc = kPieces[i];
        const gui::Vec2 c = placed[i].c;
        const float r = placed[i].r;

        bool hit_here = false;
        if (contact.contact) {
            // Distance as a share of the radius, with the rim itself counted as a hit. A radius of
            // 0 gives infinity or NaN, which fails the test below, so an empty rectangle takes no
            // hit.
            const float f =
                static_cast<float>(base::hypot_f64(contact.x - c.x, contact.y - c.y)) / r;
            if (f <= 1.0f) {
                hit_here = true;
                contact.hit = true;
                contact.hit_note = tap_note(piece_desc, f, input.effort);
            }
        }

        float glow = 0.0f;
        if (contact.last_note && in_family(piece_desc.family, contact.last_note->pitch)) {
            glow = contact.glow;
        }
        float score_level = 0.0f;
        if (input.score != nullptr) {
            if (const player::ScoreEvent* e =
                    sounding_event(*input.score, t, input.playing, tolerance, piece_desc.family)) {
                score_level = static_cast<float>(e->velocity) / 127.0f;
            }
        }
        // The stronger source wins instead of the two adding up. A score velocity of 64 alone
        // gives about 0.5.
        const float level = std::max(score_level, glow);
        const gui::Color32 ring = piece_desc.cymbal ? rgb(255, 203, 97) : input.accent;

        const std::pair<float, std::uint8_t> shadows[] = {{0.23f, 49}, {0.16f, 79}, {0.1f, 144}};
        for (const auto& [k, a] : shadows) {
            p.circle_filled({c.x + 0.1f * r, c.y + k * r}, 1.02f * r, black(a));
        }

        if (piece_desc.cymbal) {
            p.circle_filled({c.x, c.y + 1.8f}, r, rgb(115, 80, 39));
            // With a side of 2 * r, the round finish inside the square meets the cymbal's rim.
            draw_instrument_finish(p, square(c, 2.0f * r),
                                   piece_desc.piece == Piece::Crash ? kCrashFinish : kCymbalFinish);
            for (const float k : {0.22f, 0.24f, 0.81f, 0.88f, 0.97f}) {
                p.circle_stroke(c, k * r, gui::Stroke{0.65f, black(79)});
            }
            p.circle_stroke(c, r - 0.6f, gui::Stroke{0.82f, rgb(255, 229, 172)});
            p.circle_filled(c, 0.146f * r, rgb(42, 36, 27));
            paint_bolt(p, c, 4.7f);
            const float n = static_cast<float>(piece_desc.note);
            // The note number serves as an angle in radians, which turns the bar differently on
            // each cymbal yet keeps it still from frame to frame.
            const gui::Vec2 felt{6.0f * fcos(n), 6.0f * fsin(n)};
            paint_tube(p, {c.x - felt.x, c.y - felt.y}, {c.x + felt.x, c.y + felt.y}, 2.8f);
            const std::string_view size = piece_desc.piece == Piece::HiHat   ? "14\u2033"
                                          : piece_desc.piece == Piece::Crash ? "16\u2033"
                                                                             : "20\u2033";
            const gui::Vec2 lc{c.x, c.y + 0.58f * r};
            const float bw = 1.15f * r;
            const float bh = 0.38f * r;
            vidid_studio::paint_fitted_label(
                p, {{lc.x - bw / 2.0f, lc.y - bh / 2.0f}, {lc.x + bw / 2.0f, lc.y + bh / 2.0f}},
                size, monospace(std::min(0.22f * r, 12.0f)), rgb(70, 53, 32));
        } else {
            const std::pair<float, gui::Color32> shells[] = {
                {1.0f, rgb(0x13, 0x15, 0x17)},  {0.975f, rgb(0x83, 0x82, 0x80)},
                {0.96f, rgb(0xEF, 0xE9, 0xD9)}, {0.93f, rgb(0x3D, 0x40, 0x41)},
                {0.89f, rgb(0xD8, 0xCD, 0xBB)}, {0.875f, rgb(0x10, 0x10, 0x0F)}};
            // Falling radii leave thin rings of the earlier colours visible, so the list has to
            // run from large to small.
            for (const auto& [k, color] : shells) p.circle_filled(c, k * r, color);
            draw_instrument_finish(p, square(c, 1.67f * r), kHeadFinish);
            const gui::Stroke inner_ring{0.65f, black(132)};
            if (piece_desc.piece == Piece::Snare) {
                p.circle_stroke(c, 0.77f * r, inner_ring);
                paint_lugs(p, c, r, 8);
            } else {
                const bool kick = piece_desc.piece == Piece::Kick;
                // Tints the head painted above. The fill is not fully opaque, so the grain shows
                // through, less on the kick with alpha 243 than on the toms with 191.
                p.circle_filled(c, 0.84f * r,
                                kick ? gui::Color32::from_unmultiplied(11, 19, 23, 243)
                                     : gui::Color32::from_unmultiplied(125, 37, 25, 191));
                p.circle_stroke(c, 0.77f * r, inner_ring);
                if (kick) {
                    const gui::Vec2 lc{c.x, c.y - 0.1f * r};
                    const float bw = 1.12f * r;
                    const float bh = 0.42f * r;
                    vidid_studio::paint_fitted_label(p,
                                                     {{lc.x - bw / 2.0f, lc.y - bh / 2.0f},
                                                      {lc.x + bw / 2.0f, lc.y + bh / 2.0f}},
                                                     "VIREL", monospace(0.24f * r),
                                                     rgb(236, 232, 217));
                    const gui::Vec2 port{c.x + 0.35f * r, c.y + 0.41f * r};
                    p.circle_filled(port, 0.15f * r, rgb(4, 6, 5));
                    p.circle_stroke(port, 0.15f * r, gui::Stroke{1.0f, rgb(156, 156, 147)});
                    paint_lugs(p, c, r, 10);
                } else {
                    paint_lugs(p, c, r, 6);
                }
            }
        }

        // Follows the body so that the light lies on top. The marker ring grows with level, from
        // 0.165 of the radius at 0.5 to 0.25 at 1. A sounding event with velocity 0 and no glow
        // draws nothing.
        if (level > 0.0f) {
            p.circle_filled(c, 0.83f * r, gui::scale_linear(ring, 0.23f * level));
            p.circle_stroke(c, 0.86f * r, gui::Stroke{2.3f, ring});
            const gui::Vec2 spot{c.x + 0.28f * r, c.y - 0.19f * r};
            p.circle_stroke(spot, (0.17f * level + 0.08f) * r, gui::Stroke{1.2f, ring});
            paint_glow_dot(p, ring, spot, 2.9f);
        }
        if (hit_here) {
            p.circle_stroke(c, 0.94f * r, gui::Stroke{1.5f, gui::Color32::opaque(255, 255, 255)});
        }
    }

    for (const gui::Vec2 screw :
         {gui::Vec2{x0 + 7.0f, y0 + 8.0f}, gui::Vec2{x0 + 7.0f, y1 - 8.0f},
          gui::Vec2{x1 - 7.0f, y0 + 8.0f}, gui::Vec2{x1 - 7.0f, y1 - 8.0f}}) {
        paint_bolt(p, screw, 3.5f);
    }
}

}  // namespace player_kit
