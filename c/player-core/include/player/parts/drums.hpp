#pragma once
// The drums builder: orders the hits, lets honoured chokes cut the cymbals
// still ringing, and gives every hit its sample take.
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "player/parts/score.hpp"

namespace player {

// Whether a choke stroke of the plan stops its cymbal: only under the
// sampled-performance revision 3 of its section (or of the plan, for a
// section without its own, when the section's style is a catalog recipe of
// revision 4).
bool choke_is_honoured(const arranger::AccompanimentPlan& plan, const arranger::DrumEvent& event);

// Adds the plan's drum notes to `score`.
void build_drum_events(const arranger::AccompanimentPlan& plan, Score& score);

}  // namespace player
