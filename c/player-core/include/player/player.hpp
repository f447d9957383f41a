#pragma once
// Umbrella header of player-core: the performance document and its file,
// the chord chart grid, sound banks, instrument programs, part scores and
// their export.
#include "player/chart/grid.hpp"
#include "player/error.hpp"
#include "player/library/packed.hpp"
#include "player/library/programs.hpp"
#include "player/parts/midi_export.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player/session/document_file.hpp"
#include "player/stream/cursor.hpp"
#include "player/stream/hands.hpp"
#include "player/stream/insert.hpp"
#include "player/stream/kit.hpp"
#include "player/stream/voice.hpp"
