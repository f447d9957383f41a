#pragma once
// The display of the prepared take in the chord bar's body: pages of 16
// beats, the beat selection gesture, and either the chords and rhythm view
// or the note roll. Interface thread only.
#include <optional>

#include "gui/geometry.hpp"
#include "player/parts/score.hpp"
#include "player_kit/action.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

// Beats shown on one page.
inline constexpr std::uint16_t kBeatsPerPage = 16;

// May write `SelectBeats` into `action`, replacing what the chord bar wrote.
void draw_display(gui::Ui& ui, gui::Rect body, const PanelContext& context,
                  const player::Score& score, const BeatSelection& selection,
                  std::optional<PlayerAction>& action);

}  // namespace player_kit
