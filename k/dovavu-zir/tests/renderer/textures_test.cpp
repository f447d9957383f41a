// The texture store: whole images and patches in list order, generations,
// frees, and the store kept equal to the toolkit's textures over random
// frames.
#include "dovavu_zir/renderer/textures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "base/mix.hpp"
#include "gui/testing.hpp"

namespace dovavu_zir {
namespace {

// Checks the texture store first with hand-made updates and then against the toolkit's own output
// over random frames. apply_texture_updates works through its list in order, packing pixels into
// words and giving each applied update the next generation; free_textures removes textures again.
// One counter serves all textures, so an expected generation depends on how many updates a test
// has applied so far. Expected texels are written with px, which packs its arguments from the
// lowest byte up: (10, 2, 3, 255) becomes 0xFF03020A. The random test keeps its own copy of each
// texture and compares it with the store after every frame.
constexpr std::uint32_t px(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

constexpr gui::TextureId kA = gui::TextureId::managed(1);
constexpr gui::TextureId kB = gui::TextureId::managed(2);
// Same number, the other kind: a different texture.
constexpr gui::TextureId kUserA = gui::TextureId::user(1);

// An image whose pixel i is (base + i, 2, 3, 255).
gui::ColorImage image(std::uint64_t width, std::uint64_t height, std::uint8_t base) {
    gui::ColorImage out{width, height, {}};
    for (std::uint64_t i = 0; i < width * height; ++i) {
        // i runs along the rows, so each texel's first byte tells where it came from: image(2, 2,
        // 10) holds 10, 11 in its first row and 12, 13 in its second. The cast wraps past 255.
        out.pixels.push_back(gui::Color32{static_cast<std::uint8_t>(base + i), 2, 3, 255});
    }
    return out;
}

TextureUpdate whole(gui::TextureId id, gui::ColorImage img, gui::TextureOptions opts = {}) {
    // The missing position marks the update as a whole image, which creates or replaces the
    // texture.
    return {id, gui::ImageDelta{std::move(img), opts, std::nullopt}};
}

TextureUpdate patch(gui::TextureId id, std::uint64_t x, std::uint64_t y, gui::ColorImage img,
                    gui::TextureOptions opts = {}) {
    // With a position the update writes into an existing texture, its top left texel going to (x,
    // y).
    return {id, gui::ImageDelta{std::move(img), opts, std::array<std::uint64_t, 2>{x, y}}};
}

TEST(TextureStore, PatchForAnUnknownTextureChangesNothingAndTakesNoGeneration) {
    TextureStore store;
    apply_texture_updates(store, false, std::vector{patch(kA, 0, 0, image(1, 1, 9))});
    EXPECT_TRUE(store.textures.empty());
    EXPECT_TRUE(store.generations.empty());
    EXPECT_EQ(store.generation_counter, 0u);

    apply_texture_updates(store, false, std::vector{whole(kA, image(2, 2, 10))});
    // kUserA has the same number as kA, so a lookup by number alone would wrongly patch kA.
    apply_texture_updates(
        store, false,
        std::vector{patch(kB, 0, 0, image(1, 1, 99)), patch(kUserA, 0, 0, image(1, 1, 99))});
    // Still 1 from the whole image: the two ignored patches used up no numbers.
    EXPECT_EQ(store.generation_counter, 1u);
    // Generation 0 stands for a texture the store does not hold; applied updates count from 1.
    EXPECT_EQ(store.generation(kB), 0u);
    EXPECT_EQ(store.find(kB), nullptr);
    EXPECT_EQ(store.find(kUserA), nullptr);
    ASSERT_NE(store.find(kA), nullptr);
    EXPECT_EQ(store.find(kA)->texels, (std::vector{px(10, 2, 3, 255), px(11, 2, 3, 255),
                                                   px(12, 2, 3, 255), px(13, 2, 3, 255)}));
    // The next update takes the next number.
    apply_texture_updates(store, false, std::vector{whole(kB, image(1, 1, 0))});
    EXPECT_EQ(store.generation(kB), 2u);
    EXPECT_EQ(store.generation(kA), 1u);
}

TEST(TextureStore, TwoWholeImagesInOneFrameLeaveTheSecondAndTwoGenerations) {
    TextureStore store;
    // The shapes differ, 3 × 1 and then 1 × 2, so leftovers of the first image would show in the
    // size or the texels.
    apply_texture_updates(store, false,
                          std::vector{whole(kA, image(3, 1, 0), gui::TextureOptions::linear()),
                                      whole(kA, image(1, 2, 50), gui::TextureOptions::nearest())});
    const RasterTexture* texture = store.find(kA);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 1u);
    EXPECT_EQ(texture->height, 2u);
    EXPECT_EQ(texture->texels, (std::vector{px(50, 2, 3, 255), px(51, 2, 3, 255)}));
    EXPECT_EQ(texture->options, gui::TextureOptions::nearest().bytes);
    // The first image took 1 although the second replaced it within the same call.
    EXPECT_EQ(store.generation(kA), 2u);
    EXPECT_EQ(store.generation_counter, 2u);
}

TEST(TextureStore, AFreedTextureMadeAgainGetsANewGeneration) {
    TextureStore store;
    apply_texture_updates(store, false,
                          std::vector{whole(kA, image(1, 1, 0)), whole(kB, image(1, 1, 0))});
    // User texture 77 was not in the store; freeing it changes nothing.
    const std::vector<gui::TextureId> freed{kA, gui::TextureId::user(77)};
    free_textures(store, freed);
    EXPECT_EQ(store.find(kA), nullptr);
    EXPECT_EQ(store.generation(kA), 0u);
    ASSERT_NE(store.find(kB), nullptr);
    EXPECT_EQ(store.generation(kB), 2u);

    apply_texture_updates(store, false, std::vector{whole(kA, image(1, 1, 0))});
    // The counter does not go back on a free: 1 and 2 are spent, so the remade texture gets 3.
    // Anything cached under generation 1 cannot match it, even though the image is identical.
    EXPECT_EQ(store.generation(kA), 3u);
    // A patch after the free is ignored until the texture exists again.
    free_textures(store, freed);
    apply_texture_updates(store, false, std::vector{patch(kA, 0, 0, image(1, 1, 5))});
    EXPECT_EQ(store.generation(kA), 0u);
    EXPECT_EQ(store.generation_counter, 3u);
}

TEST(TextureStore, PatchWritesItsRowsRefreshesFirstTexelAndOptions) {
    TextureStore store;
    apply_texture_updates(store, false,
                          std::vector{whole(kA, image(4, 3, 0), gui::TextureOptions::nearest())});
    // A 2 × 2 patch at (1, 1), then one 1 × 1 at the origin.
    apply_texture_updates(
        store, true,
        std::vector{patch(kA, 1, 1, image(2, 2, 100), gui::TextureOptions{{1, 0, 1, 0}}),
                    patch(kA, 0, 0, image(1, 1, 200), gui::TextureOptions{{1, 0, 2, 0}})});
    const RasterTexture* texture = store.find(kA);
    ASSERT_NE(texture, nullptr);
    // Patches enter in blue-green-red order here; the whole image did not.
    const std::vector<std::uint32_t> expected{
        px(3, 2, 200, 255), px(1, 2, 3, 255),   px(2, 2, 3, 255),   px(3, 2, 3, 255),
        px(4, 2, 3, 255),   px(3, 2, 100, 255), px(3, 2, 101, 255), px(7, 2, 3, 255),
        px(8, 2, 3, 255),   px(3, 2, 102, 255), px(3, 2, 103, 255), px(11, 2, 3, 255),
    };
    EXPECT_EQ(texture->texels, expected);
    // A separate copy of texel 0, which has to follow when a patch covers the origin.
    EXPECT_EQ(texture->first_texel, px(3, 2, 200, 255));
    // Each patch brings its own options and the last one applied wins.
    EXPECT_EQ(texture->options, (std::array<std::uint8_t, 4>{1, 0, 2, 0}));
    EXPECT_EQ(texture->width, 4u);
    EXPECT_EQ(texture->height, 3u);
    EXPECT_EQ(texture->last_column, 3);
    // One whole image and two patches, each with its own number.
    EXPECT_EQ(store.generation(kA), 3u);
    // A patch reaching the last column and row exactly is inside.
    apply_texture_updates(store, false, std::vector{patch(kA, 2, 1, image(2, 2, 0))});
    EXPECT_EQ(store.find(kA)->texels.back(), px(3, 2, 3, 255));
}

using TextureStoreDeathTest = ::testing::Test;

TEST(TextureStoreDeathTest, ImpossibleUpdatesStopWithTheirTexts) {
    TextureStore store;
    apply_texture_updates(store, false, std::vector{whole(kA, image(4, 3, 0))});
    // EXPECT_DEATH runs its statement in a child process, so failing updates leave this store as
    // it was for the next check.
    const auto apply = [&](TextureUpdate update) {
        apply_texture_updates(store, false, std::vector{std::move(update)});
    };
    gui::ColorImage short_image = image(2, 2, 0);
    // Three pixels remain for a stated size of 2 × 2.
    short_image.pixels.pop_back();
    EXPECT_DEATH(apply(whole(kB, short_image)),
                 "assertion failed: image of 2 x 2 texels holds 3 pixels");
    // The size is checked before the patch's texture is looked up.
    EXPECT_DEATH(apply(patch(kB, 0, 0, short_image)),
                 "assertion failed: image of 2 x 2 texels holds 3 pixels");
    // An empty image passes the pixel count check, since zero texels hold zero pixels, and is
    // stopped by the check for emptiness.
    EXPECT_DEATH(apply(whole(kB, gui::ColorImage{})),
                 "assertion failed: whole texture image is empty");
    // 3 + 2 = 5 passes the width of 4. The parentheses are escaped because the expected text is a
    // regular expression.
    EXPECT_DEATH(apply(patch(kA, 3, 0, image(2, 1, 0))),
                 "texture patch at \\(3, 0\\) of 2 x 1 lies outside the 4 x 3 texture");
    EXPECT_DEATH(apply(patch(kA, 0, 2, image(1, 2, 0))),
                 "texture patch at \\(0, 2\\) of 1 x 2 lies outside the 4 x 3 texture");
    // A plain sum would wrap: UINT64_MAX + 2 is 1, which looks as if it fitted into 3 rows. The
    // bounds check has to hold without that sum.
    EXPECT_DEATH(apply(patch(kA, 0, UINT64_MAX, image(1, 2, 0))), "lies outside the 4 x 3 texture");

    // Leaves exactly one number. The next update takes the maximum, and one more would wrap to 0,
    // the value that means no texture.
    store.generation_counter = std::numeric_limits<std::uint64_t>::max() - 1;
    apply(whole(kB, image(1, 1, 0)));
    EXPECT_EQ(store.generation(kB), std::numeric_limits<std::uint64_t>::max());
    EXPECT_DEATH(apply(whole(kB, image(1, 1, 0))), "texture generations exhausted");
    // Patches draw from the same counter, so a texture that already exists cannot be updated
    // either.
    EXPECT_DEATH(apply(patch(kA, 0, 0, image(1, 1, 0))), "texture generations exhausted");
}

// Random frames of the toolkit: textures loaded, replaced, patched (inside and
// outside, the toolkit drops the latter) and dropped. After every frame the
// store holds exactly the toolkit's live textures, and every applied update
// took a fresh generation.
TEST(TextureStore, FollowsTheToolkitOverRandomFrames) {
    for (const bool bgra : {false, true}) {
        gui::testing::Harness harness;
        TextureStore store;
        std::uint64_t draw = 0;
        // Returns a number from 0 to n − 1, so n must not be 0. It depends on draw alone, which
        // starts at 0 for each channel order, so the sequence is the same on every run.
        const auto next = [&](std::uint64_t n) {
            return base::mix(0x7E57 + (draw++) * base::kGolden) % n;
        };
        const auto random_image = [&](std::uint64_t max_side) {
            // Adding 1 keeps both sides at least 1, since an empty whole image would stop the
            // program. Braces evaluate from left to right, which fixes that width is drawn before
            // height.
            gui::ColorImage img{1 + next(max_side), 1 + next(max_side), {}};
            for (std::uint64_t i = 0; i < img.width * img.height; ++i) {
                const auto bits = static_cast<std::uint32_t>(next(1ull << 32));
                img.pixels.push_back(gui::Color32{
                    static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                    static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
            }
            return img;
        };
        const auto random_options = [&] {
            return gui::TextureOptions{
                {static_cast<std::uint8_t>(next(2)), 0, static_cast<std::uint8_t>(next(3)), 0}};
        };
        // What the toolkit should hold for one texture. The handle keeps the texture alive, so
        // erasing an entry also drops the texture.
        struct Live {
            gui::TextureHandle handle;
            gui::ColorImage image;
            gui::TextureOptions options;
        };
        std::vector<Live> live;
        std::set<gui::TextureId> dropped;
        std::uint64_t last_counter = 0;
        for (int frame = 0; frame < 60; ++frame) {
            const std::size_t ops = next(6);
            for (std::size_t op = 0; op < ops; ++op) {
                // With no live texture the only choice is to load one; this also keeps
                // next(live.size()) below from dividing by 0.
                const std::uint64_t kind = live.empty() ? 0 : next(4);
                if (kind == 0) {
                    Live t{{}, random_image(9), random_options()};
                    t.handle = harness.context().load_texture("t", t.image, t.options);
                    live.push_back(std::move(t));
                } else if (kind == 1) {
                    Live& t = live[next(live.size())];
                    t.image = random_image(9);
                    t.options = random_options();
                    t.handle.set(t.image, t.options);
                } else if (kind == 2) {
                    Live& t = live[next(live.size())];
                    const gui::ColorImage piece = random_image(5);
                    // Positions go up to one past the size, so for a width of 4 they run from 0 to
                    // 5 and some patches start wholly outside.
                    const std::array<std::uint64_t, 2> at{next(t.image.width + 2),
                                                          next(t.image.height + 2)};
                    const gui::TextureOptions options = random_options();
                    t.handle.set_partial(at, piece, options);
                    // The copy changes only when the whole piece fits. A piece that sticks out is
                    // not clipped: neither its pixels nor its options count.
                    if (at[0] + piece.width <= t.image.width &&
                        at[1] + piece.height <= t.image.height) {
                        for (std::uint64_t r = 0; r < piece.height; ++r) {
                            for (std::uint64_t c = 0; c < piece.width; ++c) {
                                t.image.pixels[(at[1] + r) * t.image.width + at[0] + c] =
                                    piece.pixels[r * piece.width + c];
                            }
                        }
                        t.options = options;
                    }
                } else {
                    const std::size_t i = next(live.size());
                    // The id is read before the erase, which destroys the handle.
                    dropped.insert(live[i].handle.id());
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            const gui::FullOutput out = harness.run([](gui::Context&) {});
            apply_texture_updates(store, bgra, out.textures.set);
            // Every applied update took the next generation.
            EXPECT_EQ(store.generation_counter, last_counter + out.textures.set.size());
            last_counter = store.generation_counter;
            // Frees come after the updates, so a texture listed in both is gone at the end of the
            // frame.
            free_textures(store, out.textures.free);

            ASSERT_EQ(store.textures.size(), live.size() + 1) << "frame " << frame;  // + font atlas
            // Both maps must lose the same textures on a free, or stale generations would pile up.
            ASSERT_EQ(store.generations.size(), store.textures.size());
            ASSERT_NE(store.find(gui::kFontTexture), nullptr);
            for (const Live& t : live) {
                const RasterTexture* stored = store.find(t.handle.id());
                ASSERT_NE(stored, nullptr) << "frame " << frame;
                // Built in one go from the copied image, so a texture patched over many frames
                // must equal a single whole upload.
                const RasterTexture expected = make_raster_texture(t.image, t.options, bgra);
                EXPECT_EQ(stored->texels, expected.texels) << "frame " << frame;
                EXPECT_EQ(stored->width, expected.width);
                EXPECT_EQ(stored->height, expected.height);
                EXPECT_EQ(stored->options, expected.options);
                EXPECT_EQ(stored->first_texel, expected.first_texel);
            }
            // Checked in each later frame too, so a dropped texture may not come back and its id
            // may not be given to a new one.
            for (const gui::TextureId id : dropped) EXPECT_EQ(store.generation(id), 0u);
        }
        // More than one applied update per frame on average, which shows that the random run did
        // real work.
        EXPECT_GT(store.generation_counter, 60u);
    }
}

}  // namespace
}  // namespace dovavu_zir
