/*
 * Decides whether a clipped mesh is skipped, reused or drawn, and paints finished layers into
 * canvas tiles. prepare_primitive works out the pixel box, builds an identity and looks it up in
 * the cache; on a miss it draws into a new layer, in coordinates relative to the box, and lists
 * the tiles that got pixels. It only reads the cache, so the caller has to store the result.
 * render_tile later clears one tile and blends the layers that list it.
 */
#include "dovavu_zir/renderer/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/numeric.hpp"

namespace dovavu_zir {
namespace {

// Tied to the shift by 6 in collect_layer_tiles, and has to equal kTileSize, which divides the
// same canvas when it is composited.
constexpr std::uint64_t kTile = 64;
constexpr std::uint64_t kMaxLayerSide = 8192;
constexpr float kFineLimit = 4096.0f;

// Rounds up without forming a + b − 1, which could wrap: 130 over 64 gives 2 + 1 = 3, and 128 over
// 64 gives 2. b must not be 0.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

// Different identities can share a hash, so the entries under it are compared in full until one
// matches. The pointer leads into the cache and must not be used once that entry is erased.
LayerEntry* find_layer(LayerCache& cache, const PrimitiveIdentity& identity) {
    auto [first, last] = cache.equal_range(identity.hash);
    for (auto it = first; it != last; ++it) {
        if (identity_equals(it->second.identity, identity)) return &it->second;
    }
    return nullptr;
}

// The whole mesh is tested as well as the layer, since a small clip can show part of a huge mesh:
// a 200 × 100 layer of a mesh 5000 pixels wide is coarse. Exactly 4096 stays fine. A NaN extent
// would fail both size comparisons, hence the finite tests.
bool use_coarse_family(std::uint64_t w, std::uint64_t h, const MeshBounds& bounds) {
    if (w > 4096 || h > 4096) return true;
    const float bw = bounds.max_x - bounds.min_x;
    const float bh = bounds.max_y - bounds.min_y;
    return !std::isfinite(bw) || !std::isfinite(bh) || bw > kFineLimit || bh > kFineLimit;
}

PrimitiveLayer new_layer(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h,
                         std::uint64_t paint_index) {
    PrimitiveLayer layer;
    layer.pixels.assign(w * h, 0u);
    layer.tiles.reserve(64);
    layer.x = x;
    layer.y = y;
    layer.w = w;
    layer.h = h;
    layer.paint_index = paint_index;
    return layer;
}

void rasterize_layer(bool coarse, PixelLevel level, const TextureStore& textures,
                     const RasterTarget& target, const ClipRect& clip, const PreparedMesh& mesh,
                     float dx, float dy) {
    render_mesh(coarse ? Precision::Coarse : Precision::Fine, level, textures, target, clip, mesh,
                dx, dy);
}

void collect_layer_tiles(PrimitiveLayer& layer, std::uint64_t tiles_across,
                         std::uint64_t tiles_down) {
    layer.tiles.clear();
    const std::uint64_t tx0 = std::min(layer.x >> 6, tiles_across);
    const std::uint64_t tx1 = std::min(ceil_div(layer.x + layer.w, kTile), tiles_across);
    const std::uint64_t ty0 = layer.y >> 6;
    const std::uint64_t ty1 = std::min(ceil_div(layer.y + layer.h, kTile), tiles_down);
    for (std::uint64_t ty = ty0; ty < ty1; ++ty) {
        // The tile's rows and columns inside the layer, in layer coordinates.
        const std::uint64_t r0 = std::max(ty * kTile, layer.y) - layer.y;
        const std::uint64_t r1 = std::min((ty + 1) * kTile, layer.y + layer.h) - layer.y;
        for (std::uint64_t tx = tx0; tx < tx1; ++tx) {
            // A layer at x = 100 with w = 100 touches tile columns 1 to 3, which take its columns
            // 0 to 28, 28 to 92 and 92 to 100, ends excluded.
            const std::uint64_t c0 = std::max(tx * kTile, layer.x) - layer.x;
            const std::uint64_t c1 = std::min((tx + 1) * kTile, layer.x + layer.w) - layer.x;
            // One non-zero word is enough, so the scan stops there. A tile holding only zeros is
            // left out and is later neither flagged nor blended for this layer.
            bool drawn = false;
            for (std::uint64_t r = r0; r < r1 && !drawn; ++r) {
                const std::uint32_t* row = layer.pixels.data() + r * layer.w;
                drawn = std::any_of(row + c0, row + c1, [](std::uint32_t p) { return p != 0; });
            }
            if (drawn) {
                layer.tiles.push_back(
                    {static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)});
            }
        }
    }
}

PrimitiveOutcome prepare_primitive(const FrameContext& context, std::uint64_t paint_index,
                                   const gui::ClippedPrimitive& primitive, float pixels_per_point) {
    const gui::Mesh& source = primitive.mesh;
    if (source.vertices.empty() || source.indices.empty()) return PrimitiveSkip{};
    const float cmin_x = primitive.clip.min.x * pixels_per_point;
    const float cmin_y = primitive.clip.min.y * pixels_per_point;
    const float cmax_x = primitive.clip.max.x * pixels_per_point;
    const float cmax_y = primitive.clip.max.y * pixels_per_point;
    // Written as negations so that a NaN edge also leads to a skip.
    if (!(cmin_x < cmax_x) || !(cmin_y < cmax_y)) return PrimitiveSkip{};

    MeshBounds bounds;
    PreparedMesh mesh = prepare_mesh(source, context.bgra, pixels_per_point, bounds);

    // lo = max(floor(cmin), bmin, 0), hi = min(ceil(cmax), bmax, frame size);
    // a NaN bound is left out and a NaN result falls back to 0 or the size.
    auto low = [](float clip, float bound) {
        float v = std::floor(clip);
        if (bound > v) v = bound;
        return v >= 0.0f ? v : 0.0f;
    };
    auto high = [](float clip, float bound, float size) {
        float v = std::ceil(clip);
        if (bound < v) v = bound;
        return v <= size ? v : size;
    };
    const float lo_x = low(cmin_x, bounds.min_x);
    const float lo_y = low(cmin_y, bounds.min_y);
    const float hi_x = high(cmax_x, bounds.max_x, context.width);
    const float hi_y = high(cmax_y, bounds.max_y, context.height);
    if (!std::isfinite(lo_x) || !std::isfinite(lo_y) || !std::isfinite(hi_x) ||
        !std::isfinite(hi_y) || !(lo_x < hi_x) || !(lo_y < hi_y)) {
        return PrimitiveSkip{};
    }

    const float rect[4] = {lo_x, lo_y, hi_x, hi_y};
    // The mesh moves into the identity, so later steps have to use identity.mesh.
    PrimitiveIdentity identity =
        primitive_identity(paint_index, rect, std::move(mesh), *context.textures);
    if (find_layer(*context.cache, identity) != nullptr) {
        return PrimitiveHit{std::move(identity), paint_index, base::sat_cast<std::uint64_t>(lo_x),
                            base::sat_cast<std::uint64_t>(lo_y)};
    }

    const std::uint64_t x0 = base::sat_cast<std::uint64_t>(lo_x);
    const std::uint64_t y0 = base::sat_cast<std::uint64_t>(lo_y);
    const std::uint64_t x1 = base::sat_cast<std::uint64_t>(std::ceil(hi_x));
    const std::uint64_t y1 = base::sat_cast<std::uint64_t>(std::ceil(hi_y));
    if (x1 <= x0 || y1 <= y0) return PrimitiveSkip{};
    const std::uint64_t w = x1 - x0;
    const std::uint64_t h = y1 - y0;
    // Too large a primitive is left undrawn, not scaled down; the cap also keeps w * h at
    // 67,108,864 pixels or fewer.
    if (w > kMaxLayerSide || h > kMaxLayerSide) return PrimitiveSkip{};

    const bool coarse = use_coarse_family(w, h, bounds);

    PrimitiveLayer layer = new_layer(x0, y0, w, h, paint_index);
    const RasterTarget target = make_target(layer.pixels, w, h);
    // Only whole pixels are taken off, so the mesh keeps its sub-pixel position: with lo_x = 12.3
    // and hi_x = 48.7 the layer starts at 12, is 49 − 12 = 37 wide, and clips from 0.3 to 36.7.
    const float fx = std::floor(lo_x);
    const float fy = std::floor(lo_y);
    rasterize_layer(coarse, context.level, *context.textures, target,
                    ClipRect{lo_x - fx, lo_y - fy, hi_x - fx, hi_y - fy}, identity.mesh, -fx, -fy);
    // Reads the drawn pixels, so it has to follow the rasterizing.
    collect_layer_tiles(layer, context.tiles_across, context.tiles_down);
    return PrimitiveNew{std::move(identity), std::move(layer)};
}

// The layers have to come in paint order, lowest first, because each is blended over the result of
// those before it.
void render_tile(PixelLevel level, std::span<const PrimitiveLayer* const> layers,
                 const RasterTarget& canvas, std::uint64_t tx, std::uint64_t ty) {
    const std::uint64_t x0 = tx * kTile;
    const std::uint64_t y0 = ty * kTile;
    const std::uint64_t x1 = std::min(x0 + kTile, canvas.width);
    const std::uint64_t y1 = std::min(y0 + kTile, canvas.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (std::uint64_t y = y0; y < y1; ++y) std::ranges::fill(canvas.row_span(y, x0, x1), 0u);
    const TileCoord tile{static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)};
    for (const PrimitiveLayer* layer : layers) {
        if (std::ranges::find(layer->tiles, tile) == layer->tiles.end()) continue;
        const std::uint64_t cx0 = std::max(x0, layer->x);
        const std::uint64_t cx1 = std::min(x1, layer->x + layer->w);
        const std::uint64_t cy0 = std::max(y0, layer->y);
        const std::uint64_t cy1 = std::min(y1, layer->y + layer->h);
        if (cx0 >= cx1 || cy0 >= cy1) continue;
        const std::span<const std::uint32_t> pixels(layer->pixels);
        for (std::uint64_t y = cy0; y < cy1; ++y) {
            // With a layer at (100, 20) that is 100 wide, canvas row 30 in tile column 1 starts at
            // word 1000 and takes 28 pixels, canvas columns 100 to 127.
            const std::uint64_t row = (y - layer->y) * layer->w;
            over_row(level, pixels.subspan(row + (cx0 - layer->x), cx1 - cx0),
                     canvas.row_span(y, cx0, cx1));
        }
    }
}

}  // namespace dovavu_zir
