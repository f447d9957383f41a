#pragma once
// Mapping a plan composed on an ALT TIME copy of a song back onto the song
// as written.
#include <cstdint>
#include <expected>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Refuses a chart-capture plan under half or double time ("captured chart ALT
// requires an explicit scaled source clock") and a song ALT TIME cannot scale;
// then maps every bass, then drum event's span back onto the written song,
// gives the plan the song's tempo, meter, resolution and length and validates
// it. The plan changes in place once the refusals passed; after a failed
// validation the caller drops it.
std::expected<void, BandError> restore_alt_time_plan(std::uint8_t alt_time,
                                                     const sequencer::Song& written,
                                                     AccompanimentPlan& plan);

}  // namespace arranger
