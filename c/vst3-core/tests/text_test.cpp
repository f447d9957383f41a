/*
 * Checks how UTF-8 text is written into fixed-size 8-bit and 16-bit fields and read back. The fill
 * tests start from fields full of 'x' or reuse a filled one, so both truncation and the clearing
 * of old contents are visible. The decode tests cover fields with and without a terminating zero
 * and ill-formed input, which turns into U+FFFD. A final round trip runs both directions on a
 * class info record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vst3/vst3.hpp"

namespace vst3 {
namespace {

// Takes an explicit size so that zeros, and whatever follows them, stay in the comparison.
std::u16string units_of(const char16* field, std::size_t size) {
    return std::u16string(field, size);
}

TEST(TextFill, EightBitKeepsTheZeroAndClearsTheRest) {
    char8 field[8];
    std::fill_n(field, 8, 'x');
    fill_text(field, "abcdefghij");
    // The length 8 is needed because a string built from the literal alone would stop at its first
    // zero.
    EXPECT_EQ(std::string(field, 8), std::string("abcdefg\0", 8));
    // The field still holds "abcdefg", so the zeros expected after "ab" prove that the whole tail
    // is cleared.
    fill_text(field, "ab");
    EXPECT_EQ(std::string(field, 8), std::string("ab\0\0\0\0\0\0", 8));
    fill_text(field, "abcdefg");  // exactly capacity - 1
    EXPECT_EQ(std::string(field, 8), std::string("abcdefg\0", 8));
    // With capacity 0 there is no room even for the zero, so nothing may be written; capacity 1
    // holds just the zero.
    char8 untouched = 'x';
    fill_char8(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'x');
    char8 one = 'x';
    fill_char8(&one, 1, "abc");
    EXPECT_EQ(one, '\0');
}

TEST(TextFill, String128TakesAtMost127Units) {
    String128 name;
    std::fill_n(name, 128, u'x');
    fill_string128(name, std::string(200, 'a'));
    EXPECT_EQ(units_of(name, 127), std::u16string(127, u'a'));
    EXPECT_EQ(name[127], 0);
}

TEST(TextFill, String128NeverSplitsASurrogatePair) {
    // 126 ASCII characters, then U+1F941 as the 127th code point: its two
    // units would reach the zero's place, so the fill stops after 126.
    String128 name;
    std::fill_n(name, 128, u'x');
    fill_string128(name, std::string(126, 'a') + "\xF0\x9F\xA5\x81" + "b");
    EXPECT_EQ(units_of(name, 126), std::u16string(126, u'a'));
    EXPECT_EQ(name[126], 0);
    EXPECT_EQ(name[127], 0);
    // One character earlier it fits: 125 + 2 units.
    fill_string128(name, std::string(125, 'a') + "\xF0\x9F\xA5\x81" + "b");
    // 0x1F941 - 0x10000 is 0xF941; its upper bits 0x3E give 0xD83E and its low ten bits 0x141 give
    // 0xDD41.
    EXPECT_EQ(name[125], 0xD83E);
    EXPECT_EQ(name[126], 0xDD41);
    EXPECT_EQ(name[127], 0);
}

TEST(TextFill, WideFieldsEncodeEveryPlane) {
    char16 field[8];
    fill_text(field, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\xA5\x81");  // é 中 U+1F941
    EXPECT_EQ(units_of(field, 5), (std::u16string{0x00E9, 0x4E2D, 0xD83E, 0xDD41, 0}));
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    fill_text(field,
              "a\xFF"
              "b");  // an ill-formed byte becomes U+FFFD
    EXPECT_EQ(units_of(field, 4), (std::u16string{u'a', 0xFFFD, u'b', 0}));
}

TEST(TextDecode, EightBitFieldsStopAtZeroOrEnd) {
    const char8 terminated[8] = {'k', 'e', 'y', 's', '\0', 'z', 'z', 'z'};
    EXPECT_EQ(decode_text(terminated), "keys");
    const char8 full[4] = {'d', 'r', 'u', 'm'};  // no zero at all
    EXPECT_EQ(decode_text(full), "drum");
    // 0xC3 opens a two-byte sequence, but 'b' can't continue it, so only 0xC3 is replaced and 'b'
    // survives.
    const char8 invalid[6] = {'a', '\xC3', 'b', '\xFF', 'c', '\0'};
    EXPECT_EQ(decode_text(invalid),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c");
    // A sequence cut by the field's end is ill-formed too.
    const char8 cut[3] = {'a', '\xE4', '\xB8'};
    // The two leftover bytes are the start of one three-byte character and yield a single U+FFFD,
    // not two.
    EXPECT_EQ(decode_text(cut), "a\xEF\xBF\xBD");
    EXPECT_EQ(decode_char8(nullptr, 4), "");
}

TEST(TextDecode, WideFieldsReplaceLoneSurrogates) {
    // In "high before zero" the unit after the zero is never decoded; in "two highs" the first is
    // replaced and the second still pairs with the low one.
    const struct {
        const char* what;
        std::vector<char16> units;  // exactly the field, no zero after it
        std::string text;
    } rows[] = {
        {"terminated", {u'a', u'b', 0, u'c'}, "ab"},
        {"unterminated", {u'a', u'b', u'c', u'd'}, "abcd"},
        {"pair", {0xD83E, 0xDD41, 0}, "\xF0\x9F\xA5\x81"},
        {"high at end of field", {u'a', 0xD83E}, "a\xEF\xBF\xBD"},
        {"high before zero", {0xD83E, 0, 0xDD41}, "\xEF\xBF\xBD"},
        {"high before other", {0xD83E, u'x'}, "\xEF\xBF\xBDx"},
        {"lone low", {0xDD41, u'x'}, "\xEF\xBF\xBDx"},
        {"two highs", {0xD83E, 0xD83E, 0xDD41}, "\xEF\xBF\xBD\xF0\x9F\xA5\x81"},
        {"BMP", {0x00E9, 0x4E2D}, "\xC3\xA9\xE4\xB8\xAD"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(decode_char16(row.units.data(), row.units.size()), row.text) << row.what;
    }
}

TEST(TextRoundTrip, ClassInfoFieldsReadBackWhatWasFilled) {
    PClassInfoW info{};
    // The last character takes three bytes in UTF-8 but one 16-bit unit in the field, so the round
    // trip converts in both directions.
    fill_text(info.name, "Vantorelle \xE9\xBC\x93");
    fill_text(info.category, kVstAudioEffectClass);
    EXPECT_EQ(decode_text(info.name), "Vantorelle \xE9\xBC\x93");
    EXPECT_EQ(decode_text(info.category), "Audio Module Class");
}

}  // namespace
}  // namespace vst3
