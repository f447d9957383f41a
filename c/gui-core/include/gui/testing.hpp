#pragma once
// Headless frames for tests and reviews: scripted input on a fixed clock, and
// shape lists drawn as SVG.
#include <functional>
#include <string>
#include <vector>

#include "gui/context.hpp"

namespace gui::testing {

class Harness {
  public:
    explicit Harness(ViewportInfo viewport = {}, double frame_step = 1.0 / 60.0);

    Context& context() { return context_; }
    ViewportInfo& viewport() { return viewport_; }
    double time() const { return time_; }

    // Events for the next frame, in order.
    void push(Event event) { pending_.push_back(std::move(event)); }
    void press_key(Key key, Modifiers modifiers = {});
    void pointer_move(Vec2 pos);
    void click(Vec2 pos, PointerButton button = PointerButton::Primary);

    // One frame at the current clock with the pushed events; the clock then
    // moves on by the frame step.
    FullOutput run(const std::function<void(Context&)>& ui);

  private:
    Context context_;
    ViewportInfo viewport_;
    double step_;
    double time_ = 0.0;
    std::vector<Event> pending_;
};

// The shapes as an SVG document of the given size in points, one element per
// shape, clip rectangles as clip paths.
std::string shapes_to_svg(const std::vector<ClippedShape>& shapes, Vec2 size);

// SHA-256 of the primitives (clip, texture, indices, vertex bits) in order.
std::string primitives_digest(const std::vector<ClippedPrimitive>& primitives);

}  // namespace gui::testing
