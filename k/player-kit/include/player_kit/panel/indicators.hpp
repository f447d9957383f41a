#pragma once
// The small dark screen of the transport strip: the bar under the play
// position as a ring of sixteen spokes (one per sixteenth, as long as its
// loudest hit), the beat of the bar as a seven-segment digit and two level
// meters. It only paints. Interface thread only.
#include <array>
#include <cstdint>

#include "gui/geometry.hpp"
#include "player/parts/score.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

// Where the play position stands in the score: its tick, the first tick of
// its bar (four quarters), its sixteenth in the bar, and the loudest
// velocity on each sixteenth of that bar (a hit up to a ninth of a quarter
// early counts for the sixteenth it rounds to).
struct BarSteps {
    std::uint64_t tick = 0;
    std::uint64_t bar_start = 0;
    std::uint8_t current = 0;  // 0..=15
    std::array<std::uint8_t, 16> velocity{};
    bool operator==(const BarSteps&) const = default;
};

BarSteps bar_steps(const player::Score& score, double play_position);

// How many of the nine meter segments a linear peak level lights.
std::uint8_t lit_meter_segments(float level);

void draw_indicators(gui::Ui& ui, gui::Rect rect, const PanelContext& context);

}  // namespace player_kit
