// Pictures of the player's menu bar with each menu open, in English and
// Simplified Chinese, on the dark and the light finish.
#include <gtest/gtest.h>

#include <string>

#include "bar_fixture.hpp"
#include "dovavu_zir_png/png.hpp"
#include "player_kit/text.hpp"

namespace {

using player_bar_test::Bar;

// Both the frame's viewport and the rendered picture take their size from these two, so they
// cannot drift apart. A new size needs new golden pictures.
constexpr float kWidth = 900.0f;
constexpr float kHeight = 560.0f;

TEST(PlayerMenuBarGolden, EachMenuOpen) {
    if (vidid::cjk_font_bytes().empty()) {
        // On CI a missing font fails the test, so the pictures cannot go unchecked there;
        // elsewhere the test is only skipped.
        if (player_bar_test::under_ci()) FAIL() << "no CJK font found (Debian's fonts-noto-cjk)";
        GTEST_SKIP() << "no CJK font found (Debian's fonts-noto-cjk)";
    }
    struct Language {
        vidid::Language language;
        const char* code;
    };
    const struct {
        const char* name;
        const char* key;
        // Tells where the button's text is looked up: true for the kit's own texts, false for the
        // player's catalog.
        bool kit;
    } menus[] = {
        {"file", "menu.file", true},       {"edit", "menu.edit", true},
        {"performance", "session", false}, {"settings", "settings", false},
        {"help", "menu.help", true},
    };
    for (const Language l : {Language{vidid::Language::English, "en"},
                             Language{vidid::Language::SimplifiedChinese, "zh"}}) {
        for (const bool dark : {true, false}) {
            for (const auto& m : menus) {
                // Each picture needs a fresh bar, because the outputs of every frame pile up in it
                // and all of them are rendered.
                Bar b({kWidth, kHeight});
                b.dark = dark;
                vidid::set_active_language(b.ctx(), l.language);
                b.inputs.catalog = player_kit::player_text_catalog(l.language);
                b.inputs.beat_count = 4;
                b.inputs.ending = player_kit::ending_range(4);
                // Equal to ending_range(4), so the open Performance menu shows its tick on the
                // last two beats and not on the whole phrase.
                b.inputs.selection = player_kit::BeatRange{2, 4};
                b.inputs.current_style = 8;
                b.frames(2);
                const std::string label(m.kit ? vidid::kit_text(l.language, m.key)
                                              : vidid::lookup_text(b.inputs.catalog, m.key));
                b.open(label);
                if (std::string(m.name) == "performance") {
                    const gui::Id style =
                        b.open_submenu(vidid::lookup_text(b.inputs.catalog, "notch"));
                    const auto nav = vidid::load_menu_navigation(b.ctx(), style);
                    // Guards the index below: the third row is focused and given the same key that
                    // opens a submenu, one level deeper than Style.
                    ASSERT_TRUE(nav && nav->rows.size() == 11u);
                    vidid::focus_widget(b.ctx(), nav->rows[2].id);
                    b.frame();
                    b.key(gui::Key::ArrowRight);
                }
                b.frames(16);
                // Five menus, two languages and two finishes make 20 pictures, such as
                // menu_bar_file_zh_dark.png.
                const std::string golden = std::string("k/player-kit/tests/golden/menu_bar_") +
                                           m.name + "_" + l.code + (dark ? "_dark" : "_light") +
                                           ".png";
                EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
                    golden, dovavu_zir::png::render_outputs(b.outputs, kWidth, kHeight)))
                    << golden;
            }
        }
    }
}

}  // namespace
