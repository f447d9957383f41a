#pragma once
// Primitive layers: each clipped mesh of a frame drawn alone into a buffer the
// size of its pixel rectangle, cached from frame to frame under its identity,
// with the list of 64 × 64 canvas tiles in which it has pixels.
//
// Editor thread only; nothing here locks.
#include <cstdint>
#include <map>
#include <span>
#include <variant>
#include <vector>

#include "dovavu_zir/mesh/render.hpp"
#include "dovavu_zir/raster/setup.hpp"
#include "dovavu_zir/renderer/identity.hpp"
#include "dovavu_zir/renderer/textures.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "gui/output.hpp"

namespace dovavu_zir {

struct TileCoord {
    std::uint16_t tx = 0;
    std::uint16_t ty = 0;
    bool operator==(const TileCoord&) const = default;
};

struct PrimitiveLayer {
    std::vector<std::uint32_t> pixels;  // w × h, row-major, starting all 0
    std::vector<TileCoord> tiles;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    std::uint64_t paint_index = 0;
    bool seen = true;     // matched or created by the current frame
    bool changed = true;  // created by the current frame
};

struct LayerEntry {
    PrimitiveIdentity identity;
    PrimitiveLayer layer;
};

// The layer cache, ordered by identity hash; entries of one hash are told
// apart with identity_equals.
using LayerCache = std::multimap<std::uint32_t, LayerEntry>;

// The cached entry equal to `identity`, or null.
LayerEntry* find_layer(LayerCache& cache, const PrimitiveIdentity& identity);

// What a frame hands to every primitive's preparation.
struct FrameContext {
    std::uint64_t tiles_across = 0;
    std::uint64_t tiles_down = 0;
    float width = 0.0f;
    float height = 0.0f;
    const TextureStore* textures = nullptr;
    LayerCache* cache = nullptr;
    PixelLevel level = PixelLevel::Portable;
    bool bgra = false;
};

struct PrimitiveSkip {};
struct PrimitiveHit {
    PrimitiveIdentity identity;
    std::uint64_t paint_index = 0;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};
struct PrimitiveNew {
    PrimitiveIdentity identity;
    PrimitiveLayer layer;
};
using PrimitiveOutcome = std::variant<PrimitiveSkip, PrimitiveHit, PrimitiveNew>;

// One primitive of a frame: skipped when it cannot draw, a hit when an equal
// identity is cached, else a new layer rasterized and binned into tiles.
PrimitiveOutcome prepare_primitive(const FrameContext& context, std::uint64_t paint_index,
                                   const gui::ClippedPrimitive& primitive, float pixels_per_point);

// Whether a w × h layer of a mesh with these bounds is drawn with the coarse
// family: the fine one serves only sides, and bounds, finite and at most 4096
// pixels.
bool use_coarse_family(std::uint64_t w, std::uint64_t h, const MeshBounds& bounds);

// A layer of w × h zero pixels at (x, y), seen and changed.
PrimitiveLayer new_layer(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h,
                         std::uint64_t paint_index);

// Draws the mesh into the layer target with the coarse or fine family.
void rasterize_layer(bool coarse, PixelLevel level, const TextureStore& textures,
                     const RasterTarget& target, const ClipRect& clip, const PreparedMesh& mesh,
                     float dx, float dy);

// Lists, row by row, the canvas tiles in which the layer has a pixel that is
// not 0, within tiles_across × tiles_down.
void collect_layer_tiles(PrimitiveLayer& layer, std::uint64_t tiles_across,
                         std::uint64_t tiles_down);

// Clears tile (tx, ty) of the canvas and composites over it, in the given
// order, every layer whose tile list names it.
void render_tile(PixelLevel level, std::span<const PrimitiveLayer* const> layers,
                 const RasterTarget& canvas, std::uint64_t tx, std::uint64_t ty);

}  // namespace dovavu_zir
