#pragma once
// Meters and meter points: the smallest pieces of a song's meter map, shared
// by the song model and the clock.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace sequencer {

// A meter: numerator 1..=32 over a power-of-two denominator 1..=32. Holds any
// bytes; `check_time_signature` tells whether they form a valid meter.
struct TimeSignature {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const TimeSignature&) const = default;

    // "TimeSignature { numerator: 7, denominator: 3 }", quoted in timing messages.
    std::string debug_string() const;
};

// A meter change of a song's meter map.
struct MeterPoint {
    std::uint64_t start_tick = 0;
    // How far into its bar the point falls; 0 when it starts a bar.
    std::uint64_t phase_ticks = 0;
    TimeSignature time_signature;
    // Empty for the default grouping, else positive values summing to the numerator.
    std::vector<std::uint8_t> beat_groups;

    bool operator==(const MeterPoint&) const = default;
};

// Nothing, or the message of the first broken meter rule:
// "time-signature numerator {} must be in 1..=32", then
// "time-signature denominator {} must be a power of two in 1..=32".
std::expected<void, std::string> check_time_signature(std::uint8_t numerator,
                                                      std::uint8_t denominator);

bool meter_points_equal(const std::vector<MeterPoint>& a, const std::vector<MeterPoint>& b);

}  // namespace sequencer
