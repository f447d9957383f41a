#pragma once
// The action dispatcher: the one place where a `PlayerAction` turns into
// edits of the player's state, session requests, history records and file
// jobs; the submission of the working take; the player's two palettes.
//
// Threads: interface thread only.
#include "gui/context.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"

namespace player_kit {

// Installs the player's dark or light palette as the kit's theme.
void apply_player_theme(gui::Context& ctx, bool dark);

}  // namespace player_kit
