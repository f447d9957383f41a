// One frame (one pass, tessellated) of the standalone window's frame pieces:
// the window controls, edge resizing, the status footer, a split pane with
// two regions and an open modal (scrim, shadow, card edge), with the kit's
// fonts and theme installed and the pointer resting on the title strip.
#include <benchmark/benchmark.h>

#include <string_view>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/vidid.hpp"

namespace {

// Draws a window's chrome with an open modal over it, and times that as one harness frame.
// chrome_pass applies the theme, then goes from back to front: footer, title controls and split
// pane first, then the scrim and card on a foreground layer, and edge resizing last. The split
// position lives in the benchmark and is passed by reference, so it carries over from frame to
// frame. Untimed frames run first, so the loop measures a settled picture.
void chrome_pass(gui::Context& ctx, const vidid::KitTheme& theme, float& split) {
    vidid::apply_theme(theme, ctx, false);
    const gui::LayerId layer{gui::Order::Middle, gui::Id::from_text("bench chrome")};
    constexpr std::string_view kParts[2] = {"120 bpm", "4/4"};
    vidid::StatusFooter footer;
    footer.line.message = "Loaded the drum kit";
    footer.line.meta_parts = kParts;
    footer.line.tone = 2;
    footer.line.id_salt = 5;
    gui::Ui root = gui::Ui::root(ctx);
    vidid::show_status_footer(footer, root);

    // An 80 × 26 strip at the right end of the 1200-wide window. The benchmark's pointer at (1150,
    // 12) falls inside it, so the controls are drawn with the pointer over them.
    gui::Ui bar(ctx, gui::Id::from_text("title"), layer, {{1120, 0}, {1200, 26}});
    vidid::paint_window_controls(bar, vidid::title_bar_palette(ctx), false, true,
                                 vidid::window_control_labels(vidid::Language::English));

    gui::Ui work = gui::Ui::root(ctx);
    vidid::SplitPane pane;
    pane.id = 1;
    pane.default_position = 320.0f;
    pane.min_primary = 200.0f;
    pane.min_secondary = 300.0f;
    // Serves as both halves of the pane, so each side costs a single filled rectangle and the
    // figure stays about the pane itself.
    const auto region = [&theme](gui::Ui& ui) {
        ui.painter().rect_filled(ui.max_rect(), gui::CornerRadius::same(6), theme.surface);
    };
    vidid::show_split_pane(pane, work, split, region, region);

    const gui::Id modal = gui::Id::from_text("bench modal");
    // Supplies two fades: the slow one goes to the scrim, the fast one to the card's shadow and
    // edge.
    const vidid::ModalEnter enter = vidid::modal_enter(ctx, modal, false);
    const gui::LayerId top{gui::Order::Foreground, modal};
    gui::Ui scrim(ctx, modal, top, {{0, 0}, ctx.viewport().inner_size});
    vidid::paint_scrim(ctx, scrim, theme.dark, enter.fade_slow);
    const gui::Rect bounds = vidid::modal_bounds(ctx);
    const gui::Rect card{{bounds.min.x + 300, bounds.min.y + 200},
                         {bounds.max.x - 300, bounds.max.y - 200}};
    const gui::Painter p = ctx.layer_painter(top);
    // Shadow, fill and edge go to the same layer in this order, so the fill covers the shadow
    // beneath the card and the edge stays visible on top.
    p.add(vidid::modal_card_shadow(card, gui::CornerRadius::same(12), theme.dark, enter.fade_fast));
    p.rect_filled(card, gui::CornerRadius::same(12), theme.raised);
    vidid::paint_modal_card_edge(p, card, gui::CornerRadius::same(12), theme, enter.fade_fast);
    // The click area spans the whole scrim, and the card's rectangle is passed along with it. The
    // result is dropped, so the modal is drawn again in the next pass whatever it says.
    vidid::scrim_dismissed(
        ctx, modal, scrim.interact(scrim.max_rect(), modal.with("scrim"), gui::Sense::click_only()),
        card);

    vidid::handle_window_edge_resize(ctx);
}

void BM_ChromeFooterSplitModalPass(benchmark::State& state) {
    gui::testing::Harness h(gui::ViewportInfo{{1200.0f, 800.0f}, 1.0f});
    vidid::install_kit_fonts(h.context());
    const vidid::KitTheme theme = vidid::dark_theme();
    // Starts at the pane's own default position.
    float split = 320.0f;
    // Set before the settling frames, so that hover effects have settled too.
    h.pointer_move({1150.0f, 12.0f});
    // Settle: fonts in the atlas, the entrance animation done.
    for (int i = 0; i < 30; ++i) h.run([&](gui::Context& ctx) { chrome_pass(ctx, theme, split); });
    for (auto _ : state) {
        gui::FullOutput out = h.run([&](gui::Context& ctx) { chrome_pass(ctx, theme, split); });
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ChromeFooterSplitModalPass)->Unit(benchmark::kMicrosecond);

}  // namespace
