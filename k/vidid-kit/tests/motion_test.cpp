/*
 * Drives the transition and cycle helpers with hand-written clock values and checks the returned
 * value, the animating flag and the repaint request. The pure functions are called directly, while
 * animate_transition and cycle_phase run inside one-frame passes made by step and phase_at. Both
 * helpers carry their state from frame to frame under one fixed id, so a check depends on the
 * frames run before it on the same context. Reordering or removing a call changes what later calls
 * return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "gui/gui.hpp"
#include "vidid/animation/cycle.hpp"
#include "vidid/animation/transition.hpp"

namespace {

using vidid::Easing;
using vidid::TransitionState;
using vidid::TransitionValue;

// Shared by all the tests here; each test makes its own Context, so state stored under this id
// does not leak between them.
const gui::Id kId = gui::Id::from_text("moving");

// One frame at input time `t`.
gui::FullOutput frame(gui::Context& ctx, double t, const std::function<void(gui::Context&)>& ui) {
    // Only the clock is set; the rest of the input keeps its defaults, so time alone drives the
    // animations.
    gui::RawInput in;
    in.time = t;
    return ctx.run(in, ui);
}

// Runs one frame whose only content is the transition and hands back what it returned. The repaint
// slot is overwritten even when no repaint was asked for, so an earlier request cannot linger in
// it.
TransitionValue step(gui::Context& ctx, double t, float target, float duration = 0.1f,
                     bool scale = false, bool snap = false, Easing e = Easing::EaseOut,
                     std::optional<double>* repaint = nullptr) {
    TransitionValue v;
    const gui::FullOutput out = frame(ctx, t, [&](gui::Context& c) {
        v = vidid::animate_transition(e, c, kId, snap, scale, duration, target);
    });
    if (repaint != nullptr) *repaint = out.repaint_delay;
    return v;
}

TEST(Motion, Easing) {
    struct Case {
        Easing e;
        float t;
        float want;
    };
    // At 0.5, ease-out gives 1 - 0.5^3 = 0.875; at 0.25, smooth step gives 0.0625 * (3 - 0.5) =
    // 0.15625. Inputs outside 0..1 are clamped, NaN counts as 0, and an enum value without a case
    // behaves as smooth step. The expected values are exact in binary, which permits EXPECT_EQ.
    const Case cases[] = {
        {Easing::Linear, 0.25f, 0.25f},
        {Easing::EaseOut, 0.5f, 0.875f},
        {Easing::SmoothStep, 0.25f, 0.15625f},
        {Easing::EaseOut, 1.5f, 1.0f},
        {Easing::Linear, -1.0f, 0.0f},
        {Easing::SmoothStep, std::nanf(""), 0.0f},
        {static_cast<Easing>(9), 0.25f, 0.15625f},
    };
    for (const Case& c : cases) EXPECT_EQ(vidid::ease(c.e, c.t), c.want) << c.t;
}

TEST(Motion, EvaluateTransition) {
    TransitionState s{1.0, 0.0f, 1.0f, 0.1f, Easing::EaseOut, false};
    EXPECT_EQ(vidid::evaluate_transition(s, 1.0), (TransitionValue{true, 0.0f}));
    EXPECT_FLOAT_EQ(vidid::evaluate_transition(s, 1.05).value, 0.875f);
    EXPECT_EQ(vidid::evaluate_transition(s, 1.1), (TransitionValue{false, 1.0f}));
    // A time before the start holds the leg at its first value and still counts as animating.
    EXPECT_EQ(vidid::evaluate_transition(s, 0.5), (TransitionValue{true, 0.0f}));
    // The reversal leg from 0.875 with distance scaling lasts 0.0875 s.
    TransitionState back{2.0, 0.875f, 0.0f, 0.1f, Easing::Linear, true};
    EXPECT_TRUE(vidid::evaluate_transition(back, 2.087).animating);
    EXPECT_FALSE(vidid::evaluate_transition(back, 2.0876).animating);
    back.scale_by_distance = false;
    // Without scaling the same leg takes the full 0.1 s and ends at 2.1.
    EXPECT_TRUE(vidid::evaluate_transition(back, 2.0876).animating);
    // Distance scaling never lengthens a leg beyond its duration.
    TransitionState far{0.0, 0.0f, 3.0f, 0.1f, Easing::Linear, true};
    // A distance of 3 would stretch the leg to 0.3 s if the factor were not capped at 1; by 0.11
    // it is already over.
    EXPECT_FALSE(vidid::evaluate_transition(far, 0.11).animating);
    EXPECT_FLOAT_EQ(vidid::evaluate_transition(far, 0.05).value, 1.5f);
    // Equal ends or no duration: at rest.
    EXPECT_EQ(vidid::evaluate_transition({0.0, 0.3f, 0.3f, 1.0f, Easing::Linear, false}, 0.1),
              (TransitionValue{false, 0.3f}));
    // With no duration the result is the end value 0.7, not the start value.
    EXPECT_EQ(vidid::evaluate_transition({0.0, 0.3f, 0.7f, 0.0f, Easing::Linear, false}, 0.1),
              (TransitionValue{false, 0.7f}));
}

TEST(Motion, TransitionLegsAndReversal) {
    gui::Context ctx;
    std::optional<double> repaint;
    // First sight rests at the target.
    EXPECT_EQ(step(ctx, 1.0, 0.0f, 0.1f, true, false, Easing::EaseOut, &repaint),
              (TransitionValue{false, 0.0f}));
    EXPECT_FALSE(repaint.has_value());
    // The frame that sees a new target only starts the leg, so it still returns the old value. The
    // delay of 0 asks for the next frame at once.
    EXPECT_EQ(step(ctx, 2.0, 1.0f, 0.1f, true, false, Easing::EaseOut, &repaint),
              (TransitionValue{true, 0.0f}));
    ASSERT_TRUE(repaint.has_value());
    EXPECT_EQ(*repaint, 0.0);
    const TransitionValue mid = step(ctx, 2.05, 1.0f, 0.1f, true);
    EXPECT_TRUE(mid.animating);
    EXPECT_FLOAT_EQ(mid.value, 0.875f);
    // Reversal: a new leg from 0.875, shortened to 0.0875 s.
    EXPECT_TRUE(step(ctx, 2.05, 0.0f, 0.1f, true).animating);
    // Looks into the context's memory under the key the helper stores with, to check the new leg
    // itself and not just its output. The reversal came at the same 2.05 as the previous frame, so
    // it starts exactly at the value last shown.
    const auto stored = ctx.memory().get_temp<TransitionState>(kId.with(vidid::kTransitionKey));
    ASSERT_TRUE(stored.has_value());
    EXPECT_FLOAT_EQ(stored->from, 0.875f);
    EXPECT_EQ(stored->to, 0.0f);
    EXPECT_EQ(stored->start_time, 2.05);
    // The shortened leg ends at 2.05 + 0.0875 = 2.1375, between this frame and the next.
    EXPECT_TRUE(step(ctx, 2.137, 0.0f, 0.1f, true).animating);
    EXPECT_EQ(step(ctx, 2.138, 0.0f, 0.1f, true, false, Easing::EaseOut, &repaint),
              (TransitionValue{false, 0.0f}));
    EXPECT_FALSE(repaint.has_value());
}

TEST(Motion, TransitionJumps) {
    gui::Context ctx;
    std::optional<double> repaint;
    // Establishes a resting value of 0; without it the next call would be a first sight and would
    // rest at its target anyway.
    step(ctx, 1.0, 0.0f);
    // Snap and a zero duration jump without a repaint.
    EXPECT_EQ(step(ctx, 1.1, 1.0f, 0.1f, false, true, Easing::EaseOut, &repaint),
              (TransitionValue{false, 1.0f}));
    EXPECT_FALSE(repaint.has_value());
    EXPECT_EQ(step(ctx, 1.2, 0.0f, 0.0f, false, false, Easing::EaseOut, &repaint),
              (TransitionValue{false, 0.0f}));
    EXPECT_FALSE(repaint.has_value());
    // Negative and non-finite durations count as 0, a non-finite target as 0.
    EXPECT_EQ(step(ctx, 1.3, 1.0f, -1.0f), (TransitionValue{false, 1.0f}));
    EXPECT_EQ(step(ctx, 1.4, 0.5f, std::numeric_limits<float>::infinity()),
              (TransitionValue{false, 0.5f}));
    EXPECT_EQ(step(ctx, 1.5, std::nanf(""), 0.0f), (TransitionValue{false, 0.0f}));
    // The clock going back resets to the target.
    EXPECT_TRUE(step(ctx, 2.0, 1.0f).animating);
    // The running leg towards 1 is dropped, and 0.25 becomes the resting value from which the next
    // leg starts.
    EXPECT_EQ(step(ctx, 1.9, 0.25f), (TransitionValue{false, 0.25f}));
    // Another easing with the same target starts a new leg from the current value.
    EXPECT_TRUE(step(ctx, 3.0, 1.0f).animating);
    // The old leg is evaluated with its own easing first: 0.25 + 0.75 * 0.875 = 0.90625. The
    // linear leg then begins there, so the change of easing causes no jump.
    const TransitionValue halfway = step(ctx, 3.05, 1.0f, 0.1f, false, false, Easing::Linear);
    EXPECT_TRUE(halfway.animating);
    EXPECT_FLOAT_EQ(halfway.value, 0.90625f);  // from 0.25 eased out to 0.875 of the way
}

// The -1 lies outside the phases expected here, so a callback that never ran would fail the check.
// Note that cycle_phase takes reduced before active, the reverse of this helper.
float phase_at(gui::Context& ctx, double t, bool active = true, bool reduced = false,
               double period = 1.9, std::optional<double>* repaint = nullptr) {
    float p = -1.0f;
    const gui::FullOutput out = frame(
        ctx, t, [&](gui::Context& c) { p = vidid::cycle_phase(c, kId, reduced, active, period); });
    if (repaint != nullptr) *repaint = out.repaint_delay;
    return p;
}

TEST(Motion, CyclePhase) {
    gui::Context ctx;
    std::optional<double> repaint;
    EXPECT_EQ(phase_at(ctx, 1.0, true, false, 1.9, &repaint), 0.0f);
    ASSERT_TRUE(repaint.has_value());
    EXPECT_NEAR(*repaint, 0.016, 1e-9);
    // The start is 1.0, so 2.85 / 1.9 = 1.5 periods, of which the whole one is dropped.
    EXPECT_FLOAT_EQ(phase_at(ctx, 3.85), 0.5f);
    // The clock runs back from 3.85 but stays after the start, so the cycle goes on: 0.475 / 1.9 =
    // 0.25.
    EXPECT_FLOAT_EQ(phase_at(ctx, 1.475), 0.25f);
    // Inactive: 0, no repaint, and the next activation starts over.
    EXPECT_EQ(phase_at(ctx, 4.0, false, false, 1.9, &repaint), 0.0f);
    EXPECT_FALSE(repaint.has_value());
    EXPECT_EQ(phase_at(ctx, 5.0), 0.0f);
    EXPECT_FLOAT_EQ(phase_at(ctx, 5.95), 0.5f);
    // Reduced motion and bad periods forget the start too.
    EXPECT_EQ(phase_at(ctx, 6.0, true, true), 0.0f);
    // Had the start of 5.0 survived, the phase here would be 1.5 / 1.9, about 0.79.
    EXPECT_EQ(phase_at(ctx, 6.5), 0.0f);
    EXPECT_EQ(phase_at(ctx, 7.0, true, false, 0.0), 0.0f);
    EXPECT_EQ(phase_at(ctx, 7.1, true, false, std::nan("")), 0.0f);
    EXPECT_EQ(phase_at(ctx, 7.2, true, false, std::numeric_limits<double>::infinity()), 0.0f);
    EXPECT_EQ(phase_at(ctx, 8.0), 0.0f);
    // A clock that went back restarts at the new time.
    EXPECT_EQ(phase_at(ctx, 7.5), 0.0f);
    // Measured from the new start at 7.5: 0.95 / 1.9 = 0.5.
    EXPECT_FLOAT_EQ(phase_at(ctx, 8.45), 0.5f);
}

}  // namespace
