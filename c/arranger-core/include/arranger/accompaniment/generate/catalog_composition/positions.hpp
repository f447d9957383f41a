#pragma once
// Pitch choices of the catalog bass: the nearest pitch of a class in the
// bass register, and the pitches of a composed catalog bass line. Pure
// functions: safe from any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// The catalog bass register, MIDI 28..=55.
inline constexpr std::uint8_t kCatalogBassLow = 28;
inline constexpr std::uint8_t kCatalogBassHigh = 55;

// (distance, pitch) of the pitch of class `pitch_class` in low..=high
// nearest to `reference`, starting from `seed`: a candidate replaces the pair
// held so far when it is smaller by distance, then by pitch.
std::pair<std::uint8_t, std::uint8_t> nearest_pitch_of_class_seeded(
    std::uint8_t pitch_class, std::uint8_t reference, std::uint8_t low, std::uint8_t high,
    std::pair<std::uint8_t, std::uint8_t> seed) noexcept;

// The note of class `pitch_class` (taken modulo 12) in 28..=55 nearest to
// `previous`, the lower one on equal distance.
std::uint8_t nearest_bass_note(std::uint8_t previous, std::uint8_t pitch_class) noexcept;

// The pitch of every event, in order; none when an event has no pitch.
std::optional<std::vector<std::uint8_t>> catalog_bass_pitches(std::span<const BassEvent> events);

}  // namespace arranger
