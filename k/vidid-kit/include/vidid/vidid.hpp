#pragma once
// Umbrella header of the vidid interface kit shared by the player and the
// plug-in editor: icons, theme, control look, surface painters, motion, texts
// and fonts, prints, atlases and the editor surface slot, and the plug-in editor's X11 child
// window.
#include "vidid/animation/cycle.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/child/frame.hpp"
#include "vidid/child/keyboard.hpp"
#include "vidid/components/button.hpp"
#include "vidid/components/icon_button.hpp"
#include "vidid/components/notice.hpp"
#include "vidid/components/text_field.hpp"
#include "vidid/components/text_label.hpp"
#include "vidid/fonts.hpp"
#include "vidid/icons.hpp"
#include "vidid/look.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/menu/row.hpp"
#include "vidid/primitives/atlas.hpp"
#include "vidid/primitives/print.hpp"
#include "vidid/primitives/surface_slot.hpp"
#include "vidid/progress.hpp"
#include "vidid/solid_uv.hpp"
#include "vidid/surface.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid/text/languages.hpp"
#include "vidid/theme.hpp"
