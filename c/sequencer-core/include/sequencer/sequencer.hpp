#pragma once
// Umbrella header of sequencer-core: the song model, its meter-map clock and
// its playback instructions.
#include "sequencer/model/meter.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/bars.hpp"
#include "sequencer/timing/entry/clock.hpp"
#include "sequencer/timing/instructions.hpp"
#include "sequencer/timing/remapping.hpp"
