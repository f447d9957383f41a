/*
 * Tests colour conversion, identifier hashing and key numbering as plain value functions, with no
 * context or frame. The colour tests run over whole ranges of bytes where they can, and pin single
 * results where rounding or clamping decides. The identifier and key tests fix exact values, so a
 * changed hash or a reordered enum fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "gui/color.hpp"
#include "gui/id.hpp"
#include "gui/input.hpp"

namespace {

// Multiplying by alpha rounds to the nearest byte: 100 x 128 / 255 is 50.2 and gives 50, while 25
// x 5 / 255 is 0.49 and gives 0. Alpha itself must pass through unchanged.
TEST(Color32, FromUnmultipliedRoundsHalfUp) {
    struct Case {
        std::uint8_t c, a, expected;
    };
    // c x a / 255: 127.5 -> 128, 0.502 -> 1, 0.498 -> 0, 254.0 -> 254.
    const Case cases[] = {{255, 255, 255}, {255, 128, 128}, {1, 128, 1}, {127, 1, 0},
                          {100, 128, 50},  {0, 200, 0},     {200, 0, 0}, {255, 254, 254},
                          {128, 255, 128}, {51, 5, 1},      {25, 5, 0},  {3, 85, 1}};
    for (const Case& c : cases) {
        const gui::Color32 got = gui::Color32::from_unmultiplied(c.c, 0, 255, c.a);
        EXPECT_EQ(got.r, c.expected) << int(c.c) << " x " << int(c.a);
        EXPECT_EQ(got.g, 0);
        EXPECT_EQ(got.a, c.a);
    }
}

// The way to unmultiplied and back must lose nothing for a premultiplied colour, which is valid
// when no channel exceeds alpha. The single cases after the loops cover invalid input: with alpha
// 100, red 200 counts as 100 and becomes 255, while green 10 becomes 25.5, rounded to 26.
TEST(Color32, UnmultiplyThenMultiplyKeepsEveryValidColour) {
    for (int a = 0; a < 256; ++a) {
        // Stops at alpha, so only valid colours are tried. Blue equals alpha, which keeps the
        // upper limit in every case.
        for (int c = 0; c <= a; ++c) {
            const auto p = gui::Color32::premultiplied(static_cast<std::uint8_t>(c), 0,
                                                       static_cast<std::uint8_t>(a),
                                                       static_cast<std::uint8_t>(a));
            const gui::Color32 s = p.to_unmultiplied();
            ASSERT_EQ(gui::Color32::from_unmultiplied(s.r, s.g, s.b, s.a), p) << c << "/" << a;
        }
    }
    // A channel above alpha is clamped to alpha.
    EXPECT_EQ(gui::Color32::premultiplied(200, 10, 0, 100).to_unmultiplied(),
              gui::Color32::premultiplied(255, 26, 0, 100));
    // With alpha zero there is nothing to divide by, so the colour channels are dropped.
    EXPECT_EQ(gui::Color32::premultiplied(9, 9, 9, 0).to_unmultiplied(),
              gui::Color32::transparent());
}

TEST(Id, StableValuesAndDistinctSalts) {
    // Pinned: identifiers are persisted, so the hash may never change.
    EXPECT_EQ(gui::Id::from_text("vidid-menu-navigation").to_hex(), "685dcb0380b507fe");
    EXPECT_EQ(gui::Id::from_number(7).with("row").to_hex(), "e2e171eec317c968");
    const gui::Id parent = gui::Id::from_text("menu");
    std::set<std::uint64_t> seen;
    // Twelve ids that must all differ. The list sets text "1" against number 1, one order of salts
    // against the other, and an empty or zero salt against the bare parent.
    for (const gui::Id id :
         {parent, parent.with("1"), parent.with(std::uint64_t{1}), parent.with("a"),
          parent.with("b"), gui::Id::from_text("a"), parent.with_all("a", "b"),
          parent.with_all("b", "a"), parent.with_all("a", std::uint64_t{2}), parent.with(""),
          parent.with(std::uint64_t{0}), gui::Id::root()}) {
        EXPECT_NE(id.value(), 0u);
        // The insert reports false for a value already in the set, which is how a collision shows
        // up.
        EXPECT_TRUE(seen.insert(id.value()).second) << id.to_hex();
    }
    // Several salts at once equal the same salts applied one after another, from left to right.
    EXPECT_EQ(parent.with_all("a", "b"), parent.with("a").with("b"));
    EXPECT_EQ(parent.with_all("a", std::uint64_t{2}), parent.with("a").with(std::uint64_t{2}));
    // Zero is never a valid id value, so it is replaced by 1.
    EXPECT_EQ(gui::Id::from_value(0).value(), 1u);
}

// The numbers are pinned because reordering the enum would change them without a compile error.
// Letters are found in either case, and a character that is no letter gives an empty result.
TEST(Keys, NumberedAsTheWidgetsUseThem) {
    EXPECT_EQ(static_cast<int>(gui::Key::ArrowDown), 0);
    EXPECT_EQ(static_cast<int>(gui::Key::ArrowLeft), 1);
    EXPECT_EQ(static_cast<int>(gui::Key::ArrowRight), 2);
    EXPECT_EQ(static_cast<int>(gui::Key::ArrowUp), 3);
    EXPECT_EQ(static_cast<int>(gui::Key::Escape), 4);
    EXPECT_EQ(static_cast<int>(gui::Key::Home), 11);
    EXPECT_EQ(static_cast<int>(gui::Key::End), 12);
    EXPECT_EQ(gui::letter_key('a'), gui::Key::A);
    EXPECT_EQ(gui::letter_key('Z'), gui::Key::Z);
    EXPECT_EQ(static_cast<int>(*gui::letter_key('c')), static_cast<int>(gui::Key::A) + 2);
    EXPECT_FALSE(gui::letter_key('1').has_value());
}

// Scaling happens in linear light, so the bytes do not shrink in proportion: red 255 is 1.0,
// becomes 0.155 and encodes to 110. Alpha is linear already: 0.155 x 255 is 39.5, which gives 40.
TEST(Rgba, LinearLightOfTheAmberExampleAndItsBytes) {
    const gui::Color32 amber = gui::Color32::opaque(255, 180, 75);
    const gui::Rgba scaled = gui::Rgba::from(amber) * 0.155f;
    EXPECT_NEAR(scaled.r, 0.155f, 5e-5f);
    EXPECT_NEAR(scaled.g, 0.0707f, 5e-5f);
    EXPECT_NEAR(scaled.b, 0.0109f, 5e-5f);
    EXPECT_NEAR(scaled.a, 0.155f, 5e-5f);
    // Encoded back per channel: colour above alpha is additive light.
    EXPECT_EQ(gui::scale_linear(amber, 0.155f), (gui::Color32{110, 75, 27, 40}));
    EXPECT_EQ(gui::scale_linear(gui::Color32::from_unmultiplied(40, 200, 90, 128), 0.5f),
              (gui::Color32{11, 71, 30, 64}));
}

TEST(Rgba, ScaleOneKeepsEveryByteAndZeroIsTransparent) {
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        // Green runs against alpha, so the lower half of the loop has green above alpha. Those
        // bytes must survive as well, not be clamped to alpha.
        const gui::Color32 c{b, static_cast<std::uint8_t>(255 - v), b, b};
        EXPECT_EQ(gui::scale_linear(c, 1.0f), c) << v;
        EXPECT_EQ(gui::Rgba::from(c).to_color32(), c) << v;
        EXPECT_EQ(gui::scale_linear(c, 0.0f), gui::Color32::transparent()) << v;
    }
    // Out of range and NaN clamp instead of wrapping.
    EXPECT_EQ((gui::Rgba{2.0f, -1.0f, 0.5f, 7.0f}).to_color32(), (gui::Color32{255, 0, 188, 255}));
    // A NaN factor has the same result as zero.
    EXPECT_EQ(gui::scale_linear(gui::Color32::opaque(9, 9, 9), std::nanf("")),
              gui::Color32::transparent());
}

}  // namespace
