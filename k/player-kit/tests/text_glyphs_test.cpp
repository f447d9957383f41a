// Every character of the player's texts is drawn from a real face of the
// kit's proportional family, so no text shows the missing-glyph box.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "base/text.hpp"
#include "gui/testing.hpp"
#include "gui/text/fonts.hpp"
#include "player_kit/text.hpp"
#include "vidid/fonts.hpp"

namespace {

// The scalar values of well-formed UTF-8 text.
std::set<char32_t> scalars(std::string_view text) {
    std::set<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        // The lead byte alone sets the length: 播 is E6 92 AD, and 0xE6 lies below 0xF0 but not
        // below 0xE0, so it takes three bytes. Neither the continuation bytes nor the end of the
        // text are checked here, which is why the test asserts valid UTF-8 before each table text
        // is passed in.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1Fu
                     : length == 3 ? lead & 0x0Fu
                                   : lead & 0x07u;
        for (std::size_t k = 1; k < length; ++k) {
            // Each continuation byte adds six bits. For é, C3 A9, the lead leaves 3, and 3 << 6 |
            // 0x29 gives 0xE9.
            c = (c << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3Fu);
        }
        out.insert(c);
        i += length;
    }
    return out;
}

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

TEST(PlayerTextGlyphs, EveryCharacterHasAFaceInTheProportionalFamily) {
    EXPECT_EQ(scalars("aé播재"), (std::set<char32_t>{U'a', U'é', U'播', U'재'}));
    if (vidid::cjk_font_bytes().empty()) {
        // Without a CJK font the check can't succeed. That is a failure where CI is "true", so the
        // gap is noticed there, and a skip elsewhere.
        if (under_ci()) FAIL() << "no CJK font found (Debian's fonts-noto-cjk)";
        GTEST_SKIP() << "no CJK font found (Debian's fonts-noto-cjk)";
    }
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    vidid::install_kit_fonts(ctx);
    h.run([](gui::Context&) {});

    std::set<char32_t> used;
    for (const vidid::TextEntry& entry : player_kit::player_english_texts()) {
        ASSERT_TRUE(base::is_valid_utf8(entry.text)) << entry.key;
        // merge moves the new characters over and leaves the ones already present in the temporary
        // set, so each character is looked up once however many texts use it.
        used.merge(scalars(entry.text));
    }
    for (const vidid::TextTableRow& row : player_kit::player_translations()) {
        for (const vidid::TextEntry& entry : row.entries) {
            ASSERT_TRUE(base::is_valid_utf8(entry.text)) << entry.key;
            used.merge(scalars(entry.text));
        }
    }
    for (const char32_t c : used) {
        EXPECT_TRUE(gui::glyph_source(ctx, gui::FontFamily::proportional(), c).has_value())
            << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
    // Hangul, kana, Han and Cyrillic come from the faces that carry them.
    EXPECT_EQ(gui::glyph_source(ctx, gui::FontFamily::proportional(), U'재'), vidid::kCjkFontName);
    EXPECT_EQ(gui::glyph_source(ctx, gui::FontFamily::proportional(), U'播'), vidid::kCjkFontName);
    EXPECT_TRUE(gui::glyph_source(ctx, gui::FontFamily::proportional(), U'Ж').has_value());
}

}  // namespace
