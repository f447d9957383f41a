// Menus: popups closing by their close behaviour, submenus opening, closing
// and placed beside their rows, the close request of a menu item, menu bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Id;
using gui::PopupCloseBehavior;
using gui::Rect;
using gui::Response;
using gui::Sense;
using gui::Vec2;
using gui::testing::Harness;

// One menu row: 150 x 20, with a submenu when it has rows of its own.
struct Row {
    Row(const char* n, std::vector<Row> r = {}) : name(n), rows(std::move(r)) {}  // NOLINT
    std::string name;
    std::vector<Row> rows;
};

// A button (80 x 20 at `anchor_pos`) toggling a popup menu of `rows`. In
// the stock style a menu frame has 6-point margins and rows are 3 apart, so
// with the anchor at (0, 0) the top menu's rows start at (6, 26) and lie
// 23 apart; a submenu of a row starts 8 right of the row and 6 above it.
struct MenuScene {
    Harness h;
    std::vector<Row> rows;
    Vec2 anchor_pos;
    PopupCloseBehavior close = PopupCloseBehavior::CloseOnClick;
    gui::MenuConfig config;
    // Named rows that ask for their menu chain to close when clicked.
    std::vector<std::string> closing_items;
    // Menus (the top one is "menu") whose contents ran in the last pass.
    std::vector<std::string> shown;
    std::vector<std::string> clicked;
    // The submenu id of each row that has one.
    std::map<std::string, Id> submenu_ids;
    // Called at the end of every pass.
    std::function<void(gui::Context&)> probe;

    explicit MenuScene(std::vector<Row> r, Vec2 viewport = {800, 600}, Vec2 anchor = {})
        : h(gui::ViewportInfo{viewport, 1.0f}), rows(std::move(r)), anchor_pos(anchor) {}

    static Id popup() { return Id::from_text("menu popup"); }

    void menu_rows(gui::Ui& ui, const std::vector<Row>& list) {
        for (const Row& row : list) {
            const Response r = ui.allocate_exact_size({150, 20}, Sense::click_only());
            if (r.clicked()) clicked.push_back(row.name);
            if (r.clicked() && std::count(closing_items.begin(), closing_items.end(), row.name))
                gui::close_enclosing_menu(ui);
            if (row.rows.empty()) continue;
            submenu_ids.insert_or_assign(row.name, r.id.with("submenu"));
            gui::show_submenu(ui, r, r.id.with("submenu"), config, [&](gui::Ui& sub) {
                shown.push_back(row.name);
                menu_rows(sub, row.rows);
            });
        }
    }

    gui::FullOutput frame() {
        clicked.clear();
        return h.run([&](gui::Context& ctx) {
            shown.clear();
            gui::Ui root = gui::Ui::root(ctx);
            const Response anchor = root.interact({anchor_pos, anchor_pos + Vec2{80, 20}},
                                                  Id::from_text("anchor"), Sense::click_only());
            gui::PopupRequest req;
            req.id = popup();
            req.anchor = anchor;
            req.command = anchor.clicked() ? gui::PopupCommand::Toggle : gui::PopupCommand::None;
            req.close = close;
            req.kind = gui::ScopeKind::Menu;
            req.menu = config;
            gui::show_popup(root, req, [&](gui::Ui& ui) {
                shown.push_back("menu");
                menu_rows(ui, rows);
            });
            if (probe) probe(ctx);
        });
    }
    void open() {
        h.click(anchor_pos + Vec2{40, 10});
        frame();
    }
    void move(Vec2 p) {
        h.pointer_move(p);
        frame();
    }
    void click(Vec2 p) {
        h.click(p);
        frame();
    }
};

using Names = std::vector<std::string>;

std::vector<Row> two_submenus() {
    return {{"A", {{"A1", {{"A1x", {{"deep"}}}}}, {"A2"}}}, {"B", {{"B1"}}}, {"C"}, {"D"}};
}

// Row centres of the top menu (anchor at the origin).
constexpr Vec2 kRowA{50, 36};
constexpr Vec2 kRowB{50, 59};
constexpr Vec2 kRowC{50, 82};

TEST(Submenu, ClosedRequestRunsNothingAndHoverOpensAtOnce) {
    MenuScene s(two_submenus());
    s.frame();
    EXPECT_TRUE(s.shown.empty());
    s.open();
    EXPECT_EQ(s.shown, Names{"menu"});
    s.move(kRowA);
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
    EXPECT_EQ(gui::area_rect(s.h.context(), s.popup()), (Rect{{0, 20}, {162, 121}}));
}

TEST(Submenu, LeavingForASiblingClosesItAndTheSiblingOpensOnALaterPass) {
    MenuScene s(two_submenus());
    s.open();
    s.move(kRowA);
    s.move(kRowB);  // straight down, away from A's submenu
    EXPECT_EQ(s.shown, Names{"menu"});
    s.frame();  // no new events: the hover opens B now
    EXPECT_EQ(s.shown, (Names{"menu", "B"}));
    // A click on a row opens its submenu at once and closes the others.
    s.click(kRowA);
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
    EXPECT_EQ(s.clicked, Names{"A"});
    // A click on its own row keeps it.
    s.click(kRowA + Vec2{20, 0});
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
    s.frame();
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
}

TEST(Submenu, ADiagonalPathTowardsItAcrossSiblingsKeepsIt) {
    MenuScene s(two_submenus());
    s.open();
    s.move({100, 36});
    ASSERT_EQ(s.shown, (Names{"menu", "A"}));
    const gui::FullOutput out = [&] {
        s.h.pointer_move({130, 52});  // on row B, inside the triangle towards A's submenu
        return s.frame();
    }();
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
    EXPECT_TRUE(out.repaint_delay.has_value());
    s.move({150, 55});  // still on row B, still towards it
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
    // Resting on row B (no movement in the next frame) closes it.
    s.frame();
    EXPECT_EQ(s.shown, Names{"menu"});
    s.frame();
    EXPECT_EQ(s.shown, (Names{"menu", "B"}));
}

TEST(Popup, CloseBehavioursAgainstEachKindOfClick) {
    enum What { Item, Outside, Anchor, SubmenuRow, OpeningPass, Escape };
    struct Case {
        What what;
        PopupCloseBehavior close;
        bool open_after;
    };
    using P = PopupCloseBehavior;
    const Case cases[] = {
        {Item, P::CloseOnClick, false},
        {Item, P::CloseOnClickOutside, true},
        {Item, P::IgnoreClicks, true},
        {Outside, P::CloseOnClick, false},
        {Outside, P::CloseOnClickOutside, false},
        {Outside, P::IgnoreClicks, true},
        {Anchor, P::CloseOnClick, false},
        {Anchor, P::CloseOnClickOutside, false},
        {Anchor, P::IgnoreClicks, false},
        {SubmenuRow, P::CloseOnClick, true},
        {SubmenuRow, P::CloseOnClickOutside, true},
        {SubmenuRow, P::IgnoreClicks, true},
        {OpeningPass, P::CloseOnClick, true},
        {OpeningPass, P::CloseOnClickOutside, true},
        {OpeningPass, P::IgnoreClicks, true},
        {Escape, P::CloseOnClick, false},
        {Escape, P::CloseOnClickOutside, false},
        {Escape, P::IgnoreClicks, false},
    };
    for (const Case& c : cases) {
        MenuScene s(two_submenus());
        s.close = c.close;
        s.config.close = c.close;
        s.frame();
        if (c.what != OpeningPass) s.open();
        switch (c.what) {
            case Item:
                s.click(kRowC);
                EXPECT_EQ(s.clicked, Names{"C"});
                break;
            case Outside:
                s.click({600, 400});
                break;
            case Anchor:
            case OpeningPass:
                s.click({40, 10});
                break;
            case SubmenuRow:
                s.click(kRowB);
                break;
            case Escape:
                s.h.press_key(gui::Key::Escape);
                s.frame();
                break;
        }
        s.frame();
        EXPECT_EQ(gui::is_popup_open(s.h.context(), s.popup()), c.open_after)
            << "case " << c.what << " behaviour " << static_cast<int>(c.close);
        EXPECT_EQ(!s.shown.empty(), c.open_after);
    }
}

TEST(Submenu, ClickInsideClosesOnlyWithCloseOnClickAndOutsideOnlyTheDeepest) {
    struct Case {
        PopupCloseBehavior close;
        Vec2 click;
        Names shown_after;
    };
    using P = PopupCloseBehavior;
    // A's submenu spans x 164..332, its row A2 lies at (170..320, 49..69).
    const Case cases[] = {
        {P::CloseOnClick, {200, 59}, Names{"menu"}},
        {P::IgnoreClicks, {200, 59}, (Names{"menu", "A"})},
        {P::CloseOnClickOutside, {200, 59}, (Names{"menu", "A"})},
        // Below both menus, inside the viewport: closes the submenu, the popup
        // ignores clicks.
        {P::IgnoreClicks, {60, 400}, Names{"menu"}},
    };
    for (const Case& c : cases) {
        MenuScene s(two_submenus());
        s.close = P::IgnoreClicks;
        s.config.close = c.close;
        s.open();
        s.click(kRowA);
        ASSERT_EQ(s.shown, (Names{"menu", "A"}));
        s.h.click(c.click);
        s.frame();
        s.frame();
        EXPECT_EQ(s.shown, c.shown_after) << c.click.x << "," << c.click.y;
    }
    // With A1 open below A, a click outside closes only the deepest.
    MenuScene s(two_submenus());
    s.close = P::IgnoreClicks;
    s.open();
    s.click(kRowA);
    s.click({200, 36});
    ASSERT_EQ(s.shown, (Names{"menu", "A", "A1"}));
    s.click({60, 400});
    s.frame();
    EXPECT_EQ(s.shown, (Names{"menu", "A"}));
    s.click({60, 400});
    s.frame();
    EXPECT_EQ(s.shown, Names{"menu"});
}

TEST(Submenu, CloseRequestFromTheThirdLevelClosesTheWholeChain) {
    MenuScene s(two_submenus());
    s.close = PopupCloseBehavior::IgnoreClicks;
    s.config.close = PopupCloseBehavior::IgnoreClicks;
    s.closing_items = {"deep"};
    s.open();
    s.click(kRowA);
    s.click({200, 36});  // A1
    s.click({350, 36});  // A1x
    ASSERT_EQ(s.shown, (Names{"menu", "A", "A1", "A1x"}));
    // The open submenu of the top menu, A, A1 and A1x at the end of a frame.
    std::vector<std::optional<Id>> open;
    s.probe = [&](gui::Context& c) {
        open = {gui::open_submenu(c, s.popup())};
        for (const char* name : {"A", "A1", "A1x"})
            open.push_back(gui::open_submenu(c, s.submenu_ids.at(name)));
    };
    s.frame();
    EXPECT_EQ(open, (std::vector<std::optional<Id>>{s.submenu_ids.at("A"), s.submenu_ids.at("A1"),
                                                    s.submenu_ids.at("A1x"), std::nullopt}));
    s.frame();
    s.click({520, 36});  // deep
    EXPECT_EQ(s.clicked, Names{"deep"});
    // Closed within the pass of the click.
    EXPECT_EQ(open, (std::vector<std::optional<Id>>(4, std::nullopt)));
    EXPECT_FALSE(gui::any_popup_open(s.h.context()));
    s.frame();
    EXPECT_TRUE(s.shown.empty());
    EXPECT_FALSE(gui::any_popup_open(s.h.context()));
    EXPECT_EQ(open, (std::vector<std::optional<Id>>(4, std::nullopt)));
    // Reopened, the menu shows no submenu.
    s.open();
    s.frame();
    EXPECT_EQ(s.shown, Names{"menu"});
}

TEST(Submenu, PlacedBesideTheRowElseLeftOfTheParentAndKeptInTheViewport) {
    struct Case {
        Vec2 viewport;
        Vec2 anchor;
        std::vector<Row> rows;
        Vec2 hover;
        Vec2 expected_min;
    };
    const std::vector<Row> four = {{"D1"}, {"D2"}, {"D3"}, {"D4"}};
    const Case cases[] = {
        // Row A at (6..156, 26..46): 156 + 6 + 2, 26 - 6.
        {{800, 600}, {}, {{"A", {{"A1"}, {"A2"}}}}, kRowA, {164, 20}},
        // No room right (556 + 8 + 162 > 700): left of the parent menu at 400.
        {{700, 600}, {400, 0}, {{"A", {{"A1"}, {"A2"}}}}, {450, 36}, {230, 20}},
        // Four rows (101 high) from y 20 in a 110-high viewport: moved up to 9.
        {{800, 110}, {}, {{"A", four}}, kRowA, {164, 9}},
    };
    for (const Case& c : cases) {
        MenuScene s(c.rows, c.viewport, c.anchor);
        s.open();
        s.move(c.hover);
        s.frame();
        const Id sub = [&] {
            Id id = Id::root();
            s.h.run([&](gui::Context& ctx) {
                if (const auto open = gui::open_submenu(ctx, s.popup())) id = *open;
            });
            return id;
        }();
        const auto rect = gui::area_rect(s.h.context(), sub);
        ASSERT_TRUE(rect.has_value()) << c.anchor.x;
        EXPECT_EQ(rect->min, c.expected_min) << c.anchor.x << " " << c.viewport.y;
    }
}

TEST(MenuBar, TakesTheWidthAndTheModifiedInteractionHeight) {
    Harness h;
    Rect bar;
    bool in_menu = true;
    Rect widget;
    h.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        gui::MenuConfig config;
        config.style_modifier = std::make_shared<const std::function<void(gui::Style&)>>(
            [](gui::Style& s) { s.spacing.interact_size.y = 26.0f; });
        bar = gui::menu_bar(root, config, [&](gui::Ui& ui) {
                  in_menu = ui.in_menu();
                  widget = ui.allocate_exact_size({30, 10}, Sense::click_only()).rect;
              }).rect;
    });
    EXPECT_EQ(bar, (Rect{{0, 0}, {800, 26}}));
    EXPECT_FALSE(in_menu);
    EXPECT_EQ(widget, (Rect{{0, 8}, {30, 18}}));  // vertically centred
}

}  // namespace
