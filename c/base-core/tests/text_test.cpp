#include <gtest/gtest.h>

#include "base/text.hpp"

namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"  Cmaj7 ", "Cmaj7"},
        {"\t\n G7\r\n", "G7"},
        {"\u00a0\u3000Am\u2003", "Am"},   // no-break, ideographic and em spaces
        {"\u200bC", "\u200bC"},            // zero-width space is not White_Space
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
    EXPECT_FALSE(base::count_scalars("\xc3").has_value());       // truncated
    EXPECT_FALSE(base::count_scalars("\xed\xa0\x80").has_value());  // surrogate
    EXPECT_FALSE(base::is_valid_utf8("\xc0\x80"));                // overlong
}

TEST(Text, LowerCasesUnicode) {
    EXPECT_EQ(base::to_lower_unicode("ZH-Hans"), "zh-hans");
    EXPECT_EQ(base::to_lower_unicode("\u00c9TUDE"), "\u00e9tude");
}

}  // namespace
