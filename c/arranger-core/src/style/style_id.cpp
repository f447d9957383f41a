#include "arranger/style/style_id.hpp"

namespace arranger {
namespace {

constexpr bool is_lower(char c) noexcept {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

}  // namespace

std::expected<void, StyleError> validate_style_id(std::string_view text) {
    // Any byte outside ASCII is refused, so a multi-byte character fails at its
    // first byte whatever its length.
    bool valid = !text.empty() && text.size() <= kMaxStyleIdBytes && is_lower(text.front());
    for (std::size_t i = 1; valid && i < text.size(); ++i) {
        const char c = text[i];
        valid = is_lower(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
    }
    if (!valid) return std::unexpected(StyleError::invalid_style_id(text));
    return {};
}

std::expected<StyleId, StyleError> parse_style_id(std::string_view text) {
    if (auto valid = validate_style_id(text); !valid) return std::unexpected(valid.error());
    return StyleId::unchecked(std::string(text));
}

}  // namespace arranger
