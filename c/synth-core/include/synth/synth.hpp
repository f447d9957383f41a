#pragma once
// Umbrella header of synth-core: the built-in instruments.
#include "synth/instruments/piano.hpp"
