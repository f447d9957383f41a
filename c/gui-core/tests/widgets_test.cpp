// Buttons, labels and separators draw with the style of their ui at the call.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Color32;
using gui::Rect;
using gui::Response;
using gui::testing::Harness;

// Gathers the filled rectangles of the background layer in paint order, skipping other shapes, so
// with one rectangle for each button the index matches the order of the show calls.
std::vector<gui::RectShape> rects(gui::Context& ctx) {
    std::vector<gui::RectShape> out;
    for (const auto& s : ctx.layer_shapes(gui::background_layer())) {
        if (const auto* r = std::get_if<gui::RectShape>(&s.shape)) out.push_back(*r);
    }
    return out;
}

// The colours and extent of the text meshes painted in `rect`.
struct Ink {
    // Taken from the mesh's first vertex, which stands for the whole mesh.
    Color32 color;
    float max_x = 0.0f;
};
// A mesh counts when all of its vertices lie inside the rectangle, so text of neighbouring buttons
// is left out. Results keep paint order: the label comes before the right-side text.
std::vector<Ink> text_in(gui::Context& ctx, Rect rect) {
    std::vector<Ink> out;
    for (const auto& s : ctx.layer_shapes(gui::background_layer())) {
        const auto* m = std::get_if<gui::MeshShape>(&s.shape);
        // Empty meshes must be passed over, because the first vertex is read next.
        if (m == nullptr || m->mesh.vertices.empty()) continue;
        // The start value lies far left of anything on screen, so the first vertex replaces it.
        Ink ink{m->mesh.vertices[0].color, -1e9f};
        bool inside = true;
        for (const gui::Vertex& v : m->mesh.vertices) {
            inside = inside && rect.contains(v.pos);
            ink.max_x = std::max(ink.max_x, v.pos.x);
        }
        if (inside) out.push_back(ink);
    }
    return out;
}

TEST(Button, SelectionColoursOnlyWhereSelectedAndTheLookOfTheCall) {
    Harness h;
    std::vector<Response> buttons;
    const auto scene = [&](gui::Context& ctx) {
        // The scene runs more than once, so old responses are cleared to keep the indices those of
        // the latest run.
        buttons.clear();
        gui::Ui ui = gui::Ui::root(ctx);
        buttons.push_back(gui::Button{"Open", "", true, {}}.show(ui));
        buttons.push_back(gui::Button{"Open", "", false, {}}.show(ui));
        // A changed look for one button, restored after it.
        const auto saved = ui.style_ptr();
        // The write gives the ui its own copy, so the saved pointer still holds the old look and
        // can be put back. Buttons already shown keep their colours.
        ui.style_mut().visuals.widgets.inactive.weak_bg_fill = Color32::opaque(1, 2, 3);
        buttons.push_back(gui::Button{"Open", "", false, {}}.show(ui));
        ui.set_style(saved);
        // A fill given to the button itself wins over the one from the style.
        buttons.push_back(gui::Button{"Open", "", false, Color32::opaque(9, 8, 7)}.show(ui));
        buttons.push_back(gui::Button{"Style", "Ctrl+S", false, {}}.show(ui));
    };
    h.run(scene);
    h.run(scene);
    const gui::Style style = gui::Style::dark();
    const std::vector<gui::RectShape> r = rects(h.context());
    // Five and not ten after two runs: the layer holds the shapes of the last run.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].fill, style.visuals.selection.bg_fill);
    EXPECT_EQ(r[0].stroke, style.visuals.selection.stroke);
    EXPECT_EQ(r[1].fill, style.visuals.widgets.inactive.weak_bg_fill);
    EXPECT_EQ(r[1].stroke, style.visuals.widgets.inactive.bg_stroke);
    EXPECT_EQ(r[2].fill, Color32::opaque(1, 2, 3));
    EXPECT_EQ(r[3].fill, Color32::opaque(9, 8, 7));
    EXPECT_EQ(r[4].fill, style.visuals.widgets.inactive.weak_bg_fill);
    // Sized by the label and padding, at least the interaction size.
    EXPECT_EQ(buttons[1].rect.height(), style.spacing.interact_size.y);
    // The right-side text ends at the padding, in the weak colour.
    const std::vector<Ink> ink = text_in(h.context(), buttons[4].rect);
    ASSERT_EQ(ink.size(), 2u);
    EXPECT_EQ(ink[0].color, style.visuals.widgets.inactive.fg_stroke.color);
    EXPECT_EQ(ink[1].color, style.visuals.weak_text_color_or_default());
    // The padding bounds the laid-out text, and the ink of the last glyph may stop a little short
    // of that, hence the tolerance.
    EXPECT_NEAR(ink[1].max_x, buttons[4].rect.max.x - style.spacing.button_padding.x, 1.5f);
    EXPECT_LT(ink[0].max_x + style.spacing.item_spacing.x, ink[1].max_x);
}

// Follows one button through hover, press and release, with a run after each input because the
// look and the response are worked out while the scene is shown.
TEST(Button, HoveredAndPressedLooksAndAClick) {
    Harness h;
    Response b;
    const auto scene = [&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        b = gui::Button{"Go", "", false, {}}.show(ui);
    };
    // Lays the button out once before the pointer arrives, so there is a place for it to hit.
    h.run(scene);
    const gui::Style style = gui::Style::dark();
    h.pointer_move({5, 5});
    h.run(scene);
    EXPECT_EQ(rects(h.context()).at(0).fill, style.visuals.widgets.hovered.weak_bg_fill);
    h.push(gui::PointerButtonEvent{{5, 5}, gui::PointerButton::Primary, true, {}});
    h.run(scene);
    EXPECT_EQ(rects(h.context()).at(0).fill, style.visuals.widgets.active.weak_bg_fill);
    h.push(gui::PointerButtonEvent{{5, 5}, gui::PointerButton::Primary, false, {}});
    h.run(scene);
    // The response comes from the run that saw the release; press and release at the same point
    // make the click.
    EXPECT_TRUE(b.clicked());
}

TEST(Labels, SeparatorSpansTheWidthAndLabelsUseTheirTextStyles) {
    Harness h;
    Response sep;
    Response body;
    Response head;
    Response wrapped;
    const auto scene = [&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        body = gui::label(ui, "Tempo");
        head = gui::heading(ui, "Tempo");
        sep = gui::separator(ui);
        gui::UiBuilder b;
        // Caps the width so the sentence has to wrap; the height leaves plenty of room for the
        // lines.
        b.max_size = gui::Vec2{60, 400};
        ui.scope(b, [&](gui::Ui& narrow) {
            wrapped = gui::wrapped_label(narrow, "one two three four five six");
        });
    };
    h.run(scene);
    h.run(scene);
    // The separator fills the width of the root ui, which is 800 in this harness.
    EXPECT_EQ(sep.rect.width(), 800.0f);
    EXPECT_EQ(sep.rect.height(), 6.0f);
    EXPECT_GT(head.rect.height(), body.rect.height());
    EXPECT_GT(head.rect.width(), body.rect.width());
    EXPECT_LE(wrapped.rect.width(), 60.0f);
    // More than two and a half body lines means the text wrapped to at least three.
    EXPECT_GT(wrapped.rect.height(), 2.5f * body.rect.height());
}

}  // namespace
