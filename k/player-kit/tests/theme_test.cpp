// The player's two palettes and their installation as the kit's theme.
#include "vidid/theme.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "gui/gui.hpp"
#include "player_kit/dispatch.hpp"

namespace player_kit {
namespace {

// Packs red, green and blue into one number, so 0x0E, 0x0F and 0x14 give 0x0E0F14. Alpha has no
// place in it and is checked here instead: a translucent colour fails even when its other channels
// match.
std::uint32_t hex(gui::Color32 c) {
    EXPECT_EQ(c.a, 255);
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

TEST(PlayerTheme, BothPalettesHoldTheirFourteenColours) {
    struct Row {
        // A pointer to member lets one row read the same slot from both palettes, so a new colour
        // needs one line with its dark and light values.
        gui::Color32 vidid::KitTheme::*slot;
        std::uint32_t dark;
        std::uint32_t light;
    };
    const Row rows[] = {
        {&vidid::KitTheme::background, 0x0E0F14, 0xF8F9FC},
        {&vidid::KitTheme::surface, 0x15171E, 0xF0F2F7},
        {&vidid::KitTheme::raised, 0x1D202A, 0xFFFFFF},
        {&vidid::KitTheme::text, 0xF4F5FA, 0x17191F},
        {&vidid::KitTheme::muted_text, 0x9CA2B2, 0x5C616E},
        {&vidid::KitTheme::border, 0x2D313F, 0xDFE3EC},
        {&vidid::KitTheme::accent, 0x4F5DF0, 0x4353FF},
        {&vidid::KitTheme::strong_accent, 0x94A3FF, 0x3442D4},
        {&vidid::KitTheme::on_accent, 0xFFFFFF, 0xFFFFFF},
        {&vidid::KitTheme::accent_wash, 0x1D213B, 0xE2E5F8},
        {&vidid::KitTheme::subtle_fill, 0x262A36, 0xE8EBF3},
        {&vidid::KitTheme::red, 0xFA786C, 0xB91C1C},
        {&vidid::KitTheme::green, 0x34D399, 0x0A7248},
        {&vidid::KitTheme::amber, 0xFBBF24, 0xA44800},
    };
    const vidid::KitTheme dark = vidid::dark_theme();
    const vidid::KitTheme light = vidid::light_theme();
    for (const Row& row : rows) {
        EXPECT_EQ(hex(dark.*row.slot), row.dark) << std::hex << row.dark;
        EXPECT_EQ(hex(light.*row.slot), row.light) << std::hex << row.light;
    }
    // These flags are the same in both palettes; the dark flag is the one that must differ.
    for (const vidid::KitTheme& theme : {dark, light}) {
        EXPECT_FALSE(theme.reduced_motion);  // shadows drawn
        EXPECT_TRUE(theme.comfortable);
    }
    EXPECT_TRUE(dark.dark);
    EXPECT_FALSE(light.dark);
}

TEST(PlayerTheme, InstallingSwitchesTheContextsStyleAndTheme) {
    gui::Context ctx;
    // Light, dark, then light again on one context: the last step shows that installing replaces
    // an earlier dark theme instead of only working on a fresh context.
    for (const bool dark : {false, true, false}) {
        apply_player_theme(ctx, dark);
        EXPECT_EQ(gui::style(ctx)->visuals.dark_mode, dark);
        // Compares the whole theme, so the flags count along with the colours.
        EXPECT_EQ(vidid::theme_for_context(ctx), dark ? vidid::dark_theme() : vidid::light_theme());
    }
}

}  // namespace
}  // namespace player_kit
