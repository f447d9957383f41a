#pragma once
// The stage's input as the workspace builds it, hand-made drum scores, and a
// painter on the test layer for drawing the kit without a stage around it.
#include <cstdint>
#include <memory>
#include <vector>

#include "../panel/panel_fixture.hpp"
#include "player_kit/stage/stage.hpp"

namespace stage_test {

inline player_kit::StageInput stage_input(const player_kit::PanelContext& context) {
    const auto text = [&](std::string_view key) {
        return std::string(vidid::lookup_text(context.catalog, key));
    };
    player_kit::StageInput input;
    input.piece_labels = {text("snare"), text("bassDrum"), text("hats"), text("cymbals")};
    input.part_name = text("drums");
    input.hint = text("press");
    input.accent = gui::Color32::opaque(context.descriptor.accent[0], context.descriptor.accent[1],
                                        context.descriptor.accent[2]);
    return input;
}

struct Hit {
    std::uint64_t start;
    std::uint64_t end;
    std::uint8_t key;
    std::uint8_t velocity;
};

// A drum score at 960 ticks per quarter (lane = the drum note), events in
// the order given (callers give them by start tick).
inline player::Score drum_score(std::uint64_t length, const std::vector<Hit>& hits) {
    player::Score score;
    score.length_ticks = length;
    score.ticks_per_quarter = 960;
    for (const Hit& h : hits) {
        player::ScoreEvent e;
        e.start_tick = h.start;
        e.end_tick = h.end;
        e.pitch = h.key;
        e.lane = h.key;
        e.velocity = h.velocity;
        score.events.push_back(e);
    }
    return score;
}

}  // namespace stage_test
