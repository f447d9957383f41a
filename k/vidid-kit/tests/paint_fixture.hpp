#pragma once
// Runs one pass that paints on a fixed layer and returns what it painted.
#include <functional>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace vidid_test {

inline const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("paint test")};

inline std::vector<gui::ClippedShape> paint(
    gui::testing::Harness& h, const std::function<void(gui::Context&, const gui::Painter&)>& body) {
    h.run([&](gui::Context& ctx) { body(ctx, ctx.layer_painter(kLayer)); });
    return h.context().layer_shapes(kLayer);
}

template <class T>
const T* shape_as(const gui::ClippedShape& s) {
    return std::get_if<T>(&s.shape);
}

}  // namespace vidid_test
