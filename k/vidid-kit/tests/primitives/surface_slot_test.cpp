/*
 * Checks that resetting a surface slot puts its plain fields back to their defaults and gives a
 * held texture back to the toolkit once. A slot is filled by hand or with a loaded texture, reset
 * inside a harness frame and compared with the state of a new slot. The frame's list of freed
 * textures and the live count show what was released.
 */
#include "vidid/primitives/surface_slot.hpp"

#include <gtest/gtest.h>

#include "gui/testing.hpp"

namespace {

void expect_reset_state(const vidid::SurfaceSlot& slot) {
    EXPECT_FALSE(slot.texture.has_value());
    EXPECT_EQ(slot.wide, (std::array<std::uint64_t, 2>{0, 0}));
    EXPECT_EQ(slot.word, 0u);
    EXPECT_EQ(slot.half, 0u);
    // The default bytes are not zero, so a reset that merely zeroed the slot would fail here.
    EXPECT_EQ(slot.bytes, (std::array<std::uint8_t, 4>{0, 2, 3, 10}));
}

TEST(SurfaceSlot, ResettingAnEmptySlotFreesNothing) {
    gui::testing::Harness harness;
    vidid::SurfaceSlot slot;
    expect_reset_state(slot);
    slot.wide = {5, 6};
    slot.word = 7;
    slot.half = 8;
    slot.bytes = {9, 9, 9, 9};
    const gui::FullOutput out =
        harness.run([&](gui::Context& ctx) { vidid::reset_surface_slot(slot, ctx); });
    expect_reset_state(slot);
    EXPECT_TRUE(out.textures.free.empty());
}

TEST(SurfaceSlot, ResettingTwiceFreesTheTextureOnce) {
    gui::testing::Harness harness;
    vidid::SurfaceSlot slot;
    gui::ColorImage image{2, 2, std::vector<gui::Color32>(4, gui::Color32::opaque(1, 2, 3))};
    harness.run([&](gui::Context& ctx) {
        slot.texture = ctx.load_texture("editor surface", image, gui::TextureOptions::linear());
    });
    ASSERT_TRUE(slot.texture.has_value());
    const gui::TextureId id = slot.texture->id();
    EXPECT_EQ(harness.context().textures().live_count(), 2u);  // with the font atlas
    slot.word = 99;
    const gui::FullOutput out = harness.run([&](gui::Context& ctx) {
        vidid::reset_surface_slot(slot, ctx);
        expect_reset_state(slot);
        // The second reset finds no texture, so the id must not enter the free list again.
        vidid::reset_surface_slot(slot, ctx);
        expect_reset_state(slot);
    });
    ASSERT_EQ(out.textures.free.size(), 1u);
    EXPECT_EQ(out.textures.free[0], id);
    EXPECT_EQ(harness.context().textures().live_count(), 1u);
}

}  // namespace
