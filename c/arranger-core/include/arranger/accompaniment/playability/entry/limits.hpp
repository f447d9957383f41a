#pragma once
// Playability limits of a finished part: the tempo ceiling every playability
// check shares, and the two passes that thin a part until one bass hand, or
// a drummer's two hands and two feet, have time to recover between notes.
// Both visit the events most important first, keep what fits, and restore
// the time order.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// The values every generator passes.
inline constexpr std::uint16_t kBassRecoveryMs = 30;
inline constexpr std::uint8_t kBassMaxLeap = 12;
inline constexpr std::uint16_t kDrummerHandRecoveryMs = 55;
inline constexpr std::uint16_t kDrummerFootRecoveryMs = 70;
inline constexpr float kMaxTempoCeilingBpm = 320.0f;
inline constexpr std::uint8_t kLowestBassPitch = 28;
inline constexpr std::uint8_t kHighestBassPitch = 55;

// What the rhythm-control admission checks a performed part against.
struct PlayabilityLimits {
    std::optional<DrumKitLimits> drum_kit;  // none: no kit planning
    float tempo_ceiling_bpm = kMaxTempoCeilingBpm;
    std::uint16_t phrase_release_ms = 0;
    std::optional<BassHandLimits> bass_hand;  // none: no bass fretboard planning

    bool operator==(const PlayabilityLimits&) const = default;
};

// The two limb families of a drummer: the kick and the pedal hi-hat belong
// to the feet, every other piece to the hands.
enum class LimbFamily : std::uint8_t { Hands = 0, Feet = 1 };

constexpr LimbFamily limb_family(sequencer::DrumPiece piece) noexcept {
    return (static_cast<std::uint8_t>(piece) & 0b1011u) == 0 ? LimbFamily::Feet : LimbFamily::Hands;
}

// max(1, ceil(ms x ceiling x ticks per quarter / 60000)), saturating.
std::uint64_t recovery_ticks(std::uint16_t ms, float ceiling, std::uint16_t ticks_per_quarter);

// True when `ticks` holds a tick whose distance to `tick` is below r (r >= 1):
// one inside [tick - (r - 1), tick + (r - 1)], clipped to the tick range.
bool holds_tick_within(const std::set<std::uint64_t>& ticks, std::uint64_t tick, std::uint64_t r);

// The ceiling is finite, at most 320 BPM and at least the song's tempo, else
// the options error "playability tempo ceiling must cover the song tempo and
// be at most 320 BPM".
std::expected<void, BandError> check_tempo_ceiling(const sequencer::Song& song, float ceiling);

// Bass pass pieces.

// Accented notes first, then by tick; stable.
void bass_recovery_order(std::vector<BassEvent>& events);

struct BassRecoveryState {
    std::uint64_t recovery_ticks = 1;
    std::set<std::uint64_t> kept;
    std::uint64_t dropped = 0;
};

// Keeps, in list order, each note with no kept note within the recovery;
// counts the others as dropped.
void keep_bass_recovery(std::vector<BassEvent>& events, BassRecoveryState& state);

// (distance, pitch) of a leap-free replacement: the smallest pair, starting
// from `seed`, over the candidates low..=high of the old pitch's class that
// lie within `max_leap` of `previous`.
std::pair<std::uint8_t, std::uint8_t> nearest_reachable_pitch(
    std::uint8_t old_pitch, std::uint8_t previous, std::uint8_t max_leap, std::uint8_t low,
    std::uint8_t high, std::pair<std::uint8_t, std::uint8_t> seed);

struct BassPlayabilityCounts {
    std::uint64_t dropped = 0;
    std::uint64_t repitched = 0;

    bool operator==(const BassPlayabilityCounts&) const = default;
};

// Drops notes closer than the recovery to a kept one (accented first), pulls
// leaps beyond `max_leap` back into reach within MIDI 28..=55, and trims each
// note to end at the next. Fails before changing anything: recovery 1..=1000
// ms, leap 12..=24, the song, the ceiling, pitched notes in 28..=55.
std::expected<BassPlayabilityCounts, BandError> enforce_bass_playability(
    std::uint16_t recovery_ms, std::uint8_t max_leap, const sequencer::Song& song,
    std::vector<BassEvent>& events, float ceiling);

// Drum pass pieces.

// Non-fill before fill, non-ghost before ghost, accented first, then tick,
// then piece; stable.
void drummer_recovery_order(std::vector<DrumEvent>& events);

struct DrummerRecoveryState {
    struct Family {
        std::uint64_t recovery_ticks = 1;
        std::array<std::set<std::uint64_t>, 2> limbs;  // ticks each limb plays
        std::uint64_t dropped = 0;
    };
    Family hands;
    Family feet;

    Family& family(LimbFamily which) { return which == LimbFamily::Feet ? feet : hands; }
};

// Keeps, in list order, each stroke that a limb of its family is free to
// play (no stroke of that limb within the recovery); the stroke goes to the
// free limb with fewer strokes, the first on a tie. Others are dropped.
void keep_drummer_recovery(std::vector<DrumEvent>& events, DrummerRecoveryState& state);

struct DrummerRecoveryCounts {
    std::uint64_t hand_drops = 0;
    std::uint64_t foot_drops = 0;

    bool operator==(const DrummerRecoveryCounts&) const = default;
};

// Drops strokes that would need a third limb of their family, keeping the
// most important, and leaves the part in (tick, piece) order. Fails before
// changing anything: both times 1..=1000 ms, the song, the ceiling.
std::expected<DrummerRecoveryCounts, BandError> enforce_drummer_recovery(
    std::uint16_t hand_ms, std::uint16_t foot_ms, const sequencer::Song& song,
    std::vector<DrumEvent>& events, float ceiling);

}  // namespace arranger
