// Whole toolkit frames rendered on the CPU against PNG goldens: the icon
// contact sheet and a scene with text, shadows and per-corner rounding.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../levels.hpp"
#include "dovavu_zir_png/png.hpp"
#include "gui/testing.hpp"
#include "gui/text/galley.hpp"
#include "temp_testing/temp_folder.hpp"
#include "vidid/icons.hpp"

namespace dovavu_zir {
namespace {

// Paints scenes through the toolkit's test harness, turns the resulting outputs into images and
// compares those with stored PNGs. The scene is laid out once and its frames are then rendered
// again at each pixel level, so the comparison there concerns rasterizing alone. Two further tests
// cover the helpers: pixels must survive a PNG write and read, and regenerating a golden must be
// refused under CI. The latter uses EnvFor to set environment variables for its own scope.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("png-golden")};

TEST(PngGolden, IconContactSheet) {
    constexpr int kColumns = 20;
    // Division rounded up, so a partly filled last row counts: 45 icons would give (45 + 19) / 20
    // = 3 rows.
    constexpr int kRows = (vidid::kIconCount + kColumns - 1) / kColumns;
    const float sizes[] = {16.0f, 20.0f, 48.0f};
    float height = 0.0f;
    // Each size gets its own block of kRows rows, with rows of 24, 28 and 56 points.
    for (const float s : sizes) height += kRows * (s + 8.0f);
    // All blocks share a column width of 56, the largest icon plus its 8 points of spacing.
    const float width = kColumns * 56.0f;
    gui::testing::Harness h(gui::ViewportInfo{{width, height}, 1.0f});
    const gui::FullOutput out = h.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        p.rect_filled({{0, 0}, {width, height}}, {}, gui::Color32::opaque(250, 250, 248));
        float top = 0.0f;
        for (const float s : sizes) {
            const float cell = s + 8.0f;
            for (int k = 0; k < vidid::kIconCount; ++k) {
                const float x = static_cast<float>(k % kColumns) * 56.0f + 4.0f;
                // Half of the 8 points of spacing goes above the icon and half below.
                const float y = top + static_cast<float>(k / kColumns) * cell + 4.0f;
                vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{x, y}, {x + s, y + s}},
                                  gui::Color32::opaque(24, 28, 36));
            }
            top += kRows * cell;
        }
    });
    const png::Image image = png::render_output(out, static_cast<std::uint64_t>(width),
                                                static_cast<std::uint64_t>(height));
    EXPECT_TRUE(png::matches_png_golden("k/dovavu-zir/tests/golden/icon_contact_sheet.png", image));
}

// Two frames, so that glyphs the first frame put into the atlas are drawn.
std::vector<gui::FullOutput> scene_frames() {
    // 240 × 120 points at 1.25 pixels per point give the 300 × 150 pixels asked of render_outputs.
    gui::testing::Harness h(gui::ViewportInfo{{240.0f, 120.0f}, 1.25f});
    const auto ui = [](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        p.rect_filled({{0, 0}, {240, 120}}, {}, gui::Color32::opaque(236, 238, 242));
        // Painted before the panel of the same rectangle and corners, which then covers the middle
        // of the shadow.
        p.box_shadow({{20, 20}, {140, 80}}, gui::CornerRadius{12, 4, 0, 20}, {3, 4}, 10, 1,
                     gui::Color32{0, 0, 0, 90});
        p.rect_filled({{20, 20}, {140, 80}}, gui::CornerRadius{12, 4, 0, 20},
                      gui::Color32::opaque(255, 255, 255));
        // A right-hand radius of 15 is half the height of 30, so that side becomes a half circle
        // while the left stays square.
        p.rect_filled({{150, 30}, {220, 60}}, gui::CornerRadius{0, 15, 15, 0},
                      gui::Color32{30, 60, 120, 160});
        const gui::Galley line = gui::layout_single_line(ctx, "Vantorelle 120 bpm", gui::FontId{});
        gui::paint_galley(p, {28.0f, 40.0f}, line, gui::Color32::opaque(20, 24, 32));
        p.circle_filled({190, 95}, 14.5f, gui::Color32{200, 40, 40, 200});
    };
    std::vector<gui::FullOutput> frames;
    frames.push_back(h.run(ui));
    frames.push_back(h.run(ui));
    return frames;
}

TEST(PngGolden, SceneWithTextShadowsAndCorners) {
    const std::vector<gui::FullOutput> frames = scene_frames();
    const png::Image image = png::render_outputs(frames, 300, 150);
    EXPECT_TRUE(png::matches_png_golden("k/dovavu-zir/tests/golden/scene.png", image));
    // The same pixels at every level.
    testing::for_each_level(
        [&](PixelLevel) { EXPECT_EQ(png::render_outputs(frames, 300, 150).pixels, image.pixels); });
}

TEST(PngGolden, PixelsSurviveAWriteAndRead) {
    // Values such as 7, with colour but zero alpha, would be lost if writing or reading rescaled
    // colours by alpha.
    png::Image image{3, 2, {0x00000000u, 0xFF0000FFu, 0x80402010u, 0x01020304u, 0xFFFFFFFFu, 7u}};
    const temp_testing::TempFolder folder("dovavu-zir-png");
    ASSERT_TRUE(folder.ok());
    const std::string path = (folder / "roundtrip.png").string();
    ASSERT_TRUE(png::write_png(path, image));
    const auto back = png::read_png(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(back->pixels, image.pixels);
    // A missing file gives an empty result instead of stopping the program.
    EXPECT_FALSE(png::read_png(path + ".missing").has_value());
}

// Sets one environment variable for a scope (none: unset), then restores it.
class EnvFor {
  public:
    EnvFor(const char* name, const char* value) : name_(name) {
        // Copied into a string, since the pointer from getenv may become invalid once the variable
        // is set.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was set but empty is restored as empty; one that was absent is removed
    // again.
    ~EnvFor() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the end of another scope.
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

  private:
    // The pointer is kept, not the text, so the name must outlive the object; the callers pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PngGolden, RegeneratingUnderCiFailsAndWritesNothing) {
    const temp_testing::TempFolder folder("dovavu-zir-png");
    ASSERT_TRUE(folder.ok());
    // Declared after folder, so the variable is restored before the folder object is destroyed.
    // setenv copies the path.
    const EnvFor root("VANTORELLE_SOURCE_DIR", folder.path().c_str());
    const EnvFor ci("CI", "true");
    const EnvFor golden("VANTORELLE_GOLDEN", "1");
    const png::Image image{1, 1, {0xFF0000FFu}};
    const ::testing::AssertionResult result = png::matches_png_golden("golden/new.png", image);
    EXPECT_FALSE(result);
    EXPECT_EQ(std::string(result.message()), "golden files are not rewritten under CI");
    EXPECT_FALSE(std::filesystem::exists(folder / "golden/new.png"));
}

}  // namespace
}  // namespace dovavu_zir
