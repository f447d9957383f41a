/*
 * Paints progress bars into a bare context at chosen times and checks the shapes, the repaint
 * request and the accessibility node of each frame. A frame gives the track first and then, when
 * there is progress to show, a mesh whose colour stops mark the fill. Animation state lives in the
 * context under the bar's id, so successive draws on one context form a timeline and their times
 * must rise. A new context starts a bar without history.
 */
#include "vidid/progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gui/gui.hpp"
#include "paint_fixture.hpp"

namespace {

using gui::Color32;
using vidid::ProgressBar;
using vidid_test::shape_as;

const gui::Id kBar = gui::Id::from_text("bar");
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("progress")};
const gui::Rect kRect{{100, 10}, {300, 16}};
const Color32 kColour = Color32::opaque(0x40, 0x80, 0xC0);

// What one frame left behind. Shape 0 is the track and shape 1 the fill mesh, so fewer than two
// shapes means that no fill was drawn.
struct Painted {
    std::vector<gui::ClippedShape> shapes;
    std::optional<double> repaint;
    std::vector<gui::AccessNode> nodes;
    // Stop positions as fractions of the bar (empty when no fill was drawn).
    std::vector<float> stops() const {
        std::vector<float> out;
        if (shapes.size() < 2) return out;
        const auto* m = shape_as<gui::MeshShape>(shapes[1]);
        if (m == nullptr) return out;
        // Each stop is a pair of vertices, top then bottom at the same x, so a step of 2 reads
        // each stop once. An x of 200 on the bar from 100 to 300 gives 0.5.
        for (std::size_t i = 0; i < m->mesh.vertices.size(); i += 2) {
            out.push_back((m->mesh.vertices[i].pos.x - kRect.min.x) / kRect.width());
        }
        return out;
    }
    const gui::Mesh* mesh() const {
        if (shapes.size() < 2) return nullptr;
        const auto* m = shape_as<gui::MeshShape>(shapes[1]);
        return m == nullptr ? nullptr : &m->mesh;
    }
};

// Runs one frame at time t. Layer, bar id and rectangle stay the same between calls, which lets a
// later call on the same context continue the animation of an earlier one.
Painted draw(gui::Context& ctx, double t, ProgressBar bar,
             const vidid::KitTheme& theme = vidid::dark_theme(), bool enabled = true) {
    gui::RawInput in;
    in.time = t;
    Painted p;
    const gui::FullOutput out = ctx.run(in, [&](gui::Context& c) {
        gui::Ui ui(c, gui::Id::from_text("progress"), kLayer, {{0, 0}, {400, 100}});
        if (!enabled) ui.disable();
        vidid::paint_progress_bar(bar, ui, kRect, kBar, theme, kColour);
    });
    p.shapes = ctx.layer_shapes(kLayer);
    p.repaint = out.repaint_delay;
    p.nodes = gui::access_nodes(ctx);
    return p;
}

ProgressBar at(float v, bool busy = false, std::string_view label = {}) {
    return ProgressBar{v, busy, label};
}

// The last stop is the right end of the fill. A frame without a fill also gives 0, so tests that
// care about the difference count the shapes.
float fill_end(const Painted& p) {
    const std::vector<float> s = p.stops();
    return s.empty() ? 0.0f : s.back();
}

TEST(ProgressBar, GrowthAnimatesShrinkAndCompletionJump) {
    gui::Context ctx;
    const Painted first = draw(ctx, 1.0, at(0.3f));
    ASSERT_EQ(first.shapes.size(), 2u);
    const auto* track = shape_as<gui::RectShape>(first.shapes[0]);
    ASSERT_NE(track, nullptr);
    const vidid::KitTheme dark = vidid::dark_theme();
    EXPECT_EQ(track->fill, vidid::mix_color(dark.surface, dark.border, 0.72f));
    EXPECT_EQ(track->rect, kRect);
    EXPECT_EQ(first.shapes[1].clip, kRect);
    EXPECT_FLOAT_EQ(fill_end(first), 0.3f);

    // 0.3 -> 0.6 eases out over 0.2 s.
    EXPECT_FLOAT_EQ(fill_end(draw(ctx, 2.0, at(0.6f))), 0.3f);
    // Half of the 0.2 s has passed, and the cubic ease-out gives 1 - (1 - 0.5)^3 = 0.875 of the
    // way, so 0.3 becomes 0.5625.
    const Painted mid = draw(ctx, 2.1, at(0.6f));
    EXPECT_NEAR(fill_end(mid), 0.3f + 0.3f * 0.875f, 1e-5);
    EXPECT_TRUE(mid.repaint.has_value());
    const Painted done = draw(ctx, 2.2, at(0.6f));
    EXPECT_FLOAT_EQ(fill_end(done), 0.6f);
    EXPECT_FALSE(done.repaint.has_value());

    // Shrinking and completion jump.
    EXPECT_FLOAT_EQ(fill_end(draw(ctx, 3.0, at(0.3f))), 0.3f);
    // Two frames 0.5 s apart let the growth to 0.9 finish, so the next step shows the jump to 1
    // from a settled bar.
    draw(ctx, 4.0, at(0.9f));
    draw(ctx, 4.5, at(0.9f));
    const Painted full = draw(ctx, 5.0, at(1.0f));
    EXPECT_FLOAT_EQ(fill_end(full), 1.0f);
    EXPECT_FALSE(full.repaint.has_value());
}

// Each larger value must show in full in the very frame that brings it, where an animated bar
// would still show the old one.
TEST(ProgressBar, DisabledOrReducedMotionJumps) {
    gui::Context ctx;
    draw(ctx, 1.0, at(0.1f), vidid::dark_theme(), false);
    EXPECT_FLOAT_EQ(fill_end(draw(ctx, 2.0, at(0.7f), vidid::dark_theme(), false)), 0.7f);
    vidid::KitTheme still = vidid::light_theme();
    still.reduced_motion = true;
    EXPECT_FLOAT_EQ(fill_end(draw(ctx, 3.0, at(0.9f), still)), 0.9f);
}

TEST(ProgressBar, DeterminateStopsAndColours) {
    gui::Context ctx;
    const Painted p = draw(ctx, 1.0, at(0.5f));
    // Knee at max(0.65 x 0.5, 0.5 - 10 / 200).
    const std::vector<float> stops = p.stops();
    // With a fill of 0.5 the knee is max(0.325, 0.45) = 0.45, which is 10 points before the end of
    // the fill on a bar 200 points wide.
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_FLOAT_EQ(stops[0], 0.0f);
    EXPECT_FLOAT_EQ(stops[1], 0.45f);
    EXPECT_FLOAT_EQ(stops[2], 0.5f);
    const gui::Mesh* m = p.mesh();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->vertices.size(), 6u);
    // Three stops bound two quads of two triangles each: 2 x 6 = 12 indices.
    ASSERT_EQ(m->indices.size(), 12u);
    EXPECT_EQ(m->vertices[0].pos.y, kRect.min.y);
    EXPECT_EQ(m->vertices[1].pos.y, kRect.max.y);
    const vidid::KitTheme dark = vidid::dark_theme();
    const Color32 track = vidid::mix_color(dark.surface, dark.border, 0.72f);
    // Even indices are the top vertices of the stops: 0 is the start, 2 the knee and 4 the
    // highlighted end.
    EXPECT_EQ(m->vertices[0].color, vidid::lerp_color(kColour, track, 0.24f));
    EXPECT_EQ(m->vertices[2].color, kColour);
    // Highlight toward white in the dark theme: 64 x 0.7 + 255 x 0.3 = 121.3.
    EXPECT_EQ(m->vertices[4].color, Color32::opaque(121, 166, 211));
    gui::Context light_ctx;
    const vidid::KitTheme light = vidid::light_theme();
    const Painted lp = draw(light_ctx, 1.0, at(0.1f), light);
    ASSERT_NE(lp.mesh(), nullptr);
    // The light theme mixes the end toward its text colour instead of white.
    EXPECT_EQ(lp.mesh()->vertices[4].color, vidid::lerp_color(kColour, light.text, 0.3f));
    // Small fill: 0.65 x fill wins.
    EXPECT_FLOAT_EQ(lp.stops()[1], 0.065f);
}

TEST(ProgressBar, NothingBeyondTheTrackWithoutProgress) {
    // Zero, negative and NaN values must all paint the bare track and count as 0 for the growth
    // that follows.
    for (const float v : {0.0f, -0.4f, std::nanf("")}) {
        gui::Context ctx;
        const Painted p = draw(ctx, 1.0, at(v));
        EXPECT_EQ(p.shapes.size(), 1u) << v;
        EXPECT_FALSE(p.repaint.has_value());
        // A later real value grows from 0.
        const Painted next = draw(ctx, 2.0, at(0.5f));
        // The growth starts in this frame at 0, so there is no fill yet, but a repaint is asked
        // for to carry it on.
        EXPECT_EQ(next.shapes.size(), 1u) << v;
        EXPECT_TRUE(next.repaint.has_value());
        // ... from 0, not from a negative value.
        EXPECT_NEAR(fill_end(draw(ctx, 2.1, at(0.5f))), 0.5f * 0.875f, 1e-5) << v;
    }
    gui::Context ctx;
    EXPECT_TRUE(draw(ctx, 1.0, at(0.5f)).shapes.size() == 2u);
    gui::RawInput in;
    ctx.run(in, [&](gui::Context& c) {
        gui::Ui ui(c, gui::Id::from_text("progress"), kLayer, {{0, 0}, {400, 100}});
        // Minimum and maximum x are both 10, so the bar has no width and even the track is left
        // out.
        vidid::paint_progress_bar(at(0.5f), ui, {{10, 10}, {10, 20}}, kBar, vidid::dark_theme(),
                                  kColour);
    });
    EXPECT_TRUE(ctx.layer_shapes(kLayer).empty());
}

TEST(ProgressBar, BusySweep) {
    gui::Context ctx;
    // The value 0.7 must not show while the bar is busy: the stops below depend on time alone.
    const ProgressBar busy = at(0.7f, true);
    // Phase 0: the band sits at the left end, 0.1 wide on each side.
    const Painted start = draw(ctx, 1.0, busy);
    const std::vector<float> a = start.stops();
    ASSERT_EQ(a.size(), 5u);
    // The inner stops lie at 0.4 of the half width from the centre: 0.1 - 0.04 = 0.06 and 0.1 +
    // 0.04 = 0.14.
    const float at_end[5] = {0.0f, 0.06f, 0.1f, 0.14f, 0.2f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(a[i], at_end[i], 1e-6) << i;
    ASSERT_TRUE(start.repaint.has_value());
    EXPECT_NEAR(*start.repaint, 0.016, 1e-9);
    // A quarter turn later it is in the middle, 0.19 wide on each side.
    const std::vector<float> b = draw(ctx, 1.475, busy).stops();
    ASSERT_EQ(b.size(), 5u);
    const float middle[5] = {0.31f, 0.424f, 0.5f, 0.576f, 0.69f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(b[i], middle[i], 1e-5) << i;
    // Half a turn: the right end (positions clamp at 1).
    const std::vector<float> c = draw(ctx, 1.95, busy).stops();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_NEAR(c[0], 0.8f, 1e-5);
    EXPECT_NEAR(c[2], 0.9f, 1e-5);
    EXPECT_NEAR(c[4], 1.0f, 1e-5);
    const Painted later = draw(ctx, 2.0, busy);
    const gui::Mesh* m = later.mesh();
    ASSERT_NE(m, nullptr);
    // Five stops bound four quads, 4 x 6 = 24 indices.
    EXPECT_EQ(m->indices.size(), 24u);

    // Without motion the band rests in the middle and asks for no frames.
    vidid::KitTheme still = vidid::dark_theme();
    still.reduced_motion = true;
    const Painted rest = draw(ctx, 3.0, busy, still);
    const std::vector<float> r = rest.stops();
    ASSERT_EQ(r.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(r[i], middle[i], 1e-6) << i;
    EXPECT_FALSE(rest.repaint.has_value());
    EXPECT_NEAR(draw(ctx, 4.0, busy, vidid::dark_theme(), false).stops()[0], 0.31f, 1e-6);
}

TEST(ProgressBar, AccessibilityPercent) {
    struct Case {
        ProgressBar bar;
        std::optional<int> percent;
    };
    // 0.996 would round to 100, but 100 is kept for a value of at least 1, so it reports 99. A
    // busy bar has no percentage at all, which is not the same as 0.
    const Case cases[] = {
        {at(0.996f), 99}, {at(1.0f), 100},        {at(1.5f), 100},
        {at(0.994f), 99}, {at(0.5f), 50},         {at(0.0f), 0},
        {at(-0.2f), 0},   {at(std::nanf("")), 0}, {at(0.5f, true), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vidid::progress_percent(c.bar), c.percent) << c.bar.value;

    gui::Context ctx;
    const Painted p = draw(ctx, 1.0, at(0.996f, false, "Rendering"));
    ASSERT_EQ(p.nodes.size(), 1u);
    EXPECT_EQ(p.nodes[0].id, kBar);
    EXPECT_EQ(p.nodes[0].role, gui::AccessRole::ProgressBar);
    EXPECT_EQ(p.nodes[0].label, "Rendering");
    EXPECT_EQ(p.nodes[0].value, std::optional<std::string>("99"));
    const Painted busy = draw(ctx, 2.0, at(0.5f, true, "Working"));
    ASSERT_EQ(busy.nodes.size(), 1u);
    // A busy bar keeps its node and label but carries no value.
    EXPECT_FALSE(busy.nodes[0].value.has_value());
}

}  // namespace
