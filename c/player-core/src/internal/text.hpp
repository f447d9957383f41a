#pragma once
#include <cstddef>
#include <string_view>

#include "base/text.hpp"

namespace player::internal {

// True for valid UTF-8 holding no character below U+0020 and none in
// U+007F..=U+009F. Text that is not UTF-8 has no characters to judge, so it
// fails.
inline bool is_free_of_control_characters(std::string_view text) noexcept {
    if (!base::is_valid_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        // U+0080..=U+009F are C2 80..=C2 9F in UTF-8.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

}  // namespace player::internal
