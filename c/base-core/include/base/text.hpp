#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c) noexcept;

// `text` without leading and trailing Unicode white space. Invalid UTF-8 is
// never white space, so it is kept.
std::string_view trim_unicode(std::string_view text) noexcept;

// The pieces of `text` between runs of Unicode white space, in order; never
// an empty piece. Invalid UTF-8 is never white space, so it stays in a piece.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Number of Unicode scalar values in valid UTF-8 text; nullopt when the text
// is not valid UTF-8.
std::optional<std::size_t> count_scalars(std::string_view text) noexcept;

// The text with every ill-formed UTF-8 sequence (each maximal subpart)
// replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// True when the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

// Full Unicode lower-casing (root locale) of valid UTF-8 text.
std::string to_lower_unicode(std::string_view text);

// ASCII letters only: A-Z to a-z and back; every other byte is kept.
constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte-wise equality with ASCII letters compared without case.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// True when `text` ends with `suffix`, ASCII letters compared without case.
constexpr bool ends_with_ignoring_ascii_case(std::string_view text,
                                             std::string_view suffix) noexcept {
    return text.size() >= suffix.size() &&
           equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace base
