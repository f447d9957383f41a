/*
 * Turns bytes into Base64 text and back, using one alphabet string and a reverse table derived
 * from it at compile time. Both directions pass each group of three bytes or four characters
 * through a 24-bit integer. Decoding first runs the checker, which rejects text that is not
 * canonical and yields the exact output size; the decoding loops rely on both and test no
 * character again. Faults travel as error values that can be rendered as messages.
 */
#include "base/base64.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the digit values 0 to 63, so it cannot be mistaken for one.
constexpr std::uint8_t kNotBase64 = 0xFF;

// Inverts kAlphabet: 'A' maps to 0 and '/' to 63, while every other byte, "=" included, keeps
// kNotBase64. The bound of 64 leaves out the string's terminating zero.
constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(kNotBase64);
    for (std::uint8_t i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return values;
}

constexpr std::array<std::uint8_t, 256> kValues = make_values();

// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// index.
std::uint8_t value_of(char c) noexcept {
    return kValues[static_cast<unsigned char>(c)];
}

}  // namespace

std::string Base64Error::to_string() const {
    switch (kind) {
        case Kind::BadCharacter:
            // Only visible ASCII is quoted as it is; spaces, control bytes and bytes above 0x7E
            // are shown in hexadecimal.
            if (byte >= 0x21 && byte <= 0x7E) {
                return fmt::format("invalid Base64 character '{}' at offset {}",
                                   static_cast<char>(byte), offset);
            }
            return fmt::format("invalid Base64 byte 0x{:02x} at offset {}", byte, offset);
        case Kind::BadPadding:
            return "invalid Base64 padding";
        case Kind::NonZeroUnusedBits:
            return fmt::format("Base64 character at offset {} has non-zero unused bits", offset);
    }
    return "invalid Base64";
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // For example, the bytes of "Man" form 0x4D616E, which splits into 19, 22, 5 and 46,
        // written "TWFu".
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (std::uint32_t{bytes[i + 1]} << 8) |
                                    std::uint32_t{bytes[i + 2]};
        text.push_back(kAlphabet[(group >> 18) & 0x3F]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.push_back(kAlphabet[(group >> 6) & 0x3F]);
        text.push_back(kAlphabet[group & 0x3F]);
    }
    const std::size_t left = bytes.size() - i;
    // One byte fills two characters and leaves four zero bits: 0x4D gives 19 and 16, written
    // "TQ==".
    if (left == 1) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        text.push_back(kAlphabet[(group >> 18) & 0x3F]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.append("==");
    } else if (left == 2) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        text.push_back(kAlphabet[(group >> 18) & 0x3F]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.push_back(kAlphabet[(group >> 6) & 0x3F]);
        text.push_back('=');
    }
    return text;
}

std::expected<std::size_t, Base64Error> check_base64(std::string_view text) noexcept {
    // Data characters run up to the first "=", which may only start a final
    // run of one or two.
    std::size_t data = text.size();
    // The whole text is scanned before padding is judged, so a bad character wins over a padding
    // fault even after an "=".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            data = std::min(data, i);
        } else if (value_of(text[i]) == kNotBase64) {
            return std::unexpected(Base64Error{Base64Error::Kind::BadCharacter, i,
                                               static_cast<std::uint8_t>(text[i])});
        }
    }
    const std::size_t padding = text.size() - data;
    // Catches data after the first "=", as in "AB=C", where the count of 2 alone would look valid.
    for (std::size_t i = data; i < text.size(); ++i) {
        if (text[i] != '=') {
            return std::unexpected(Base64Error{Base64Error::Kind::BadPadding, 0, 0});
        }
    }
    // Empty text passes and decodes to zero bytes.
    if (text.size() % 4 != 0 || padding > 2) {
        return std::unexpected(Base64Error{Base64Error::Kind::BadPadding, 0, 0});
    }
    if (padding > 0) {
        // The last data character carries 4 (after "==") or 2 (after "=") unused bits.
        const std::uint8_t last = value_of(text[data - 1]);
        // "TR==" fails here: 'R' is 17, and 17 & 0x0F is 1. At least two data characters precede
        // the padding at this point, so data - 1 is a valid index.
        if ((last & (padding == 2 ? 0x0F : 0x03)) != 0) {
            return std::unexpected(Base64Error{Base64Error::Kind::NonZeroUnusedBits, data - 1, 0});
        }
    }
    return text.size() / 4 * 3 - padding;
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text) {
    const auto size = check_base64(text);
    if (!size) {
        return std::unexpected(size.error());
    }
    std::vector<std::uint8_t> bytes(*size);
    std::size_t out = 0;
    std::size_t i = 0;
    // Counts whole output groups, so it stops before a final group with padding.
    for (; out + 3 <= bytes.size(); i += 4, out += 3) {
        const std::uint32_t group = (std::uint32_t{value_of(text[i])} << 18) |
                                    (std::uint32_t{value_of(text[i + 1])} << 12) |
                                    (std::uint32_t{value_of(text[i + 2])} << 6) |
                                    std::uint32_t{value_of(text[i + 3])};
        bytes[out] = static_cast<std::uint8_t>(group >> 16);
        bytes[out + 1] = static_cast<std::uint8_t>(group >> 8);
        bytes[out + 2] = static_cast<std::uint8_t>(group);
    }
    const std::size_t left = bytes.size() - out;
    if (left > 0) {
        // "=" has the table value 0xFF, so the third character may be read only when it is data;
        // otherwise its bits would spoil the group.
        const std::uint32_t group = (std::uint32_t{value_of(text[i])} << 18) |
                                    (std::uint32_t{value_of(text[i + 1])} << 12) |
                                    (left == 2 ? std::uint32_t{value_of(text[i + 2])} << 6 : 0u);
        bytes[out] = static_cast<std::uint8_t>(group >> 16);
        if (left == 2) {
            bytes[out + 1] = static_cast<std::uint8_t>(group >> 8);
        }
    }
    return bytes;
}

}  // namespace base
