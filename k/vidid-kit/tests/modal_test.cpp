// The modal's entrance, bounds, scrim, dismissal, shadow and edge.
#include "vidid/components/modal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kit_harness.hpp"

namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;
using vidid::ModalEnter;
using vidid_test::KitHarness;

// The same id keys the entrance and the dismissal calls, so state kept from one frame to the next
// belongs to this one modal.
const gui::Id kModal = gui::Id::from_text("settings modal");

// ---- entrance ---------------------------------------------------------------------

TEST(ModalEnter, ReplaysAfterAFrameWithoutTheModal) {
    KitHarness k;
    std::vector<ModalEnter> seen(40);
    std::vector<bool> repaint(40);
    for (int frame = 0; frame < 40; ++frame) {
        // The modal is drawn in frames 10 to 20, missing in 21, and back from 22 on. A gap of a
        // single frame must be enough to restart the entrance.
        const bool drawn = (frame >= 10 && frame <= 20) || frame >= 22;
        const gui::FullOutput out = k.run([&](gui::Context& ctx) {
            // Ties the loop counter to the context's own frame number, since every index checked
            // below relies on the two being equal.
            ASSERT_EQ(ctx.frame_nr(), static_cast<std::uint64_t>(frame));
            if (drawn) seen[frame] = vidid::modal_enter(ctx, kModal, false);
        });
        repaint[frame] = out.repaint_delay.has_value();
    }
    // At the start all three progress values are 0 and the card sits at its full offset of 12. The
    // first drawn frame must show exactly this, with no time counted yet.
    const ModalEnter start{0.0f, 0.0f, 0.0f, 12.0f};
    EXPECT_EQ(seen[10], start);
    EXPECT_EQ(seen[22], start);
    // The same course both times.
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(seen[10 + i], seen[22 + i]) << i;
    // Frame 20 is 10 frames (1/6 s) in: the slow fade is nearly done, the fast one done.
    EXPECT_GT(seen[20].fade_slow, 0.99f);
    // The slow fade lasts 0.17 s. At 10/60 s the remainder is about 0.0196, and its cube leaves
    // the value near 0.999992, just short of 1. The fast fade lasts 0.13 s and is over.
    EXPECT_LT(seen[20].fade_slow, 1.0f);
    EXPECT_EQ(seen[20].fade_fast, 1.0f);
    EXPECT_LT(seen[20].settle, 1.0f);
    // Repaints while the entrance runs (0.22 s: until 13 frames in), none after.
    EXPECT_FALSE(repaint[21]);
    EXPECT_TRUE(repaint[22]);
    EXPECT_TRUE(repaint[35]);
    EXPECT_FALSE(repaint[36]);
    // Frame 35 is 13 frames in, about 0.217 s, so the 0.22 s settle is unfinished. Frame 36, at
    // about 0.233 s, is past the end and must hold the exact final values.
    EXPECT_LT(seen[35].settle, 1.0f);
    EXPECT_EQ(seen[36], (ModalEnter{1.0f, 1.0f, 1.0f, 0.0f}));
}

TEST(ModalEnter, CurvesAtKnownTimes) {
    // One frame of 0.085 s: half the slow fade's time.
    KitHarness k({400, 300}, true, 0.085);
    ModalEnter e;
    // The first call starts the clock and its result is dropped. The second comes one frame of
    // 0.085 s later and is the one measured.
    k.run([&](gui::Context& ctx) { vidid::modal_enter(ctx, kModal, false); });
    k.run([&](gui::Context& ctx) { e = vidid::modal_enter(ctx, kModal, false); });
    // A cubic ease-out at half time: 1 - 0.5³ = 0.875.
    EXPECT_FLOAT_EQ(e.fade_slow, 0.875f);
    // The same curve over 0.13 s. u is the share of time left, about 0.346, which gives a fade of
    // about 0.959.
    const double u = 1.0 - 0.085 / 0.13;
    EXPECT_FLOAT_EQ(e.fade_fast, static_cast<float>(1.0 - u * u * u));
    const double h = 8.0 * 0.085 / 0.22;
    // The divisor is the curve's own value at h = 8, 1 - 9·e⁻⁸, so that settle arrives at exactly
    // 1 after 0.22 s. Here h is about 3.09 and settle about 0.816, which leaves an offset near
    // 2.2.
    const double settle = (1.0 - std::exp(-h) * (1.0 + h)) / 0.99698085;
    EXPECT_NEAR(e.settle, settle, 1e-6);
    EXPECT_FLOAT_EQ(e.offset, 12.0f * (1.0f - e.settle));
}

TEST(ModalEnter, SettledAtOnceWithoutMotion) {
    // Either switch must be enough alone: one round turns on reduced motion in the theme and
    // passes false, the other does the reverse. Both must be at rest on the first frame and ask
    // for no repaint.
    for (const bool reduced : {true, false}) {
        KitHarness k;
        k.theme.reduced_motion = reduced;
        ModalEnter e;
        const gui::FullOutput out =
            k.run([&](gui::Context& ctx) { e = vidid::modal_enter(ctx, kModal, !reduced); });
        EXPECT_EQ(e, (ModalEnter{1.0f, 1.0f, 1.0f, 0.0f}));
        EXPECT_FALSE(out.repaint_delay.has_value());
    }
}

// ---- bounds ---------------------------------------------------------------------------

TEST(ModalBounds, InsetButNeverSmallerThan32) {
    struct Case {
        Vec2 screen;
        Rect bounds;
    };
    // The figures fit a margin of a tenth of the screen, capped at 12 across and 8 down. On the 20
    // × 20 screen that leaves 16 each way, which is raised to 32 from the same top left corner, so
    // the bounds run past the window.
    const Case cases[] = {
        {{100, 50}, {{10, 5}, {90, 45}}},
        {{20, 20}, {{2, 2}, {34, 34}}},
        {{800, 600}, {{12, 8}, {788, 592}}},
    };
    for (const Case& c : cases) {
        KitHarness k(c.screen);
        Rect bounds;
        k.run([&](gui::Context& ctx) { bounds = vidid::modal_bounds(ctx); });
        EXPECT_EQ(bounds, c.bounds);
    }
}

// ---- scrim and dismissal ---------------------------------------------------------------

constexpr Rect kCard{{100, 80}, {300, 220}};
// Separate ids give the scrim, card and popup separate layers. The painting tests further down
// reuse the first two as plain layers to draw on.
const gui::Id kScrimArea = gui::Id::from_text("scrim");
const gui::Id kCardArea = gui::Id::from_text("card");
const gui::Id kPopupArea = gui::Id::from_text("popup");

struct ModalScene {
    bool popup = false;
};

// The scrim (an area over the window), the card above it, optionally a
// popup above both; the dismissal of this frame.
bool dismissal_frame(KitHarness& k, const ModalScene& scene) {
    bool dismissed = false;
    k.run([&](gui::Context& ctx) {
        // Filled in by the scrim area's closure and read after all areas are shown, so it must
        // live outside that closure.
        gui::Response scrim;
        gui::Area(kScrimArea, gui::Order::Foreground)
            .fixed_pos({0, 0})
            .show(ctx, nullptr, [&](gui::Ui& ui) {
                scrim = ui.interact({{0, 0}, {400, 300}}, kScrimArea.with("hit"),
                                    gui::Sense::click_only());
                // The interaction just registers a hit rect. Moving the cursor past it is what
                // gives the area its extent.
                ui.advance_cursor_after({{0, 0}, {400, 300}});
            });
        gui::Area(kCardArea, gui::Order::Foreground)
            .fixed_pos(kCard.min)
            .show(ctx, nullptr, [&](gui::Ui& ui) {
                // The card takes clicks itself, so a press on it does not reach the scrim
                // underneath.
                ui.allocate_exact_size({kCard.width(), kCard.height()}, gui::Sense::click_only());
            });
        if (scene.popup) {
            // The popup covers (20, 20) to (80, 60), clear of the card but over the scrim. A press
            // there is outside the card and still must not count as a press on the scrim.
            gui::Area(kPopupArea, gui::Order::Foreground)
                .fixed_pos({20, 20})
                .show(ctx, nullptr, [&](gui::Ui& ui) {
                    ui.allocate_exact_size({60, 40}, gui::Sense::click_only());
                });
        }
        // Runs last, once the scrim's response for this frame is known.
        dismissed = vidid::scrim_dismissed(ctx, kModal, scrim, kCard);
    });
    return dismissed;
}

TEST(ScrimDismissal, PressAndReleaseDecide) {
    struct Step {
        // Each step feeds one input and is followed by one frame. The flag says whether that very
        // frame must report a dismissal.
        enum Kind { Move, Press, Release, Click } kind;
        Vec2 at;
        bool dismissed;
    };
    struct Case {
        const char* name;
        bool popup;
        std::vector<Step> steps;
    };
    // Dismissal needs a press on the scrim and then a release outside the card, and it is reported
    // in the release frame. The two points may differ: pressing at (30, 260) and letting go at
    // (60, 270) dismisses, while a drag that starts or ends on the card does not.
    const Case cases[] = {
        {"press outside, release outside",
         false,
         {{Step::Move, {30, 260}, false},
          {Step::Press, {30, 260}, false},
          {Step::Move, {60, 270}, false},
          {Step::Release, {60, 270}, true}}},
        {"click outside in one frame",
         false,
         {{Step::Move, {30, 260}, false}, {Step::Click, {30, 260}, true}}},
        {"press inside, drag and release outside",
         false,
         {{Step::Move, {200, 150}, false},
          {Step::Press, {200, 150}, false},
          {Step::Move, {30, 260}, false},
          {Step::Release, {30, 260}, false}}},
        {"press outside, release inside",
         false,
         {{Step::Move, {30, 260}, false},
          {Step::Press, {30, 260}, false},
          {Step::Move, {200, 150}, false},
          {Step::Release, {200, 150}, false}}},
        {"click inside",
         false,
         {{Step::Move, {200, 150}, false}, {Step::Click, {200, 150}, false}}},
        {"press on a popup above the scrim, released outside",
         true,
         {{Step::Move, {40, 40}, false},
          {Step::Press, {40, 40}, false},
          {Step::Move, {30, 260}, false},
          {Step::Release, {30, 260}, false}}},
        {"release only: not armed",
         false,
         {{Step::Move, {30, 260}, false}, {Step::Release, {30, 260}, false}}},
    };
    for (const Case& c : cases) {
        // A new harness for each case, so a press armed in one cannot carry over into the next.
        KitHarness k;
        const ModalScene scene{c.popup};
        // Areas are sized in a frame of their own first.
        dismissal_frame(k, scene);
        dismissal_frame(k, scene);
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::Move:
                    k.move(s.at);
                    break;
                case Step::Press:
                    k.press(s.at);
                    break;
                case Step::Release:
                    k.release(s.at);
                    break;
                case Step::Click:
                    // Press and release both arrive before the next frame, so arming and
                    // dismissing have to work within a single frame.
                    k.h.click(s.at);
                    break;
            }
            EXPECT_EQ(dismissal_frame(k, scene), s.dismissed)
                << c.name << " at " << s.at.x << "," << s.at.y;
        }
    }
}

TEST(Scrim, ColourAndCorners) {
    struct Case {
        bool dark;
        bool maximized;
        float amount;
        std::optional<Color32> colour;
        std::uint8_t radius;
    };
    // Alpha scales with the amount, as in 128 × 0.5 = 64 and 52 × 0.25 = 13. An amount of 3 is
    // held at 1, while 0.002 and NaN paint nothing. A maximized window gets square corners, the
    // others a radius of 10.
    const Case cases[] = {
        {true, false, 1.0f, Color32::from_unmultiplied(8, 10, 14, 128), 10},
        {true, true, 0.5f, Color32::from_unmultiplied(8, 10, 14, 64), 0},
        {false, false, 1.0f, Color32::from_unmultiplied(15, 20, 30, 52), 10},
        {false, false, 0.25f, Color32::from_unmultiplied(15, 20, 30, 13), 10},
        {true, false, 3.0f, Color32::from_unmultiplied(8, 10, 14, 128), 10},
        {true, false, 0.002f, std::nullopt, 0},
        {true, false, std::numeric_limits<float>::quiet_NaN(), std::nullopt, 0},
    };
    const gui::LayerId layer{gui::Order::Foreground, kScrimArea};
    for (const Case& c : cases) {
        KitHarness k;
        k.viewport().maximized = c.maximized;
        k.run([&](gui::Context& ctx) {
            gui::Ui ui(ctx, kScrimArea, layer, {{0, 0}, {400, 300}});
            vidid::paint_scrim(ctx, ui, c.dark, c.amount);
        });
        const auto rects = vidid_test::shapes_as<gui::RectShape>(k.ctx().layer_shapes(layer));
        if (!c.colour) {
            EXPECT_TRUE(rects.empty()) << c.amount;
            // With nothing painted there is no rect to inspect, and the radius listed for such a
            // case is unused.
            continue;
        }
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].rect, (Rect{{0, 0}, {400, 300}}));
        EXPECT_EQ(rects[0].fill, *c.colour) << c.dark << " " << c.amount;
        EXPECT_EQ(rects[0].radius, gui::CornerRadius::same(c.radius));
        EXPECT_FALSE(rects[0].stroke.visible());
    }
}

TEST(Scrim, TinyWindowGetsNone) {
    // The amount is the full 1, so the 2-wide window is the sole reason for the scrim to be left
    // out.
    KitHarness k({2, 100});
    const gui::LayerId layer{gui::Order::Foreground, kScrimArea};
    k.run([&](gui::Context& ctx) {
        gui::Ui ui(ctx, kScrimArea, layer, {{0, 0}, {2, 100}});
        vidid::paint_scrim(ctx, ui, true, 1.0f);
    });
    EXPECT_TRUE(k.ctx().layer_shapes(layer).empty());
}

// ---- card shadow and edge -----------------------------------------------------------------

TEST(ModalCard, ShadowFollowsTheAmountAndTheTheme) {
    const gui::CornerRadius r = gui::CornerRadius::same(12);
    // When the shadow is too faint to draw, the function still has to return a shape. It returns a
    // path without points, so callers can add the result without testing for it.
    EXPECT_TRUE(
        std::holds_alternative<gui::PathShape>(vidid::modal_card_shadow(kCard, r, true, 0.01f)));
    EXPECT_TRUE(
        std::get<gui::PathShape>(vidid::modal_card_shadow(kCard, r, true, 0.0f)).points.empty());
    struct Case {
        bool dark;
        float amount;
        float offset;
        float blur;
        std::uint8_t alpha;
    };
    // Halving the amount halves the alpha and lowers the offset by 2 in both themes, while the
    // blur keeps its theme's value.
    const Case cases[] = {
        {true, 1.0f, 10, 28, 96},
        {true, 0.5f, 8, 28, 48},
        {false, 1.0f, 8, 24, 24},
        {false, 0.5f, 6, 24, 12},
    };
    for (const Case& c : cases) {
        // Kept in a named local because get_if returns a pointer into it.
        const gui::Shape s = vidid::modal_card_shadow(kCard, r, c.dark, c.amount);
        const auto* shadow = std::get_if<gui::BoxShadowShape>(&s);
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->rect, kCard);
        EXPECT_EQ(shadow->radius, r);
        EXPECT_EQ(shadow->offset, (Vec2{0, c.offset})) << c.dark << c.amount;
        EXPECT_EQ(shadow->blur, c.blur);
        EXPECT_EQ(shadow->spread, 0.0f);
        EXPECT_EQ(shadow->color, (Color32{0, 0, 0, c.alpha}));
    }
}

TEST(ModalCard, EdgeStrokeAndDarkHighlight) {
    for (const bool dark : {true, false}) {
        KitHarness k({400, 300}, dark);
        const vidid::KitTheme& t = k.theme;
        const gui::LayerId layer{gui::Order::Foreground, kCardArea};
        k.run([&](gui::Context& ctx) {
            vidid::paint_modal_card_edge(ctx.layer_painter(layer), kCard,
                                         gui::CornerRadius::same(14), t, 0.5f);
        });
        const auto shapes = k.ctx().layer_shapes(layer);
        const auto rects = vidid_test::shapes_as<gui::RectShape>(shapes);
        ASSERT_EQ(rects.size(), 1u);
        // The dark edge is the border colour mixed with 7% white. The light one is a fixed
        // translucent colour that does not come from the theme.
        const Color32 base = dark
                                 ? vidid::mix_color(t.border, Color32::opaque(255, 255, 255), 0.07f)
                                 : Color32::from_unmultiplied(15, 23, 42, 24);
        // The fade applies to alpha alone, so the colour is unmultiplied, its alpha halved, and
        // the result multiplied again. In the light theme 24 becomes 12.
        const Color32 u = base.to_unmultiplied();
        const auto half = static_cast<std::uint8_t>(std::lround(u.a * 0.5f));
        EXPECT_EQ(rects[0].stroke.color, Color32::from_unmultiplied(u.r, u.g, u.b, half));
        EXPECT_EQ(rects[0].stroke.width, 1.0f);
        EXPECT_EQ(rects[0].stroke_kind, gui::StrokeKind::Inside);
        EXPECT_EQ(rects[0].fill.a, 0);
        const auto lines = vidid_test::shapes_as<gui::LineSegmentShape>(shapes);
        if (!dark) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // The highlight is inset by the corner radius of 14, from 100 + 14 to 300 - 14, and lies
        // one unit below the card's top at 80. It is drawn in the dark theme only.
        EXPECT_EQ(lines[0].a, (Vec2{114, 81}));
        EXPECT_EQ(lines[0].b, (Vec2{286, 81}));
        EXPECT_EQ(lines[0].stroke.color, (Color32{8, 8, 8, 8}));
    }
}

TEST(ModalCard, NarrowCardAndFadedEdgeDrawLess) {
    KitHarness k;
    const gui::LayerId layer{gui::Order::Foreground, kCardArea};
    k.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(layer);
        // 2 × 10 + 8 = 28 wide: no highlight.
        vidid::paint_modal_card_edge(p, {{0, 0}, {28, 40}}, gui::CornerRadius::same(4), k.theme,
                                     1.0f);
        // Amount 0.01: nothing.
        vidid::paint_modal_card_edge(p, kCard, gui::CornerRadius::same(4), k.theme, 0.01f);
    });
    const auto shapes = k.ctx().layer_shapes(layer);
    // Both calls paint on the same layer, so the single shape is the narrow card's outline. The
    // full-size card at amount 0.01 adds nothing.
    EXPECT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(vidid_test::shapes_as<gui::LineSegmentShape>(shapes).empty());
}

}  // namespace
