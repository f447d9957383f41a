/*
 * Moves a value towards a target over time, one stored leg per identifier. Each call of
 * animate_transition updates the leg in temporary memory, then evaluates it at the frame's time
 * through the easing curve. The caller must therefore call again each frame with the target it
 * wants.
 */
#include "vidid/animation/transition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vidid {

double frame_time(gui::Context& ctx) {
    const double now = ctx.input().time();
    return std::isfinite(now) ? now : 0.0;
}

float ease(Easing easing, float t) {
    if (!std::isfinite(t)) t = 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    switch (easing) {
        case Easing::Linear:
            return t;
        case Easing::EaseOut: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Easing::SmoothStep:
            break;
    }
    return t * t * (3.0f - 2.0f * t);
}

TransitionValue evaluate_transition(const TransitionState& state, double now) {
    float d = state.duration;
    // A move from 0.5 to 0.75 takes a quarter of the duration; a distance of 1 or more takes all
    // of it.
    if (state.scale_by_distance) d *= std::min(std::fabs(state.to - state.from), 1.0f);
    if (state.to == state.from || d == 0.0f) return {false, state.to};
    double x = (now - state.start_time) / static_cast<double>(d);
    x = std::clamp(x, 0.0, 1.0);  // NaN stays NaN and ends the leg below
    const float xf = static_cast<float>(x);
    if (xf < 0.99999997f) {
        const float e = ease(state.easing, xf);
        return {true, state.to * e + state.from * (1.0f - e)};
    }
    return {false, state.to};
}

TransitionValue animate_transition(Easing easing, gui::Context& ctx, gui::Id id, bool snap,
                                   bool scale_by_distance, float duration, float target) {
    if (!std::isfinite(target)) target = 0.0f;
    if (!std::isfinite(duration) || duration < 0.0f) duration = 0.0f;
    const double now = frame_time(ctx);

    // A start time of NaN marks "nothing stored": a stored one is always finite.
    TransitionState initial;
    initial.start_time = std::numeric_limits<double>::quiet_NaN();
    TransitionValue result;
    ctx.memory().update_temp(id.with(kTransitionKey), initial, [&](TransitionState& s) {
        const bool fresh = std::isnan(s.start_time);
        // A first sighting, or a clock that went back behind the stored start, shows the target at
        // once without motion.
        if (fresh || duration == 0.0f || snap || s.start_time > now) {
            s.start_time = now;
            s.from = target;
            s.to = target;
        } else if (s.to == target && s.duration == duration && s.easing == easing &&
                   s.scale_by_distance == scale_by_distance) {
            // the running leg goes on
        } else {
            // Must run before the fields below are overwritten, since it reads the old leg with
            // its old duration and easing. A linear leg from 0 to 1 that is turned back halfway
            // starts again at 0.5, so the value does not jump.
            s.from = evaluate_transition(s, now).value;
            s.start_time = now;
            s.to = target;
        }
        s.duration = duration;
        s.easing = easing;
        s.scale_by_distance = scale_by_distance;
        result = evaluate_transition(s, now);
    });
    // A settled value asks for no further frames.
    if (result.animating) ctx.request_repaint();
    return result;
}

}  // namespace vidid
