#pragma once
// Umbrella header of synth-core: the built-in instruments.
#include "synth/instruments/piano.hpp"
#include "synth/voice/bank.hpp"
#include "synth/voice/error.hpp"
#include "synth/voice/pool.hpp"
