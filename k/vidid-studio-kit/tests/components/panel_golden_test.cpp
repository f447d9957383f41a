// The drum panel rendered by the CPU renderer against a PNG golden.
#include <gtest/gtest.h>

#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "gui/testing.hpp"
#include "panel_scene.hpp"

namespace {

const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("panel golden")};

TEST(PanelGolden, DrumPanel) {
    gui::testing::Harness h(
        gui::ViewportInfo{{studio_scene::kPanelWidth, studio_scene::kPanelHeight}, 1.0f});
    studio_scene::install_panel_fonts(h.context());
    const auto ui = [](gui::Context& ctx) {
        studio_scene::paint_panel(ctx, ctx.layer_painter(kLayer));
    };
    // Two frames, so that the glyphs the first one baked are drawn.
    std::vector<gui::FullOutput> frames;
    frames.push_back(h.run(ui));
    frames.push_back(h.run(ui));
    const auto image = dovavu_zir::png::render_outputs(frames, 520, 250);
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
        "k/vidid-studio-kit/tests/golden/drum_panel.png", image));
}

}  // namespace
