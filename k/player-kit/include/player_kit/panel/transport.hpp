#pragma once
// The transport strip across the top of the workspace: the branding plate,
// play, new take, the A/B lever, the tempo readout, the indicators and the
// output knob with its meter ring. The tempo and the output level are
// written into the take snapshot at once; at most one action goes into the
// pass's slot. Interface thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "gui/geometry.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

inline constexpr std::uint16_t kMinBpm = 40;
inline constexpr std::uint16_t kMaxBpm = 220;
inline constexpr float kDefaultOutputLevel = 0.85f;

// The tempo readout's three seven-segment cells: the number right-aligned
// (" 95"); a number of more digits keeps them all.
std::string tempo_cells(std::uint16_t bpm);

// How many dots of the output knob's meter ring (of 17) a level lights.
std::uint8_t lit_meter_dots(float level, bool audio_failed);

void draw_transport(gui::Ui& ui, gui::Rect rect, const PanelContext& context, TakeSnapshot& take,
                    std::optional<PlayerAction>& action);

}  // namespace player_kit
