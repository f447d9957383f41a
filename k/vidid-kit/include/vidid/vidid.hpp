#pragma once
// Umbrella header of the vidid interface kit shared by the player and the
// plug-in editor: icons, theme, control look, surface painters, motion, texts
// and fonts, prints, atlases and the editor surface slot, the plug-in editor's X11 child
// window, the window frame and status footer, the status meter, the split
// pane, the modal's pieces and the badge, the text field, buttons, icon
// buttons and notices, and the keyboard menus and their rows.
#include "vidid/animation/cycle.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/child/frame.hpp"
#include "vidid/child/keyboard.hpp"
#include "vidid/components/badge.hpp"
#include "vidid/components/button.hpp"
#include "vidid/components/icon_button.hpp"
#include "vidid/components/modal.hpp"
#include "vidid/components/notice.hpp"
#include "vidid/components/split_pane.hpp"
#include "vidid/components/text_field.hpp"
#include "vidid/components/text_label.hpp"
#include "vidid/editor_connecting.hpp"
#include "vidid/fonts.hpp"
#include "vidid/icons.hpp"
#include "vidid/look.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/menu/row.hpp"
#include "vidid/primitives/atlas.hpp"
#include "vidid/primitives/print.hpp"
#include "vidid/primitives/surface_slot.hpp"
#include "vidid/progress.hpp"
#include "vidid/shell.hpp"
#include "vidid/shell_window.hpp"
#include "vidid/solid_uv.hpp"
#include "vidid/status.hpp"
#include "vidid/surface.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid/text/languages.hpp"
#include "vidid/theme.hpp"
