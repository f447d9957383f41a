// The window frame: captions, palette, the window controls, edge resizing
// and the window description with its report filter.
#include "vidid/shell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit_harness.hpp"
#include "vidid/shell_window.hpp"
#include "vidid/text/kit_texts.hpp"

namespace {

using gui::Color32;
using gui::CursorIcon;
using gui::ResizeDirection;
using gui::Vec2;
using gui::ViewportCommand;
using vidid_test::KitHarness;

// The controls are painted on this layer and control_shapes reads them back from it, so both must
// use the same id.
const gui::LayerId kBar{gui::Order::Middle, gui::Id::from_text("title bar")};
// The controls' strip starts at (300, 0): centres 306.5, 327.5 and 348.5 at y 13.
constexpr gui::Rect kBarRect{{300.0f, 0.0f}, {400.0f, 26.0f}};
// Each circle has a radius of 6.5, so the first centre is 300 + 6.5 and the next ones follow at
// steps of 21, which leaves gaps of 8 between the circles. The y of 13 is half the bar's height of
// 26.
constexpr Vec2 kMinimize{306.5f, 13.0f};
constexpr Vec2 kMaximize{327.5f, 13.0f};
constexpr Vec2 kClose{348.5f, 13.0f};

// The inputs of one frame. The defaults describe a focused, unmaximized window with its controls
// drawn. An empty handler leaves the resize to a viewport command.
struct Chrome {
    bool maximized = false;
    bool focused = true;
    bool draw_controls = true;
    vidid::ResizeHandler handler;
};

// The title bar's controls, then the edge resizing, as the program runs them.
struct ChromeFrame {
    // Holds the cursor and the viewport commands of the frame, while close carries the answer of
    // the controls, which is not a command.
    gui::FullOutput out;
    bool close = false;
};

// Runs one frame in the order that the edge zones depend on: the controls leave a record of where
// they are, and the resize step, run after them in the same frame, leaves that strip alone.
// Swapping the two would let the top edge take presses meant for the buttons.
ChromeFrame chrome_frame(KitHarness& k, const Chrome& c) {
    ChromeFrame f;
    f.out = k.run([&](gui::Context& ctx) {
        if (c.draw_controls) {
            gui::Ui bar(ctx, gui::Id::from_text("bar"), kBar, kBarRect);
            f.close = vidid::paint_window_controls(
                bar, vidid::title_bar_palette(ctx), c.maximized, c.focused,
                vidid::window_control_labels(vidid::Language::English));
        }
        vidid::handle_window_edge_resize(ctx, c.handler);
    });
    return f;
}

TEST(WindowShell, CaptionsAreTheKitTexts) {
    const vidid::WindowControlLabels en = vidid::window_control_labels(vidid::Language::English);
    // The fields are given in the order close, minimize, maximize, restore.
    EXPECT_EQ(en, (vidid::WindowControlLabels{"Close", "Minimize", "Maximize", "Restore"}));
    const vidid::WindowControlLabels de = vidid::window_control_labels(vidid::Language::German);
    EXPECT_EQ(de.close, vidid::kit_text(vidid::Language::German, "window.close"));
    EXPECT_EQ(de.restore, vidid::kit_text(vidid::Language::German, "window.restore"));
    // The two languages must differ, so a German caption that fell back to English would show
    // here.
    EXPECT_NE(de.minimize, en.minimize);
}

TEST(WindowShell, PaletteComesFromTheStyleInForce) {
    gui::testing::Harness h;
    // Each source gets a colour of its own, so a palette entry read from the wrong field cannot
    // match by accident.
    gui::all_styles_mut(h.context(), [](gui::Style& s) {
        s.visuals.panel_fill = Color32::opaque(1, 2, 3);
        s.visuals.override_text_color = Color32::opaque(4, 5, 6);
        // Without an explicit weak text colour the palette must take the style's derived one,
        // which is why the alpha is set too.
        s.visuals.weak_text_color.reset();
        s.visuals.weak_text_alpha = 0.5f;
        s.visuals.selection.bg_fill = Color32::opaque(7, 8, 9);
        s.visuals.widgets.noninteractive.bg_stroke.color = Color32::opaque(10, 11, 12);
        s.visuals.widgets.noninteractive.fg_stroke.color = Color32::opaque(13, 14, 15);
    });
    vidid::TitleBarPalette p = vidid::title_bar_palette(h.context());
    EXPECT_EQ(p.background, Color32::opaque(1, 2, 3));
    EXPECT_EQ(p.text, Color32::opaque(4, 5, 6));
    EXPECT_EQ(p.weak_text, gui::style(h.context())->visuals.weak_text_color_or_default());
    EXPECT_EQ(p.accent, Color32::opaque(7, 8, 9));
    EXPECT_EQ(p.border, Color32::opaque(10, 11, 12));
    // Without an override the text is the non-interactive foreground.
    gui::all_styles_mut(h.context(), [](gui::Style& s) { s.visuals.override_text_color.reset(); });
    // The palette is a copy made at the time of the call, so it has to be fetched again after the
    // style changes.
    p = vidid::title_bar_palette(h.context());
    EXPECT_EQ(p.text, Color32::opaque(13, 14, 15));
}

TEST(WindowShell, WindowDescriptionLeavesTheRestToTheCaller) {
    const gui::WindowOptions o = vidid::viewport_for_app("Vantorelle");
    // Starts from default options and sets just the three fields the kit decides, so a further
    // field changed by the kit would break the equality.
    gui::WindowOptions expected;
    expected.title = "Vantorelle";
    expected.transparent = true;
    expected.decorations = false;
    EXPECT_EQ(o, expected);
}

TEST(WindowShell, ReportFilterPassesEveryReportOnOnceAndUnchanged) {
    std::vector<std::string> seen;
    // The reporter holds a reference to seen, so it has to be removed again before the test ends.
    gui::set_fault_reporter([&seen](std::string_view m) { seen.emplace_back(m); });
    (void)vidid::viewport_for_app("one");
    (void)vidid::viewport_for_app("two");
    // Two descriptions were built before this report. A filter added once more by each call would
    // pass the message on twice.
    gui::report_fault("toolkit fault: widget broke");
    gui::set_fault_reporter({});
    EXPECT_EQ(seen, std::vector<std::string>{"toolkit fault: widget broke"});
}

TEST(WindowShell, StateFlagsAndHeldButtons) {
    KitHarness k;
    k.viewport().maximized = true;
    k.press({10, 10});
    std::pair<bool, bool> flags;
    // Both start at the opposite of the expected result, so a call that did nothing would be
    // noticed.
    bool primary = false, secondary = true;
    k.run([&](gui::Context& ctx) {
        flags = vidid::viewport_maximized_fullscreen(ctx);
        primary = vidid::pointer_button_down(ctx, gui::PointerButton::Primary);
        secondary = vidid::pointer_button_down(ctx, gui::PointerButton::Secondary);
    });
    // The pair is maximized first, then full screen.
    EXPECT_EQ(flags, std::make_pair(true, false));
    EXPECT_TRUE(primary);
    EXPECT_FALSE(secondary);
}

// One pointer position and what it should give. No cursor means the default one, and no direction
// means that a press sends no command.
struct ZoneCase {
    const char* name;
    Vec2 pointer;
    bool maximized = false;
    bool fullscreen = false;
    std::optional<CursorIcon> cursor;
    std::optional<ResizeDirection> direction;
};

TEST(WindowShell, EdgeZonesGiveTheirCursorAndResizeOnAPress) {
    // The window is 400 by 300. An edge zone reaches 7 points inward, limit included, so x = 7 and
    // x = 393 count and 7.5 does not. A corner needs both distances to be at most 12 and goes
    // before the edges: (12, 12) is the north-west corner, while (13, 5) is only the north edge.
    // The last two cases would hit a zone in a normal window.
    const ZoneCase cases[] = {
        {"north-west corner at 12 px",
         {12, 12},
         false,
         false,
         CursorIcon::ResizeNwSe,
         ResizeDirection::NorthWest},
        {"13 from the left, 5 from the top",
         {13, 5},
         false,
         false,
         CursorIcon::ResizeVertical,
         ResizeDirection::North},
        {"west edge", {7, 150}, false, false, CursorIcon::ResizeHorizontal, ResizeDirection::West},
        {"just inside the west edge", {7.5f, 150}, false, false, std::nullopt, std::nullopt},
        {"east edge",
         {393, 150},
         false,
         false,
         CursorIcon::ResizeHorizontal,
         ResizeDirection::East},
        {"south edge",
         {200, 293},
         false,
         false,
         CursorIcon::ResizeVertical,
         ResizeDirection::South},
        {"south-west corner",
         {12, 288},
         false,
         false,
         CursorIcon::ResizeNeSw,
         ResizeDirection::SouthWest},
        {"south-east corner",
         {388, 288},
         false,
         false,
         CursorIcon::ResizeNwSe,
         ResizeDirection::SouthEast},
        {"east edge below the north-east corner",
         {395, 30},
         false,
         false,
         CursorIcon::ResizeHorizontal,
         ResizeDirection::East},
        {"north-east corner beside the controls",
         {395, 5},
         false,
         false,
         CursorIcon::ResizeNeSw,
         ResizeDirection::NorthEast},
        {"controls within 7 px of the top", {320, 3}, false, false, std::nullopt, std::nullopt},
        {"controls' gap between buttons", {317, 1}, false, false, std::nullopt, std::nullopt},
        {"middle", {200, 150}, false, false, std::nullopt, std::nullopt},
        {"maximized", {12, 12}, true, false, std::nullopt, std::nullopt},
        {"full screen", {200, 2}, false, true, std::nullopt, std::nullopt},
    };
    for (const ZoneCase& c : cases) {
        // A new harness for each case, because the button is still held when a case ends.
        KitHarness k;
        k.viewport().maximized = c.maximized;
        k.viewport().fullscreen = c.fullscreen;
        // Resting: the cursor only.
        k.move(c.pointer);
        const ChromeFrame rest = chrome_frame(k, {});
        EXPECT_EQ(rest.out.platform.cursor, c.cursor.value_or(CursorIcon::Default)) << c.name;
        EXPECT_TRUE(rest.out.platform.commands.empty()) << c.name;
        // The press's frame begins one resize; the next frame none.
        k.press(c.pointer);
        const ChromeFrame press = chrome_frame(k, {});
        std::vector<ViewportCommand> expected;
        if (c.direction) expected.push_back(ViewportCommand::begin_resize(*c.direction));
        EXPECT_EQ(press.out.platform.commands, expected) << c.name;
        // The button is still down here. The resize belongs to the press itself, so holding must
        // not send it again.
        const ChromeFrame held = chrome_frame(k, {});
        EXPECT_TRUE(held.out.platform.commands.empty()) << c.name;
    }
}

TEST(WindowShell, AControlsRecordFromAnEarlierFrameExemptsNothing) {
    KitHarness k;
    k.move({320, 3});
    // At 3 points from the top this would be the north edge, but the controls drawn in this frame
    // exempt it.
    EXPECT_EQ(chrome_frame(k, {}).out.platform.cursor, CursorIcon::Default);
    Chrome without;
    without.draw_controls = false;
    // The same pointer without the controls is back in the north zone, so the record must belong
    // to the current frame and not merely exist.
    EXPECT_EQ(chrome_frame(k, without).out.platform.cursor, CursorIcon::ResizeVertical);
}

TEST(WindowShell, AHandlerTakesTheResizeInsteadOfTheRunner) {
    KitHarness k;
    std::vector<ResizeDirection> given;
    Chrome c;
    // The handler runs inside the frame and writes to the local list, which outlives both frames.
    c.handler = [&given](ResizeDirection d) { given.push_back(d); };
    k.move({395, 295});
    // A frame that hovers without a press. If it called the handler, the list below would have an
    // extra entry.
    chrome_frame(k, c);
    k.press({395, 295});
    const ChromeFrame f = chrome_frame(k, c);
    EXPECT_TRUE(f.out.platform.commands.empty());
    // The point is 5 from the right and 5 from the bottom, which makes it the south-east corner.
    EXPECT_EQ(given, std::vector<ResizeDirection>{ResizeDirection::SouthEast});
}

TEST(WindowShell, AWidgetBeingDraggedKeepsThePointerUntilTheNextPress) {
    KitHarness k;
    const gui::Id dragged = gui::Id::from_text("slider");
    bool dragging_after = true;
    const auto frame = [&] {
        return k.run([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::Id::from_text("work"), kBar, {{100, 100}, {200, 200}});
            // Senses drags but no clicks, and is registered before the resize step, which has to
            // see that the pointer is already taken.
            ui.interact({{100, 100}, {200, 200}}, dragged, gui::Sense::drag_only());
            vidid::handle_window_edge_resize(ctx);
            // Read after the resize step, so it also shows whether that step ended the drag.
            dragging_after = gui::dragged_id(ctx).has_value();
        });
    };
    k.move({150, 150});
    frame();
    k.press({150, 150});
    frame();
    // Moving with the button held turns the press into a drag of the widget.
    k.move({150, 160});
    frame();
    // Dragged to the west edge: no cursor change while the drag lasts.
    k.move({3, 160});
    EXPECT_EQ(frame().platform.cursor, CursorIcon::Default);
    // Confirms that the drag still lasts, without which the default cursor above would prove
    // nothing.
    ASSERT_TRUE(dragging_after);
    // A press there (after a release) starts a resize and ends any drag.
    k.release({3, 160});
    frame();
    // This press is 3 points from the west edge and outside the widget, so the edge may take it.
    k.press({3, 160});
    const gui::FullOutput out = frame();
    EXPECT_EQ(out.platform.commands,
              std::vector<ViewportCommand>{ViewportCommand::begin_resize(ResizeDirection::West)});
    EXPECT_FALSE(dragging_after);
}

// The controls' circles (fill, ring, focus ring) and glyph shapes.
struct ControlShapes {
    std::vector<gui::CircleShape> fills;
    std::vector<gui::CircleShape> rings;
    std::vector<gui::CircleShape> focus_rings;
    std::vector<gui::ClippedShape> glyphs;
};

// Sorts the layer's shapes by what they look like. Order within a list is paint order, so index 0
// is minimize, 1 maximize and 2 close. The tests on a circle are independent, and one with both a
// fill and a stroke would enter two lists.
ControlShapes control_shapes(gui::Context& ctx) {
    ControlShapes s;
    for (const gui::ClippedShape& c : ctx.layer_shapes(kBar)) {
        if (const auto* circle = std::get_if<gui::CircleShape>(&c.shape)) {
            if (circle->fill.a > 0) s.fills.push_back(*circle);
            // 0.75 and 1.5 are exact in binary, so comparing the widths with == works.
            if (circle->stroke.width == 0.75f) s.rings.push_back(*circle);
            if (circle->stroke.width == 1.5f) s.focus_rings.push_back(*circle);
        } else {
            // Shapes that are not circles count as glyph parts, so anything else painted on this
            // layer would change the glyph counts.
            s.glyphs.push_back(c);
        }
    }
    return s;
}

TEST(WindowShell, ControlsAreColouredWhenFocusedAndGreyOtherwise) {
    struct Case {
        bool focused;
        std::vector<Color32> fills;
        std::uint8_t ring_alpha;
    };
    const Color32 grey = Color32::opaque(0x55, 0x55, 0x5C);
    const Case cases[] = {
        {true,
         {Color32::opaque(0xFE, 0xBC, 0x2E), Color32::opaque(0x28, 0xC8, 0x40),
          Color32::opaque(0xFF, 0x5F, 0x57)},
         36},
        {false, {grey, grey, grey}, 24},
    };
    for (const Case& c : cases) {
        KitHarness k;
        // Keeps the pointer away from the controls, so the first frame shows them without hover.
        k.move({200, 150});
        Chrome chrome;
        chrome.focused = c.focused;
        chrome_frame(k, chrome);
        const ControlShapes s = control_shapes(k.ctx());
        ASSERT_EQ(s.fills.size(), 3u);
        ASSERT_EQ(s.rings.size(), 3u);
        // In paint order, to match the indices of the fills and rings.
        const Vec2 centres[3] = {kMinimize, kMaximize, kClose};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.fills[i].fill, c.fills[i]) << i;
            EXPECT_EQ(s.fills[i].center, centres[i]);
            EXPECT_EQ(s.fills[i].radius, 6.5f);
            EXPECT_EQ(s.rings[i].stroke.color, (Color32{0, 0, 0, c.ring_alpha}));
        }
        // No glyphs without hover or focus.
        EXPECT_TRUE(s.glyphs.empty());
        // Hovering the strip shows all three glyphs, unfocused too.
        k.move({317, 1});
        chrome_frame(k, chrome);
        const ControlShapes hovered = control_shapes(k.ctx());
        // Close: two segments, minimize: one, maximize: two triangles.
        EXPECT_EQ(hovered.glyphs.size(), 5u);
        for (const gui::ClippedShape& g : hovered.glyphs) {
            // The triangles are paths and are skipped here. Just the three line segments are
            // compared.
            if (const auto* line = std::get_if<gui::LineSegmentShape>(&g.shape)) {
                EXPECT_EQ(line->stroke.color, (Color32{0, 0, 0, 145}));
            }
        }
    }
}

TEST(WindowShell, PressedButtonsDarkenToTheirPressedColours) {
    // The pressed colour is the normal one at 0.8 opacity, stored premultiplied: alpha is 255 x
    // 0.8 = 204, and for minimize 0xFE = 254 gives 203.2, stored as 0xCB. An unfocused window
    // starts from the grey instead: 0x55 = 85 gives 68 = 0x44.
    struct Case {
        Vec2 at;
        bool focused;
        // Position in paint order, used to pick the one fill that should change.
        int index;
        Color32 pressed;
    };
    const Case cases[] = {
        {kClose, true, 2, Color32::premultiplied(0xCC, 0x4C, 0x46, 204)},
        {kMinimize, true, 0, Color32::premultiplied(0xCB, 0x96, 0x25, 204)},
        {kMaximize, true, 1, Color32::premultiplied(0x20, 0xA0, 0x33, 204)},
        {kMaximize, false, 1, Color32::premultiplied(0x44, 0x44, 0x4A, 204)},
    };
    for (const Case& c : cases) {
        KitHarness k;
        Chrome chrome;
        chrome.focused = c.focused;
        k.move(c.at);
        chrome_frame(k, chrome);
        // No release follows, so the next frame paints the button as held.
        k.press(c.at);
        chrome_frame(k, chrome);
        const ControlShapes s = control_shapes(k.ctx());
        ASSERT_EQ(s.fills.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            if (i == c.index) {
                EXPECT_EQ(s.fills[i].fill, c.pressed) << i;
            } else {
                // The other two stay fully opaque, so a press darkens one button and not the
                // strip.
                EXPECT_EQ(s.fills[i].fill.a, 255) << i;
            }
        }
    }
}

TEST(WindowShell, ClicksMinimizeToggleMaximizedAndReportClose) {
    struct Case {
        Vec2 at;
        bool maximized;
        // Close expects no command. It is reported through the return value, and the caller
        // decides what to do with it.
        std::vector<ViewportCommand> commands;
        bool close;
    };
    const Case cases[] = {
        {kMinimize, false, {ViewportCommand::Minimize}, false},
        {kMaximize, false, {ViewportCommand::set_maximized(true)}, false},
        {kMaximize, true, {ViewportCommand::set_maximized(false)}, false},
        {kClose, false, {}, true},
    };
    for (const Case& c : cases) {
        KitHarness k;
        Chrome chrome;
        chrome.maximized = c.maximized;
        k.move(c.at);
        chrome_frame(k, chrome);
        k.h.click(c.at);
        const ChromeFrame f = chrome_frame(k, chrome);
        EXPECT_EQ(f.out.platform.commands, c.commands);
        EXPECT_EQ(f.close, c.close);
        // A frame without new input must neither close nor send a command again, so a click acts
        // once.
        const ChromeFrame next = chrome_frame(k, chrome);
        EXPECT_FALSE(next.close);
        EXPECT_TRUE(next.out.platform.commands.empty());
    }
}

TEST(WindowShell, TheThirdButtonShowsRestoreWhileMaximized) {
    for (const bool maximized : {false, true}) {
        KitHarness k;
        Chrome chrome;
        chrome.maximized = maximized;
        k.move(kMaximize);
        chrome_frame(k, chrome);
        std::vector<gui::PathShape> triangles;
        // The loop binds to a member of the returned temporary, which keeps the whole result alive
        // until the loop ends. A function returning a reference into it would not.
        for (const gui::ClippedShape& g : control_shapes(k.ctx()).glyphs) {
            if (const auto* p = std::get_if<gui::PathShape>(&g.shape)) triangles.push_back(*p);
        }
        ASSERT_EQ(triangles.size(), 2u);
        // Taken relative to the button's centre, so the expected offsets do not depend on where
        // the strip lies.
        const Vec2 first = triangles[0].points[0] - kMaximize;
        // Restore's right angles sit next to the centre, maximize's in the corners.
        const Vec2 expected = maximized ? Vec2{-0.55f, -2.45f} : Vec2{-2.45f, -0.55f};
        // Subtracting the centre leaves a rounding error, hence the tolerance.
        EXPECT_NEAR(first.x, expected.x, 1e-3f);
        EXPECT_NEAR(first.y, expected.y, 1e-3f);
        EXPECT_EQ(triangles[0].fill, (Color32{0, 0, 0, 145}));
        EXPECT_FALSE(triangles[0].stroke.visible());
        const std::vector<std::string> buttons =
            vidid_test::access_labels(k.ctx(), gui::AccessRole::Button);
        // The accessible name follows the state together with the glyph, and the order is again
        // minimize, maximize, close.
        EXPECT_EQ(buttons, (std::vector<std::string>{"Minimize", maximized ? "Restore" : "Maximize",
                                                     "Close"}));
    }
}

TEST(WindowShell, KeyboardFocusDrawsTheAccentRingAndTheGlyph) {
    KitHarness k;
    // Rebuilds the id the controls give their close button: number 0 is close and 1 is minimize,
    // which is not the paint order. A change of the scheme there has to be repeated here, or the
    // focus goes to no button.
    const gui::Id close_id = gui::Id::root().with_all("tarsel-window-control", std::uint64_t{0});
    k.move({200, 150});
    chrome_frame(k, {});
    // This frame just moves the focus. The ring is looked for in the next one, which paints the
    // controls again.
    k.run([&](gui::Context& ctx) { gui::request_focus(ctx, close_id); });
    chrome_frame(k, {});
    const ControlShapes s = control_shapes(k.ctx());
    ASSERT_EQ(s.focus_rings.size(), 1u);
    EXPECT_EQ(s.focus_rings[0].center, kClose);
    // The ring lies one point inside the button's edge, 6.5 - 1.
    EXPECT_EQ(s.focus_rings[0].radius, 5.5f);
    EXPECT_EQ(s.focus_rings[0].stroke.color, vidid::title_bar_palette(k.ctx()).accent);
    // Focus shows the glyph of the focused button alone, the two segments of close, while hovering
    // shows those of all three buttons.
    EXPECT_EQ(s.glyphs.size(), 2u);
    // Space on the focused close button is a click.
    k.h.press_key(gui::Key::Space);
    EXPECT_TRUE(chrome_frame(k, {}).close);
    // The window without keyboard focus draws no ring.
    k.viewport().focused = false;
    chrome_frame(k, {});
    EXPECT_TRUE(control_shapes(k.ctx()).focus_rings.empty());
}

TEST(WindowShell, RestingOnAButtonShowsItsCaptionAsATooltipAtThePointer) {
    KitHarness k;
    k.move(kMinimize);
    std::optional<gui::Rect> tip;
    const gui::Id minimize_id = gui::Id::root().with_all("tarsel-window-control", std::uint64_t{1});
    // Repeated frames with a resting pointer let the tooltip's delay pass.
    for (int i = 0; i < 60; ++i) chrome_frame(k, {});
    // The tooltip's area is named after the button's id, so this finds the tooltip of minimize and
    // no other.
    tip = gui::area_rect(k.ctx(), minimize_id.with("tooltip"));
    ASSERT_TRUE(tip.has_value());
    EXPECT_GE(tip->min.x, kMinimize.x);
    EXPECT_LE(tip->min.x, kMinimize.x + 20.0f);
    const std::vector<std::string> labels =
        vidid_test::access_labels(k.ctx(), gui::AccessRole::Label);
    // The button itself has the role of a button, so a label with this text comes from the
    // tooltip.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Minimize"), labels.end());
}

}  // namespace
