#pragma once
// The kit's interface widgets and painters.
#include "vidid/theme.hpp"
