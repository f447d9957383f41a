#pragma once
// The vidid interface kit.
#include "vidid/icons.hpp"
