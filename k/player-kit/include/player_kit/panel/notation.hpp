#pragma once
// The chords and rhythm view: one page of the drum part drawn like a sheet
// of paper, with the chart's chord labels, beat ticks, the beat selection,
// the playhead and a compact drum notation of the hits starting on the page.
// It only paints. Interface thread only.
#include <cstdint>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "player/parts/score.hpp"
#include "player_kit/action.hpp"
#include "player_kit/panel/context.hpp"

namespace player_kit {

// x of tick t over the page t0..t1 spread across x0..x1, t clamped to the
// page (x0 for an empty page).
float tick_to_x(std::uint64_t t, std::uint64_t t0, std::uint64_t t1, float x0, float x1);

// `painter` is clipped to `view`; `play_tick` is already wrapped to the
// score.
void draw_chords_and_rhythm(const gui::Painter& painter, const player::Score& score, gui::Rect view,
                            std::uint64_t t0, std::uint64_t t1, std::uint64_t play_tick,
                            const BeatSelection& selection, const PanelContext& context);

}  // namespace player_kit
