#pragma once
// The kit's interface widgets and painters.
#include "vidid/look.hpp"
#include "vidid/surface.hpp"
#include "vidid/theme.hpp"
