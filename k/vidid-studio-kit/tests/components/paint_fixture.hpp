/*
 * Lets tests judge a painter by its shapes: the body gets the context and a painter for one layer,
 * the harness runs the frame, and the caller filters or compares what that layer holds afterwards.
 */
#pragma once
// Runs frames that paint on a fixed layer and returns the shapes of the pass shown.
#include <functional>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace studio_test {

inline const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("studio paint test")};

inline std::vector<gui::ClippedShape> paint(
    gui::testing::Harness& h, const std::function<void(gui::Context&, const gui::Painter&)>& body) {
    h.run([&](gui::Context& ctx) { body(ctx, ctx.layer_painter(kLayer)); });
    return h.context().layer_shapes(kLayer);
}

// Uses a fresh harness per call, so no focus, cache or other context state carries over between
// calls.
inline std::vector<gui::ClippedShape> paint(
    const std::function<void(gui::Context&, const gui::Painter&)>& body) {
    gui::testing::Harness h;
    return paint(h, body);
}

// Copies the matches in paint order, so an index counts only shapes of type T.
template <class T>
std::vector<T> all_of(const std::vector<gui::ClippedShape>& shapes) {
    std::vector<T> out;
    for (const auto& s : shapes) {
        if (const T* t = std::get_if<T>(&s.shape)) out.push_back(*t);
    }
    return out;
}

inline bool near(gui::Vec2 a, gui::Vec2 b, float tolerance = 1e-3f) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy <= tolerance * tolerance;
}

}  // namespace studio_test
