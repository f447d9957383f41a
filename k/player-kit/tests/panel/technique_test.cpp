/*
 * Checks the row of four buttons that chooses the hand position, and the two helpers that decide
 * whether a button's label fits. Clicks go to fixed points and must change the setting and report
 * it only when the choice differs from the current one. The label tests use a bare harness with
 * the fonts installed, since they measure text and draw no panel. The helpers matter at narrow
 * widths, where the buttons give way to a single caption.
 */
#include "player_kit/panel/technique.hpp"

#include <gtest/gtest.h>

#include "dovavu_zir_png/png.hpp"
#include "gui/text/galley.hpp"
#include "panel_fixture.hpp"

namespace {

using panel_test::DeckRig;

DeckRig rig(float width = 300.0f) {
    return DeckRig(&player_kit::show_technique_panel, {{0, 0}, {width, 200}});
}

// Centre of button i in a panel 300 wide: the buttons are 70 apart, which gives x = 45, 115, 185
// and 255. Other widths need other points.
gui::Vec2 button(int i) {
    return {11.0f + static_cast<float>(i) * 70.0f + 34.0f, 100.0f};
}

TEST(Technique, ClicksChooseTheHandOnlyWhenItChanges) {
    DeckRig r = rig();
    r.frame();
    r.click(button(0));  // already natural
    EXPECT_EQ(r.settings.hand, player::HandPosition::natural);
    EXPECT_FALSE(r.action.has_value());
    const player::HandPosition hands[] = {player::HandPosition::first, player::HandPosition::second,
                                          player::HandPosition::third};
    // Button 0 is the natural position, so button i matches hands[i - 1].
    for (int i = 1; i <= 3; ++i) {
        r.idle();
        r.click(button(i));
        EXPECT_EQ(r.settings.hand, hands[i - 1]) << i;
        EXPECT_TRUE(r.applied());
    }
    r.idle();
    // The third position is already chosen, so a second click on it must report nothing.
    r.click(button(3));
    EXPECT_FALSE(r.action.has_value());
}

TEST(Technique, RadioButtonsNameTheTechniques) {
    DeckRig r = rig();
    r.settings.hand = player::HandPosition::second;
    r.frame();
    const auto nodes = gui::access_nodes(r.h.context());
    const std::pair<const char*, bool> cases[] = {
        {"Natural", false}, {"Ghost notes", false}, {"Backbeat", true}, {"Cross-stick", false}};
    // Exactly one of the four may be selected, and it has to be the one that matches the hand set
    // above.
    for (const auto& [label, selected] : cases) {
        const auto* node = panel_test::find_node(nodes, label);
        ASSERT_NE(node, nullptr) << label;
        EXPECT_EQ(node->role, gui::AccessRole::RadioButton);
        EXPECT_EQ(node->selected, selected) << label;
    }
}

TEST(Technique, LabelsSplitAtTheFirstSpaceOrHyphen) {
    using Parts = std::optional<std::pair<std::string_view, std::string_view>>;
    EXPECT_EQ(player_kit::split_technique_label("Cross-stick"), (Parts{{"Cross", "stick"}}));
    EXPECT_EQ(player_kit::split_technique_label("Ghost notes"), (Parts{{"Ghost", "notes"}}));
    // Only the first separator splits and it is dropped; the later hyphen stays in the second
    // part. A label with no separator gives no parts.
    EXPECT_EQ(player_kit::split_technique_label("a b-c"), (Parts{{"a", "b-c"}}));
    EXPECT_EQ(player_kit::split_technique_label("Backbeat"), Parts{});

    gui::testing::Harness h;
    panel_test::install_fonts(h.context());
    // The first frame bakes the glyphs; the second measures with them.
    h.run([](gui::Context& ctx) {
        // The text holds the letters of both labels measured below, in the same font and size.
        gui::layout_single_line(ctx, "Cross-stick Backbeat",
                                gui::FontId{10.5f, gui::FontFamily::proportional()});
    });
    h.run([](gui::Context& ctx) {
        const gui::FontId font{10.5f, gui::FontFamily::proportional()};
        const auto width = [&](std::string_view t) {
            return gui::layout_single_line(ctx, std::string(t), font).size.x;
        };
        const float backbeat = width("Backbeat");
        // Needed because a width of 0 would let the next two checks pass: 4 would still fit and
        // 3.9 would not.
        ASSERT_GT(backbeat, 0.0f);
        // A label needs its own width plus 4 points, and exactly that much is enough.
        EXPECT_TRUE(player_kit::technique_label_fits(ctx, "Backbeat", backbeat + 4.0f));
        EXPECT_FALSE(player_kit::technique_label_fits(ctx, "Backbeat", backbeat + 3.9f));
        // Split, each part must fit.
        const float stick = std::max(width("Cross"), width("stick"));
        // Makes sure the split matters: the space given below is too small for the label on one
        // line, so it can fit only in two parts.
        EXPECT_LT(stick, width("Cross-stick"));
        EXPECT_TRUE(player_kit::technique_label_fits(ctx, "Cross-stick", stick + 4.0f));
        EXPECT_FALSE(player_kit::technique_label_fits(ctx, "Cross-stick", stick + 3.9f));
    });
}

TEST(Technique, Goldens) {
    struct Case {
        const char* golden;
        float width;
        bool dark;
    };
    const Case cases[] = {
        {"k/player-kit/tests/golden/technique_dark.png", 300.0f, true},
        {"k/player-kit/tests/golden/technique_light.png", 300.0f, false},
        // Backbeat does not fit: one caption naming the selected technique.
        {"k/player-kit/tests/golden/technique_caption.png", 180.0f, true},
    };
    for (const Case& c : cases) {
        DeckRig r = rig(c.width);
        r.settings.hand = player::HandPosition::third;
        // The window has to match the panel's width, as the image is rendered at that size.
        r.h.viewport().inner_size = {c.width, 200};
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            c.golden, dovavu_zir::png::render_outputs(panel_test::deck_frames(r, c.dark),
                                                      static_cast<std::uint64_t>(c.width), 200)))
            << c.golden;
    }
}

}  // namespace
