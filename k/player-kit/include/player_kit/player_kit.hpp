#pragma once
// Umbrella header of player-kit: the player application's own logic: its
// state, actions, edit history, file jobs' hand-back and the smoke run.
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/files.hpp"
#include "player_kit/history.hpp"
#include "player_kit/native/proof.hpp"
