// The standalone window's title bar in headless frames: the window commands
// its double click, its drag and its controls send.
#include "player_kit/native/title_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gui/interact.hpp"
#include "gui/testing.hpp"

namespace player_kit {
namespace {

using gui::Vec2;
using gui::ViewportCommand;

class TitleBarTest : public ::testing::Test {
  protected:
    TitleBarTest() {
        harness_.viewport().inner_size = {1080.0f, 694.0f};
        auto state = build_app_state(standalone_descriptor(), 0, player::RepaintWaker{});
        if (!state) {
            ADD_FAILURE() << state.error();
            std::abort();
        }
        state_.emplace(std::move(*state));
    }

    // One frame of the title bar; its window commands. The shapes it drew
    // are kept in `shapes_`.
    std::vector<ViewportCommand> frame(bool with_mark = false) {
        const gui::FullOutput out = harness_.run([&](gui::Context& ctx) {
            TitleBarBrand brand{std::nullopt, "Vantorelle", "VT\u201301"};
            if (with_mark) {
                gui::ColorImage image{2, 2,
                                      std::vector<gui::Color32>(4, gui::Color32::opaque(9, 9, 9))};
                brand.mark = ctx.load_texture("mark", image, gui::TextureOptions::linear());
            }
            show_title_bar(ctx, vidid::title_bar_palette(ctx),
                           vidid::window_control_labels(vidid::Language::English), true, brand,
                           *state_);
            shapes_ = ctx.layer_shapes(gui::background_layer());
        });
        return out.platform.commands;
    }

    // The panel's fill: the rectangle over the whole bar.
    std::optional<gui::RectShape> panel_fill() const {
        for (const gui::ClippedShape& c : shapes_) {
            const auto* r = std::get_if<gui::RectShape>(&c.shape);
            if (r && r->rect.min.x == 0.0f && r->rect.min.y == 0.0f && r->rect.max.x == 1080.0f &&
                r->rect.max.y == 44.0f)
                return *r;
        }
        return std::nullopt;
    }

    // The highlight: the line one point below the top edge.
    std::optional<gui::LineSegmentShape> highlight() const {
        for (const gui::ClippedShape& c : shapes_) {
            const auto* l = std::get_if<gui::LineSegmentShape>(&c.shape);
            if (l && l->a.y == 1.0f && l->b.y == 1.0f) return *l;
        }
        return std::nullopt;
    }

    // The left edge of the first text drawn (the name): the smallest x of
    // the first mesh that is not `texture`.
    std::optional<float> first_text_left(std::optional<gui::TextureId> skip) const {
        for (const gui::ClippedShape& c : shapes_) {
            const auto* m = std::get_if<gui::MeshShape>(&c.shape);
            if (!m || m->mesh.vertices.empty() || (skip && m->mesh.texture == *skip)) continue;
            float left = m->mesh.vertices.front().pos.x;
            for (const gui::Vertex& v : m->mesh.vertices) left = std::min(left, v.pos.x);
            return left;
        }
        return std::nullopt;
    }

    // The left edges of the texts drawn, in drawing order: the name, the
    // badge, then the menu bar's titles.
    std::vector<float> text_lefts() const {
        std::vector<float> lefts;
        for (const gui::ClippedShape& c : shapes_) {
            const auto* m = std::get_if<gui::MeshShape>(&c.shape);
            if (!m || m->mesh.vertices.empty()) continue;
            float left = m->mesh.vertices.front().pos.x;
            for (const gui::Vertex& v : m->mesh.vertices) left = std::min(left, v.pos.x);
            lefts.push_back(left);
        }
        return lefts;
    }

    // Frames of a press at `from`, a move to `to` while held, and a release.
    std::vector<ViewportCommand> drag(Vec2 from, Vec2 to) {
        std::vector<ViewportCommand> all;
        const auto add = [&](const std::vector<ViewportCommand>& c) {
            all.insert(all.end(), c.begin(), c.end());
        };
        harness_.pointer_move(from);
        add(frame());
        harness_.push(gui::PointerButtonEvent{from, gui::PointerButton::Primary, true, {}});
        add(frame());
        for (int i = 1; i <= 4; ++i) {
            const float t = static_cast<float>(i) / 4.0f;
            harness_.pointer_move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            add(frame());
        }
        harness_.push(gui::PointerButtonEvent{to, gui::PointerButton::Primary, false, {}});
        add(frame());
        return all;
    }

    static bool has(const std::vector<ViewportCommand>& commands, ViewportCommand wanted) {
        return std::find(commands.begin(), commands.end(), wanted) != commands.end();
    }

    gui::testing::Harness harness_;
    std::optional<PlayerState> state_;
    std::vector<gui::ClippedShape> shapes_;
};

TEST_F(TitleBarTest, ADoubleClickMaximizesANormalWindowAndRestoresAMaximizedOne) {
    for (const bool maximized : {false, true}) {
        harness_.viewport().maximized = maximized;
        (void)frame();
        harness_.click({600.0f, 22.0f});
        const auto first = frame();
        EXPECT_FALSE(has(first, ViewportCommand::set_maximized(!maximized)));
        harness_.click({600.0f, 22.0f});
        const auto second = frame();
        EXPECT_TRUE(has(second, ViewportCommand::set_maximized(!maximized))) << maximized;
        EXPECT_FALSE(has(second, ViewportCommand::StartDrag));
        // Let the double click's time window pass.
        for (int i = 0; i < 60; ++i) (void)frame();
    }
}

TEST_F(TitleBarTest, ADragOnTheBarMovesTheWindowAndASingleClickDoesNot) {
    const auto dragged = drag({600.0f, 22.0f}, {700.0f, 60.0f});
    EXPECT_EQ(
        std::count(dragged.begin(), dragged.end(), ViewportCommand(ViewportCommand::StartDrag)), 1);
    // The empty margin at the bar's left edge belongs to the drag area too.
    EXPECT_TRUE(has(drag({4.0f, 4.0f}, {80.0f, 40.0f}), ViewportCommand::StartDrag));
    for (int i = 0; i < 60; ++i) (void)frame();
    harness_.click({600.0f, 22.0f});
    EXPECT_TRUE(frame().empty());
}

TEST_F(TitleBarTest, APressOnAMenuButtonOrAWindowControlStartsNoMove) {
    // The first menu's title, after the name and the badge.
    (void)frame();
    const std::vector<float> lefts = text_lefts();
    ASSERT_GE(lefts.size(), 3u);
    const auto on_menu = drag({lefts[2] + 4.0f, 22.0f}, {lefts[2] + 120.0f, 90.0f});
    EXPECT_FALSE(has(on_menu, ViewportCommand::StartDrag));
    for (int i = 0; i < 60; ++i) (void)frame();
    // Beside the menus the bar moves the window (once a menu that the press
    // may have opened is closed by a click).
    harness_.click({800.0f, 22.0f});
    for (int i = 0; i < 60; ++i) (void)frame();
    EXPECT_TRUE(has(drag({800.0f, 22.0f}, {850.0f, 80.0f}), ViewportCommand::StartDrag));
    for (int i = 0; i < 60; ++i) (void)frame();

    // The controls' 55-wide strip ends at the right margin (12): minimize,
    // maximize, close.
    const float strip = 1080.0f - 12.0f - 55.0f;
    const auto on_control = drag({strip + 9.0f, 22.0f}, {strip - 100.0f, 80.0f});
    EXPECT_FALSE(has(on_control, ViewportCommand::StartDrag));
    for (int i = 0; i < 60; ++i) (void)frame();
    harness_.click({strip + 46.0f, 22.0f});
    const auto closed = frame();
    EXPECT_TRUE(has(closed, ViewportCommand::Close));
    EXPECT_FALSE(has(closed, ViewportCommand::StartDrag));
    // Below the bar nothing is the title bar's.
    EXPECT_FALSE(has(drag({600.0f, 60.0f}, {700.0f, 120.0f}), ViewportCommand::StartDrag));
}

TEST_F(TitleBarTest, MaximizedOrFullScreenTheCornersAreSquareAndTheHighlightRunsFullWidth) {
    struct Case {
        bool maximized;
        bool fullscreen;
        std::uint8_t radius;
        float highlight_from;
    };
    for (const Case c :
         {Case{false, false, 10, 10.0f}, Case{true, false, 0, 2.0f}, Case{false, true, 0, 2.0f}}) {
        harness_.viewport().maximized = c.maximized;
        harness_.viewport().fullscreen = c.fullscreen;
        (void)frame();
        const auto fill = panel_fill();
        ASSERT_TRUE(fill.has_value());
        EXPECT_EQ(fill->radius, (gui::CornerRadius{c.radius, c.radius, 0, 0}));
        const auto line = highlight();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->a.x, c.highlight_from);
        EXPECT_EQ(line->b.x, 1080.0f - c.highlight_from);
        // A dark fill gets the faint highlight.
        ASSERT_LT(fill->fill.r, 128);
        EXPECT_LT(line->stroke.color.a, 14);
    }
}

TEST_F(TitleBarTest, WithoutAMarkTheNameStartsAtTheLeftMargin) {
    (void)frame();
    const auto bare = first_text_left(std::nullopt);
    ASSERT_TRUE(bare.has_value());
    EXPECT_GE(*bare, 14.0f);
    EXPECT_LT(*bare, 17.0f);

    (void)frame(true);
    std::optional<gui::TextureId> mark;
    for (const gui::ClippedShape& c : shapes_) {
        const auto* m = std::get_if<gui::MeshShape>(&c.shape);
        if (m && m->mesh.vertices.size() == 4 && m->mesh.vertices.front().pos.x == 14.0f) {
            mark = m->mesh.texture;
            EXPECT_EQ(m->mesh.vertices[2].pos.x - m->mesh.vertices[0].pos.x, 27.0f);
        }
    }
    ASSERT_TRUE(mark.has_value());
    const auto after_mark = first_text_left(mark);
    ASSERT_TRUE(after_mark.has_value());
    EXPECT_GT(*after_mark, 14.0f + 27.0f);
}

}  // namespace
}  // namespace player_kit
