#pragma once
// Umbrella header of the vidid interface kit: icons, theme, control look,
// surface painters, motion, and the plug-in editor's X11 child window.
#include "vidid/animation/cycle.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/child/frame.hpp"
#include "vidid/child/keyboard.hpp"
#include "vidid/icons.hpp"
#include "vidid/look.hpp"
#include "vidid/progress.hpp"
#include "vidid/surface.hpp"
#include "vidid/theme.hpp"
