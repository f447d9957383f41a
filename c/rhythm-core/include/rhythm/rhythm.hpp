#pragma once
// Umbrella header of rhythm-core: groove feels, beat clocks and the humanizer.
#include "rhythm/clock/beats.hpp"
#include "rhythm/error.hpp"
#include "rhythm/feel/groove.hpp"
