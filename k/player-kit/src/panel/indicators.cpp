/*
 * Draws a small screen holding a round view of the score's current bar, with a level meter on
 * either side. bar_steps turns the play position into sixteen steps, each with its loudest
 * velocity, and draw_indicators lays them out as spokes on a circle around the beat number. The
 * meter height comes from context.meter_level through lit_meter_segments. No state is kept between
 * calls, and without a score just the empty glass is painted.
 */
#include "player_kit/panel/indicators.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "controls.hpp"
#include "gui/ui.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

// play_position counts quarter notes and wraps at the score's length. Events must be sorted by
// start_tick, because the scan stops at the first one that belongs to a later bar.
BarSteps bar_steps(const player::Score& score, double play_position) {
    BarSteps steps;
    const std::uint64_t q = score.ticks_per_quarter;
    if (q == 0) return steps;
    const double length = static_cast<double>(score.length_ticks) / static_cast<double>(q);
    double position = std::fmod(play_position, length);
    // fmod keeps the sign of its input: with a length of 16, position -1 becomes 15.
    if (position < 0.0) position += length;
    steps.tick = base::sat_cast<std::uint64_t>(position * static_cast<double>(q));
    const std::uint64_t bar = 4 * q;
    steps.bar_start = steps.tick / bar * bar;
    steps.current = static_cast<std::uint8_t>(
        std::min<std::uint64_t>((steps.tick - steps.bar_start) * 4 / q, 15));
    // A hit slightly ahead of the beat belongs to the bar it leads into. With q = 480 the margin
    // is 53 ticks, so a hit at 1870 counts on step 0 of the bar at 1920.
    const std::uint64_t early = q / 9;
    const auto first = std::find_if(score.events.begin(), score.events.end(), [&](const auto& e) {
        return e.start_tick + early >= steps.bar_start;
    });
    for (auto it = first; it != score.events.end(); ++it) {
        if (it->start_tick + early >= steps.bar_start + bar) break;
        const std::uint64_t offset =
            it->start_tick > steps.bar_start ? it->start_tick - steps.bar_start : 0;
        // Rounds to the nearest sixteenth: with q = 480, offset 59 gives step 0 and 60 gives step
        // 1. Offset 1860 would round to 16, hence the cap.
        const std::uint64_t step = std::min<std::uint64_t>(15, (offset * 4 + q / 2) / q);
        steps.velocity[step] = std::max(steps.velocity[step], it->velocity);
    }
    return steps;
}

// Rounds up, so the faintest signal lights one segment: 0.25 gives 4.5 and lights 5. A negative
// level gives NaN, which fails the comparison and lights none.
std::uint8_t lit_meter_segments(float level) {
    const float lit = 9.0f * std::sqrt(level);
    std::uint8_t n = 0;
    while (n < 9 && lit > static_cast<float>(n)) ++n;
    return n;
}

namespace {

constexpr gui::Color32 kScreenWell = gui::Color32::opaque(23, 24, 26);
constexpr gui::Color32 kSilentStep = gui::Color32::opaque(106, 84, 81);
constexpr gui::Color32 kCurrentStep = gui::Color32::opaque(255, 255, 255);

// Each channel c x 0.19 + 0.5, clamped and truncated.
gui::Color32 dimmed(gui::Color32 c) {
    const auto ch = [](std::uint8_t v) {
        return base::sat_cast<std::uint8_t>(
            std::clamp(static_cast<float>(v) * 0.19f + 0.5f, 0.0f, 255.0f));
    };
    return gui::Color32::premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

}  // namespace

void draw_indicators(gui::Ui& ui, gui::Rect r, const PanelContext& context) {
    const gui::Painter p = ui.painter().with_clip(r.expand(3.0f));
    vidid_studio::paint_recessed_well(p, r, kScreenWell);
    const vidid_studio::GradientStop glass[] = {
        {0.0f, gui::Color32::premultiplied(28, 28, 28, 28)},
        {0.31f, gui::Color32::transparent()},
        {0.98f, gui::Color32::premultiplied(0, 0, 0, 86)},
    };
    vidid_studio::paint_gradient_rect(p, r.expand(-1.0f), false, glass);
    if (!context.score) return;

    const BarSteps steps = bar_steps(*context.score, context.play_position);
    const gui::Color32 accent = accent_of(context);
    const gui::Rect inner = r.expand(-4.0f);
    const gui::Vec2 c = center(inner);
    const float radius = 0.44f * inner.height();

    for (std::uint8_t j = 0; j < 16; ++j) {
        // The quarter-turn offset puts step 0 at the top; steps then run clockwise, with step 4 at
        // the right.
        const double theta = 2.0 * std::numbers::pi * (static_cast<double>(j) / 16.0 - 0.25);
        const float cs = static_cast<float>(base::cos_f64(theta));
        const float sn = static_cast<float>(base::sin_f64(theta));
        const gui::Vec2 rim{c.x + radius * cs, c.y + radius * sn};
        // Spokes grow inward from the rim, from 0.12 of the radius when silent to 0.45 at velocity
        // 127.
        const float length =
            radius * (0.12f + 0.33f * static_cast<float>(steps.velocity[j]) / 127.0f);
        const gui::Vec2 tip{rim.x - length * cs, rim.y - length * sn};
        const bool current = j == steps.current;
        gui::Color32 color = kSilentStep;
        if (current && context.playing) {
            color = kCurrentStep;
        } else if (current || steps.velocity[j] > 0) {
            // When stopped, the current step takes a hit colour even if it is silent, so the
            // position stays visible.
            color = j % 4 == 0 ? kAmber : accent;
        }
        p.line_segment(rim, tip, gui::Stroke{3.0f, color});
        if (current && context.playing) {
            vidid_studio::paint_led(p, kCurrentStep, true, rim.x, rim.y, 2.4f);
        }
    }
    vidid_studio::paint_seven_segment_glyph(p, U'1' + steps.current / 4, kAmber, c.x, c.y, 7.0f);

    const float half = inner.width() / 2.0f;
    const float width = std::max((half - radius) * 0.52f, 3.0f);
    const float bottom = inner.max.y - 4.0f;
    const std::uint8_t lit = lit_meter_segments(context.meter_level);
    for (const float side : {-1.0f, 1.0f}) {
        // Centres each meter in the gap between the dial and the screen edge.
        const float x = c.x + side * (half + radius) / 2.0f;
        for (std::uint8_t k = 0; k < 9; ++k) {
            const float y = bottom - 5.55f * static_cast<float>(k);
            const gui::Color32 base_color = k < 6 ? kAmber : accent;
            p.rect_filled(rect(x - width / 2.0f, y - 1.25f, x + width / 2.0f, y + 1.25f), {},
                          k < lit ? base_color : dimmed(base_color));
        }
    }
}

}  // namespace player_kit
