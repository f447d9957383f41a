#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/output.hpp"
#include "gui/texture.hpp"

namespace window {

// Draws a frame's clipped primitives with OpenGL 3.3 core: premultiplied
// colours blended with (one, one minus source alpha), textures kept from the
// frames' image deltas, each primitive scissored to its clip rectangle.
// Needs a current GL 3.3 core context for its whole life.
class GlRenderer {
  public:
    // Compiles the program; the error text when the context cannot.
    static std::expected<std::unique_ptr<GlRenderer>, std::string> create();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Applies the texture updates, clears to `clear` (premultiplied, 0..1)
    // and draws the primitives into a framebuffer of `size_px` pixels; frees
    // the textures of the delta's free list afterwards.
    void paint(const std::vector<gui::ClippedPrimitive>& primitives,
               const gui::TexturesDelta& textures, float pixels_per_point,
               std::array<std::uint32_t, 2> size_px, std::array<float, 4> clear);

    std::size_t texture_count() const { return textures_.size(); }

  private:
    GlRenderer() = default;
    void set_texture(gui::TextureId id, const gui::ImageDelta& delta);
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int u_screen_ = -1;
    int u_sampler_ = -1;
    std::map<gui::TextureId, unsigned> textures_;
};

}  // namespace window
