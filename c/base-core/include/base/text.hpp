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

}  // namespace base
