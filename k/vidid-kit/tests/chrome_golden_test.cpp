// The window and workspace pieces rendered on the CPU against PNG goldens,
// in the dark and the light theme.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chrome_scene.hpp"
#include "dovavu_zir_png/png.hpp"
#include "kit_harness.hpp"

namespace {

using vidid_test::KitHarness;

std::string golden_path(const char* name, bool dark) {
    return std::string("k/vidid-kit/tests/golden/") + name + (dark ? "_dark.png" : "_light.png");
}

// Two frames, so that the glyphs the first one put into the atlas are drawn.
dovavu_zir::png::Image render(KitHarness& k, gui::Vec2 size,
                              const std::function<void(gui::Context&)>& scene) {
    std::vector<gui::FullOutput> frames;
    frames.push_back(k.run(scene));
    frames.push_back(k.run(scene));
    return dovavu_zir::png::render_outputs(frames, static_cast<std::uint64_t>(size.x),
                                           static_cast<std::uint64_t>(size.y));
}

TEST(ChromeGolden, WindowAndWorkspacePieces) {
    for (const bool dark : {true, false}) {
        KitHarness k(vidid_test::kChromeSize, dark);
        k.move(vidid_test::kHoveredStrip);
        float split = 70.0f;
        const dovavu_zir::png::Image image =
            render(k, vidid_test::kChromeSize,
                   [&](gui::Context& ctx) { vidid_test::chrome_scene(ctx, k.theme, split); });
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(golden_path("chrome", dark), image));
    }
}

TEST(ChromeGolden, ModalOverItsScrim) {
    for (const bool dark : {true, false}) {
        KitHarness k(vidid_test::kModalSize, dark);
        const dovavu_zir::png::Image image =
            render(k, vidid_test::kModalSize,
                   [&](gui::Context& ctx) { vidid_test::modal_scene(ctx, k.theme); });
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(golden_path("modal", dark), image));
    }
}

}  // namespace
