#pragma once
// Umbrella header of vidid-kit: the interface kit shared by the player and the
// plug-in editor.
#include "vidid/fonts.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid/text/languages.hpp"
