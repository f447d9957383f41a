#include "vidid_studio/label_fonts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "gui/context.hpp"
#include "gui/testing.hpp"
#include "gui/text/fonts.hpp"
#include "gui/ui.hpp"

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
        EXPECT_EQ(base::count_scalars(c.set), c.count + 1);
        EXPECT_TRUE(vidid_studio::covers(c.set, c.set));
    }
    EXPECT_TRUE(vidid_studio::covers(vidid_studio::kBrushCoverage, "混响"));
    EXPECT_TRUE(vidid_studio::covers(vidid_studio::kBrushCoverage, "混 响"));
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
    EXPECT_TRUE(vidid_studio::is_latin_label("Rock\u2019n\u2011roll \u024F"));
    EXPECT_FALSE(vidid_studio::is_latin_label("A\u2014B"));
    EXPECT_FALSE(vidid_studio::is_latin_label("\u0250"));
    EXPECT_FALSE(vidid_studio::is_latin_label("\u2012"));
    EXPECT_FALSE(vidid_studio::is_latin_label("\xFF"));
}

TEST(LabelFonts, Choice) {
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    const gui::FontData sans = gui::FontDefinitions::default_set().font_data.at("DejaVuSans");
    for (const char* name :
         {"barlow", "serif", "script", "digital", "brush", "stamp", "engraved", "block"}) {
        gui::add_font(ctx, {name, sans, {{FontFamily::named(name), gui::FontPriority::Highest}}});
    }
    h.run([](gui::Context&) {});

    struct Case {
        std::string_view family;
        std::string_view text;
        float size;
        bool compact;
        std::optional<std::string_view> face;  // nothing: the interface font
        float expected_size;
    };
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
        const FontFamily interface_family =
            ui.style().text_styles.at(gui::TextStyle::Heading).family;
        for (const Case& k : cases) {
            const LabelFontChoice choice =
                vidid_studio::label_font_for_text(ui, k.family, k.text, k.size, k.compact);
            FontFamily expected = interface_family;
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

TEST(LabelFonts, UnregisteredLetteringFaceGivesTheInterfaceFont) {
    gui::testing::Harness h;
    h.run([](gui::Context& c) {
        gui::Ui ui = gui::Ui::root(c);
        const LabelFontChoice choice =
            vidid_studio::label_font_for_text(ui, "script", "混响", 30.0f, false);
        EXPECT_EQ(choice.size, 18.0f);
        EXPECT_EQ(choice.family, ui.style().text_styles.at(gui::TextStyle::Heading).family);
    });
}

}  // namespace
