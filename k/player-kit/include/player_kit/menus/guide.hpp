#pragma once
// The playing guide: a small floating window explaining the player's
// gestures in the active language, shown while the state's guide flag is
// set; its close button clears the flag. Interface thread only.
#include "gui/context.hpp"
#include "player_kit/app.hpp"

namespace player_kit {

// The window's id text.
inline constexpr const char* kGuideWindowId = "virel-guide";

void show_guide_window(PlayerState& state, gui::Context& ctx);

}  // namespace player_kit
