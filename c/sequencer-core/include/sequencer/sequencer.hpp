#pragma once
// Umbrella header of sequencer-core: the song model, its meter-map clock, its
// playback instructions and performance sequences, the written-meter policy
// and the drum kit pieces.
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/meter.hpp"
#include "sequencer/model/meter_policy.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"
#include "sequencer/timing/entry/bars.hpp"
#include "sequencer/timing/entry/clock.hpp"
#include "sequencer/timing/instructions.hpp"
#include "sequencer/timing/remapping.hpp"
