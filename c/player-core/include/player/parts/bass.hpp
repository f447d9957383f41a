#pragma once
// The fretted parts' builders: the bass line placed on the fretboard under
// the player's hand limits, with capped technique lengths and sample takes;
// the guitar's notes and chord shapes with pick takes and lifts.
#include <expected>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "player/error.hpp"
#include "player/parts/score.hpp"
#include "sequencer/model/song.hpp"

namespace player {

// Adds the plan's bass notes to `score`. Never fails: a line the hand cannot
// place keeps its notes without fretboard positions.
void build_bass_events(const sequencer::Song& song, const arranger::AccompanimentPlan& plan,
                       Score& score);

// Adds the captured guitar's grips and notes to `score`; "No guitar in this
// performance", "Unknown grip setup" or "Invalid guitar string".
std::expected<void, Error> build_guitar_events(const arranger::AccompanimentPlan& plan,
                                               Score& score);

}  // namespace player
