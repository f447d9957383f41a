#pragma once
// The chord bar: the framed screen at the top of the workspace with the
// chart entry, the apply-or-selection button, the note-detail toggle and the
// display of the current take. Interface thread only.
#include <optional>

#include "gui/geometry.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

// Edits `take.chart` in place; writes `ApplyChart` or `SelectBeats` with no
// selection (the display may then replace it). Allocates `rect` in the ui's
// layout, sensing hover only.
void draw_chord_bar(gui::Ui& ui, gui::Rect rect, const PanelContext& context, TakeSnapshot& take,
                    std::optional<PlayerAction>& action);

// The toggle at the right end of `header`; returns the part of the header
// left of it.
gui::Rect draw_note_detail_toggle(gui::Ui& ui, gui::Rect header, const PanelContext& context);

// True while the display shows individual notes (false when never set).
bool note_detail_enabled(const gui::Ui& ui, const PanelContext& context);

}  // namespace player_kit
