/*
 * Checks the deltas a texture manager hands to a renderer: loads, patches and releases collect in
 * the manager, and take_delta returns what has gathered since the previous call. Handles share
 * ownership of a texture, so its release is queued when the last of them goes, on whichever thread
 * that happens. The tests drain the delta between steps, since a check would otherwise also see
 * entries of earlier steps. The last test goes through a whole context, where the font atlas
 * travels in the same delta.
 */
#include <gtest/gtest.h>

#include <thread>

#include "gui/testing.hpp"

namespace {

gui::ColorImage image(std::uint64_t w, std::uint64_t h, std::uint8_t v) {
    return {w, h, std::vector<gui::Color32>(w * h, gui::Color32::premultiplied(v, v, v, 255))};
}

TEST(TextureThreads, FreedOnceWithTheLastHandle) {
    gui::TextureManager m;
    gui::TextureHandle first = m.load("icon", image(2, 2, 9), gui::TextureOptions::nearest());
    const gui::TextureId id = first.id();
    EXPECT_EQ(id, gui::TextureId::managed(1));
    gui::TexturesDelta d = m.take_delta();
    ASSERT_EQ(d.set.size(), 1u);
    EXPECT_EQ(d.set[0].first, id);
    EXPECT_EQ(d.set[0].second,
              (gui::ImageDelta{image(2, 2, 9), gui::TextureOptions::nearest(), std::nullopt}));
    // A live texture is never in the free list (a renderer frees after
    // drawing, so it would lose the texture it was just sent).
    EXPECT_TRUE(d.free.empty());
    EXPECT_EQ(m.live_count(), 1u);
    gui::TextureHandle second = first;
    first = {};
    EXPECT_TRUE(m.take_delta().empty());
    // The last handle moves into the lambda and is dropped on the other thread; join completes
    // that release before the next delta is taken.
    std::thread([h = std::move(second)]() mutable { h = {}; }).join();
    d = m.take_delta();
    EXPECT_TRUE(d.set.empty());
    EXPECT_EQ(d.free, std::vector<gui::TextureId>{id});
    EXPECT_TRUE(m.take_delta().empty());
    EXPECT_EQ(m.live_count(), 0u);
    // Numbers are never reused.
    EXPECT_EQ(m.load("next", image(1, 1, 1), {}).id(), gui::TextureId::managed(2));
}

TEST(Textures, PatchesAndResendingWhole) {
    gui::TextureManager m;
    gui::TextureHandle h = m.load("atlas", image(4, 3, 0), gui::TextureOptions::linear());
    m.take_delta();
    h.set_partial({2, 1}, image(2, 2, 7), gui::TextureOptions::nearest());
    // A patch must fit whole: x 3 plus width 2 is 5, past the width of 4, while the patch before
    // it ends exactly at the 4 by 3 corner.
    h.set_partial({3, 0}, image(2, 1, 5), gui::TextureOptions::nearest());  // outside: dropped
    gui::TexturesDelta d = m.take_delta();
    ASSERT_EQ(d.set.size(), 1u);
    EXPECT_EQ(d.set[0].second.pos, (std::array<std::uint64_t, 2>{2, 1}));
    EXPECT_EQ(h.size(), (std::array<std::uint64_t, 2>{4, 3}));
    m.resend_all();
    d = m.take_delta();
    ASSERT_EQ(d.set.size(), 1u);
    EXPECT_FALSE(d.set[0].second.pos.has_value());
    gui::ColorImage whole = image(4, 3, 0);
    for (const auto& [x, y] : {std::pair{2, 1}, {3, 1}, {2, 2}, {3, 2}}) {
        // Pixels are stored row by row, so (2, 1) is index 1 * 4 + 2 = 6 and (3, 2) is 11.
        whole.pixels[static_cast<std::size_t>(y * 4 + x)] =
            gui::Color32::premultiplied(7, 7, 7, 255);
    }
    EXPECT_EQ(d.set[0].second.image, whole);
    EXPECT_EQ(d.set[0].second.options, gui::TextureOptions::nearest());
    // A malformed image is not taken.
    h.set(gui::ColorImage{3, 3, std::vector<gui::Color32>(4)}, {});
    EXPECT_TRUE(m.take_delta().empty());
}

TEST(Textures, FirstFrameSendsTheFontAtlas) {
    gui::testing::Harness harness;
    const gui::FullOutput out = harness.run([](gui::Context& ctx) {
        // Static, so the handle outlives the callback and the texture is not released with it.
        static gui::TextureHandle keep;
        keep = ctx.load_texture("mark", image(1, 1, 3), {});
    });
    ASSERT_EQ(out.textures.set.size(), 2u);
    EXPECT_EQ(out.textures.set[0].first, gui::kFontTexture);
    const gui::ColorImage& atlas = out.textures.set[0].second.image;
    EXPECT_GT(atlas.width * atlas.height, 0u);
    // White glyph coverage, premultiplied: every channel equals alpha.
    for (const gui::Color32 c : atlas.pixels) ASSERT_TRUE(c.r == c.a && c.g == c.a && c.b == c.a);
    EXPECT_EQ(out.textures.set[1].first, gui::TextureId::managed(1));
    EXPECT_TRUE(out.textures.free.empty());
    EXPECT_TRUE(harness.run([](gui::Context&) {}).textures.empty());
}

}  // namespace
