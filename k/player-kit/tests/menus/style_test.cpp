// The style menu and its ten group lists, shown through the kit's menu
// routine in a test menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "arranger/style/catalog.hpp"
#include "dovavu_zir_png/png.hpp"
#include "player_kit/panel/style_scene.hpp"
#include "style_menu_fixture.hpp"

namespace {

using player_kit::PlayerAction;
using style_menu_test::StyleMenu;

// The groups as the menu lists them, with their styles (written out here,
// not derived from the catalog).
struct Group {
    const char* name;
    std::vector<int> styles;
    // Labels are compared position by position with the rows of the open list, so their order
    // matters as much as their wording.
    std::vector<const char*> labels;
};
const std::vector<Group>& groups() {
    // Built once, on the first call. The style numbers run from 0 to 53 without a gap across the
    // ten groups, which gives 54 labels in all.
    static const std::vector<Group> g = {
        {"Pop", {0, 1, 2, 3, 4}, {"Modern Pop", "Pop Rock", "Synth Pop", "Indie Pop", "Ballad"}},
        {"Rock",
         {5, 6, 7, 8, 9, 10},
         {"Classic Rock", "Alternative Rock", "Indie Rock", "Hard Rock", "Punk", "Garage Rock"}},
        {"Metal",
         {11, 12, 13, 14, 15},
         {"Heavy Metal", "Thrash Metal", "Groove Metal", "Alternative Metal", "Progressive Metal"}},
        {"Blues & Soul",
         {16, 17, 18, 19, 20},
         {"Traditional Blues", "Blues Rock", "Soul", "Funk", "Motown"}},
        {"Jazz",
         {21, 22, 23, 24, 25, 26},
         {"Swing", "Bebop", "Cool Jazz", "Jazz Fusion", "Smooth Jazz", "Latin Jazz"}},
        {"Hip-hop & R&B",
         {27, 28, 29, 30, 31},
         {"Boom Bap", "Trap", "Modern Hip-Hop", "Contemporary R&B", "Neo Soul"}},
        {"Electronic",
         {32, 33, 34, 35, 36, 37},
         {"House", "Techno", "Trance", "Drum & Bass", "Downtempo", "Synthwave"}},
        {"Folk & Country",
         {38, 39, 40, 41, 42},
         {"Folk", "Country", "Bluegrass", "Americana", "Folk Rock"}},
        {"Latin & Reggae",
         {43, 44, 45, 46, 47, 48},
         {"Reggae", "Ska", "Bossa Nova", "Samba", "Salsa", "Latin Pop"}},
        {"Film & traditional",
         {49, 50, 51, 52, 53},
         {"Classical", "Orchestral", "Cinematic", "Ambient", "World"}},
    };
    return g;
}

// Each group gets a fresh menu, because open_group counts its key presses from a closed menu. The
// group's index here is also its position in the Style submenu, one row further down because
// Follow mood comes first.
TEST(StyleMenu, TheTenListsHoldTheirCategoriesInIndexOrder) {
    // A multiset keeps repeated labels, so its size counts rows rather than distinct names.
    std::multiset<std::string> seen;
    for (std::size_t g = 0; g < groups().size(); ++g) {
        StyleMenu m;
        m.open_group(g);
        const auto rows = m.rows_of(m.group_popup(g));
        ASSERT_EQ(rows.size(), groups()[g].labels.size()) << groups()[g].name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, groups()[g].labels[i]) << groups()[g].name;
            // The fixture starts on the automatic style, so no fixed style may show as chosen; the
            // mark belongs to Follow mood alone.
            EXPECT_FALSE(rows[i].second) << rows[i].first;
            seen.insert(rows[i].first);
        }
        // The group rows of the Style submenu, labelled in order.
        const auto style_rows = m.rows_of(m.style_popup());
        // Follow mood and ten groups make eleven rows, so group g sits at g + 1: Jazz, group 4, is
        // row 5.
        ASSERT_EQ(style_rows.size(), 11u);
        EXPECT_EQ(style_rows[0].first, "Follow mood");
        EXPECT_TRUE(style_rows[0].second);
        EXPECT_EQ(style_rows[g + 1].first, groups()[g].name);
        // The first style of the list took the focus.
        EXPECT_EQ(gui::focused_id(m.ctx()),
                  vidid::load_menu_navigation(m.ctx(), m.group_popup(g))->rows.front().id);
    }
    EXPECT_EQ(seen.size(), 54u);
    // Together with the count above, this rules out a style listed twice: one repeated label would
    // still give 54 rows but only 53 distinct names.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 54u);
}

// Both the check mark and the action sent are tied to the same index: 5 opens Rock (group 1) and
// 21 opens Jazz (group 4). As each is the first of its group, its row already has the focus when
// the list opens.
TEST(StyleMenu, AFixedStyleIsCheckedAloneAndRowsSendTheirIndex) {
    struct Case {
        std::size_t group;
        std::uint8_t style;  // the first of the group, focused on opening
    };
    for (const Case c : {Case{1, 5}, Case{4, 21}}) {
        StyleMenu m;
        m.current = c.style;
        m.open_group(c.group);
        const auto rows = m.rows_of(m.group_popup(c.group));
        // Must stop the test when the list is empty, since rows[0] and rows.begin() + 1 below need
        // at least one row.
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows[0].second);
        EXPECT_TRUE(
            std::none_of(rows.begin() + 1, rows.end(), [](const auto& r) { return r.second; }));
        EXPECT_FALSE(m.rows_of(m.style_popup())[0].second);
        // The key is pressed by hand and followed by a single frame. The fixture's key() runs
        // further frames, and each frame clears the slot first, so the action would be gone before
        // it could be compared.
        m.h.press_key(gui::Key::Enter);
        m.frame();
        EXPECT_EQ(m.slot, PlayerAction::set_style(c.style));
        // The slot has been read by now, so more frames may run. They let the choice close the
        // whole menu, down to the top-level popup.
        m.frames(2);
        EXPECT_FALSE(gui::is_popup_open(m.ctx(), gui::popup_id_of(m.top.id)));
    }
}

// Starts from a fixed style, 7, so that choosing Follow mood is a real change. The value sent, 54,
// is one past the last style index, 53.
TEST(StyleMenu, FollowMoodSendsTheAutomaticStyle) {
    StyleMenu m;
    m.current = 7;
    m.open_group(0);
    // Back to the Style submenu, up to Follow mood.
    m.key(gui::Key::ArrowLeft);
    // Home reaches the first row whichever group row has the focus.
    m.key(gui::Key::Home);
    // One frame only, as the next one would clear the slot.
    m.h.press_key(gui::Key::Enter);
    m.frame();
    EXPECT_EQ(m.slot, PlayerAction::set_style(54));
}

// The fallback has to work key by key: one missing German text shows in English while its
// neighbours stay German.
TEST(StyleMenu, AKeyMissingFromTheLanguageShowsEnglish) {
    // The German table without "classicRock".
    std::vector<vidid::TextEntry> german;
    for (const vidid::TextTableRow& row : player_kit::player_translations()) {
        if (row.language != vidid::Language::German) continue;
        for (const vidid::TextEntry& e : row.entries) {
            if (e.key != "classicRock") german.push_back(e);
        }
    }
    ASSERT_FALSE(german.empty());
    const std::vector<vidid::TextTableRow> rows = {{german, vidid::Language::German}};
    StyleMenu m;
    // Replaced before the first frame, so the rows are built from the shortened table from the
    // start.
    m.catalog =
        vidid::TextCatalog{player_kit::player_english_texts(), rows, vidid::Language::German};
    m.open_group(1);
    const auto list = m.rows_of(m.group_popup(1));
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].first, "Classic Rock");
    // The complete German catalog supplies the expected texts for keys that were not removed.
    // Comparing with it shows that one gap does not turn the rest of the list, or the Follow mood
    // row, to English.
    const vidid::TextCatalog real = player_kit::player_text_catalog(vidid::Language::German);
    EXPECT_EQ(list[1].first, vidid::lookup_text(real, "alternative"));
    EXPECT_EQ(m.rows_of(m.style_popup())[0].first, vidid::lookup_text(real, "autoStyle"));
}

// A family name need not equal its label: "rock" and "jazz" give the labels that head their
// groups, while "funk" and "modern-hip-hop" give the styles of the same name.
TEST(StyleMenu, FamilyLabels) {
    const vidid::TextCatalog en = player_kit::player_text_catalog(vidid::Language::English);
    EXPECT_EQ(player_kit::style_family_label(en, "rock"), "Classic Rock");
    EXPECT_EQ(player_kit::style_family_label(en, "jazz"), "Swing");
    EXPECT_EQ(player_kit::style_family_label(en, "funk"), "Funk");
    EXPECT_EQ(player_kit::style_family_label(en, "modern-hip-hop"), "Modern Hip-Hop");
}

TEST(StyleMenu, Goldens) {
    for (const bool dark : {true, false}) {
        StyleMenu m(dark);
        // Style 8 is Hard Rock, the fourth row of the Rock list (5, 6, 7, 8), so the image shows a
        // check mark away from the focused first row.
        m.current = 8;
        m.open_group(1);
        // Extra frames let the picture settle before it is compared. The renderer receives the
        // outputs of all frames since the menu was built, not just the last.
        m.frames(20);
        const char* golden = dark ? "k/player-kit/tests/golden/style_menu_rock_dark.png"
                                  : "k/player-kit/tests/golden/style_menu_rock_light.png";
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            golden, dovavu_zir::png::render_outputs(m.outputs, 800, 440)))
            << golden;
    }
}

}  // namespace
