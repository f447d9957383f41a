#pragma once
// Headless frames with the kit's fonts and a kit theme installed, a
// scripted pointer, and lookups in what a frame painted.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/fonts.hpp"
#include "vidid/theme.hpp"

namespace vidid_test {

class KitHarness {
  public:
    explicit KitHarness(gui::Vec2 size = {400.0f, 300.0f}, bool dark = true,
                        double frame_step = 1.0 / 60.0)
        : h(gui::ViewportInfo{size, 1.0f}, frame_step) {
        vidid::install_kit_fonts(h.context());
        theme = dark ? vidid::dark_theme() : vidid::light_theme();
    }

    gui::Context& ctx() { return h.context(); }
    gui::ViewportInfo& viewport() { return h.viewport(); }

    void move(gui::Vec2 p) { h.pointer_move(p); }
    void press(gui::Vec2 p) { button(p, true); }
    void release(gui::Vec2 p) { button(p, false); }
    void button(gui::Vec2 p, bool pressed) {
        h.push(gui::PointerButtonEvent{p, gui::PointerButton::Primary, pressed, {}});
    }
    void focus(bool gained) { h.push(gui::FocusEvent{gained}); }
    void gone() { h.push(gui::PointerGoneEvent{}); }

    // One frame; the theme is applied first in every pass.
    gui::FullOutput run(const std::function<void(gui::Context&)>& body) {
        return h.run([&](gui::Context& ctx) {
            vidid::apply_theme(theme, ctx, square);
            body(ctx);
        });
    }

    gui::testing::Harness h;
    vidid::KitTheme theme;
    bool square = false;
};

// The shapes a layer got in the pass shown.
inline std::vector<gui::ClippedShape> shapes_of(gui::Context& ctx, gui::LayerId layer) {
    return ctx.layer_shapes(layer);
}

template <class T>
std::vector<T> shapes_as(const std::vector<gui::ClippedShape>& shapes) {
    std::vector<T> out;
    for (const auto& s : shapes) {
        if (const T* t = std::get_if<T>(&s.shape)) out.push_back(*t);
    }
    return out;
}

// The labels of the access nodes of the pass shown with `role`.
inline std::vector<std::string> access_labels(gui::Context& ctx, gui::AccessRole role) {
    std::vector<std::string> out;
    for (const gui::AccessNode& n : gui::access_nodes(ctx)) {
        if (n.role == role) out.push_back(n.label);
    }
    return out;
}

}  // namespace vidid_test
