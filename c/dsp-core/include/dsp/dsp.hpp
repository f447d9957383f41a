#pragma once
// Umbrella header of dsp-core: shared helpers of the synthesizers.
#include "dsp/memory/resources.hpp"
