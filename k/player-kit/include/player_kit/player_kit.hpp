#pragma once
// Umbrella header of player-kit: the player application's own logic: its
// state, actions, edit history, and file jobs' hand-back.
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/files.hpp"
#include "player_kit/history.hpp"
