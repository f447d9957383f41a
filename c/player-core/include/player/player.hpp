#pragma once
// Umbrella header of player-core: the performance document, part scores and
// their export.
#include "player/error.hpp"
#include "player/parts/midi_export.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"
