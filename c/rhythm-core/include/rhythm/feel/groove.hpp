#pragma once
// Groove feels (straight, swing, triplet) on beat positions and ticks, and the
// deterministic humanizer that generators use for timing and velocity noise.
#include <cstdint>
#include <expected>

#include "base/mix.hpp"
#include "rhythm/error.hpp"

namespace rhythm {

// A groove feel. `ratio` is read for swing only: the long note's length over
// the short one's, finite and in 1..=3. Kind 3 ("none") is played straight
// here; callers that do not allow it refuse it themselves.
struct Feel {
    static constexpr std::uint32_t kStraight = 0;
    static constexpr std::uint32_t kSwing = 1;
    static constexpr std::uint32_t kTriplet = 2;
    static constexpr std::uint32_t kNone = 3;

    std::uint32_t kind = kStraight;
    float ratio = 1.0f;

    bool operator==(const Feel&) const = default;
};

// A meter for feel operations: the low byte is the numerator (1..=32), the
// high byte the denominator (a power of two in 1..=32).
constexpr std::uint16_t feel_meter(std::uint8_t numerator, std::uint8_t denominator) noexcept {
    return static_cast<std::uint16_t>(numerator | (denominator << 8));
}

// Succeeds when the feel's kind is 0..=3 and, for swing, its ratio is valid.
// Every feel operation runs this check first.
std::expected<void, RhythmError> check_feel(const Feel& feel);

// Compound meters (denominator 8 or more, numerator a multiple of 3 from 3 up)
// are never swung.
bool is_compound_meter(std::uint16_t meter) noexcept;

// Straight beat position (in beats) to its felt position, and back.
std::expected<double, RhythmError> straight_to_felt(const Feel& feel, double position);
std::expected<double, RhythmError> felt_to_straight(const Feel& feel, double position);

// Applies the feel per beat of the meter to a position in quarter notes.
std::expected<double, RhythmError> apply_feel_in_meter(const Feel& feel, std::uint16_t meter,
                                                       bool to_straight, double position);

// The felt tick of a straight tick, one beat of the meter at a time.
std::expected<std::uint64_t, RhythmError> apply_feel_to_tick(const Feel& feel, std::uint64_t tick,
                                                             std::uint64_t ticks_per_quarter,
                                                             std::uint16_t meter);

// Moves the part of `tick` inside its beat of `beat_ticks` by the feel, in
// integer arithmetic (rounded half up, kept inside the beat, saturating).
std::expected<std::uint64_t, RhythmError> swing_tick_offset(const Feel& feel, std::uint64_t tick,
                                                            std::uint64_t beat_ticks);

// Salts of the humanizer's noise, four-letter words read big-endian.
inline constexpr std::uint64_t kTimingSalt = base::salt("TIME");
inline constexpr std::uint64_t kVelocitySalt = base::salt("VELO");
inline constexpr std::uint64_t kDrawSalt = base::salt("DRAW");

// Deterministic timing and velocity noise from a seed. Build with
// `new_humanizer`, which checks the bounds.
struct Humanizer {
    std::uint64_t seed = 0;
    double amount = 0.0;        // 0..=1
    double timing_range = 0.0;  // ticks

    bool operator==(const Humanizer&) const = default;
};

// `scale` stretches the timing range: scale x ticks_per_quarter / 80 ticks.
std::expected<Humanizer, RhythmError> new_humanizer(std::uint64_t seed,
                                                    std::uint64_t ticks_per_quarter, float amount,
                                                    float scale);

// Signed timing offset in ticks of event `index`; 0 when pinned.
std::int64_t humanize_tick_offset(const Humanizer& humanizer, std::uint64_t index, bool pinned);

// Velocity with noise of at most min(velocity / 4, cap) (velocity / 8 for a
// ghost stroke), scaled by the amount, kept in 1..=127. A velocity of 0 stays 0.
std::uint8_t humanize_velocity(const Humanizer& humanizer, std::uint8_t velocity, std::uint8_t cap,
                               std::uint64_t index, std::uint64_t salt, bool ghost);

// Triangular noise in (-1, 1), most likely near 0: the sum of two uniform
// draws of the seed, the index and the salt.
double humanize_noise(std::uint64_t seed, std::uint64_t index, std::uint64_t salt) noexcept;

}  // namespace rhythm
