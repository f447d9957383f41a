#pragma once
// Keyboard phrasing: the chosen voicing of each chord turned into key
// strokes on the song's grid, damper spans and rests.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "arranger/comp/keys/part.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Grid onsets considered while phrasing one song, at most one fewer than this.
inline constexpr std::uint64_t kKeyboardStrikeBudget = 262144;

// The performance of one song. `chords` come from keyboard_harmony of the
// same song and `controls` have passed the checks of compose_keys_part.
// Errors: the clock's texts, "Keyboard arrangement exceeds the event limit."
// and "Too many keyboard notes.".
std::expected<KeyboardPerformance, std::string> phrase_keyboard_part(
    const sequencer::Song& song, const std::vector<KeyboardChord>& chords,
    const KeyboardControls& controls);

}  // namespace arranger
