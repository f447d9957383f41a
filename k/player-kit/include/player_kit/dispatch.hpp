#pragma once
// The action dispatcher: the one place where a `PlayerAction` turns into
// edits of the player's state, session requests, history records and file
// jobs; the submission of the working take; the player's two palettes.
//
// Threads: interface thread only.
#include "gui/context.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"

namespace player_kit {

// Applies one action of a frame, after every panel and menu was drawn.
// `RetryAudio` does nothing here (the frame restarts the audio output).
void dispatch_app_command(PlayerState& state, gui::Context& ctx, const PlayerAction& action);

// Makes `settings` the working take (the beat selection cleared, the chart
// entry field following it) and submits it; the result of the submission as
// `apply_working_settings` gives it.
bool set_working_settings(PlayerState& state, player::Settings settings);

// Submits the working take. Refused: status "invalid", play pending cleared
// and the working take back to the session's last applied one (false).
// Accepted with nothing new to prepare: the current slot becomes the
// document's current take and a pending start plays (true).
bool apply_working_settings(PlayerState& state);

// Installs the player's dark or light palette as the kit's theme.
void apply_player_theme(gui::Context& ctx, bool dark);

}  // namespace player_kit
