// The player's menus over hand-set inputs: the rows of every menu, their
// enabled and checked states, what a chosen row sends, the texts in other
// languages and the faces that draw them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bar_fixture.hpp"
#include "gui/text/fonts.hpp"
#include "player_kit/text.hpp"
#include "vidid/text/languages.hpp"

namespace {

using gui::Key;
using player_bar_test::Bar;
using player_bar_test::RowView;
using player_kit::BeatRange;
using player_kit::MenuBarInputs;
using player_kit::PlayerAction;
using player_kit::PlayerActionTag;

// Opens one menu on a bar of its own, so no open popup or focus carries over from an earlier call.
// The setup runs before the first frame, and the frames must come before the menu is opened,
// because the button is found by its label among the access nodes of the last frame.
std::vector<RowView> menu_of(const std::function<void(MenuBarInputs&)>& setup,
                             std::string_view top) {
    Bar b;
    setup(b.inputs);
    b.frames(2);
    return b.menu(top);
}

TEST(PlayerMenus, TheBarAndEveryMenuReadAsTheirTablesInEnglish) {
    Bar b;
    b.frames(2);
    const auto buttons =
        vidid::read_complete_bar_buttons(b.ctx(), vidid::menu_bar_key(gui::Ui::root(b.ctx()).id()));
    std::vector<std::string> labels;
    for (const gui::AccessNode& n : b.nodes) labels.push_back(n.label);
    // The range below reaches five labels in, so a shorter list has to stop the test here.
    ASSERT_GE(labels.size(), 5u);
    // Compares only the first five nodes, which also fixes the order of the buttons from left to
    // right; later nodes are ignored.
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 5),
              (std::vector<std::string>{"File", "Edit", "Performance", "Settings", "Help"}));

    // Leaves the fixture's ready inputs as they are: ready, an undo but no redo, eight beats and
    // no selection. That is why Redo is the one disabled row below and Whole phrase the one ticked
    // row.
    const auto none = [](MenuBarInputs&) {};
    EXPECT_EQ(menu_of(none, "File"), (std::vector<RowView>{{"New performance", true, false},
                                                           {"Open", true, false},
                                                           {"Save", true, false},
                                                           {"Export WAV", true, false},
                                                           {"Export MIDI", true, false}}));
    EXPECT_EQ(menu_of(none, "Edit"), (std::vector<RowView>{{"Undo", true, false},
                                                           {"Redo", false, false},
                                                           {"Copy to other take", true, false},
                                                           {"Compare takes", true, false},
                                                           {"Reset", true, false}}));
    EXPECT_EQ(menu_of(none, "Performance"), (std::vector<RowView>{{"Style", true, false},
                                                                  {"Play", true, false},
                                                                  {"Whole phrase", true, true},
                                                                  {"Last two beats", true, false},
                                                                  {"New take", true, false}}));
    EXPECT_EQ(menu_of(none, "Settings"), (std::vector<RowView>{{"Reconnect", true, false},
                                                               {"Panel finish", true, false},
                                                               {"Language", true, false}}));
    EXPECT_EQ(menu_of(none, "Help"), (std::vector<RowView>{{"Playing guide", true, false}}));
}

// Each case changes the ready inputs and names the one menu it looks at. The comparison covers the
// order of the rows as well as label, enabled state and tick, so an added, missing or moved row
// fails too.
TEST(PlayerMenus, RowsFollowTheInputs) {
    struct Case {
        const char* name;
        std::function<void(MenuBarInputs&)> setup;
        const char* menu;
        std::vector<RowView> rows;
    };
    // The first two cases clear ready and both history flags together. What needs no finished take
    // stays enabled: New performance, Open and Reset.
    const std::vector<Case> cases = {
        {"preparing or saving: File",
         [](MenuBarInputs& in) { in.ready = in.undo_available = in.redo_available = false; },
         "File",
         {{"New performance", true, false},
          {"Open", true, false},
          {"Save", false, false},
          {"Export WAV", false, false},
          {"Export MIDI", false, false}}},
        {"preparing or saving: Edit",
         [](MenuBarInputs& in) { in.ready = in.undo_available = in.redo_available = false; },
         "Edit",
         {{"Undo", false, false},
          {"Redo", false, false},
          {"Copy to other take", false, false},
          {"Compare takes", false, false},
          {"Reset", true, false}}},
        {"ready with empty histories",
         [](MenuBarInputs& in) { in.undo_available = false; },
         "Edit",
         {{"Undo", false, false},
          {"Redo", false, false},
          {"Copy to other take", true, false},
          {"Compare takes", true, false},
          {"Reset", true, false}}},
        {"one beat, playing",
         [](MenuBarInputs& in) {
             // With one beat the ending is {0, 1}, the same as the whole phrase, so its row is
             // disabled. Playing changes the label of the second row from Play to Stop and leaves
             // its place alone.
             in.beat_count = 1;
             in.ending = player_kit::ending_range(1);
             in.playing = true;
         },
         "Performance",
         {{"Style", true, false},
          {"Stop", true, false},
          {"Whole phrase", true, true},
          {"Last two beats", false, false},
          {"New take", true, false}}},
        {"the ending selected",
         [](MenuBarInputs& in) {
             in.beat_count = 4;
             in.ending = player_kit::ending_range(4);
             // Equals ending_range(4), so the tick moves from Whole phrase to Last two beats.
             in.selection = BeatRange{2, 4};
         },
         "Performance",
         {{"Style", true, false},
          {"Play", true, false},
          {"Whole phrase", true, false},
          {"Last two beats", true, true},
          {"New take", true, false}}},
        {"another selection",
         [](MenuBarInputs& in) {
             in.beat_count = 4;
             in.ending = player_kit::ending_range(4);
             // Three of the four beats: neither the whole phrase nor the ending {2, 4}, so neither
             // row is ticked, yet both can be chosen.
             in.selection = BeatRange{1, 4};
         },
         "Performance",
         {{"Style", true, false},
          {"Play", true, false},
          {"Whole phrase", true, false},
          {"Last two beats", true, false},
          {"New take", true, false}}},
        {"in a plug-in, following the host",
         [](MenuBarInputs& in) {
             // Hosting kind 1 adds the Follow host row between Play and Whole phrase, and
             // follow_host only decides its tick. The same kind removes Reconnect from Settings,
             // as the last case shows.
             in.hosting_kind = 1;
             in.follow_host = true;
         },
         "Performance",
         {{"Style", true, false},
          {"Play", true, false},
          {"Follow host", true, true},
          {"Whole phrase", true, true},
          {"Last two beats", true, false},
          {"New take", true, false}}},
        {"in a plug-in, not following",
         [](MenuBarInputs& in) { in.hosting_kind = 1; },
         "Performance",
         {{"Style", true, false},
          {"Play", true, false},
          {"Follow host", true, false},
          {"Whole phrase", true, true},
          {"Last two beats", true, false},
          {"New take", true, false}}},
        {"in a plug-in: Settings",
         [](MenuBarInputs& in) { in.hosting_kind = 1; },
         "Settings",
         {{"Panel finish", true, false}, {"Language", true, false}}},
    };
    // The case name is printed on failure, since the rows alone would not tell which inputs led to
    // them.
    for (const Case& c : cases) EXPECT_EQ(menu_of(c.setup, c.menu), c.rows) << c.name;
}

// Works each row from the keyboard and compares the action that the pass left in the inputs.
// Compare takes always names the other slot: from slot 0 it sends 1, from slot 1 it sends 0.
TEST(PlayerMenus, ChosenRowsSendTheirActions) {
    struct Case {
        const char* name;
        std::function<void(MenuBarInputs&)> setup;
        const char* menu;
        const char* row;
        PlayerAction action;
    };
    const auto none = [](MenuBarInputs&) {};
    const auto plain = PlayerAction::plain;
    const std::vector<Case> cases = {
        {"compare from take A", none, "Edit", "Compare takes", PlayerAction::select_take(1)},
        {"compare from take B", [](MenuBarInputs& in) { in.take_slot = 1; }, "Edit",
         "Compare takes", PlayerAction::select_take(0)},
        {"the ending of 4 beats",
         [](MenuBarInputs& in) {
             in.beat_count = 4;
             in.ending = player_kit::ending_range(4);
             // Starts from a selection that is not the ending, so the row has a change to ask for.
             // The ending {2, 4} is sent as {1, 2, 4}: a leading 1 for a selection being present,
             // then its start and end. The whole phrase is sent as an empty value.
             in.selection = BeatRange{0, 1};
         },
         "Performance", "Last two beats", PlayerAction::select_beats({1, 2, 4})},
        {"the whole phrase",
         [](MenuBarInputs& in) {
             in.selection = BeatRange{0, 1};
         },
         "Performance", "Whole phrase", PlayerAction::select_beats({})},
        {"reset", none, "Edit", "Reset", plain(PlayerActionTag::ResetSettings)},
        {"open", none, "File", "Open", plain(PlayerActionTag::Open)},
        {"follow host", [](MenuBarInputs& in) { in.hosting_kind = 1; }, "Performance",
         "Follow host", plain(PlayerActionTag::ToggleFollowHost)},
        {"reconnect", none, "Settings", "Reconnect", plain(PlayerActionTag::RetryAudio)},
        {"guide", none, "Help", "Playing guide", plain(PlayerActionTag::ShowGuide)},
    };
    for (const Case& c : cases) {
        Bar b;
        c.setup(b.inputs);
        b.frames(2);
        // The popup id is kept from opening, because after the row is chosen it is needed to ask
        // whether that menu has closed.
        const gui::Id popup = b.open(c.menu);
        b.activate(c.row);
        // Must be read right after activating: every frame clears the picked action first, so one
        // more frame would lose it. Activating therefore ends with the single frame that handles
        // Enter.
        EXPECT_EQ(b.picked, c.action) << c.name;
        EXPECT_FALSE(gui::is_popup_open(b.ctx(), popup)) << c.name;
    }
}

TEST(PlayerMenus, ASubmenuRowSendsItsActionAndClosesTheWholeChain) {
    Bar b;
    b.frames(2);
    const gui::Id settings = b.open("Settings");
    const gui::Id languages = b.open_submenu("Language");
    // Read while the submenu is open, before a row is chosen and the chain closes.
    const std::vector<RowView> rows = b.rows(languages);
    // Each language is listed under its own name whatever the active language is, and the tick
    // marks the active one, here English.
    EXPECT_EQ(rows, (std::vector<RowView>{{"English", true, true},
                                          {"简体中文", true, false},
                                          {"繁體中文", true, false},
                                          {"日本語", true, false},
                                          {"한국어", true, false},
                                          {"Deutsch", true, false},
                                          {"Français", true, false},
                                          {"Español", true, false},
                                          {"Português", true, false},
                                          {"Русский", true, false}}));
    b.activate("Deutsch");
    // The action carries the position in the list, counted from zero: Deutsch is the sixth row, so
    // 5.
    EXPECT_EQ(b.picked, PlayerAction::set_language(5));
    EXPECT_FALSE(gui::is_popup_open(b.ctx(), settings));
    // The check above covers only the Settings menu; this one also covers the language submenu
    // that hung from it.
    EXPECT_FALSE(gui::any_popup_open(b.ctx()));

    // A second bar repeats this for the Style submenu, so nothing from the first chain can affect
    // the result.
    Bar s;
    s.frames(2);
    s.open("Performance");
    const gui::Id style = s.open_submenu("Style");
    ASSERT_FALSE(s.rows(style).empty());
    s.activate("Follow mood");
    EXPECT_EQ(s.picked, PlayerAction::set_style(player_kit::kAutomaticStyle));
    EXPECT_FALSE(gui::any_popup_open(s.ctx()));
}

TEST(PlayerMenus, LanguagesShowTheirOwnTextsAndNamesAndFallBackToEnglish) {
    for (std::uint8_t l = 0; l < vidid::kLanguageCount; ++l) {
        const auto language = vidid::language_from_byte(l);
        Bar b;
        // Both settings are needed: the kit's texts, such as the File button, are looked up by
        // language, while the player's own rows, such as Open, come from the catalog.
        vidid::set_active_language(b.ctx(), language);
        b.inputs.catalog = player_kit::player_text_catalog(language);
        b.frames(2);
        const auto file = b.menu(vidid::kit_text(language, "menu.file"));
        // Stops here on a wrong count, because the next lines index into the rows.
        ASSERT_EQ(file.size(), 5u);
        EXPECT_EQ(file[1].label, vidid::lookup_text(b.inputs.catalog, "open"));
        // Without this, a catalog that fell back to English everywhere would still pass, since the
        // expected text above comes from the same lookup.
        if (language == vidid::Language::German) {
            EXPECT_NE(file[1].label, "Open");
        }
        b.open(vidid::lookup_text(b.inputs.catalog, "settings"));
        const auto names = b.rows(b.open_submenu(vidid::lookup_text(b.inputs.catalog, "language")));
        ASSERT_EQ(names.size(), vidid::kLanguageCount);
        for (std::uint8_t k = 0; k < vidid::kLanguageCount; ++k) {
            EXPECT_EQ(names[k].label, vidid::language_display_name(vidid::language_from_byte(k)));
            // Exactly one row is ticked, the one at the active language's own index: with l = 5
            // only names[5].
            EXPECT_EQ(names[k].ticked, k == l);
        }
    }
    // A key missing from the German table reads in English.
    Bar b;
    vidid::set_active_language(b.ctx(), vidid::Language::German);
    // The middle table, the one for the chosen language, is left empty, so each lookup of a player
    // text has to fall back to the English table. The File button is still found by its German
    // label, because the kit's texts do not pass through this catalog.
    b.inputs.catalog = {player_kit::player_english_texts(), {}, vidid::Language::German};
    b.frames(2);
    EXPECT_EQ(b.menu(vidid::kit_text(vidid::Language::German, "menu.file"))[1].label, "Open");
}

TEST(PlayerMenus, EveryRowDrawsWithAFaceForEachCharacterInEveryLanguage) {
    if (vidid::cjk_font_bytes().empty()) {
        // As with the pictures, CI must not pass by skipping, while other machines may lack the
        // font.
        if (player_bar_test::under_ci()) FAIL() << "no CJK font found (Debian's fonts-noto-cjk)";
        GTEST_SKIP() << "no CJK font found (Debian's fonts-noto-cjk)";
    }
    for (std::uint8_t l = 0; l < vidid::kLanguageCount; ++l) {
        const auto language = vidid::language_from_byte(l);
        Bar b;
        vidid::set_active_language(b.ctx(), language);
        b.inputs.catalog = player_kit::player_text_catalog(language);
        // Keeps the Reconnect row in Settings, which hosting kind 1 would remove.
        b.inputs.hosting_kind = 0;
        b.frames(2);
        // A set, so that a text shown in several places is checked once.
        std::set<std::string> labels;
        for (const gui::AccessNode& n : b.nodes) labels.insert(n.label);
        for (const char* key : {"menu.file", "menu.edit", "menu.help"}) {
            for (const RowView& r : b.menu(vidid::kit_text(language, key))) labels.insert(r.label);
        }
        for (const char* key : {"session", "settings"}) {
            for (const RowView& r : b.menu(vidid::lookup_text(b.inputs.catalog, key)))
                labels.insert(r.label);
        }
        b.open(vidid::lookup_text(b.inputs.catalog, "session"));
        for (const RowView& r :
             b.rows(b.open_submenu(vidid::lookup_text(b.inputs.catalog, "notch"))))
            labels.insert(r.label);
        // These texts are not on show in this state: the bar is not playing and not in a plug-in.
        // They are added by hand so that their characters are checked too.
        for (const char* key : {"stop", "host"})
            labels.insert(std::string(vidid::lookup_text(b.inputs.catalog, key)));
        // Guards against a pass that gathered few labels or none, in which case the loop below
        // would succeed without checking much.
        EXPECT_GE(labels.size(), 25u);
        for (const std::string& text : labels) {
            for (std::size_t i = 0; i < text.size();) {
                const auto lead = static_cast<std::uint8_t>(text[i]);
                // The lead byte gives the length of a UTF-8 sequence: below 0x80 one byte, below
                // 0xE0 two, below 0xF0 three, otherwise four. The labels are taken to be
                // well-formed; continuation bytes are not verified.
                const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                char32_t c = n == 1   ? lead
                             : n == 2 ? lead & 0x1Fu
                             : n == 3 ? lead & 0x0Fu
                                      : lead & 0x07u;
                // Each continuation byte adds its low six bits. For 简, the bytes E7 AE 80 give 7,
                // then 0x1EE, then 0x7B80, which is its code point.
                for (std::size_t k = 1; k < n; ++k)
                    c = (c << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3Fu);
                // The loop header has no step of its own; this moves past the whole sequence to
                // the next lead byte.
                i += n;
                EXPECT_TRUE(gui::glyph_source(b.ctx(), gui::FontFamily::proportional(), c))
                    << text << " in language " << int(l);
            }
        }
    }
}

TEST(PlayerMenus, TheEndingRangeAndBeatCountOfAScore) {
    // The ending is the last two beats as a half-open range, and its start stops at zero when
    // there are fewer than two.
    EXPECT_EQ(player_kit::ending_range(4), (BeatRange{2, 4}));
    EXPECT_EQ(player_kit::ending_range(1), (BeatRange{0, 1}));
    EXPECT_EQ(player_kit::ending_range(0), (BeatRange{0, 0}));
    // No score counts as zero beats, so callers can pass the pointer on before a take exists.
    EXPECT_EQ(player_kit::score_beat_count(nullptr), 0);
    player::Score score;
    score.ticks_per_quarter = 960;
    // 4799 ticks at 960 per quarter: the unfinished fifth beat is dropped, not rounded up.
    score.length_ticks = 4 * 960 + 959;
    EXPECT_EQ(player_kit::score_beat_count(&score), 4);
    score.length_ticks = 70000ull * 960;
    // 70000 beats are held at 65535, the largest 16-bit value, and do not wrap round to 4464.
    EXPECT_EQ(player_kit::score_beat_count(&score), 65535);
}

}  // namespace
