#pragma once
// Seconds-to-beats maps: a constant tempo, or a table of measured beat times.
#include <cstddef>
#include <expected>
#include <utility>
#include <variant>
#include <vector>

#include "rhythm/error.hpp"

namespace rhythm {

// Beat 0 sounds at `offset_seconds`; `bpm` beats per minute after it.
struct ConstantTempo {
    double bpm = 120.0;
    double offset_seconds = 0.0;

    bool operator==(const ConstantTempo&) const = default;
};

// Beat i sounds at `beat_times[i]` seconds.
struct BeatTimes {
    static constexpr std::size_t kMinCount = 2;
    static constexpr std::size_t kMaxCount = 131072;

    std::vector<float> beat_times;

    bool operator==(const BeatTimes&) const = default;
};

using BeatClockDefinition = std::variant<ConstantTempo, BeatTimes>;

// A validated beat clock. A mapped clock owns its copy of the beat times.
class BeatClock {
  public:
    const BeatClockDefinition& definition() const noexcept { return definition_; }
    bool is_mapped() const noexcept { return std::holds_alternative<BeatTimes>(definition_); }

    bool operator==(const BeatClock&) const = default;

  private:
    explicit BeatClock(BeatClockDefinition definition) : definition_(std::move(definition)) {}
    friend std::expected<BeatClock, RhythmError> new_beat_clock(BeatClockDefinition definition);

    BeatClockDefinition definition_;
};

// Refuses a tempo that is not positive and finite, a non-finite offset, and
// beat times that are fewer than 2, more than 131,072, not finite, or not
// strictly increasing with finite steps.
std::expected<BeatClock, RhythmError> new_beat_clock(BeatClockDefinition definition);

// Beat position at a time. A mapped clock extrapolates before its first and
// after its last beat along the first and last interval.
std::expected<double, RhythmError> seconds_to_beats(const BeatClock& clock, float seconds);

// Time of a beat position, the inverse of `seconds_to_beats`.
std::expected<float, RhythmError> beats_to_seconds(const BeatClock& clock, double beats);

}  // namespace rhythm
