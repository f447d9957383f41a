// One frame of every kit painter, tessellated, against its digest.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "golden/golden.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/vidid.hpp"

namespace {

using gui::Color32;

// Paints each piece at a fixed place, colour and size, so the output changes only when the theme,
// a painter or the tessellation does. Adding, moving or reordering a call here also changes the
// digest.
void scene(gui::Context& ctx) {
    const vidid::KitTheme theme = vidid::dark_theme();
    vidid::apply_theme(theme, ctx, false);
    gui::Ui ui(ctx, gui::Id::from_text("painted"), {gui::Order::Middle, gui::Id::from_text("p")},
               {{0, 0}, {400, 200}});
    const gui::Painter p = ui.painter();
    const Color32 tint = Color32::opaque(0x22, 0xCC, 0x88);
    // Buttons are 60 wide with a gap of 10, so they start at 10, 80, 150 and 220 and end at 280,
    // within the 400 wide area.
    int x = 10;
    for (const auto variant : {vidid::ButtonVariant::Primary, vidid::ButtonVariant::Secondary,
                               vidid::ButtonVariant::SoftDanger, vidid::ButtonVariant::Danger}) {
        const vidid::ControlVisuals v = vidid::control_visuals(theme, variant, false, {});
        // The stroke is passed on only when the visuals say there is one; otherwise the painter
        // gets an empty optional.
        vidid::paint_control_surface(ctx, p, {{float(x), 10}, {float(x + 60), 34}}, 6, v.fill,
                                     v.has_stroke ? std::optional(v.stroke) : std::nullopt,
                                     {2, variant, {}}, false);
        x += 70;
    }
    vidid::paint_control_surface(ctx, p, {{10, 50}, {70, 74}}, 4, theme.raised, {},
                                 {1, vidid::ButtonVariant::Secondary, tint}, false);
    vidid::paint_control_surface(ctx, p, {{80, 50}, {140, 74}}, 4, theme.raised, {},
                                 {0, vidid::ButtonVariant::Secondary, tint}, true);
    vidid::paint_surface_decoration(ui, {{160, 50}, {260, 90}}, gui::CornerRadius::same(6), theme,
                                    true, true, tint);
    vidid::paint_progress_bar({0.4f, false, "Load"}, ui, {{10, 110}, {210, 116}},
                              gui::Id::from_text("load"), theme, theme.accent);
    vidid::paint_progress_bar({0.0f, true, "Busy"}, ui, {{10, 130}, {210, 136}},
                              gui::Id::from_text("busy"), theme, theme.green);
}

TEST(PaintedFrame, KitPaintersTessellateToTheirDigest) {
    // Viewport and scale are fixed because the tessellated mesh depends on them.
    gui::testing::Harness h(gui::ViewportInfo{{400, 200}, 1.0f});
    const gui::FullOutput out = h.run(scene);
    std::size_t indices = 0;
    std::size_t vertices = 0;
    for (const auto& prim : out.primitives) {
        indices += prim.mesh.indices.size();
        vertices += prim.mesh.vertices.size();
    }
    // The counts stand beside the hash to make a mismatch readable: changed counts mean more or
    // less geometry, while equal counts with another hash mean the same amount with other contents
    // or order.
    const std::string text =
        fmt::format("primitives {}\nindices {}\nvertices {}\nsha256 {}\n", out.primitives.size(),
                    indices, vertices, gui::testing::primitives_digest(out.primitives));
    EXPECT_GOLDEN("k/vidid-kit/tests/golden/painted_frame.txt", text);
}

}  // namespace
