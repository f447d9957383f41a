#pragma once
// Umbrella header of harmony-core: pitch classes, chord symbols and chord kinds.
#include "harmony/note/chord.hpp"
#include "harmony/note/chord_symbol.hpp"
#include "harmony/note/error.hpp"
#include "harmony/note/pitch.hpp"
#include "harmony/note/tones.hpp"
