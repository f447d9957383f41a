#pragma once
// ALT TIME: composing on a half-time or double-time copy of the song, and
// telling whether a plan was made on a song's clock.
#include <cstdint>
#include <expected>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The song that ALT TIME mode `alt_time` composes on: validated, tempo times
// 1.0, 0.5 or 2.0, and the length, every chord's start and length and every
// section's start and end scaled by `scale_tick_for_alt_time`, then
// validated again ("ALT TIME is unavailable: {}"). Modes other than 0 refuse
// songs with meter points or playback instructions.
std::expected<sequencer::Song, BandError> alt_time_song(const sequencer::Song& song,
                                                        std::uint8_t alt_time);

// True when the plan has the song's tempo (the same bit pattern), time
// signature, ticks per quarter and length.
bool plan_matches_song_clock(const sequencer::Song& song, const AccompanimentPlan& plan);

}  // namespace arranger
