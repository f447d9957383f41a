// Menu rows, shortcut texts and shortcut consumption, and an open menu's
// pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../components/kit_fixture.hpp"
#include "base/numeric.hpp"
#include "menu_driver.hpp"

namespace {

using gui::Color32;
using gui::Key;
using gui::KeyboardShortcut;
using gui::Modifiers;
using vidid_test::item;
using vidid_test::Kit;
using vidid_test::MenuDriver;
using vidid_test::shapes_of;

// The four positional flags read alt, ctrl, shift, command: the expected texts below print {true,
// false, true, false} as Alt+Shift, and the last flag alone as Ctrl. This constant sets both ctrl
// and command, and still prints a single "Ctrl+".
constexpr Modifiers kCtrl{false, true, false, true};
constexpr Modifiers kCtrlShift{false, true, true, true};

// Each row pairs a shortcut with the exact label a menu shows. Together they fix the modifier
// order as Ctrl, Alt, Shift whatever the order of the flags, print arrows, minus, equals and comma
// as symbols, and keep a name such as PageDown as a word.
TEST(ShortcutText, NamesAndSymbols) {
    struct Case {
        KeyboardShortcut shortcut;
        std::string text;
    };
    const std::vector<Case> cases{
        {{kCtrl, Key::ArrowUp}, "Ctrl+\xE2\x86\x91"},
        {{{}, Key::ArrowDown}, "\xE2\x86\x93"},
        {{Modifiers{true, false, true, false}, Key::ArrowLeft}, "Alt+Shift+\xE2\x86\x90"},
        {{kCtrlShift, *gui::letter_key('z')}, "Ctrl+Shift+Z"},
        {{kCtrl, Key::Minus}, "Ctrl+-"},
        {{kCtrl, Key::Equals}, "Ctrl+="},
        {{{}, Key::Comma}, ","},
        {{Modifiers{false, false, false, true}, *gui::letter_key('s')}, "Ctrl+S"},
        {{Modifiers{true, true, true, true}, *gui::function_key(5)}, "Ctrl+Alt+Shift+F5"},
        {{kCtrl, Key::Num0}, "Ctrl+0"},
        {{{}, Key::PageDown}, "PageDown"},
    };
    Kit k;
    for (const Case& c : cases) EXPECT_EQ(vidid::shortcut_text(k.ctx(), c.shortcut), c.text);
}

// Mind the argument order: repeat comes before pressed here, while KeyEvent takes pressed first.
// So key(z, kCtrl, true) is an auto-repeat, and key(z, kCtrl, false, false) is the release.
gui::Event key(Key k, Modifiers m, bool repeat = false, bool pressed = true) {
    return gui::KeyEvent{k, pressed, repeat, m};
}

// Runs the matcher twice: first on bare event lists, one per case, then on the input of a real
// frame. Both the fired flag and the number of events left are checked, because a press can be
// swallowed without firing.
TEST(ShortcutEvents, MatchingRemovesOnlyThePressesOfTheShortcut) {
    const Key z = *gui::letter_key('z');
    const KeyboardShortcut undo{kCtrl, z};
    // Sets command without ctrl, to show that an event carrying just the ctrl flag still satisfies
    // a command shortcut.
    const KeyboardShortcut command_only{Modifiers{false, false, false, true}, z};
    const KeyboardShortcut plain{{}, Key::Delete};
    struct Case {
        const char* name;
        KeyboardShortcut shortcut;
        std::vector<gui::Event> events;
        bool allow_repeat;
        bool fired;
        // Number of events that must survive the call. Releases and presses of other combinations
        // stay in the list for later handlers.
        std::size_t left;
    };
    // In the held case four events go in: a press, two repeats and a release. The press fires, the
    // repeats are removed with it, and the release remains, so one is left. Repeats on their own
    // are removed too, even when they may not fire, which is why that case expects false together
    // with 0.
    const std::vector<Case> cases{
        {"ctrl+shift+z is not ctrl+z", undo, {key(z, kCtrlShift)}, false, false, 1},
        {"held ctrl+z fires once",
         undo,
         {key(z, kCtrl), key(z, kCtrl, true), key(z, kCtrl, true), key(z, kCtrl, false, false)},
         false,
         true,
         1},
        {"repeats alone do not fire", undo, {key(z, kCtrl, true)}, false, false, 0},
        {"repeats fire when allowed", undo, {key(z, kCtrl, true)}, true, true, 0},
        {"ctrl+alt+z is not ctrl+z",
         undo,
         {key(z, Modifiers{true, true, false, true})},
         false,
         false,
         1},
        {"command shortcut takes ctrl",
         command_only,
         {key(z, Modifiers{false, true, false, false})},
         false,
         true,
         0},
        {"plain shortcut needs ctrl released", plain, {key(Key::Delete, kCtrl)}, false, false, 1},
        {"plain shortcut", plain, {key(Key::Delete, {}), key(Key::Backspace, {})}, false, true, 1},
    };
    for (const Case& c : cases) {
        // The call erases from the vector it is given, so each case works on a copy of its const
        // table entry.
        std::vector<gui::Event> events = c.events;
        // Passed by reference and set by the call, so it has to start out false for each case.
        bool fired = false;
        vidid::consume_matching_key_events(events, c.shortcut, fired, c.allow_repeat);
        EXPECT_EQ(fired, c.fired) << c.name;
        EXPECT_EQ(events.size(), c.left) << c.name;
    }
    // On the frame input.
    Kit k;
    // Two presses are queued for the same frame. Ctrl+Shift+Z must be passed over and Ctrl+Z
    // taken, which leaves one event.
    k.h.push(key(z, kCtrlShift));
    k.h.push(key(z, kCtrl));
    bool fired = false;
    std::size_t left = 0;
    k.run([&](gui::Ui&) {
        // A frame may run more than one pass. Measuring just the first keeps a later pass from
        // overwriting both results after the press has been consumed.
        if (k.ctx().current_pass_index() > 0) return;
        fired = vidid::consume_shortcut_events(k.ctx().input(), undo);
        left = k.ctx().input().events().size();
    });
    EXPECT_TRUE(fired);
    EXPECT_EQ(left, 1u);
}

// A row drawn in the root ui at the top left, `width` wide.
struct RowScene {
    Kit k;
    vidid::MenuRow row = vidid::new_menu_row("Export");
    // Width of the child ui's rect, not of the row itself: a row may come out wider than this.
    float width = 260.0f;
    bool ui_enabled = true;
    // Response from the latest frame. Its id is needed to focus the row, so a frame must have run
    // before a test can use it.
    gui::Response r;
    // With reduced set, a dark theme without motion is applied to the context before any frame
    // runs, so even the first hover is drawn under it.
    explicit RowScene(bool reduced = false) {
        if (reduced) {
            vidid::KitTheme t = vidid::dark_theme();
            t.reduced_motion = true;
            vidid::apply_theme(t, k.ctx(), false);
        }
    }
    // Pins the row to the top left corner, so a pointer at (20, 10) is over it and one at (600,
    // 10) is past its right edge. The ui is disabled before the row is added, since the row takes
    // its enabled state from the ui at that moment.
    void frame() {
        k.run([&](gui::Ui& root) {
            gui::UiBuilder b;
            b.max_rect = gui::Rect{{0, 0}, {width, 200}};
            gui::Ui ui = root.new_child(b);
            if (!ui_enabled) ui.disable();
            r = vidid::menu_row(ui, true, row);
        });
    }
    // The wash's colour, if one was painted.
    std::optional<Color32> wash() {
        // The wash is recognised by its corner radius of 3 and the focus outline by a radius of 4.
        // Changing either radius in the row's painting means changing these helpers as well.
        for (const auto& rs : shapes_of<gui::RectShape>(k.shapes())) {
            if (rs.radius == gui::CornerRadius::same(3)) return rs.fill;
        }
        return std::nullopt;
    }
    // Compares against the dark theme's accent, so it is of use just for scenes drawn in the dark
    // theme.
    bool outline() {
        for (const auto& rs : shapes_of<gui::RectShape>(k.shapes())) {
            if (rs.radius == gui::CornerRadius::same(4) && rs.stroke.width == 1.0f &&
                rs.stroke.color == vidid::dark_theme().accent)
                return true;
        }
        return false;
    }
    // Colours of the label's glyphs and of the icon's strokes and fills.
    std::vector<Color32> text_colours() {
        std::vector<Color32> out;
        for (const auto& m : shapes_of<gui::MeshShape>(k.shapes())) {
            if (m.mesh.texture == gui::kFontTexture && !m.mesh.vertices.empty())
                out.push_back(m.mesh.vertices[0].color);
        }
        return out;
    }
    // An icon may be built from paths, line segments or circles. A shape with a stroke reports the
    // stroke's colour, otherwise its fill, in paint order.
    std::vector<Color32> icon_colours() {
        std::vector<Color32> out;
        for (const auto& s : k.shapes()) {
            if (const auto* p = std::get_if<gui::PathShape>(&s.shape)) {
                out.push_back(p->stroke.width > 0 ? p->stroke.color : p->fill);
            } else if (const auto* l = std::get_if<gui::LineSegmentShape>(&s.shape)) {
                out.push_back(l->stroke.color);
            } else if (const auto* c = std::get_if<gui::CircleShape>(&s.shape)) {
                out.push_back(c->stroke.width > 0 ? c->stroke.color : c->fill);
            }
        }
        return out;
    }
};

TEST(MenuRowLook, TheHoverWashFadesInOverATenthOfASecond) {
    const vidid::KitTheme t = vidid::dark_theme();
    {
        RowScene s;
        // A frame with the pointer elsewhere comes first, so the wash starts from nothing.
        s.frame();
        EXPECT_FALSE(s.wash());
        s.k.h.pointer_move({20, 10});
        s.frame();
        // On the first hovered frame there may be no wash yet. The default colour then stands in
        // for it, and its zero alpha passes the comparison below as well.
        const Color32 early = s.wash().value_or(Color32{});
        EXPECT_LT(early.a, t.accent_wash.a);
        // Frames are 1/60 s apart: full strength at 0.1 s.
        for (int i = 0; i < 6; ++i) s.frame();
        EXPECT_EQ(s.wash(), t.accent_wash);
        // Leaving fades out over time too: two frames later some wash must remain, and after six
        // more, 8/60 or about 0.13 s in all, it must be gone.
        s.k.h.pointer_move({600, 10});
        s.frame();
        s.frame();
        EXPECT_TRUE(s.wash().has_value());
        for (int i = 0; i < 6; ++i) s.frame();
        EXPECT_FALSE(s.wash());
    }
    {
        // With reduced motion the full wash must be there on the very first hovered frame.
        RowScene s(true);
        s.frame();
        s.k.h.pointer_move({20, 10});
        s.frame();
        EXPECT_EQ(s.wash(), t.accent_wash);
    }
}

TEST(MenuRowLook, AKeyboardFocusedRowShowsTheWashAndTheOutline) {
    RowScene s;
    s.frame();
    gui::request_focus(s.k.ctx(), s.r.id);
    // Eight frames at 1/60 s are about 0.13 s, more than the 0.1 s fade, so the wash is at full
    // strength when it is compared.
    for (int i = 0; i < 8; ++i) s.frame();
    EXPECT_EQ(s.wash(), vidid::dark_theme().accent_wash);
    EXPECT_TRUE(s.outline());
    // Hovering a row that already has focus must neither strengthen the wash nor remove the
    // outline.
    s.k.h.pointer_move({20, 10});
    s.frame();
    EXPECT_EQ(s.wash(), vidid::dark_theme().accent_wash);
    EXPECT_TRUE(s.outline());
}

TEST(MenuRowLook, ColoursOfTickedDestructiveEmphasisedAndDisabledRows) {
    const vidid::KitTheme t = vidid::dark_theme();
    struct Case {
        const char* name;
        bool ticked;
        bool destructive;
        bool emphasised;
        bool row_enabled;
        bool ui_enabled;
        bool hovered;
        Color32 label;
        Color32 icon;
    };
    // Half-strength muted text, the colour of both label and icon when either the row or its ui is
    // disabled. It takes precedence over the tick's accent, as the two disabled cases show.
    const Color32 dim = vidid::scale_color(t.muted_text, 0.5f);
    // A disabled ui paints at the style's disabled opacity.
    const float fade = gui::Style::dark().visuals.disabled_alpha;
    (void)fade;
    const std::vector<Case> cases{
        {"ticked", true, false, false, true, true, false, t.text, t.strong_accent},
        {"ticked, disabled", true, false, false, false, true, false, dim, dim},
        {"ticked in a disabled ui", true, false, false, true, false, false, dim, dim},
        {"destructive hovered", false, true, false, true, true, true, t.red, t.red},
        {"emphasised", false, false, true, true, true, false, Color32::opaque(0xFB, 0x92, 0x3C),
         Color32::opaque(0xFB, 0x92, 0x3C)},
        {"plain", false, false, false, true, true, false, t.text, t.muted_text},
    };
    for (const Case& c : cases) {
        RowScene s;
        s.row.icon = static_cast<std::uint8_t>(vidid::IconKind::Eye);
        s.row.ticked = c.ticked;
        s.row.destructive = c.destructive;
        s.row.emphasised = c.emphasised;
        s.row.enabled = c.row_enabled;
        s.ui_enabled = c.ui_enabled;
        if (c.hovered) s.k.h.pointer_move({20, 10});
        for (int i = 0; i < 8; ++i) s.frame();
        // Predicts the colour that reaches the screen. All four channels are scaled by the
        // painter's opacity and rounded, because the painter fades the whole stored colour and not
        // just its alpha.
        const auto faded = [&](Color32 col) {
            // Disabled rows are painted through the faded painter.
            if (c.row_enabled && c.ui_enabled) return col;
            gui::Painter p = s.k.ctx().layer_painter(gui::background_layer());
            p.multiply_opacity(gui::style(s.k.ctx())->visuals.disabled_alpha);
            const auto f = [&](std::uint8_t v) {
                return base::round_sat<std::uint8_t>(static_cast<float>(v) * p.opacity());
            };
            return Color32{f(col.r), f(col.g), f(col.b), f(col.a)};
        };
        const auto texts = s.text_colours();
        ASSERT_FALSE(texts.empty()) << c.name;
        EXPECT_EQ(texts[0], faded(c.label)) << c.name;
        const auto icons = s.icon_colours();
        ASSERT_FALSE(icons.empty()) << c.name;
        EXPECT_EQ(icons[0], faded(c.icon)) << c.name;
        for (const auto& n : gui::access_nodes(s.k.ctx())) {
            EXPECT_EQ(n.selected, c.ticked);
            EXPECT_EQ(n.enabled, c.row_enabled && c.ui_enabled);
        }
        // The ui comes back enabled after a disabled row.
        EXPECT_TRUE(s.r.enabled == (c.row_enabled && c.ui_enabled)) << c.name;
    }
}

TEST(MenuRowLook, RowsOfAMenuShareOneWidth) {
    Kit k;
    MenuDriver d;
    // The widest label and the longest shortcut sit on one row, so that row alone decides the
    // width of the menu, and the short rows must stretch to it.
    vidid_test::DriverItem wide = item("Export performance as MIDI");
    wide.row.shortcut = KeyboardShortcut{kCtrlShift, *gui::letter_key('e')};
    d.menus.push_back({"File", true, {item("Open"), wide, item("Quit")}});
    // Button ids exist once a frame has been shown, so one is drawn before the popup can be opened
    // by id. The four frames after it let the menu's width settle.
    k.run([&](gui::Ui& root) { d.show(root); });
    gui::open_popup(k.ctx(), gui::popup_id_of(d.buttons[0].id));
    for (int i = 0; i < 4; ++i) k.run([&](gui::Ui& root) { d.show(root); });
    const gui::FontId label{13.0f, gui::FontFamily::proportional()};
    const gui::FontId small{12.0f, gui::FontFamily::proportional()};
    float expected = 0.0f;
    k.run([&](gui::Ui& root) {
        d.show(root);
        // The expected width is the label at size 13 plus the shortcut at size 12 plus 64 for
        // everything else in the row.
        expected = gui::layout_single_line(k.ctx(), "Export performance as MIDI", label).size.x +
                   gui::layout_single_line(k.ctx(), "Ctrl+Shift+E", small).size.x + 64.0f;
    });
    // Guards the comparison below: at or under the 232 minimum, the rows would agree on that
    // minimum whatever their content.
    ASSERT_GT(expected, 232.0f);
    for (const char* name : {"Open", "Export performance as MIDI", "Quit"}) {
        EXPECT_FLOAT_EQ(d.rows.at(name).rect.width(), expected) << name;
    }
    // A short menu is 232 wide; a row outside any menu at least 200.
    MenuDriver short_menu;
    short_menu.menus.push_back({"View", true, {item("Zoom")}});
    // A fresh Kit, so nothing the first menu left in its context can widen this one.
    Kit k2;
    k2.run([&](gui::Ui& root) { short_menu.show(root); });
    gui::open_popup(k2.ctx(), gui::popup_id_of(short_menu.buttons[0].id));
    for (int i = 0; i < 4; ++i) k2.run([&](gui::Ui& root) { short_menu.show(root); });
    EXPECT_EQ(short_menu.rows.at("Zoom").rect.width(), 232.0f);
    RowScene outside;
    // The ui offers just 50, so the row has to overflow it to reach its minimum of 200.
    outside.width = 50.0f;
    outside.frame();
    EXPECT_EQ(outside.r.rect.width(), 200.0f);
}

// One menu that shows the different looks side by side: icon with shortcut, tick with shortcut,
// emphasised, disabled, and destructive with an icon.
MenuDriver picture_driver() {
    MenuDriver d;
    vidid_test::DriverItem open = item("Open performance");
    open.row.icon = static_cast<std::uint8_t>(vidid::IconKind::Eye);
    open.row.shortcut = KeyboardShortcut{kCtrl, *gui::letter_key('o')};
    vidid_test::DriverItem ticked = item("Loop");
    ticked.row.ticked = true;
    ticked.row.shortcut = KeyboardShortcut{kCtrl, Key::ArrowUp};
    vidid_test::DriverItem emph = item("Update available");
    emph.row.emphasised = true;
    vidid_test::DriverItem disabled = item("Export audio", false);
    disabled.row.shortcut = KeyboardShortcut{kCtrlShift, *gui::letter_key('e')};
    vidid_test::DriverItem remove = item("Delete take");
    remove.row.destructive = true;
    remove.row.icon = static_cast<std::uint8_t>(vidid::IconKind::Close);
    d.menus.push_back({"File", true, {open, ticked, emph, disabled, remove}});
    return d;
}

TEST(MenuRowLook, Pictures) {
    for (const bool dark : {true, false}) {
        Kit k(dark, 300, 220);
        MenuDriver d = picture_driver();
        k.run([&](gui::Ui& root) { d.show(root); });
        // Focus goes to the menu button first. The first ArrowDown then opens the menu from the
        // keyboard, and the second moves on to Loop, the second row.
        gui::request_focus(k.ctx(), d.buttons[0].id);
        k.h.press_key(Key::ArrowDown);
        k.settle([&](gui::Ui& root) { d.show(root); });
        // Keyboard focus on the ticked row.
        k.h.press_key(Key::ArrowDown);
        k.settle([&](gui::Ui& root) { d.show(root); });
        // Stops the test if focus landed elsewhere, so that a navigation error is not reported as
        // a picture mismatch.
        ASSERT_EQ(gui::focused_id(k.ctx()), d.rows.at("Loop").id);
        EXPECT_TRUE(
            dovavu_zir::png::matches_png_golden(dark ? "k/vidid-kit/tests/golden/menu_dark.png"
                                                     : "k/vidid-kit/tests/golden/menu_light.png",
                                                k.picture()));
    }
}

}  // namespace

namespace {

// A click turns whatever command was passed into Toggle and raises the popup. Without a click the
// command passes through unchanged, and the popup is raised just if it is already open.
TEST(PopupFromResponse, AClickTogglesAndRaisesAnOpenPopupIsRaisedOtherwiseNothing) {
    const gui::Id a = gui::Id::from_text("popup a");
    const gui::Id b = gui::Id::from_text("popup b");
    struct Case {
        const char* name;
        bool keyboard_click;
        bool a_open;
        gui::PopupCommand command;
        gui::PopupCommand expected;
        bool a_on_top;
    };
    const std::vector<Case> cases{
        {"unclicked, closed", false, false, gui::PopupCommand::Open, gui::PopupCommand::Open,
         false},
        {"unclicked, closed, none", false, false, gui::PopupCommand::None, gui::PopupCommand::None,
         false},
        {"keyboard click", true, false, gui::PopupCommand::Close, gui::PopupCommand::Toggle, true},
        {"open popup", false, true, gui::PopupCommand::None, gui::PopupCommand::None, true},
    };
    for (const Case& c : cases) {
        Kit k;
        // Two foreground areas take the place of popups, using the popups' own ids so their layers
        // can be compared with popup_layer_id. Since b is shown after a, b is on top until
        // something raises a.
        const auto areas = [&](gui::Context& ctx) {
            for (const gui::Id id : {a, b}) {
                gui::Area(id, gui::Order::Foreground).show(ctx, nullptr, [](gui::Ui& ui) {
                    ui.allocate_exact_size({10, 10}, gui::Sense::hover_only());
                });
            }
        };
        for (int i = 0; i < 2; ++i) k.h.run(areas);
        if (c.a_open) gui::open_popup(k.ctx(), a);
        gui::PopupRequest request;
        k.h.run([&](gui::Context& ctx) {
            areas(ctx);
            // A hand-built response with just a context, an id and the click flag, so the outcome
            // depends on nothing else.
            gui::Response r;
            r.ctx = &ctx;
            r.id = gui::Id::from_text("button");
            r.fake_primary_click = c.keyboard_click;
            request = vidid::popup_from_response(r, a, c.command);
        });
        EXPECT_EQ(request.id, a) << c.name;
        EXPECT_EQ(request.anchor.id, gui::Id::from_text("button")) << c.name;
        EXPECT_EQ(request.command, c.expected) << c.name;
        const auto order = gui::area_layers_in_order(k.ctx());
        // Calling back() on an empty list is undefined, so the test must stop here if there are no
        // layers.
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back() == gui::popup_layer_id(a), c.a_on_top) << c.name;
    }
}

}  // namespace
