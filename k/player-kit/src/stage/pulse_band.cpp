/*
 * Draws four small step panels in the margins beside the drum kit, showing the current bar of the
 * score as sixteen steps for each lane. It first sorts the bar's events into a table of lanes and
 * steps, then paints the panels from that table. The same pass tests the touch against the cells
 * and stores the note of a touched step in contact. Bars are taken as four quarters long.
 */
#include "player_kit/stage/pulse_band.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.hpp"
#include "gui/shape.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

namespace {

// The lane of a drum key: 0 snare, 1 kick, 2 hi-hat, 3 cymbals; -1 for the
// toms and every other key.
int lane_of(std::uint8_t key) {
    switch (key) {
        case 37:
        case 38:
        case 39:
        case 40:
            return 0;
        case 35:
        case 36:
            return 1;
        case 42:
        case 44:
        case 46:
            return 2;
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 57:
        case 59:
            return 3;
        default:
            return -1;
    }
}

std::uint8_t scaled_byte(std::uint8_t c, float factor) {
    return base::sat_cast<std::uint8_t>(
        std::clamp(static_cast<float>(c) * factor + 0.5f, 0.0f, 255.0f));
}

// Scales alpha along with the colour, so the result stays validly premultiplied and fades instead
// of turning black.
gui::Color32 scaled(gui::Color32 c, float factor) {
    return gui::Color32::premultiplied(scaled_byte(c.r, factor), scaled_byte(c.g, factor),
                                       scaled_byte(c.b, factor), scaled_byte(c.a, factor));
}

}  // namespace

void draw_pulse_band(const gui::Painter& painter, gui::Rect rect, const StageInput& input,
                     StageContact& contact, float kit_width) {
    const float x0 = rect.min.x;
    const float y0 = rect.min.y;
    const float x1 = rect.max.x;
    const float y1 = rect.max.y;
    const float side = ((x1 - x0) - kit_width) / 2.0f;
    const float pw = std::min(side - 26.0f, 220.0f);
    // A panel needs 74, so each margin must be at least 100 wide: a 1500 wide rectangle with a
    // 1292 wide kit leaves 104 and panels of 78. The negated test also rejects NaN. Returning here
    // skips the touch test as well.
    if (!(pw >= 74.0f)) return;
    const float ph = 0.382f * std::min(y1 - y0, 208.0f);
    const float cy = (y0 + y1) / 2.0f;

    // The current bar and step.
    const double q = input.play_position;
    const std::uint64_t quarters = base::sat_cast<std::uint64_t>(std::max(q, 0.0));
    // Integer division drops to the start of the bar: position 9.3 gives 9, then 8.
    const std::uint64_t bar = quarters / 4u * 4u;
    int current_step = -1;
    if (std::isfinite(q)) {
        // fmod keeps the sign of q, so negative positions are shifted up: -0.5 becomes 3.5 and
        // step 14, while 9.3 becomes 1.3 and step 5. A position that is not finite leaves -1,
        // which matches no cell.
        double in_bar = std::fmod(q, 4.0);
        if (in_bar < 0.0) in_bar += 4.0;
        current_step = base::sat_cast<int>(std::floor(4.0 * in_bar));
    }

    // The loudest event of each lane and step of the bar (the earlier on a tie).
    std::array<std::array<const player::ScoreEvent*, 16>, 4> steps{};
    if (input.score != nullptr && input.score->ticks_per_quarter > 0) {
        const std::uint64_t tq = input.score->ticks_per_quarter;
        // Lets a note played slightly early count towards the bar it leads into. With 480 ticks
        // per quarter this is 53, so the bar starting at tick 3840 takes events from 3787 up to
        // 5706.
        const std::uint64_t ninth = tq / 9u;
        const std::uint64_t bar_start = base::sat_mul(bar, tq);
        const std::uint64_t bar_end = base::sat_mul(base::sat_add(bar, std::uint64_t{4}), tq);
        const auto& events = input.score->events;
        // The binary search and the early end of the loop below both rely on events being sorted
        // by start_tick.
        auto it = std::partition_point(events.begin(), events.end(), [&](const auto& e) {
            return base::sat_add(e.start_tick, ninth) < bar_start;
        });
        for (; it != events.end() && base::sat_add(it->start_tick, ninth) < bar_end; ++it) {
            const int lane = lane_of(it->pitch);
            if (lane < 0) continue;
            const std::uint64_t offset = base::sat_sub(it->start_tick, bar_start);
            // Rounds to the nearest sixteenth: with tq = 480, an offset of 200 gives (800 + 240) /
            // 480 = 2. An offset of 1866, still inside the bar, would round to 16, so the cap
            // keeps the index within the array.
            const std::uint64_t step = std::min<std::uint64_t>(
                15, base::sat_add(base::sat_mul(offset, std::uint64_t{4}), tq / 2u) / tq);
            const player::ScoreEvent*& kept = steps[static_cast<std::size_t>(lane)][step];
            if (kept == nullptr || it->velocity > kept->velocity) kept = &*it;
        }
    }

    for (int lane = 0; lane < 4; ++lane) {
        const gui::Color32 color = lane < 2 ? input.accent : gui::Color32::opaque(255, 194, 103);
        const gui::Color32 dim = scaled(color, 0.36f);
        // Lanes 0 and 1 go to the left margin, 2 and 3 to the right; even lanes sit above the
        // middle and odd ones below.
        const float px = lane < 2 ? x0 + 0.51f * side : x1 - 0.51f * side;
        const float py = lane % 2 == 0 ? cy - 0.56f * ph : cy + 0.56f * ph;
        const gui::Rect panel{{px - pw / 2.0f, py - ph / 2.0f}, {px + pw / 2.0f, py + ph / 2.0f}};
        const gui::Painter p = painter.with_clip(panel);
        vidid_studio::paint_screen_bezel(p, panel, color);
        vidid_studio::paint_fitted_label(p, {panel.min, {panel.max.x, panel.min.y + 20.0f}},
                                         input.piece_labels[static_cast<std::size_t>(lane)],
                                         gui::FontId{11.5f, gui::FontFamily::proportional()},
                                         gui::Color32::opaque(255, 237, 215));
        const float gl = panel.min.x + 7.0f;
        const float sw = ((panel.max.x - 7.0f) - gl) / 16.0f;
        const float gt = panel.min.y + 20.0f;
        const float gb = panel.max.y - 6.0f;
        const float gh = gb - gt;
        const float baseline = panel.max.y - 6.0f;
        for (int s = 0; s < 16; ++s) {
            const float xc = gl + (static_cast<float>(s) + 0.5f) * sw;
            const gui::Rect cell{{xc - sw / 2.0f, gt}, {xc + sw / 2.0f, gb}};
            // Both edges count, so a touch exactly on a shared border lights two cells, and the
            // later step's note wins if it has one.
            const bool touched = contact.contact && contact.x >= cell.min.x &&
                                 contact.x <= cell.max.x && contact.y >= cell.min.y &&
                                 contact.y <= cell.max.y;
            const bool lit = touched || (input.playing && s == current_step);
            if (lit) p.rect_filled(cell, {}, gui::scale_linear(color, 0.2f));
            const float tick = s % 4 == 0 ? 4.0f : 1.5f;
            const gui::Color32 white = gui::Color32::opaque(255, 255, 255);
            p.line_segment({xc, baseline - tick}, {xc, baseline},
                           gui::Stroke{0.45f * sw, lit ? white : dim});
            const player::ScoreEvent* e =
                steps[static_cast<std::size_t>(lane)][static_cast<std::size_t>(s)];
            // An empty step can still light up under a touch, but it stores no hit.
            if (e == nullptr) continue;
            const float a = static_cast<float>(e->velocity) / 127.0f;
            // Brightness runs from 0.46 up to 1 at velocity 127, so quiet notes stay visible; the
            // bar's height follows velocity directly.
            const gui::Color32 bar_color = lit ? white : scaled(color, 0.46f + 0.54f * a);
            const float bx0 = xc - sw / 2.0f + 0.21f * sw;
            const float bx1 = xc + sw / 2.0f - 0.21f * sw;
            const float by0 = baseline - a * gh;
            p.rect_filled({{bx0, by0}, {bx1, baseline}}, {}, bar_color);
            p.line_segment({bx0, by0}, {bx1, by0}, gui::Stroke{1.4f, color});
            if (touched) {
                contact.hit = true;
                // The touch replays the event's own pitch and velocity instead of deriving them
                // from the position, as the kit's tap_note does.
                contact.hit_note.duration_ms = lane < 2 ? 320 : 910;
                contact.hit_note.pitch = e->pitch;
                contact.hit_note.string = e->lane;
                contact.hit_note.velocity = e->velocity;
                contact.hit_note.reserved = 0;
            }
        }
    }
}

}  // namespace player_kit
