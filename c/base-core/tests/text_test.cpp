#include "base/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  Cmaj7 ", "Cmaj7"},
        {"\t\n G7\r\n", "G7"},
        {"\u00a0\u3000Am\u2003", "Am"},  // no-break, ideographic and em spaces
        {"\u200bC", "\u200bC"},          // zero-width space is not White_Space
        {"", ""},
        {" \u2028 ", ""},
        {"a b", "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::trim_unicode(c.in), c.out) << c.in;
}

TEST(Text, InvalidUtf8IsKeptByTrim) {
    const std::string bad = std::string(" \xff ");
    EXPECT_EQ(base::trim_unicode(bad), "\xff");
}

TEST(Text, CountsScalarValues) {
    EXPECT_EQ(base::count_scalars("abc"), 3u);
    EXPECT_EQ(base::count_scalars("C\u266d\u25b37"), 4u);
    EXPECT_EQ(base::count_scalars("\U0001F3B8"), 1u);
    EXPECT_EQ(base::count_scalars(""), 0u);
    EXPECT_FALSE(base::count_scalars("\xc3").has_value());          // truncated
    EXPECT_FALSE(base::count_scalars("\xed\xa0\x80").has_value());  // surrogate
    EXPECT_FALSE(base::is_valid_utf8("\xc0\x80"));                  // overlong
}

TEST(Text, ReplacesEachIllFormedSubpart) {
    EXPECT_EQ(base::replace_invalid_utf8("Cmaj7 \u00e9"), "Cmaj7 \u00e9");
    EXPECT_EQ(base::replace_invalid_utf8("a\xff"
                                         "b"),
              "a\ufffdb");
    // A truncated three-byte sequence is one subpart; an overlong lead is two.
    EXPECT_EQ(base::replace_invalid_utf8("\xe2\x99x"), "\ufffdx");
    EXPECT_EQ(base::replace_invalid_utf8("\xc0\x80"), "\ufffd\ufffd");
}

TEST(Text, LowerCasesUnicode) {
    EXPECT_EQ(base::to_lower_unicode("ZH-Hans"), "zh-hans");
    EXPECT_EQ(base::to_lower_unicode("\u00c9TUDE"), "\u00e9tude");
}

TEST(Text, SplitsAtRunsOfUnicodeWhiteSpace) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(base::split_unicode_white_space(""), V{});
    EXPECT_EQ(base::split_unicode_white_space(" \t\n"), V{});
    EXPECT_EQ(base::split_unicode_white_space("G"), V{"G"});
    // U+00A0, U+3000 and U+2028 separate; the pieces keep their own bytes.
    EXPECT_EQ(base::split_unicode_white_space("  G\xC2\xA0"
                                              "D/F#\xE3\x80\x80\xE2\x80\xA8 Em  "),
              (V{"G", "D/F#", "Em"}));
    // B\xE2\x99\xAD is B followed by a flat sign: not white space.
    EXPECT_EQ(base::split_unicode_white_space("B\xE2\x99\xAD C"), (V{"B\xE2\x99\xAD", "C"}));
    // Invalid UTF-8 is part of a piece.
    EXPECT_EQ(base::split_unicode_white_space("\xFF \xC2"), (V{"\xFF", "\xC2"}));
}

TEST(AsciiCase, LettersOnly) {
    EXPECT_EQ(base::ascii_lower('A'), 'a');
    EXPECT_EQ(base::ascii_lower('Z'), 'z');
    EXPECT_EQ(base::ascii_lower('@'), '@');  // just below A
    EXPECT_EQ(base::ascii_lower('['), '[');  // just above Z
    EXPECT_EQ(base::ascii_lower('\xC4'), '\xC4');
    EXPECT_EQ(base::ascii_upper('a'), 'A');
    EXPECT_EQ(base::ascii_upper('z'), 'Z');
    EXPECT_EQ(base::ascii_upper('`'), '`');
    EXPECT_EQ(base::ascii_upper('{'), '{');
    EXPECT_TRUE(base::equals_ignoring_ascii_case("zh-Hant", "ZH-hANT"));
    EXPECT_FALSE(base::equals_ignoring_ascii_case("zh", "zh-"));
    EXPECT_FALSE(base::equals_ignoring_ascii_case("@", "`"));                // 0x40 and 0x60 differ
    EXPECT_FALSE(base::equals_ignoring_ascii_case("\xC3\xA4", "\xC3\x84"));  // not ASCII
    EXPECT_TRUE(base::ends_with_ignoring_ascii_case("Flat.BXPRESET.json", ".bxpreset.json"));
    EXPECT_FALSE(base::ends_with_ignoring_ascii_case("preset.json", ".bxpreset.json"));
    EXPECT_TRUE(base::ends_with_ignoring_ascii_case("x", ""));
}

}  // namespace
