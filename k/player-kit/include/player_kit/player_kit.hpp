#pragma once
// Umbrella header of player-kit: the player application's own logic: its
// state, actions and their dispatcher, edit history, file jobs with their
// dialogs and the WAV export, the smoke run, and the plug-in engine.
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/files.hpp"
#include "player_kit/files/dialog.hpp"
#include "player_kit/files/job.hpp"
#include "player_kit/files/wav.hpp"
#include "player_kit/history.hpp"
#include "player_kit/hosting/editor_input.hpp"
#include "player_kit/native/proof.hpp"
#include "player_kit/vst/application.hpp"
#include "player_kit/vst/audio.hpp"
#include "player_kit/vst/controller.hpp"
#include "player_kit/vst/events.hpp"
#include "player_kit/vst/instance.hpp"
#include "player_kit/vst/state.hpp"
