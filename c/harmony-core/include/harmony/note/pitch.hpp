#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "harmony/note/error.hpp"

namespace harmony {

// Pitch class 0 to 11, C = 0, counting semitones upwards.
using PitchClass = std::uint8_t;

// Stored in place of a slash bass when a chord has none.
inline constexpr PitchClass kNoBass = 12;

// One accepted spelling of a root or bass after upper-casing ("C#", "DB").
struct RootSpelling {
    std::string_view spelling;
    PitchClass pitch_class;
};

// The 21 spellings that parse_pitch_class accepts, read-only.
std::span<const RootSpelling> root_spellings();

// A note letter with at most one sharp or flat: "C", "f#", "Bb", "E♭", " eb ".
// Fails with InvalidRoot carrying the text as given.
std::expected<PitchClass, HarmonyError> parse_pitch_class(std::string_view text);

// Sharp display name: 0 "C", 1 "C#", ... 11 "B"; empty for values above 11.
std::string_view pitch_class_name(PitchClass pitch_class) noexcept;

}  // namespace harmony
