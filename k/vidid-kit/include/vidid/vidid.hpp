#pragma once
// The editor window kit of the plug-in.
#include "vidid/child/frame.hpp"
#include "vidid/child/keyboard.hpp"
