/*
 * Pins down the Base64 encoder, decoder and checker against each other and against fixed answers.
 * Valid text must decode to the original bytes, and the checker must report the decoded size.
 * Refused text must give the same error from both the decoder and the checker, down to kind,
 * offset and offending byte.
 */
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, KnownAnswersBothWays) {
    struct Case {
        std::string_view plain;
        std::string_view encoded;
    };
    // The first rows go through every padding length. "\xfb\xff" brings in both '+' and '/', and
    // the last row needs an explicit length because its text starts with a zero byte.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
        {std::string_view("\x00\x10\x83", 3), "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(base::base64_encode(bytes_of(c.plain)), c.encoded);
        const auto decoded = base::base64_decode(c.encoded);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
        EXPECT_EQ(*decoded, bytes_of(c.plain));
        EXPECT_EQ(base::check_base64(c.encoded), c.plain.size());
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    for (std::size_t length = 0; length < 260; length += 1) {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            // The step 7 shares no factor with 256, so any 256 consecutive indices give every byte
            // value once. The unsigned subtraction may wrap, but the cast keeps just the low eight
            // bits.
            bytes[i] = static_cast<std::uint8_t>(255 - i * 7);
        }
        const std::string text = base::base64_encode(bytes);
        // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8.
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4);
        const auto decoded = base::base64_decode(text);
        ASSERT_TRUE(decoded.has_value()) << length;
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64, RefusesTextThatIsNotCanonical) {
    using K = base::Base64Error::Kind;
    struct Case {
        std::string_view text;
        base::Base64Error error;
        std::string_view message;
    };
    // A bad character outranks bad padding: "Zm9v\n" has five characters, yet the newline at 4 is
    // reported. In "QUJ=" the 'J' is 9, binary 001001, and its low two bits belong to no byte, so
    // they must be zero; 'I', which is 8, would pass.
    const Case cases[] = {
        {"QUI", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"Zg=", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"Zg===", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"Z===", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"====", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"Zg=v", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"=Zm9", {K::BadPadding, 0, 0}, "invalid Base64 padding"},
        {"QUJ=",
         {K::NonZeroUnusedBits, 2, 0},
         "Base64 character at offset 2 has non-zero unused bits"},
        {"QR==",
         {K::NonZeroUnusedBits, 1, 0},
         "Base64 character at offset 1 has non-zero unused bits"},
        {"Zm*v", {K::BadCharacter, 2, '*'}, "invalid Base64 character '*' at offset 2"},
        {"Zm9-", {K::BadCharacter, 3, '-'}, "invalid Base64 character '-' at offset 3"},
        {"Zm9v\n", {K::BadCharacter, 4, 0x0A}, "invalid Base64 byte 0x0a at offset 4"},
        {"Zm 9v", {K::BadCharacter, 2, 0x20}, "invalid Base64 byte 0x20 at offset 2"},
        {"Zg=\xc3", {K::BadCharacter, 3, 0xC3}, "invalid Base64 byte 0xc3 at offset 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = base::base64_decode(c.text);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
        EXPECT_EQ(decoded.error().to_string(), c.message);
        EXPECT_EQ(base::check_base64(c.text), std::unexpected(c.error));
    }
}

}  // namespace
