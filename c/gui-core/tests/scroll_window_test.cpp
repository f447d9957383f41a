// Scroll areas and floating windows.
#include <gtest/gtest.h>

#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Id;
using gui::Rect;
using gui::Response;
using gui::Sense;
using gui::Vec2;
using gui::testing::Harness;

const Id kScroll = Id::from_text("instrument-scroll");

// A scroll area of `room` at the origin holding one widget of `content`;
// returns where the widget was placed.
Rect scroll_frame(Harness& h, Vec2 room, Vec2 content, bool horizontal = true,
                  bool vertical = true) {
    Rect placed;
    h.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        gui::UiBuilder b;
        b.max_size = room;
        root.scope(b, [&](gui::Ui& ui) {
            gui::ScrollArea(kScroll, horizontal, vertical).show(ui, [&](gui::Ui& in) {
                placed = in.allocate_exact_size(content, Sense::hover_only()).rect;
            });
        });
    });
    return placed;
}

void wheel(Harness& h, Vec2 delta) {
    h.push(gui::WheelEvent{delta, {}, gui::WheelUnit::Points});
}

TEST(ScrollArea, WideContentScrollsKeepsItsOffsetAndClampsAfterAResize) {
    Harness h;
    h.pointer_move({100, 100});
    scroll_frame(h, {744, 400}, {790, 300});
    EXPECT_EQ(gui::scroll_offset(h.context(), kScroll), (Vec2{0, 0}));
    wheel(h, {-30, 0});
    EXPECT_EQ(scroll_frame(h, {744, 400}, {790, 300}).min, (Vec2{-30, 0}));
    // Kept over frames; the content (300 high) fits vertically.
    wheel(h, {0, -50});
    EXPECT_EQ(scroll_frame(h, {744, 400}, {790, 300}).min, (Vec2{-30, 0}));
    // At most content - room.
    wheel(h, {-100, 0});
    EXPECT_EQ(scroll_frame(h, {744, 400}, {790, 300}).min, (Vec2{-46, 0}));
    // A wider room clamps it, a room that fits resets it.
    scroll_frame(h, {780, 400}, {790, 300});
    EXPECT_EQ(gui::scroll_offset(h.context(), kScroll), (Vec2{10, 0}));
    EXPECT_EQ(scroll_frame(h, {780, 400}, {790, 300}).min, (Vec2{-10, 0}));
    scroll_frame(h, {800, 400}, {790, 300});
    EXPECT_EQ(gui::scroll_offset(h.context(), kScroll), (Vec2{0, 0}));
    // Content that fits does not scroll, and leaves the wheel to others.
    wheel(h, {-30, -30});
    EXPECT_EQ(scroll_frame(h, {800, 400}, {790, 300}).min, (Vec2{0, 0}));
    wheel(h, {-30, -30});
    std::size_t wheels_left = 0;
    h.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        gui::ScrollArea(kScroll, true, true).show(root, [](gui::Ui& in) {
            in.allocate_exact_size({700, 300}, Sense::hover_only());
        });
        wheels_left = ctx.input().events().size();
    });
    EXPECT_EQ(wheels_left, 1u);
    // A sideways-only area takes the vertical wheel; outside the area nothing.
    scroll_frame(h, {744, 400}, {790, 300}, true, false);
    wheel(h, {0, -20});
    EXPECT_EQ(scroll_frame(h, {744, 400}, {790, 300}, true, false).min, (Vec2{-20, 0}));
    h.pointer_move({100, 500});
    wheel(h, {0, -20});
    EXPECT_EQ(scroll_frame(h, {744, 400}, {790, 300}, true, false).min, (Vec2{-20, 0}));
}

TEST(ScrollArea, DraggingTheBarMovesTheOffsetByTheTrackScale) {
    Harness h;
    scroll_frame(h, {744, 400}, {790, 300});
    // The horizontal bar lies along the bottom 6 points; its handle is
    // 744 x 744 / 790 long, so a point of travel is 46 / (744 - that) of offset.
    h.pointer_move({100, 397});
    scroll_frame(h, {744, 400}, {790, 300});
    h.push(gui::PointerButtonEvent{{100, 397}, gui::PointerButton::Primary, true, {}});
    scroll_frame(h, {744, 400}, {790, 300});
    h.pointer_move({120, 397});
    scroll_frame(h, {744, 400}, {790, 300});
    h.push(gui::PointerButtonEvent{{120, 397}, gui::PointerButton::Primary, false, {}});
    scroll_frame(h, {744, 400}, {790, 300});
    const float handle = 744.0f * 744.0f / 790.0f;
    const auto offset = gui::scroll_offset(h.context(), kScroll);
    ASSERT_TRUE(offset.has_value());
    EXPECT_NEAR(offset->x, 20.0f * 46.0f / (744.0f - handle), 1e-3f);
    EXPECT_EQ(offset->y, 0.0f);
}

struct GuideWindow {
    Harness h;
    bool open = true;
    const Id id = Id::from_text("virel-guide");
    float content_width = 0.0f;
    std::optional<Response> frame(float content_height = 100.0f) {
        std::optional<Response> r;
        h.run([&](gui::Context& ctx) {
            r = gui::FloatingWindow("Playing guide", id, {340, 420}, &open)
                    .show(ctx, [&](gui::Ui& ui) {
                        content_width = ui.available_size().x;
                        ui.allocate_exact_size({50, content_height}, Sense::hover_only());
                    });
        });
        return r;
    }
};

TEST(FloatingWindow, CentredAtItsDefaultSizeMovedByItsTitleAndClosedByItsButton) {
    GuideWindow w;
    ASSERT_TRUE(w.frame().has_value());
    EXPECT_EQ(gui::floating_window_rect(w.h.context(), w.id), (Rect{{230, 90}, {570, 510}}));
    EXPECT_EQ(w.content_width, 328.0f);  // inside the 6-point margins
    // A drag on the title bar moves it; the position stays.
    w.h.pointer_move({300, 100});
    w.frame();
    w.h.push(gui::PointerButtonEvent{{300, 100}, gui::PointerButton::Primary, true, {}});
    w.frame();
    w.h.pointer_move({340, 130});
    w.frame();
    w.h.push(gui::PointerButtonEvent{{340, 130}, gui::PointerButton::Primary, false, {}});
    w.frame();
    w.frame();
    EXPECT_EQ(gui::floating_window_rect(w.h.context(), w.id), (Rect{{270, 120}, {610, 540}}));
    EXPECT_EQ(w.frame()->rect, (Rect{{270, 120}, {610, 540}}));
    // The close button at the title bar's right end clears the flag.
    w.h.click({610 - 6 - 5, 120 + 6 + 5});
    w.frame();
    EXPECT_FALSE(w.open);
    EXPECT_FALSE(w.frame().has_value());
}

TEST(FloatingWindow, TallContentScrollsAndTheCornerResizes) {
    GuideWindow w;
    w.frame(1000);
    w.h.pointer_move({400, 300});
    w.frame(1000);
    w.h.push(gui::WheelEvent{{0, -120}, {}, gui::WheelUnit::Points});
    w.frame(1000);
    EXPECT_EQ(gui::scroll_offset(w.h.context(), w.id.with("scroll")), (Vec2{0, 120}));
    // Bottom-right corner dragged by (30, -20).
    w.h.pointer_move({565, 505});
    w.frame(1000);
    w.h.push(gui::PointerButtonEvent{{565, 505}, gui::PointerButton::Primary, true, {}});
    w.frame(1000);
    w.h.pointer_move({595, 485});
    w.frame(1000);
    w.h.push(gui::PointerButtonEvent{{595, 485}, gui::PointerButton::Primary, false, {}});
    w.frame(1000);
    EXPECT_EQ(gui::floating_window_rect(w.h.context(), w.id), (Rect{{230, 90}, {600, 490}}));
}

}  // namespace
