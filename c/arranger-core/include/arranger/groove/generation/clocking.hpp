#pragma once
// The groove clock: the drum engine of styles without a catalog recipe. It
// lays every measure of a song over a bar grid, asks the groove kind's
// pattern which hits sound on each step, moves them by the feel or the swing,
// and returns timed slots in seconds. Pure functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/measures.hpp"
#include "arranger/groove/generation/feel.hpp"
#include "rhythm/error.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace arranger {

// One hit that a pattern proposes for a step. Articulation 0 plain, 1 ghost,
// 2 accented.
struct GrooveHit {
    sequencer::DrumPiece piece = sequencer::DrumPiece::Kick;
    float level = 0.0f;  // 0..=1 before the setting's level
    std::uint8_t articulation = 0;
    bool accent = false;

    bool operator==(const GrooveHit&) const = default;
};

// One placed hit, in seconds.
struct GrooveSlot {
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;
    float level = 0.0f;  // 0..=1
    bool accent = false;
    std::uint8_t articulation = 0;
    sequencer::DrumPiece piece = sequencer::DrumPiece::Kick;
    std::uint8_t groove_role = kLooseGrooveRole;

    bool operator==(const GrooveSlot&) const = default;
};

// The span in seconds that a measure's pattern progress is counted over:
// its section, or all loose measures together.
struct GrooveWindow {
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;

    bool operator==(const GrooveWindow&) const = default;
};

// Every slot of the song: each section's measures in order (the first one
// of a section opens it), then the loose measures with groove role 10.
// Sorted by start time, then piece. Any failure is "invalid drum timing".
std::expected<std::vector<GrooveSlot>, BandError> generate_groove_slots(
    const std::vector<GrooveSection>& sections, const std::vector<DrumMeasure>& loose_measures,
    const GrooveSetting& setting);

// The slots of one measure, sorted by start time, then piece. Groove kind 9
// takes the jazz road, every other kind the pattern road.
std::expected<std::vector<GrooveSlot>, BandError> clock_groove_measure(const GrooveSetting& setting,
                                                                       const DrumMeasure& measure,
                                                                       std::uint8_t groove_role,
                                                                       bool first,
                                                                       const GrooveWindow& window);

// The kick, snare and pedal hi-hat hits of pattern position `p` of a groove
// kind (hi-hats and ride come from `groove_offbeat_hit`). Groove kind 6 is
// played by `post_rock_step_hits` and kind 9 by the jazz road: both give
// nothing here.
std::vector<GrooveHit> groove_step_hits(std::uint8_t groove_kind, std::uint64_t p);

// The post-rock build: position in the bar modulo 16, the pattern index
// counted from the window's start and the window's positions give the
// progress through the section; toms and open hi-hats come after 55 %.
std::vector<GrooveHit> post_rock_step_hits(std::uint64_t position, std::uint64_t pattern_index,
                                           std::uint64_t window_positions,
                                           std::uint8_t groove_role);

// The timekeeping hit (hi-hat or ride) of a subdivision step, if any.
std::optional<GrooveHit> groove_offbeat_hit(std::uint8_t groove_kind,
                                            std::uint64_t subdivision_index, std::uint64_t p,
                                            std::uint64_t pattern_index,
                                            std::uint64_t window_positions,
                                            std::uint8_t groove_role);

// Drops the hits the pattern road never places from a step's list: every
// closed hi-hat, open hi-hat and ride, and ghost hits when the subdivision
// count is below the pattern positions per beat (3 for groove kind 3, else
// 4), unless groove kind 8 plays at least 2 subdivisions. Survivors keep
// their order.
void retain_playable_groove_hits(std::vector<GrooveHit>& hits, std::uint8_t subdivision_count,
                                 std::uint8_t groove_kind);

// Stable sort by start time, then piece; times that do not compare (NaN)
// count as equal.
void sort_groove_slots(std::vector<GrooveSlot>& slots);

// A straight beat position (quarters) moved by the setting's groove feel;
// unchanged without one. Groove kind 3 is first taken out of its triplet.
std::expected<double, rhythm::RhythmError> felt_groove_position(const GrooveSetting& setting,
                                                                double position);

// The first and last bar a measure from `start_beat` to `end_beat` touches,
// or nothing when the bars do not fit a signed 64-bit number or the measure
// needs more than 1,000,000 steps.
std::optional<std::pair<std::int64_t, std::int64_t>> groove_bar_range(
    std::uint64_t steps_per_beat, std::uint64_t steps_per_bar, double start_beat, double end_beat,
    double bar_length, double beat_unit);

}  // namespace arranger
