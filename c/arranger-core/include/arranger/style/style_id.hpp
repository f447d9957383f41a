#pragma once
#include <compare>
#include <expected>
#include <string>
#include <string_view>

#include "arranger/style/error.hpp"

namespace arranger {

inline constexpr std::size_t kMaxStyleIdBytes = 64;

// A style identifier: 1..=64 bytes, a lower-case ASCII letter first, then
// lower-case letters, digits, '-', '.' or '_'. Ordered and compared by bytes.
// `parse_style_id` gives only valid ids; a manifest may carry an unchecked id
// that its validation refuses.
class StyleId {
  public:
    StyleId() = default;

    // Wraps `text` without checking it; `validate_style_manifest` checks it.
    static StyleId unchecked(std::string text) { return StyleId(std::move(text)); }

    const std::string& text() const noexcept { return text_; }

    friend bool operator==(const StyleId&, const StyleId&) = default;
    friend auto operator<=>(const StyleId&, const StyleId&) = default;
    friend bool operator==(const StyleId& a, std::string_view b) noexcept { return a.text_ == b; }
    friend auto operator<=>(const StyleId& a, std::string_view b) noexcept {
        return std::string_view(a.text_) <=> b;
    }

  private:
    explicit StyleId(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Nothing, or `InvalidStyleId` with a copy of the text.
std::expected<void, StyleError> validate_style_id(std::string_view text);

// A copy of the text as a valid `StyleId`, or `InvalidStyleId`.
std::expected<StyleId, StyleError> parse_style_id(std::string_view text);

}  // namespace arranger
