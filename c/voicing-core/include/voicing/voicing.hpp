#pragma once
// Umbrella header of voicing-core: the two-hand keyboard voicing search.
#include "voicing/error.hpp"
#include "voicing/voicing/hand.hpp"
#include "voicing/voicing/search.hpp"
