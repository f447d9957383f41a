#pragma once
// Text steps shared by the chord parsers (private to harmony-core).
#include <optional>
#include <string_view>

#include "harmony/note/pitch.hpp"

namespace harmony {
struct ChordQuality;
}

namespace harmony::detail {

inline constexpr std::string_view kFlatSign = "♭";
inline constexpr std::string_view kSharpSign = "♯";

// A root letter A to G (either case) and at most one accidental ("#", "b",
// "B", flat sign or sharp sign) split off the front of the text.
struct RootSplit {
    std::string_view root;
    std::string_view rest;
};

// nullopt when the text is empty or does not start with a note letter.
std::optional<RootSplit> split_root(std::string_view text) noexcept;

// parse_pitch_class without building an error.
std::optional<PitchClass> read_pitch_class(std::string_view text) noexcept;

// The vocabulary row that a suffix names, directly or through an alias;
// nullptr when none does.
const ChordQuality* find_quality(std::string_view suffix);

// Invalid built-in data is a programming error: report it and stop.
[[noreturn]] void fail_builtin(std::string_view message) noexcept;

}  // namespace harmony::detail
