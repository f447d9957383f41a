#pragma once
// Base64 with the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"):
// padded with "=" on output, and only canonical text accepted on input
// (correct padding, unused bits zero, nothing outside the alphabet).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct Base64Error {
    enum class Kind : std::uint8_t {
        BadCharacter,       // offset and byte of the first character outside the alphabet
        BadPadding,         // length not a multiple of 4, or "=" other than 1 or 2 at the end
        NonZeroUnusedBits,  // offset of the last data character, whose unused bits are set
    };

    Kind kind = Kind::BadPadding;
    std::size_t offset = 0;
    std::uint8_t byte = 0;

    bool operator==(const Base64Error&) const = default;

    // "invalid Base64 character '*' at offset 3", "invalid Base64 byte 0x0a
    // at offset 4", "invalid Base64 padding", "Base64 character at offset 2
    // has non-zero unused bits".
    std::string to_string() const;
};

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The number of bytes that the canonical text decodes to, or why it is not
// canonical (the first fault from the left; characters before padding).
std::expected<std::size_t, Base64Error> check_base64(std::string_view text) noexcept;

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text);

}  // namespace base
