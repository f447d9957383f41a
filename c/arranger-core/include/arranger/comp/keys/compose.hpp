#pragma once
// The keyboard part of one song: harmony, phrasing and the part's own checks
// in one call.
#include <expected>
#include <string>
#include <string_view>

#include "arranger/comp/keys/part.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// The keyboard part of a valid song under resolved, bounded controls, or the
// first failure's text: the song's validation, "Keyboard needs a resolved
// pattern and bounded controls.", the swing-ratio text, then the texts of the
// harmony, the phrasing and validate_keyboard_part.
std::expected<KeyboardPart, std::string> compose_keys_part(const sequencer::Song& song,
                                                           const KeyboardControls& controls);

// True when the text holds the six bytes "ballad" (exact bytes, so capitals
// do not match).
bool mentions_ballad(std::string_view text);

}  // namespace arranger
