#pragma once
// A value moving toward a target over a duration, kept in the context's
// temporary memory under the caller's identifier.
#include <cstdint>

#include "gui/context.hpp"
#include "gui/id.hpp"

namespace vidid {

enum class Easing : std::uint8_t { Linear = 0, EaseOut = 1, SmoothStep = 2 };

struct TransitionState {
    double start_time = 0.0;
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;
    Easing easing = Easing::Linear;
    // The leg lasts duration x min(|to - from|, 1).
    bool scale_by_distance = false;
    friend bool operator==(const TransitionState&, const TransitionState&) = default;
};

struct TransitionValue {
    bool animating = false;
    float value = 0.0f;
    friend bool operator==(const TransitionValue&, const TransitionValue&) = default;
};

// Key of a transition's state under a widget identifier.
inline constexpr const char* kTransitionKey = "vidid-transition";

float ease(Easing easing, float t);
TransitionValue evaluate_transition(const TransitionState& state, double now);
// Moves toward `target`; the first sight of an identifier, `snap`, a zero
// duration or a clock that went back give the target at once. Asks for a
// repaint while animating.
TransitionValue animate_transition(Easing easing, gui::Context& ctx, gui::Id id, bool snap,
                                   bool scale_by_distance, float duration, float target);

// The frame input's time, a non-finite one as 0.
double frame_time(gui::Context& ctx);

}  // namespace vidid
