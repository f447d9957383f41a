#pragma once
// The kit's interface widgets and painters.
#include "vidid/animation/cycle.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/look.hpp"
#include "vidid/progress.hpp"
#include "vidid/surface.hpp"
#include "vidid/theme.hpp"
