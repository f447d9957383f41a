/*
 * Turns the context's clock into a repeating phase from 0 up to but not including 1, measured from
 * a start time kept in temporary memory for each identifier.
 */
#include "vidid/animation/cycle.hpp"

#include <cmath>

#include "vidid/animation/transition.hpp"

namespace vidid {

float cycle_phase(gui::Context& ctx, gui::Id id, bool reduced_motion, bool active, double period) {
    const gui::Id key = id.with(kCycleKey);
    if (!active || reduced_motion || !std::isfinite(period) || !(period > 0.0)) {
        ctx.memory().remove_temp<double>(key);
        return 0.0f;
    }
    const double now = ctx.input().time();
    if (!std::isfinite(now)) return 0.0f;
    const double start = ctx.memory().update_temp(key, now, [&](double& s) {
        if (!(s <= now)) s = now;
    });
    ctx.request_repaint_after(0.016);
    // With a start of 2.0, a time of 5.5 and a period of 1.5, the remainder is 0.5 and the phase
    // one third.
    double r = std::fmod(now - start, period);
    if (r < 0.0) r += period;
    const float phase = static_cast<float>(r / period);
    // Rounding to 32 bits can reach 1, which is the start of the next turn.
    return phase < 1.0f ? phase : 0.0f;
}

}  // namespace vidid
