/*
 * Checks which font family and size a label gets from its style, text and compactness, and that
 * the installed families can draw the text they are chosen for. The first two tests work on
 * strings alone: the coverage sets and the Latin rule on which the choice rests. The later ones
 * each build their own harness, and all but one call install_fonts before asking for a choice, a
 * font definition or a glyph. The coverage constants come back in the glyph sweep, where they are
 * compared with what the faces really draw.
 */
#include "vidid_studio/label_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "gui/context.hpp"
#include "gui/testing.hpp"
#include "gui/text/fonts.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"
#include "vidid/fonts.hpp"

namespace {

using gui::FontFamily;
using vidid_studio::LabelFontChoice;

TEST(LabelFonts, CoverageSets) {
    // Characters after the leading space, each once.
    struct Case {
        std::string_view set;
        std::size_t count;
    };
    for (const Case c :
         {Case{vidid_studio::kBrushCoverage, 45}, Case{vidid_studio::kStampCoverage, 81},
          Case{vidid_studio::kEngravedCoverage, 121}, Case{vidid_studio::kBlockCoverage, 142}}) {
        ASSERT_FALSE(c.set.empty());
        EXPECT_EQ(c.set.front(), ' ');
        // Scalars are counted, not bytes, and the leading space adds one: the brush set's 45
        // characters give 46.
        EXPECT_EQ(base::count_scalars(c.set), c.count + 1);
        EXPECT_TRUE(vidid_studio::covers(c.set, c.set));
    }
    EXPECT_TRUE(vidid_studio::covers(vidid_studio::kBrushCoverage, "混响"));
    // The space passes because each set begins with one, so a label may have spaces between its
    // characters.
    EXPECT_TRUE(vidid_studio::covers(vidid_studio::kBrushCoverage, "混 响"));
    // One character outside the set, here the digit, makes the whole text uncovered.
    EXPECT_FALSE(vidid_studio::covers(vidid_studio::kBrushCoverage, "混响 2"));
    EXPECT_FALSE(vidid_studio::covers(vidid_studio::kBlockCoverage, "音量"));
    EXPECT_TRUE(vidid_studio::covers(vidid_studio::kBlockCoverage, "音"));
    // Ill-formed text is never covered.
    EXPECT_FALSE(vidid_studio::covers(vidid_studio::kBlockCoverage, "\xE9\x9F"));
}

TEST(LabelFonts, LatinTest) {
    EXPECT_TRUE(vidid_studio::is_latin_label(""));
    EXPECT_TRUE(vidid_studio::is_latin_label("DRIVE"));
    EXPECT_TRUE(vidid_studio::is_latin_label("Café – 2"));
    // U+024F is the last code point of the Latin range and U+0250, refused below, the first one
    // past it. U+2019 and U+2011 lie far above the range and are accepted singly.
    EXPECT_TRUE(vidid_studio::is_latin_label("Rock\u2019n\u2011roll \u024F"));
    EXPECT_FALSE(vidid_studio::is_latin_label("A\u2014B"));
    EXPECT_FALSE(vidid_studio::is_latin_label("\u0250"));
    // U+2012 lies between the accepted U+2011 and U+2013, which shows that the punctuation is a
    // list of single characters and not a range.
    EXPECT_FALSE(vidid_studio::is_latin_label("\u2012"));
    // A lone FF byte is ill-formed UTF-8. Read as the code point U+00FF it would fall in the Latin
    // range and pass.
    EXPECT_FALSE(vidid_studio::is_latin_label("\xFF"));
}

// The kit's fonts and the label families, as the application installs them.
void install_fonts(gui::testing::Harness& h) {
    vidid::install_kit_fonts(h.context());
    vidid_studio::install_studio_label_fonts(h.context());
    // An empty frame goes by after both installs, so the tests use the fonts in a later frame than
    // the one that installed them.
    h.run([](gui::Context&) {});
}

TEST(LabelFonts, Choice) {
    gui::testing::Harness h;
    install_fonts(h);

    struct Case {
        std::string_view family;
        std::string_view text;
        float size;
        bool compact;
        std::optional<std::string_view> face;  // nothing: the interface font
        float expected_size;
    };
    // Latin text keeps the style's face and the asked size, as script does for Cyrillic. Text that
    // falls to the interface font is capped at 18, or 14 when compact: 40 becomes 18 or 14, while
    // 9 stays 9. Chinese text goes to the first lettering set that covers it: stamp then block for
    // barlow, engraved then block for serif, brush then engraved for script, and block for digital
    // and mono. A lettering face brings its own size, which may be above the asked one, as with
    // brush, where 12 becomes 27.
    const Case cases[] = {
        {"barlow", "DRIVE", 11.0f, false, "barlow", 11.0f},
        {"barlow", "Café – 2", 30.0f, true, "barlow", 30.0f},
        {"barlow", "A\u2014B", 30.0f, false, std::nullopt, 18.0f},
        {"script", "混响", 12.0f, false, "brush", 27.0f},
        {"script", "混响", 12.0f, true, "brush", 17.5f},
        // The digit is outside every lettering set.
        {"script", "混响 2", 12.0f, false, std::nullopt, 12.0f},
        {"script", "Громкость", 40.0f, true, "script", 40.0f},
        {"barlow", "Громкость", 40.0f, false, std::nullopt, 18.0f},
        {"barlow", "Громкость", 40.0f, true, std::nullopt, 14.0f},
        {"barlow", "音量", 16.0f, false, std::nullopt, 16.0f},
        {"barlow", "专业", 16.0f, false, "stamp", 26.0f},
        {"barlow", "专业", 16.0f, true, "stamp", 17.0f},
        {"barlow", "延迟", 16.0f, false, "block", 19.0f},  // not a stamp character
        {"barlow", "延迟", 16.0f, true, "block", 14.0f},
        {"serif", "延迟", 16.0f, false, "engraved", 21.0f},
        {"serif", "延迟", 16.0f, true, "engraved", 15.0f},
        {"serif", "节奏", 16.0f, false, "block", 19.0f},  // only block has 节
        {"script", "延迟", 16.0f, false, "engraved", 21.0f},
        {"digital", "混响", 16.0f, false, "block", 19.0f},
        {"mono", "混响", 16.0f, false, "block", 19.0f},
        {"mono", "LEVEL", 24.0f, false, "<mono>", 24.0f},
        {"missing", "LEVEL", 24.0f, false, std::nullopt, 18.0f},
        {"missing", "LEVEL", 24.0f, true, std::nullopt, 14.0f},
        {"missing", "LEVEL", 9.0f, false, std::nullopt, 9.0f},
    };
    h.run([&](gui::Context& c) {
        gui::Ui ui = gui::Ui::root(c);
        const FontFamily interface_family = FontFamily::named("vidid-emphasis");
        for (const Case& k : cases) {
            const LabelFontChoice choice =
                vidid_studio::label_font_for_text(ui, k.family, k.text, k.size, k.compact);
            FontFamily expected = interface_family;
            // "<mono>" is a marker of this table, since the monospace family is not a named one.
            // An empty face compares unequal to it, fails the next test too and so leaves the
            // interface family in place.
            if (k.face == "<mono>") {
                expected = FontFamily::monospace();
            } else if (k.face) {
                expected = FontFamily::named(std::string(*k.face));
            }
            EXPECT_EQ(choice, (LabelFontChoice{expected, k.expected_size}))
                << k.family << " " << k.text << " " << k.compact;
        }
    });
}

// install_fonts is left out on purpose. With the fonts installed this style and text give brush at
// 27; without them the choice must fall back to the interface font, where the asked 30 is capped
// at 18.
TEST(LabelFonts, UnregisteredLetteringFaceGivesTheInterfaceFont) {
    gui::testing::Harness h;
    h.run([](gui::Context& c) {
        gui::Ui ui = gui::Ui::root(c);
        const LabelFontChoice choice =
            vidid_studio::label_font_for_text(ui, "script", "混响", 30.0f, false);
        EXPECT_EQ(choice.size, 18.0f);
        // The expected family is read from the Heading style, because the named interface family
        // was not installed in this harness.
        EXPECT_EQ(choice.family, ui.style().text_styles.at(gui::TextStyle::Heading).family);
    });
}

TEST(LabelFonts, InstalledFamiliesAreTheirOwnFacesOnly) {
    gui::testing::Harness h;
    install_fonts(h);
    const gui::FontDefinitions defs = gui::font_definitions(h.context());
    // The lists are compared in order as well as in content: a family's own face comes first, and
    // the DejaVu and CJK faces after it fill in what it lacks.
    const std::pair<std::string_view, std::vector<std::string>> expected[] = {
        {"barlow", {"barlow"}},
        {"serif", {"serif", "serif-dejavu"}},
        {"script", {"script", "script-dejavu", "script-dejavu-extended"}},
        {"digital", {"digital", "digital-dejavu"}},
        {"brush", {"brush", "brush-dejavu", "brush-cjk"}},
        {"stamp", {"stamp", "stamp-cjk"}},
        {"engraved", {"engraved", "engraved-dejavu", "engraved-cjk"}},
        {"block", {"block", "block-cjk"}},
    };
    for (const auto& [family, fonts] : expected) {
        const FontFamily named = FontFamily::named(std::string(family));
        // Stops the test here if the family is absent, before the lookup with at() below.
        ASSERT_TRUE(defs.families.contains(named)) << family;
        EXPECT_EQ(defs.families.at(named), fonts) << family;
        for (const std::string& font : fonts) {
            const gui::FontData& data = defs.font_data.at(font);
            EXPECT_EQ(data.index, 0u) << font;
            EXPECT_EQ(data.tweak, gui::FontTweak{}) << font;
            // The digital face is the one with a variation setting, a weight of 850. Its DejaVu
            // fallback must have none, like the other fonts.
            if (font == "digital") {
                ASSERT_EQ(data.variations.size(), 1u);
                EXPECT_EQ(data.variations[0].tag.text(), "wght");
                EXPECT_EQ(data.variations[0].value, 850.0f);
            } else {
                EXPECT_TRUE(data.variations.empty()) << font;
            }
        }
    }
    // Shared faces are the same bytes, not copies.
    EXPECT_EQ(defs.font_data.at("stamp"), defs.font_data.at("barlow"));
    // The block family's Latin comes from the same data as digital's fallback, so a change to one
    // of these fonts has to be made to both.
    EXPECT_EQ(defs.font_data.at("block"), defs.font_data.at("digital-dejavu"));
    EXPECT_EQ(defs.font_data.at("brush-dejavu"), defs.font_data.at("script-dejavu"));
    EXPECT_EQ(defs.font_data.at("engraved-dejavu"), defs.font_data.at("serif-dejavu"));
}

// States the Latin rule again for a single code point, independently of is_latin_label, so the
// sweep below does not rest on the function under test. The controls from 0x7F to 0x9F are left
// out.
bool label_latin(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x250) || c == 0x2011 || c == 0x2013 ||
           c == 0x2019;
}

// Decodes UTF-8 by the lead byte alone. The text must be well formed, since continuation bytes are
// neither checked nor bounded by the end of the text.
std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves just the lead byte's payload bits. For 混 (E6 B7 B7) the length is 3 and
        // the mask 0x0F, giving 6; the two following bytes add six bits each, giving 0x1B7 and
        // then 0x6DF7.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

TEST(LabelFonts, EachFamilyDrawsItsRepertoire) {
    gui::testing::Harness h;
    install_fonts(h);
    gui::Context& ctx = h.context();
    struct Family {
        std::string_view name;
        std::string_view coverage;  // CJK beyond Latin; empty for the four faces
    };
    const Family families[] = {
        {"barlow", {}},
        {"serif", {}},
        {"script", {}},
        {"digital", {}},
        {"brush", vidid_studio::kBrushCoverage},
        {"stamp", vidid_studio::kStampCoverage},
        {"engraved", vidid_studio::kEngravedCoverage},
        {"block", vidid_studio::kBlockCoverage},
    };
    for (const Family& f : families) {
        const FontFamily family = FontFamily::named(std::string(f.name));
        std::vector<char32_t> missing;
        std::vector<char32_t> drawn_beyond_latin;
        // Asks for each code point below 0x30000 in rising order, so both lists come out sorted.
        for (char32_t c = 0x20; c < 0x30000; ++c) {
            const bool drawn = gui::glyph_source(ctx, family, c).has_value();
            // A code point from 0x7F to 0x9F lands in neither list, so it does not matter whether
            // a face draws it.
            if (label_latin(c)) {
                if (!drawn) missing.push_back(c);
            } else if (drawn && c >= 0x250 && c != 0x2011 && c != 0x2013 && c != 0x2019) {
                drawn_beyond_latin.push_back(c);
            }
        }
        EXPECT_TRUE(missing.empty())
            << f.name << " lacks U+" << std::hex << (missing.empty() ? 0u : unsigned(missing[0]));
        if (!f.coverage.empty()) {
            // Exactly the coverage set (after its space) beyond Latin.
            std::vector<char32_t> set = scalars(f.coverage.substr(1));
            // The coverage set has an order of its own, while the sweep's list is ascending. A
            // character listed twice stays twice after sorting and makes the comparison fail.
            std::sort(set.begin(), set.end());
            EXPECT_EQ(drawn_beyond_latin, set) << f.name;
        } else if (f.name == "barlow") {
            // Serif, script and digital may draw more than Latin, so they are not held to this.
            EXPECT_TRUE(drawn_beyond_latin.empty());
        }
    }
    // The script face goes on through Greek and Cyrillic, which the rule
    // keeps in it.
    for (const char32_t c : scalars("Громкость Ѐѓ Ԑԝ Ωμέγα ɐʯ")) {
        EXPECT_TRUE(gui::glyph_source(ctx, FontFamily::named("script"), c).has_value())
            << std::hex << unsigned(c);
    }
    // No interface font behind a family.
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("barlow"), U'混'), std::nullopt);
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("brush"), U'量'), std::nullopt);
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("block"), U'Ж'), std::nullopt);
    // Each face draws what it is for: Latin from the family's own face, what
    // it lacks from DejaVu, CJK from the subset.
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("brush"), U'B'), "brush");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("brush"), U'混'), "brush-cjk");
    // U+0180 is within the Latin range but not in the script face itself, so the second font of
    // the family supplies it. Ж, below, is first found in the third.
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("script"), U'\u0180'), "script-dejavu");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("script"), U'Ж'), "script-dejavu-extended");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("serif"), U'S'), "serif");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("digital"), U'8'), "digital");
}

TEST(LabelFonts, CaptionsDrawInEveryFamily) {
    std::vector<std::string> faults;
    // Set before the harness exists, so that faults raised while the fonts are installed are
    // collected too.
    gui::set_fault_reporter([&](std::string_view m) { faults.emplace_back(m); });
    gui::testing::Harness h;
    install_fonts(h);
    const std::pair<std::string_view, std::string_view> captions[] = {
        {"barlow", "DRIVE Café – 2"}, {"serif", "Reverb Ŧ"},  {"script", "Громкость Ω"},
        {"digital", "128.0 BPM ǅ"},   {"brush", "混响 Mix"},  {"stamp", "专业 Pro"},
        {"engraved", "延迟 Echo"},    {"block", "节奏 Beat"},
    };
    // Two frames: the first meets the new glyphs, the second draws them.
    for (int frame = 0; frame < 2; ++frame) {
        h.run([&](gui::Context& c) {
            for (const auto& [family, text] : captions) {
                const gui::Galley galley = gui::layout_single_line(
                    c, std::string(text),
                    gui::FontId{20.0f, FontFamily::named(std::string(family))});
                // A failure here leaves the lambda, not the test, so the reporter is still reset
                // at the end.
                ASSERT_FALSE(galley.rows.empty());
                std::size_t inked = 0;
                for (const gui::GalleyGlyph& g : galley.rows[0].glyphs) inked += g.visible ? 1 : 0;
                if (frame == 1) {
                    // Every character but the spaces has ink.
                    std::size_t spaces = 0;
                    for (const char32_t ch : scalars(text)) spaces += ch == U' ' ? 1 : 0;
                    // Expects one glyph for each character: "混响 Mix" has six characters and one
                    // space, so five must have ink.
                    EXPECT_EQ(inked, scalars(text).size() - spaces) << family;
                }
            }
        });
    }
    // The reporter holds a reference to the local list, so it has to be removed before the list
    // goes out of scope.
    gui::set_fault_reporter({});
    EXPECT_TRUE(faults.empty()) << faults.front();
}

}  // namespace
