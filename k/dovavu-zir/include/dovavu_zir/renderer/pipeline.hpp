#pragma once
// The CPU renderer of a whole interface frame: each clipped mesh drawn once
// into a cached layer, layers composed into a window-sized canvas 64 × 64
// tiles at a time (only tiles whose layers changed), and the occupied tiles
// composited over the frame target.
//
// Editor thread only; nothing here locks.
#include <cstdint>
#include <span>
#include <vector>

#include "dovavu_zir/renderer/canvas.hpp"
#include "dovavu_zir/renderer/textures.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "gui/output.hpp"
#include "gui/texture.hpp"

namespace dovavu_zir {

struct RasterRenderer {
    std::vector<std::uint8_t> tile_flags;
    // The canvas: width × height pixels owned here.
    std::vector<std::uint32_t> canvas;
    std::uint64_t canvas_width = 0;
    std::uint64_t canvas_height = 0;
    std::uint64_t canvas_last_column = 0;
    std::uint64_t canvas_last_row = 0;
    std::uint64_t tiles_across = 0;
    std::uint64_t tiles_down = 0;
    float frame_width = 0.0f;
    float frame_height = 0.0f;
    // Layers created by the last frame.
    std::uint64_t changed_count = 0;
    bool bgra = false;
    bool resized = false;
    PixelLevel level = PixelLevel::Portable;
    LayerCache layers;
    TextureStore textures;
};

// An empty renderer presenting blue-green-red when `bgra` is set, at the
// pixel level select_pixel_level answers.
RasterRenderer new_renderer(bool bgra);

// Brings the canvas up to date with the frame: textures updated, new layers
// rasterized, dirty tiles recomposed, textures freed. A width or height of 0
// or pixels per point not above 0 stops the program.
void update_canvas(RasterRenderer& renderer, std::uint64_t width, std::uint64_t height,
                   std::span<const gui::ClippedPrimitive> primitives,
                   const gui::TexturesDelta& textures, float pixels_per_point);

// Composites every occupied canvas tile over the target, which is not
// cleared first: pixels outside occupied tiles keep their values.
void composite_to_target(const RasterRenderer& renderer, const RasterTarget& target);

// update_canvas at the target's size, then composite_to_target.
void render_frame(RasterRenderer& renderer, const RasterTarget& target,
                  std::span<const gui::ClippedPrimitive> primitives,
                  const gui::TexturesDelta& textures, float pixels_per_point);

}  // namespace dovavu_zir
