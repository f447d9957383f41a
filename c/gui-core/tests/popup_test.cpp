// Floating things: popups from buttons, menu states, layers, tooltips and
// the sizing pass of anything shown the first time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Id;
using gui::PopupCommand;
using gui::Response;
using gui::Sense;
using gui::Vec2;
using gui::testing::Harness;

// Two buttons in a row (A at x 0..80, B at x 300..380), each toggling its
// popup when clicked.
struct Bar {
    Response a;
    Response b;
    // The popups whose contents ran in a visible (not sizing) pass.
    std::vector<std::string> shown;
    // Grows by one entry for each run of a popup's contents. Unlike `shown` it is not cleared at
    // the start of a pass, so {true, false} reads as a sizing pass followed by a visible one in
    // the same frame.
    std::vector<bool> sizing;
};

// The ids come from fixed text, so a popup keeps the same identity from frame to frame and the
// tests can ask the context about it after a frame has ended.
const Id kPopupA = Id::from_text("popup a");
const Id kPopupB = Id::from_text("popup b");

// Runs one frame with whatever input was queued on `h` before the call. The responses are
// overwritten in every pass, so the returned ones belong to the frame's last pass; `out` may be
// null when the pass count is of no interest.
Bar bar(Harness& h, gui::FullOutput* out = nullptr) {
    Bar bar;
    const gui::FullOutput o = h.run([&](gui::Context& ctx) {
        // A discarded pass runs this whole closure again. Clearing here keeps only the names from
        // the last pass.
        bar.shown.clear();
        gui::Ui root = gui::Ui::root(ctx);
        root.horizontal([&](gui::Ui& row) {
            bar.a = row.allocate_exact_size({80, 20}, Sense::click_only());
            // A ends at 80 and B has to begin at 300. The gap is 220, so the row's own spacing
            // supplies the 8 points that 212 leaves over.
            row.add_space(212);
            bar.b = row.allocate_exact_size({80, 20}, Sense::click_only());
        });
        const auto contents = [&](const char* name) {
            // The returned callback outlives the call to `contents`, so `name` is captured by
            // value; `bar` can be captured by reference because it lives until the frame is over.
            return [&bar, name](gui::Ui& ui) {
                bar.sizing.push_back(ui.is_sizing_pass());
                ui.allocate_exact_size({120, 60}, Sense::click_only());
                if (!ui.is_sizing_pass()) bar.shown.emplace_back(name);
            };
        };
        // Called in every pass, with None when there was no click, because an open popup is drawn
        // by this call. In a frame of two passes it runs twice, yet one click must count as one
        // toggle, or the second pass would close what the first one opened.
        gui::show_popup(root, kPopupA, bar.a,
                        bar.a.clicked() ? PopupCommand::Toggle : PopupCommand::None, contents("a"));
        gui::show_popup(root, kPopupB, bar.b,
                        bar.b.clicked() ? PopupCommand::Toggle : PopupCommand::None, contents("b"));
    });
    if (out != nullptr) *out = o;
    return bar;
}

using Names = std::vector<std::string>;

TEST(Popup, OpensTogglesClosesOutsideAndIsReplaced) {
    Harness h;
    bar(h);
    h.click({40, 10});
    gui::FullOutput out;
    Bar b = bar(h, &out);
    EXPECT_TRUE(gui::is_popup_open(h.context(), kPopupA));
    // Laid out invisibly, discarded, then shown in the same frame.
    EXPECT_EQ(out.passes, 2u);
    // The contents ran twice in this frame, but the sizing run adds no name, so "a" is listed once
    // below.
    EXPECT_EQ(b.sizing, (std::vector<bool>{true, false}));
    EXPECT_EQ(b.shown, Names{"a"});
    EXPECT_EQ(h.context().discard_reasons(), Names{"a new floating area was laid out"});

    // No new click: the command is None and the popup stays open from the state kept in the
    // context. Its size is known by now, so a single pass is enough.
    b = bar(h, &out);
    EXPECT_EQ(out.passes, 1u);
    EXPECT_EQ(b.sizing, (std::vector<bool>{false}));
    EXPECT_EQ(b.shown, Names{"a"});

    // Clicking inside the popup keeps it open.
    h.click({30, 50});
    // The popup hangs under A with its left edge aligned. With 6-point margins around 120 x 60 it
    // covers x 0..132 and y 20..92, which contains (30, 50).
    EXPECT_EQ(bar(h).shown, Names{"a"});
    EXPECT_TRUE(gui::is_popup_open(h.context(), kPopupA));

    // Its button toggles it closed.
    h.click({40, 10});
    // The button lies outside the popup, so this click is both an outside click and a toggle. The
    // two must not add up to closing and then opening again.
    bar(h);
    EXPECT_FALSE(gui::any_popup_open(h.context()));
    EXPECT_TRUE(bar(h).shown.empty());

    // Open again (known size now: no sizing pass), then click elsewhere.
    h.click({40, 10});
    // The size measured at the first opening survives the popup being closed.
    b = bar(h, &out);
    EXPECT_EQ(out.passes, 1u);
    EXPECT_EQ(b.shown, Names{"a"});
    h.click({600, 400});
    bar(h);
    EXPECT_FALSE(gui::any_popup_open(h.context()));

    // A second popup replaces the first.
    h.click({40, 10});
    bar(h);
    // (340, 10) is on B, and also outside popup A. One click therefore has to end the first popup
    // and open the second.
    h.click({340, 10});
    bar(h);
    EXPECT_FALSE(gui::is_popup_open(h.context(), kPopupA));
    EXPECT_TRUE(gui::is_popup_open(h.context(), kPopupB));
    EXPECT_EQ(bar(h).shown, Names{"b"});
}

TEST(Popup, UnconsumedEscapeClosesButATakenOneDoesNot) {
    Harness h;
    bar(h);
    h.click({40, 10});
    bar(h);
    h.press_key(gui::Key::Escape);
    // The popup is not drawn in this frame, yet it still counts as open afterwards: being open is
    // state of the context, not a result of calling show_popup.
    h.run([](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        ctx.input().consume_key({}, gui::Key::Escape);
    });
    EXPECT_TRUE(gui::is_popup_open(h.context(), kPopupA));
    // A fresh key press, which nothing in `bar` takes. This time the same key closes the popup.
    h.press_key(gui::Key::Escape);
    bar(h);
    EXPECT_FALSE(gui::any_popup_open(h.context()));
}

TEST(Popup, CommandsOpenAndClose) {
    Harness h;
    // Runs one frame with the given command, whatever the pointer does, and returns what
    // show_popup reported in the last pass of that frame.
    const auto frame = [&](PopupCommand command) {
        bool shown = false;
        h.run([&](gui::Context& ctx) {
            gui::Ui root = gui::Ui::root(ctx);
            const Response anchor = root.allocate_exact_size({80, 20}, Sense::click_only());
            shown = gui::show_popup(root, kPopupA, anchor, command, [](gui::Ui&) {});
        });
        return shown;
    };
    EXPECT_FALSE(frame(PopupCommand::None));
    EXPECT_TRUE(frame(PopupCommand::Open));
    // Open on an open popup changes nothing; only Toggle depends on the state before it.
    EXPECT_TRUE(frame(PopupCommand::Open));
    EXPECT_TRUE(frame(PopupCommand::None));
    // Close takes effect in the very call that carries it: the popup is already reported as not
    // shown in this frame.
    EXPECT_FALSE(frame(PopupCommand::Close));
    EXPECT_TRUE(frame(PopupCommand::Toggle));
    EXPECT_FALSE(frame(PopupCommand::Toggle));
}

TEST(Popup, ContentsKnowTheyAreInAMenu) {
    Harness h;
    std::vector<bool> in_menu;
    // The first frame has two passes and the second has one. With three entries per pass that
    // makes the nine values compared below.
    for (int i = 0; i < 2; ++i) {
        h.run([&](gui::Context& ctx) {
            gui::Ui root = gui::Ui::root(ctx);
            in_menu.push_back(root.in_menu());
            gui::Ui bar_ui = root.new_child({});
            gui::MenuConfig bar_config;
            // The tag alone does not make a ui count as being in a menu. With `bar` set, the bar
            // answers false, while the popup opened from it answers true.
            bar_config.bar = true;
            bar_ui.set_tag(std::string(gui::kMenuConfigTag), bar_config);
            const Response anchor = bar_ui.allocate_exact_size({80, 20}, Sense::click_only());
            in_menu.push_back(bar_ui.in_menu());
            gui::show_menu_popup(bar_ui, kPopupA, anchor, PopupCommand::Open,
                                 [&](gui::Ui& ui) { in_menu.push_back(ui.in_menu()); });
        });
    }
    // root, bar, menu (sizing pass), then the same in the shown pass and the next frame.
    EXPECT_EQ(in_menu,
              (std::vector<bool>{false, false, true, false, false, true, false, false, true}));
}

TEST(PopupRequest, ForcedOpenShowsWithoutOpeningAndClosedRunsNothing) {
    Harness h;
    int runs = 0;
    const auto frame = [&](bool force) {
        // Reset once per frame and not per pass, so `runs` counts the passes in which the contents
        // ran.
        runs = 0;
        bool shown = false;
        h.run([&](gui::Context& ctx) {
            gui::Ui root = gui::Ui::root(ctx);
            gui::PopupRequest req;
            req.id = kPopupA;
            req.anchor = root.allocate_exact_size({80, 20}, Sense::click_only());
            req.force_open = force;
            shown = gui::show_popup(root, req, [&](gui::Ui& ui) {
                ++runs;
                ui.allocate_exact_size({50, 50}, Sense::hover_only());
            });
        });
        return shown;
    };
    EXPECT_FALSE(frame(false));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(frame(true));
    EXPECT_EQ(runs, 2);  // sizing pass, then shown
    // Forcing shows the popup for the frame but leaves no open state behind, which is why the
    // later frame without force shows nothing at once.
    EXPECT_FALSE(gui::is_popup_open(h.context(), kPopupA));
    EXPECT_TRUE(frame(true));
    // The size was remembered from the forced frame before, although the popup never counted as
    // open, so no second sizing pass is needed.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(frame(false));
    EXPECT_EQ(runs, 0);
}

TEST(PopupRequest, PlacedBelowTheAnchorElseAboveAndKeptInTheViewport) {
    struct Case {
        gui::Rect anchor;
        Vec2 expected_min;
    };
    // The popup is 132 x 72: 120 x 60 of contents in 6-point margins.
    const Case cases[] = {
        {{{100, 50}, {180, 70}}, {100, 70}},     // below, left edges aligned
        {{{750, 100}, {790, 120}}, {668, 120}},  // kept inside the right edge
        {{{100, 560}, {140, 580}}, {100, 488}},  // no room below: above
        {{{750, 560}, {790, 580}}, {668, 488}},  // both
    };
    // The viewport is 800 x 600. At the right edge 750 + 132 = 882 is too far, so x becomes 800 -
    // 132 = 668. At the bottom 580 + 72 = 652 does not fit, so the popup goes above the anchor:
    // 560 - 72 = 488. Each case gets its own Harness, so no remembered size or position leaks into
    // the next.
    for (const Case& c : cases) {
        Harness h;
        // The first frame measures the popup and the second uses the remembered size. Reading the
        // rect after both checks that the placement holds once the size is known.
        for (int i = 0; i < 2; ++i) {
            h.run([&](gui::Context& ctx) {
                gui::Ui root = gui::Ui::root(ctx);
                // Only the rect of the anchor matters here, so it is registered at a given place
                // with an empty sense instead of being allocated by the layout.
                const Response anchor = root.interact(c.anchor, Id::from_text("anchor"), Sense{});
                gui::PopupRequest req;
                req.id = kPopupA;
                req.anchor = anchor;
                req.command = PopupCommand::Open;
                gui::show_popup(root, req, [](gui::Ui& ui) {
                    ui.allocate_exact_size({120, 60}, Sense::hover_only());
                });
            });
        }
        const auto rect = gui::area_rect(h.context(), kPopupA);
        ASSERT_TRUE(rect.has_value());
        EXPECT_EQ(rect->min, c.expected_min) << c.anchor.min.x << "," << c.anchor.min.y;
        EXPECT_EQ(rect->max, (c.expected_min + Vec2{132, 72}));
    }
}

TEST(Menu, OpenSubmenuIsDroppedOnceTheMenuIsNotShown) {
    Harness h;
    const Id menu = Id::from_text("menu");
    const Id sub = Id::from_text("submenu");
    std::optional<Id> read;
    // Marks come before the read, so a menu shown in this pass already counts as shown when its
    // open submenu is looked up.
    const auto frame = [&](bool show_menu, bool show_sub) {
        h.run([&](gui::Context& ctx) {
            if (show_menu) gui::mark_menu_shown(ctx, menu);
            if (show_sub) gui::mark_menu_shown(ctx, sub);
            read = gui::open_submenu(ctx, menu);
        });
        return read;
    };
    frame(true, false);
    h.run([&](gui::Context& ctx) {
        gui::mark_menu_shown(ctx, menu);
        gui::set_open_submenu(ctx, menu, sub);
    });
    EXPECT_EQ(frame(true, true), sub);
    EXPECT_EQ(frame(true, true), sub);
    // One pass without the menu: last shown + 1 is the current pass, kept.
    EXPECT_EQ(frame(false, true), sub);
    // A second pass without it: dropped, and it stays dropped.
    EXPECT_EQ(frame(false, true), std::nullopt);
    // Showing the menu again does not bring the submenu back: the record was removed, not hidden.
    EXPECT_EQ(frame(true, true), std::nullopt);

    // The submenu itself not shown for two passes drops it too.
    h.run([&](gui::Context& ctx) {
        gui::mark_menu_shown(ctx, menu);
        gui::set_open_submenu(ctx, menu, sub);
        gui::mark_menu_shown(ctx, sub);
    });
    // If the pass above is n, the submenu was last shown in n. Here the current pass is n + 1,
    // which is still allowed; in the next one, n + 2, it is too old and is dropped, even though
    // the menu itself was shown each time.
    EXPECT_EQ(frame(true, false), sub);
    EXPECT_EQ(frame(true, false), std::nullopt);
    EXPECT_EQ(frame(true, true), std::nullopt);

    h.run([&](gui::Context& ctx) {
        gui::mark_menu_shown(ctx, menu);
        gui::set_open_submenu(ctx, menu, sub);
        // Clearing works within the pass: the read right after it already finds nothing, with no
        // need to wait for the entry to age.
        gui::clear_open_submenu(ctx, menu);
        read = gui::open_submenu(ctx, menu);
    });
    EXPECT_EQ(read, std::nullopt);
}

// Two overlapping areas of the middle order.
struct TwoAreas {
    gui::LayerId a{gui::Order::Middle, Id::from_text("area a")};
    gui::LayerId b{gui::Order::Middle, Id::from_text("area b")};
    // Area a covers 0..100 and b covers 50..150 on both axes, so they overlap in 50..100. Both
    // keep their position and are shown in the order a, b in each pass. `after` may be empty and
    // otherwise runs at the end of every pass.
    void frame(Harness& h, const std::function<void(gui::Context&)>& after = {}) {
        h.run([&](gui::Context& ctx) {
            const auto fill = [](gui::Ui& ui) {
                ui.allocate_exact_size({100, 100}, Sense::hover_only());
                ui.painter().rect_filled(ui.min_rect(), {}, gui::Color32::opaque(1, 2, 3));
            };
            gui::Area(a.id).fixed_pos({0, 0}).show(ctx, nullptr, fill);
            gui::Area(b.id).fixed_pos({50, 50}).show(ctx, nullptr, fill);
            if (after) after(ctx);
        });
    }
};

TEST(Layers, TopmostLayerFollowsRaising) {
    Harness h;
    TwoAreas areas;
    areas.frame(h);
    gui::Context& ctx = h.context();
    // (75, 75) lies in both areas, and b was shown later, so it starts on top. (10, 10) lies in a
    // alone, and (500, 500) in neither, which leaves the background.
    EXPECT_EQ(gui::layer_id_at(ctx, {75, 75}), areas.b);
    EXPECT_EQ(gui::layer_id_at(ctx, {10, 10}), areas.a);
    EXPECT_EQ(gui::layer_id_at(ctx, {500, 500}), gui::background_layer());
    EXPECT_EQ(gui::area_layers_in_order(ctx), (std::vector<gui::LayerId>{areas.a, areas.b}));

    // Raising changes the answers at once, without a frame in between. The list of layers runs
    // from bottom to top, so the raised one moves to its end.
    gui::move_to_top(ctx, areas.a);
    EXPECT_EQ(gui::layer_id_at(ctx, {75, 75}), areas.a);
    EXPECT_EQ(gui::area_layers_in_order(ctx), (std::vector<gui::LayerId>{areas.b, areas.a}));
    // The next pass paints them in that order.
    areas.frame(h);
    const std::vector<gui::LayerId> painted = ctx.layers();
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[0], areas.b);
    EXPECT_EQ(painted[1], areas.a);

    // A higher order is above whatever was raised in a lower one.
    h.run([&](gui::Context& c) {
        gui::Area(Id::from_text("tip"), gui::Order::Tooltip)
            .fixed_pos({70, 70})
            .show(c, nullptr, [](gui::Ui& ui) {
                ui.allocate_exact_size({10, 10}, Sense{});
            });
    });
    // The tip covers 70..80 on both axes and so contains the probed point.
    EXPECT_EQ(gui::layer_id_at(ctx, {75, 75}).order, gui::Order::Tooltip);
}

TEST(Layers, HoverFollowsTheTopmostLayer) {
    Harness h;
    TwoAreas areas;
    areas.frame(h);
    h.pointer_move({75, 75});
    std::vector<bool> hovered;
    const auto frame = [&] {
        // Cleared once per frame, not per pass. The frame run beforehand has already sized both
        // areas, so this one has a single pass and gives exactly two entries, a first.
        hovered.clear();
        h.run([&](gui::Context& ctx) {
            for (const gui::LayerId& l : {areas.a, areas.b}) {
                gui::Area(l.id)
                    .fixed_pos(l == areas.a ? Vec2{0, 0} : Vec2{50, 50})
                    .show(ctx, nullptr, [&](gui::Ui& ui) {
                        hovered.push_back(
                            ui.allocate_exact_size({100, 100}, Sense::click_only()).hovered);
                    });
            }
        });
    };
    frame();
    EXPECT_EQ(hovered, (std::vector<bool>{false, true}));
    // The areas are still shown in the order a, b afterwards, so the changed result comes from the
    // raised order and not from the order of the calls.
    gui::move_to_top(h.context(), areas.a);
    frame();
    EXPECT_EQ(hovered, (std::vector<bool>{true, false}));
}

TEST(Layers, TransformScalesThenTranslatesShapesAndPointer) {
    Harness h;
    const gui::LayerId layer{gui::Order::Middle, Id::from_text("zoomed")};
    gui::set_transform_layer(h.context(), layer, {2.0f, {10, 0}});
    // The transform is undone for the pointer: (30 - 10) / 2 = 10 and 10 / 2 = 5. Untransformed, x
    // = 30 would miss the widget, which ends at 15.
    h.pointer_move({30, 10});  // (10, 5) in the layer
    bool hovered = false;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui(ctx, layer.id, layer, {{0, 0}, {400, 300}});
        const Response r = ui.interact({{5, 0}, {15, 10}}, Id::from_text("w"), Sense::click_only());
        hovered = r.hovered;
        ui.painter().rect_filled({{5, 0}, {15, 10}}, gui::CornerRadius::same(3),
                                 gui::Color32::opaque(9, 9, 9));
    });
    EXPECT_TRUE(hovered);
    const auto shapes = h.context().layer_shapes(layer);
    ASSERT_EQ(shapes.size(), 1u);
    const auto* rect = std::get_if<gui::RectShape>(&shapes[0].shape);
    ASSERT_NE(rect, nullptr);
    // x goes from 5..15 to 2 * 5 + 10 = 20 and 2 * 15 + 10 = 40, and y from 0..10 to 0..20. The
    // radius is scaled from 3 to 6 but not moved.
    EXPECT_EQ(rect->rect, (gui::Rect{{20, 0}, {40, 20}}));
    EXPECT_EQ(rect->radius, gui::CornerRadius::same(6));
}

TEST(Tooltip, WaitsForTheStyleDelay) {
    // Frames every 1/8 s; the stock delay is 0.5 s.
    Harness h({}, 0.125);
    h.pointer_move({10, 10});
    std::vector<bool> shown;
    const auto frame = [&] {
        bool s = false;
        const gui::FullOutput out = h.run([&](gui::Context& ctx) {
            gui::Ui ui = gui::Ui::root(ctx);
            const Response r = ui.allocate_exact_size({100, 20}, Sense::click_only());
            r.on_hover_ui([&](gui::Ui& tip) {
                // Only a visible pass counts as shown; a sizing pass also runs these contents.
                if (!tip.is_sizing_pass()) s = true;
            });
        });
        shown.push_back(s);
        return out;
    };
    const gui::FullOutput first = frame();
    ASSERT_TRUE(first.repaint_delay.has_value());
    // The first hovered frame asks for a repaint exactly when the delay ends, so the tooltip can
    // appear even if no further input arrives.
    EXPECT_DOUBLE_EQ(*first.repaint_delay, 0.5);
    // With the first frame at time 0, these come at 0.125, 0.25, 0.375 and 0.5 s, so the fifth
    // frame overall is the first to reach the delay. Multiples of 1/8 are exact in binary, so no
    // rounding shifts that frame.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, true}));
    // Leaving the widget starts the wait again.
    h.pointer_move({10, 300});
    // A frame has to run while the pointer is away, or the widget would not be seen without hover.
    frame();
    h.pointer_move({10, 10});
    shown.clear();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, true}));

    gui::all_styles_mut(h.context(), [](gui::Style& s) { s.interaction.tooltip_delay = 1.0f; });
    h.pointer_move({10, 300});
    frame();
    h.pointer_move({10, 10});
    shown.clear();
    // One second is 8 steps of 0.125 s, so the ninth frame is the first with the tooltip.
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_EQ(shown,
              (std::vector<bool>{false, false, false, false, false, false, false, false, true}));
}

TEST(Panels, TopAndBottomPanelsTakeFixedHeights) {
    Harness h;
    gui::Rect top;
    gui::Rect bottom;
    gui::Rect rest;
    gui::Vec2 first_widget;
    h.run([&](gui::Context& ctx) {
        top = gui::show_top_bottom_panel(ctx, Id::from_text("top"), gui::PanelSide::Top, 30,
                                         [](gui::Ui&) {})
                  .rect;
        bottom = gui::show_top_bottom_panel(ctx, Id::from_text("bottom"), gui::PanelSide::Bottom,
                                            24, [](gui::Ui&) {})
                     .rect;
        // Read after both panels, it is what they left of 800 x 600: the top one took 0..30 and
        // the bottom one 576..600.
        rest = gui::available_rect(ctx);
        // The root ui is created after the panels, so its first widget starts below the top one at
        // (0, 30).
        gui::Ui ui = gui::Ui::root(ctx);
        first_widget = ui.allocate_exact_size({10, 10}, Sense{}).rect.min;
    });
    EXPECT_EQ(top, (gui::Rect{{0, 0}, {800, 30}}));
    EXPECT_EQ(bottom, (gui::Rect{{0, 576}, {800, 600}}));
    EXPECT_EQ(rest, (gui::Rect{{0, 30}, {800, 576}}));
    EXPECT_EQ(first_widget, (Vec2{0, 30}));
}

}  // namespace
