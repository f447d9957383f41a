#pragma once
// Re-taken beat regions: merging a region's notes into a take's score, and
// whether a new take changed anything that the player can hear.
#include <expected>
#include <optional>

#include "player/error.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"

namespace player {

// The beats [first, end) of `region` put into a copy of `base`: base notes
// starting in the region go, region notes starting there come in (cut at the
// region end, and dropped while a base note of their voice still sounds into
// the region); guitar grips are pieced together the same way; the base's
// pedal and release-all actions stay. "Mismatched performance region" for an
// empty region, one beyond the score, or scores of another clock, role,
// tempo or chords. Neither input is changed.
std::expected<Score, Error> merge_region_score(const Score& base, std::uint16_t first,
                                               std::uint16_t end, const Score& region);

// True when the note onsets (to the nearest eighth of a beat), pitches or
// lanes of `next` differ from those of `previous` in the region (the whole
// score without one), or the scores differ in role, resolution or chords.
// A new take without notes there never counts as a change.
bool take_scores_differ(const Score& next, const Score& previous,
                        const std::optional<Beats>& region);

}  // namespace player
