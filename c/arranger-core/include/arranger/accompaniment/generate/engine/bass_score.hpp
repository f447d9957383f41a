#pragma once
// The bass score of one song for one style: the line of the walking or
// pattern generator (styles without a catalog recipe) or the catalog bass,
// as ticked events through the bass post-passes in their fixed order; with
// the constants of each bass pattern and the conversion of generator seconds
// to song ticks. Pure functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/bass_pattern.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;

// Accent spread A and length shrink D of a bass pattern.
struct BassPatternShaping {
    double accent_spread = 0.18;
    double length_shrink = 0.14;

    bool operator==(const BassPatternShaping&) const = default;
};

// The pattern's pair; a value without a row takes `neutral`'s (0.18, 0.14).
BassPatternShaping bass_pattern_shaping(BassPattern pattern) noexcept;

// The song tick of a time in seconds on the song's constant tempo: the
// nearest tick (halves away from zero) to ticks per quarter x (tempo x
// seconds / 60), in double precision, kept in 0..=song length. Zero,
// negative and non-finite times give 0.
std::uint64_t seconds_to_song_tick(const sequencer::Song& song, double seconds) noexcept;

struct BassLine;

// The legacy road's events of a generated line: each note ticked inside the
// song, labelled with the chord and section holding its start, shortened by
// the pattern's shrink at low intensity (never past its chord), its level
// scaled by the section role and shaped by the intensity and the pattern's
// accent spread; then ordered by tick, then pitch.
std::vector<BassEvent> bass_line_events(const sequencer::Song& song, const BassLine& line,
                                        const BassPatternShaping& shaping, float intensity);

// An approach note that ends at most half its length plus 2 ticks before a
// root moves to that root's chromatic neighbour nearest to it (the lower on a
// tie). Pairs are taken in order and see earlier changes.
void aim_chromatic_approaches(std::vector<BassEvent>& events);

// The bass part of `song`. Styles without a catalog recipe take the walking
// generator (`jazz_walking`) or the line generator over the chord positions
// (indices into the song's chords, grouped like the drums' measures), then
// the chromatic approach, variation, embellishment and phrase answer passes;
// catalog styles compose the catalog bass on the small-meter bass clock.
// Both are placed; catalog lines are then held to the bass player's limits
// at `tempo_ceiling` and their legato notes released. The first error of a
// generator, the phrase answer, the catalog bass or the playability check is
// returned, and no events with it.
std::expected<std::vector<BassEvent>, BandError> build_bass_score(
    const sequencer::Song& song, const std::vector<std::uint64_t>& chord_positions,
    const GrooveSettings& settings, const GenerationOptions& bass_policy, float tempo_ceiling);

}  // namespace arranger
