#pragma once
// Headless frames with the kit's fonts and theme installed, and their
// pictures through the CPU renderer.
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/vidid.hpp"

namespace vidid_test {

struct Kit {
    gui::testing::Harness h;
    std::vector<gui::FullOutput> frames;
    float width;
    float height;

    explicit Kit(bool dark = true, float w = 400.0f, float h_ = 300.0f, bool square = false)
        : h(gui::ViewportInfo{{w, h_}, 1.0f}), width(w), height(h_) {
        vidid::install_kit_fonts(h.context());
        vidid::apply_theme(dark ? vidid::dark_theme() : vidid::light_theme(), h.context(), square);
    }

    gui::Context& ctx() { return h.context(); }

    // One frame drawing `body` into the root ui (kept for the picture).
    gui::FullOutput& run(const std::function<void(gui::Ui&)>& body) {
        frames.push_back(h.run([&](gui::Context& c) {
            gui::Ui root = gui::Ui::root(c);
            body(root);
        }));
        return frames.back();
    }

    // Enough frames for glyphs to be baked and transitions to settle.
    void settle(const std::function<void(gui::Ui&)>& body, int n = 14) {
        for (int i = 0; i < n; ++i) run(body);
    }

    dovavu_zir::png::Image picture() const {
        return dovavu_zir::png::render_outputs(frames, static_cast<std::uint64_t>(width),
                                               static_cast<std::uint64_t>(height));
    }

    std::vector<gui::ClippedShape> shapes() { return ctx().layer_shapes(gui::background_layer()); }
};

template <class T>
std::vector<T> shapes_of(const std::vector<gui::ClippedShape>& shapes) {
    std::vector<T> out;
    for (const auto& s : shapes) {
        if (const T* t = std::get_if<T>(&s.shape)) out.push_back(*t);
    }
    return out;
}

// Glyph quads painted (text meshes on the font texture).
inline std::size_t glyph_quads(const std::vector<gui::ClippedShape>& shapes) {
    std::size_t n = 0;
    for (const auto& m : shapes_of<gui::MeshShape>(shapes)) {
        if (m.mesh.texture == gui::kFontTexture) n += m.mesh.vertices.size() / 4;
    }
    return n;
}

}  // namespace vidid_test
