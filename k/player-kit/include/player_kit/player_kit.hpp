#pragma once
// Umbrella header of player-kit: the player application's own logic.
#include "player_kit/history.hpp"
