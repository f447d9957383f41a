#pragma once
// Umbrella header of base-core: the small helpers every component shares.
#include "base/base64.hpp"
#include "base/bytes.hpp"
#include "base/digest.hpp"
#include "base/display.hpp"
#include "base/fmath.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "base/text.hpp"
