#pragma once
// The renderer's texture store: its copies of the toolkit's textures and a
// generation per texture that changes with every update, so that anything
// drawn with an older version of a texture can be recognised as stale.
//
// Editor thread only, inside the frame pipeline; nothing here locks.
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "dovavu_zir/texture/toolkit.hpp"
#include "gui/shape.hpp"
#include "gui/texture.hpp"

namespace dovavu_zir {

// One vertex of a prepared mesh: position in physical pixels, texture
// coordinate 0..1 across the texture, colour word premultiplied in the
// renderer's channel order with alpha in the high byte.
struct PreparedVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t color = 0;
    bool operator==(const PreparedVertex&) const = default;
};

// A toolkit mesh ready for the raster routines: every triangle positively
// wound, three indices per triangle, each naming a vertex.
struct PreparedMesh {
    gui::TextureId texture;
    std::vector<std::uint32_t> indices;
    std::vector<PreparedVertex> vertices;
};

// The smallest and largest position of a mesh in pixels. They start at the
// largest finite float on either side, so an empty or all-NaN mesh leaves
// min above max.
struct MeshBounds {
    float min_x = 3.4028235e38f;
    float min_y = 3.4028235e38f;
    float max_x = -3.4028235e38f;
    float max_y = -3.4028235e38f;
};

// A copy of the toolkit mesh in pixels: positions scaled by pixels per point,
// red and blue exchanged when `bgra` is set, every triangle turned to the
// winding the triangle setup accepts. `bounds` takes in every position; a
// NaN coordinate never replaces a bound. An index past the vertices or a
// partial last triangle stops the program.
PreparedMesh prepare_mesh(const gui::Mesh& mesh, bool bgra, float pixels_per_point,
                          MeshBounds& bounds);

using TextureUpdate = std::pair<gui::TextureId, gui::ImageDelta>;

struct TextureStore {
    std::map<gui::TextureId, RasterTexture> textures;
    std::map<gui::TextureId, std::uint64_t> generations;
    // The last generation handed out. Generations are unique across the
    // store's life; 0 is never handed out and stands for a missing texture.
    std::uint64_t generation_counter = 0;

    // The texture stored under `id`, or null.
    const RasterTexture* find(gui::TextureId id) const;
    // The generation of `id`, 0 when it has none.
    std::uint64_t generation(gui::TextureId id) const;
};

// Applies a frame's updates in order: a whole image replaces the texture, a
// patch writes into the stored one (a patch for a texture the store does not
// hold is ignored). Each applied update takes a new generation. With `bgra`
// set, red and blue are exchanged as the texels enter.
//
// The toolkit's updates are trusted: an image whose size does not match its
// pixels, an empty whole image, a patch reaching outside its texture and an
// exhausted generation counter ("texture generations exhausted") stop the
// program.
void apply_texture_updates(TextureStore& store, bool bgra, std::span<const TextureUpdate> updates);

// Removes the textures and generations of `ids`; unknown identifiers are
// ignored.
void free_textures(TextureStore& store, std::span<const gui::TextureId> ids);

}  // namespace dovavu_zir
