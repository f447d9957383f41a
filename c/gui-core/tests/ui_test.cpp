// Uis: scope tags, copy-on-write style, the context's styles and theme,
// layout directions, child uis, disabled and invisible painting, frames and
// accessibility nodes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Color32;
using gui::Id;
using gui::Rect;
using gui::Sense;
using gui::Vec2;
using gui::testing::Harness;

// A child ui links to its parent's scope, and find_tag climbs from the inside out looking for the
// name with the requested type. Here root holds colour, inner holds size, and middle gets a colour
// of its own later.
TEST(Scope, TagOfAnOuterScopeIsFoundFromAnInnerUi) {
    Harness h;
    h.run([](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        root.set_tag("colour", 7);
        gui::Ui middle = root.new_child({});
        gui::Ui inner = middle.new_child(gui::UiBuilder{}.tag("size", 3.5));
        EXPECT_EQ(inner.find_tag<int>("colour"), 7);
        EXPECT_EQ(inner.find_tag<double>("size"), 3.5);
        // Another type under the name is not it; an unknown name is nothing.
        EXPECT_EQ(inner.find_tag<double>("colour"), std::nullopt);
        EXPECT_EQ(inner.find_tag<int>("other"), std::nullopt);
        // The nearest wins; the outer ui does not see an inner tag.
        middle.set_tag("colour", 9);
        // The tag was set on middle after inner was made, so the lookup reads the live chain and
        // not a copy taken when the child was created.
        EXPECT_EQ(inner.find_tag<int>("colour"), 9);
        EXPECT_EQ(root.find_tag<int>("colour"), 7);
        EXPECT_EQ(root.find_tag<double>("size"), std::nullopt);
        // Scopes carry their ui's identifier.
        EXPECT_EQ(inner.scope().parent->id, middle.id());
    });
}

// The context holds one style for each theme, and style() returns the one of the theme in force.
// Pointers are compared, not values, because the point is that unchanged styles are shared and not
// copied for each caller.
TEST(Style, ContextKeepsSharedStylesPerTheme) {
    Harness h;
    gui::Context& ctx = h.context();
    EXPECT_EQ(gui::theme_preference(ctx), gui::ThemePreference::System);
    // With the preference left at System and no system theme reported yet, the theme falls back to
    // dark.
    EXPECT_EQ(gui::theme(ctx), gui::Theme::Dark);
    // The same shared value until something changes it.
    EXPECT_EQ(gui::style(ctx).get(), gui::style(ctx).get());
    EXPECT_EQ(gui::style(ctx).get(), gui::style_of(ctx, gui::Theme::Dark).get());
    gui::set_system_theme(ctx, gui::Theme::Light);
    EXPECT_EQ(gui::style(ctx).get(), gui::style_of(ctx, gui::Theme::Light).get());
    // An explicit preference beats the system theme, which is still light at this point.
    gui::set_theme_preference(ctx, gui::ThemePreference::Dark);
    EXPECT_EQ(gui::theme(ctx), gui::Theme::Dark);
    EXPECT_TRUE(gui::style(ctx)->visuals.dark_mode);

    // Holding the pointer keeps the old style alive, so the checks below can show that an edit
    // installs a new value and leaves this one as it was.
    const auto before = gui::style(ctx);
    gui::all_styles_mut(ctx, [](gui::Style& s) { s.spacing.item_spacing = {1, 2}; });
    EXPECT_NE(gui::style(ctx).get(), before.get());
    EXPECT_EQ(before->spacing.item_spacing, (Vec2{8, 3}));
    // Dark is the theme in force, yet the light style changed too: the edit runs on the styles of
    // both themes.
    EXPECT_EQ(gui::style_of(ctx, gui::Theme::Light)->spacing.item_spacing, (Vec2{1, 2}));
}

TEST(Style, StockVisualsHoldWhatTheKitRelyOn) {
    for (const gui::Style& s : {gui::Style::dark(), gui::Style::light()}) {
        EXPECT_EQ(s.spacing.interact_size.y, 18.0f);
        // Faint backgrounds are translucent.
        EXPECT_LT(s.visuals.faint_bg_color.a, 255);
        EXPECT_GT(s.visuals.faint_bg_color.a, 0);
        EXPECT_EQ(s.visuals.focus_stroke.width, 2.0f);
        EXPECT_EQ(s.visuals.focus_weak_stroke.width, 2.0f);
        // Colours are stored premultiplied, so the weak stroke's channels are already scaled by
        // its alpha. Both are converted back before their hues are compared.
        const Color32 strong = s.visuals.focus_stroke.color.to_unmultiplied();
        const Color32 weak = s.visuals.focus_weak_stroke.color.to_unmultiplied();
        EXPECT_EQ(strong.a, 255);
        EXPECT_EQ(weak.a, 128);
        // The same colour (within the rounding of premultiplying).
        EXPECT_NEAR(weak.r, strong.r, 1);
        EXPECT_NEAR(weak.g, strong.g, 1);
        EXPECT_NEAR(weak.b, strong.b, 1);
        EXPECT_GT(strong.b, strong.r);  // light blue
        for (const auto style :
             {gui::TextStyle::Small, gui::TextStyle::Body, gui::TextStyle::Monospace,
              gui::TextStyle::Button, gui::TextStyle::Heading}) {
            EXPECT_TRUE(s.text_styles.contains(style));
        }
        EXPECT_EQ(s.text_styles.at(gui::TextStyle::Monospace).family, gui::FontFamily::monospace());
    }
    EXPECT_TRUE(gui::Style::dark().visuals.dark_mode);
    EXPECT_FALSE(gui::Style::light().visuals.dark_mode);
}

// The weak text colour is resolved in order: an explicit weak colour first, otherwise the current
// text colour faded by weak_text_alpha. The text colour is the override if there is one, else the
// foreground of noninteractive widgets.
TEST(Style, WeakTextColourDefaultsToTheTextAtItsAlpha) {
    gui::Visuals v = gui::Visuals::dark();
    v.override_text_color = Color32::opaque(200, 100, 0);
    v.weak_text_alpha = 0.5f;
    EXPECT_EQ(v.text_color(), Color32::opaque(200, 100, 0));
    // Every channel is scaled by 0.5, as the colour is premultiplied: 200 gives 100, 100 gives 50,
    // and alpha 255 gives 127.5, rounded to 128.
    EXPECT_EQ(v.weak_text_color_or_default(), (Color32{100, 50, 0, 128}));
    v.weak_text_color = Color32::opaque(1, 2, 3);
    EXPECT_EQ(v.weak_text_color_or_default(), Color32::opaque(1, 2, 3));
    v.override_text_color.reset();
    EXPECT_EQ(v.text_color(), v.widgets.noninteractive.fg_stroke.color);
}

// Root, child and context start out with one style object. The first style_mut on a ui that shares
// its style gives it a private copy, so a change reaches neither its parent nor the context.
TEST(Ui, StyleIsCopiedOnWrite) {
    Harness h;
    h.run([](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        // The raw pointer serves as an identity to compare against; the root keeps the style
        // alive.
        const gui::Style* shared = root.style_ptr().get();
        EXPECT_EQ(shared, gui::style(ctx).get());
        gui::Ui child = root.new_child({});
        EXPECT_EQ(child.style_ptr().get(), shared);
        child.style_mut().spacing.item_spacing = {0, 0};
        EXPECT_NE(child.style_ptr().get(), shared);
        EXPECT_EQ(root.style().spacing.item_spacing, (Vec2{8, 3}));
        EXPECT_EQ(gui::style(ctx)->spacing.item_spacing, (Vec2{8, 3}));
        // A grandchild made now shares the child's copy; a later change of
        // the child copies again and leaves the grandchild alone.
        gui::Ui grandchild = child.new_child({});
        child.style_mut().spacing.item_spacing = {5, 5};
        EXPECT_EQ(grandchild.style().spacing.item_spacing, (Vec2{0, 0}));
    });
}

// Each layout places the same two widgets in a fresh 200 by 100 child, with gaps of 4 across and 2
// down, so the expected numbers differ by direction and alignment alone.
TEST(Ui, LayoutDirectionsPlaceWidgetsAndMeasureRoom) {
    Harness h;
    h.run([](gui::Context& ctx) {
        gui::Ui root(ctx, Id::from_text("t"), gui::background_layer(), {{0, 0}, {200, 100}});
        root.style_mut().spacing.item_spacing = {4, 2};
        const auto rects = [&](gui::Layout layout) {
            gui::Ui ui =
                root.new_child(gui::UiBuilder{}.rect({{0, 0}, {200, 100}}).with_layout(layout));
            std::vector<Rect> out;
            out.push_back(ui.allocate_exact_size({30, 10}, Sense{}).rect);
            out.push_back(ui.allocate_exact_size({20, 10}, Sense{}).rect);
            // The room left over travels as a third rectangle at the origin, so one comparison
            // covers both positions and the remaining size.
            out.push_back({{0, 0}, ui.available_size()});
            return out;
        };
        // The second widget starts at 10 + 2 = 12 and ends at 22. The gap after it is taken off as
        // well, which leaves 100 - 22 - 2 = 76.
        EXPECT_EQ(
            rects(gui::Layout::top_down()),
            (std::vector<Rect>{{{0, 0}, {30, 10}}, {{0, 12}, {20, 22}}, {{0, 0}, {200, 76}}}));
        // The same column counted from the bottom edge: 90 to 100, then a gap of 2, then 78 to 88.
        EXPECT_EQ(
            rects(gui::Layout::bottom_up()),
            (std::vector<Rect>{{{0, 90}, {30, 100}}, {{0, 78}, {20, 88}}, {{0, 0}, {200, 76}}}));
        // Rows centre widgets in the interaction height (18).
        EXPECT_EQ(
            rects(gui::Layout::left_to_right()),
            (std::vector<Rect>{{{0, 4}, {30, 14}}, {{34, 4}, {54, 14}}, {{0, 0}, {142, 100}}}));
        // The first widget touches the right edge and the next ends at 170 - 4 = 166. Align::Min
        // keeps both at the top, where the centred row above starts them at (18 - 10) / 2 = 4.
        EXPECT_EQ(rects(gui::Layout::right_to_left(gui::Align::Min)),
                  (std::vector<Rect>{
                      {{170, 0}, {200, 10}}, {{146, 0}, {166, 10}}, {{0, 0}, {142, 100}}}));
        // Each widget is aligned to the right edge by its own width, so the left sides differ: 200
        // - 30 = 170 and 200 - 20 = 180.
        EXPECT_EQ(rects(gui::Layout::top_down(gui::Align::Max)),
                  (std::vector<Rect>{
                      {{170, 0}, {200, 10}}, {{180, 12}, {200, 22}}, {{0, 0}, {200, 76}}}));
        gui::Layout justified = gui::Layout::top_down();
        // Justifying stretches a widget across the layout's direction, so the 30 wide one fills
        // all 200 while its height stays 10.
        justified.cross_justify = true;
        EXPECT_EQ(rects(justified)[0], (Rect{{0, 0}, {200, 10}}));
    });
}

// A scope runs its contents in a child ui and then takes the child's extent from the parent, as a
// widget would. A child made with new_child takes no room by itself, which is why the later
// children here all start at the same cursor.
TEST(Ui, ChildScopeTakesItsRoomInTheParent) {
    Harness h;
    h.run([](gui::Context& ctx) {
        gui::Ui root(ctx, Id::from_text("t"), gui::background_layer(), {{10, 10}, {210, 110}});
        root.style_mut().spacing.item_spacing = {4, 2};
        gui::UiBuilder b;
        // Larger than the 20 by 10 content, so the minimum decides the size: from (10, 10) to (60,
        // 40).
        b.min_size = {50, 30};
        b.id_salt = Id::from_text("box");
        Id child_id = Id::root();
        const gui::Response r = root.scope(b, [&](gui::Ui& child) {
            child_id = child.id();
            child.allocate_exact_size({20, 10}, Sense{});
        });
        // The child's identifier is the parent's combined with the salt, so the same salt under
        // another parent gives a different one.
        EXPECT_EQ(child_id, root.id().with(Id::from_text("box").value()));
        EXPECT_EQ(r.rect, (Rect{{10, 10}, {60, 40}}));
        // The cursor moves past the child and one vertical gap: 40 + 2 = 42.
        EXPECT_EQ(root.cursor(), (Vec2{10, 42}));
        EXPECT_EQ(root.min_rect(), (Rect{{10, 10}, {60, 40}}));
        // A maximum size narrows the room from the side the layout starts at.
        gui::UiBuilder capped;
        capped.max_size = Vec2{40, 1000};
        // The width is cut to 40, from 10 to 50. The height limit of 1000 exceeds the 68 left
        // below the cursor, so the bottom stays at 110.
        EXPECT_EQ(root.new_child(capped).max_rect(), (Rect{{10, 42}, {50, 110}}));
        capped.layout = gui::Layout::right_to_left();
        // A row that starts at the right keeps its right edge, and the cap moves the left one to
        // 210 - 40 = 170.
        EXPECT_EQ(root.new_child(capped).max_rect(), (Rect{{170, 42}, {210, 110}}));
        // A clip given to a child only narrows the parent's.
        gui::UiBuilder clipped;
        clipped.clip_rect = Rect{{0, 0}, {100, 50}};
        // The result is the overlap of both clips: the parent's supplies the corner (10, 10), the
        // child's the corner (100, 50).
        EXPECT_EQ(root.new_child(clipped).clip_rect(), (Rect{{10, 10}, {100, 50}}));
        EXPECT_TRUE(root.is_rect_visible({{90, 90}, {100, 100}}));
        EXPECT_FALSE(root.is_rect_visible({{300, 10}, {310, 20}}));
    });
}

TEST(Ui, DisabledPaintsAtTheDisabledOpacityAndInvisibleNotAtAll) {
    Harness h;
    const gui::LayerId layer{gui::Order::Middle, Id::from_text("l")};
    h.run([&](gui::Context& ctx) {
        gui::Ui root(ctx, layer.id, layer, {{0, 0}, {100, 100}});
        gui::Ui off = root.new_child(gui::UiBuilder{});
        off.disable();
        off.painter().rect_filled({{0, 0}, {10, 10}}, {}, Color32::opaque(200, 100, 0));
        // The opacity is read from the style when a painter is asked for, and it replaces the
        // earlier 0.5 instead of multiplying with it: 200 * 0.25 = 50, and alpha 255 * 0.25 rounds
        // to 64.
        off.style_mut().visuals.disabled_alpha = 0.25f;
        off.painter().circle_filled({5, 5}, 2, Color32::opaque(200, 100, 0));
        gui::UiBuilder hidden;
        hidden.invisible = true;
        root.new_child(hidden).painter().rect_filled({{0, 0}, {10, 10}}, {},
                                                     Color32::opaque(1, 1, 1));
        gui::UiBuilder sizing;
        // A sizing pass lays widgets out to measure them, so the ui counts as invisible and its
        // painting is dropped.
        sizing.sizing_pass = true;
        gui::Ui s = root.new_child(sizing);
        EXPECT_TRUE(s.is_sizing_pass());
        EXPECT_FALSE(s.is_visible());
        s.painter().rect_filled({{0, 0}, {10, 10}}, {}, Color32::opaque(1, 1, 1));
    });
    const auto shapes = h.context().layer_shapes(layer);
    // Just the two shapes of the disabled ui arrive; the hidden and sizing uis add no entries, not
    // even transparent ones.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(std::get<gui::RectShape>(shapes[0].shape).fill, (Color32{100, 50, 0, 128}));
    EXPECT_EQ(std::get<gui::CircleShape>(shapes[1].shape).fill, (Color32{50, 25, 0, 64}));
}

// The frame's size follows from its contents, yet its shadow and fill must come before them in the
// layer, or they would cover what was drawn inside.
TEST(Frame, PaintsShadowAndFillBehindItsContents) {
    Harness h;
    const gui::LayerId layer{gui::Order::Middle, Id::from_text("l")};
    gui::Frame f;
    f.inner_margin = gui::Margin::same(4);
    f.outer_margin = gui::Margin::symmetric(2, 1);
    f.corner_radius = {1, 2, 3, 4};
    f.shadow = {{0, 3}, 6, 1, Color32{0, 0, 0, 90}};
    f.fill = Color32::opaque(10, 20, 30);
    f.stroke = {1.0f, Color32::opaque(200, 200, 200)};
    gui::Response r;
    h.run([&](gui::Context& ctx) {
        gui::Ui root(ctx, layer.id, layer, {{0, 0}, {300, 300}});
        r = f.show(root, [](gui::Ui& ui) {
            ui.painter().circle_filled({20, 20}, 3, Color32::opaque(255, 0, 0));
            ui.allocate_exact_size({40, 20}, Sense{});
        });
    });
    // Content of 40 by 20 plus 4 on each side makes 48 by 28, placed at (2, 1) by the outer
    // margin. The response leaves the outer margin out.
    EXPECT_EQ(r.rect, (Rect{{2, 1}, {50, 29}}));
    const auto shapes = h.context().layer_shapes(layer);
    // Shadow, fill, then the circle from the contents; the stroke adds no shape of its own.
    ASSERT_EQ(shapes.size(), 3u);
    const auto& shadow = std::get<gui::BoxShadowShape>(shapes[0].shape);
    EXPECT_EQ(shadow.rect, r.rect);
    EXPECT_EQ(shadow.offset, (Vec2{0, 3}));
    const auto& fill = std::get<gui::RectShape>(shapes[1].shape);
    EXPECT_EQ(fill.rect, r.rect);
    EXPECT_EQ(fill.radius, (gui::CornerRadius{1, 2, 3, 4}));
    EXPECT_EQ(fill.fill, Color32::opaque(10, 20, 30));
    EXPECT_TRUE(std::holds_alternative<gui::CircleShape>(shapes[2].shape));
}

TEST(Access, EachPassRecordsItsNodes) {
    Harness h;
    const auto frame = [&](bool second) {
        h.run([&](gui::Context& ctx) {
            gui::AccessNode n;
            n.id = Id::from_text("b");
            n.role = gui::AccessRole::Button;
            n.label = "Play";
            n.selected = second;
            gui::record_access_node(ctx, n);
            // The node is reused, so the slider keeps the button's identifier and its selected
            // flag; both are recorded all the same.
            if (second) {
                n.role = gui::AccessRole::Slider;
                n.label = "Tempo";
                n.value = "120";
                n.enabled = false;
                n.invalid = true;
                n.description = "beats per minute";
                gui::record_access_node(ctx, n);
            }
        });
    };
    frame(false);
    ASSERT_EQ(gui::access_nodes(h.context()).size(), 1u);
    frame(true);
    const auto nodes = gui::access_nodes(h.context());
    // Two nodes and not three: the list starts afresh with each pass.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(nodes[0].selected);
    EXPECT_EQ(nodes[1].role, gui::AccessRole::Slider);
    EXPECT_EQ(nodes[1].value, "120");
    EXPECT_FALSE(nodes[1].enabled);
    EXPECT_TRUE(nodes[1].invalid);
    EXPECT_EQ(nodes[1].description, "beats per minute");
}

}  // namespace

namespace {

// Another thread reads and swaps styles (and may be the first to touch the
// context's state) while the interface thread runs frames with widgets.
TEST(StyleThreads, StylesAreSharedAcrossThreadsWhileFramesRun) {
    Harness h;
    gui::Context& ctx = h.context();
    std::thread other([&ctx] {
        for (int i = 0; i < 200; ++i) {
            // The shared pointer keeps this style alive for the whole turn, even when a later call
            // replaces it in the context.
            const auto s = gui::style(ctx);
            EXPECT_EQ(s->spacing.interact_size.y, 18.0f);
            gui::set_style_of(ctx, gui::Theme::Light, std::make_shared<const gui::Style>(*s));
            // Alternating the preference makes the frames on the main thread meet both themes
            // while the light style is being replaced.
            gui::set_theme_preference(
                ctx, i % 2 == 0 ? gui::ThemePreference::Light : gui::ThemePreference::Dark);
        }
    });
    for (int i = 0; i < 50; ++i) {
        h.click({10, 10});
        h.run([](gui::Context& c) {
            gui::Ui ui = gui::Ui::root(c);
            ui.allocate_exact_size({50, 20}, Sense::click_only());
        });
    }
    // The thread refers to the context by reference, so it must end before the harness is
    // destroyed; joining first also makes the last read see its final state.
    other.join();
    EXPECT_EQ(gui::style(ctx)->spacing.interact_size.y, 18.0f);
}

}  // namespace
