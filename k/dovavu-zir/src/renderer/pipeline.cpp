/*
 * Keeps a canvas between frames and redraws only the tiles whose layers came, changed or went.
 * update_canvas prepares the primitives against the layer cache, merges the outcomes, flags tiles,
 * drops layers not seen in this frame and repaints the dirty tiles. composite_to_target then
 * blends the occupied tiles over the caller's pixels, using the flags and canvas that the update
 * left behind. The seen mark on each layer links these steps, so their order matters.
 */
#include "dovavu_zir/renderer/pipeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "../fatal.hpp"
#include "dovavu_zir/renderer/tiles.hpp"

namespace dovavu_zir {

RasterRenderer new_renderer(bool bgra) {
    RasterRenderer renderer;
    renderer.bgra = bgra;
    renderer.level = select_pixel_level();
    return renderer;
}

void update_canvas(RasterRenderer& r, std::uint64_t width, std::uint64_t height,
                   std::span<const gui::ClippedPrimitive> primitives,
                   const gui::TexturesDelta& textures, float pixels_per_point) {
    if (width == 0) detail::fatal("assertion failed: width > 0");
    if (height == 0) detail::fatal("assertion failed: height > 0");
    // The negated test also stops on NaN.
    if (!(pixels_per_point > 0.0f)) detail::fatal("assertion failed: pixels_per_point > 0.0");
    r.changed_count = 0;
    if (width == r.canvas_width && height == r.canvas_height) {
        r.resized = false;
    } else {
        r.canvas.assign(width * height, 0u);
        r.canvas_width = width;
        r.canvas_height = height;
        r.canvas_last_column = width - 1;
        r.canvas_last_row = height - 1;
        r.resized = true;
        // The canvas has just been zeroed, so the cached layers go too and this frame draws its
        // primitives anew.
        r.layers.clear();
    }
    for (auto& [hash, entry] : r.layers) entry.layer.seen = false;
    r.frame_width = static_cast<float>(width);
    r.frame_height = static_cast<float>(height);
    r.tiles_across = tiles_for(width);
    r.tiles_down = tiles_for(height);
    // Has to come before the primitives are prepared, since their identities take in the texture
    // generation and new layers sample the store. Freeing waits until the end for the same reason.
    apply_texture_updates(r.textures, r.bgra, textures.set);

    const FrameContext context{r.tiles_across, r.tiles_down, r.frame_width, r.frame_height,
                               &r.textures,    &r.layers,    r.level,       r.bgra};
    std::vector<PrimitiveOutcome> outcomes;
    outcomes.reserve(primitives.size());
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        // Preparation only reads the cache; the changes wait for the next loop, so each primitive
        // is looked up against the layers of earlier frames.
        outcomes.push_back(prepare_primitive(context, i, primitives[i], pixels_per_point));
    }
    for (PrimitiveOutcome& outcome : outcomes) {
        if (auto* fresh = std::get_if<PrimitiveNew>(&outcome)) {
            ++r.changed_count;
            if (LayerEntry* old = find_layer(r.layers, fresh->identity)) {
                old->layer = std::move(fresh->layer);
            } else {
                const std::uint32_t hash = fresh->identity.hash;
                r.layers.emplace(hash,
                                 LayerEntry{std::move(fresh->identity), std::move(fresh->layer)});
            }
        } else if (auto* hit = std::get_if<PrimitiveHit>(&outcome)) {
            if (LayerEntry* entry = find_layer(r.layers, hit->identity)) {
                entry->layer.seen = true;
                entry->layer.changed = false;
                entry->layer.paint_index = hit->paint_index;
                entry->layer.x = hit->x;
                entry->layer.y = hit->y;
            }
        }
    }
    r.tile_flags.assign(r.tiles_across * r.tiles_down, 0);
    bool dirty = false;
    for (const auto& [hash, entry] : r.layers) {
        const PrimitiveLayer& layer = entry.layer;
        for (const TileCoord& t : layer.tiles) {
            // Tiles are numbered row by row: with 10 across, column 3 of row 2 is 2 * 10 + 3 = 23,
            // and the drawing loop gets back 23 % 10 = 3 and 23 / 10 = 2.
            const std::uint64_t k = t.ty * r.tiles_across + t.tx;
            if (k >= r.tile_flags.size()) {
                detail::fatal(fmt::format("tile index {} past {} tiles", k, r.tile_flags.size()));
            }
            r.tile_flags[k] |= OCCUPIED;
            // A layer that was not seen still marks its tiles, so that they are repainted without
            // it. The erase therefore has to come after this loop, or its old pixels would stay on
            // the canvas.
            if (!layer.seen || layer.changed) {
                r.tile_flags[k] |= DIRTY;
                dirty = true;
            }
        }
    }
    std::erase_if(r.layers, [](const auto& item) { return !item.second.layer.seen; });
    if (r.resized || r.changed_count != 0 || dirty) {
        // The pointers lead into the cache, so they are gathered after the erase and the cache is
        // left alone until drawing ends.
        std::vector<const PrimitiveLayer*> sorted;
        sorted.reserve(r.layers.size());
        for (const auto& [hash, entry] : r.layers) sorted.push_back(&entry.layer);
        // Paint indices are unique within a frame.
        std::ranges::sort(sorted, {}, &PrimitiveLayer::paint_index);
        const RasterTarget canvas = make_target(r.canvas, width, height);
        for (std::uint64_t k = 0; k < r.tile_flags.size(); ++k) {
            if ((r.tile_flags[k] & DIRTY) != 0) {
                render_tile(r.level, sorted, canvas, k % r.tiles_across, k / r.tiles_across);
            }
        }
    }
    free_textures(r.textures, textures.free);
}

// Pixels of the target in tiles without the OCCUPIED flag are left as they were. Before the first
// update the canvas is empty and nothing is done.
void composite_to_target(const RasterRenderer& r, const RasterTarget& target) {
    if (r.canvas.empty()) return;
    if (r.canvas.size() != r.canvas_width * r.canvas_height) {
        detail::fatal(fmt::format("assertion failed: canvas of {} pixels for {} × {}",
                                  r.canvas.size(), r.canvas_width, r.canvas_height));
    }
    if (target.pixels.size() != r.canvas.size()) {
        detail::fatal(fmt::format("assertion failed: target of {} pixels for a canvas of {}",
                                  target.pixels.size(), r.canvas.size()));
    }
    const std::span<const std::uint32_t> canvas(r.canvas);
    for (std::uint64_t k = 0; k < r.tile_flags.size(); ++k) {
        if ((r.tile_flags[k] & OCCUPIED) == 0) continue;
        const std::uint64_t x0 = (k % r.tiles_across) * kTileSize;
        const std::uint64_t y0 = (k / r.tiles_across) * kTileSize;
        // Tiles at the right and bottom may be cut short: on a canvas 10 pixels wider than x0 the
        // row is 10 pixels, provided kTileSize is larger.
        const std::uint64_t x1 = std::min(x0 + kTileSize, r.canvas_width);
        const std::uint64_t y1 = std::min(y0 + kTileSize, r.canvas_height);
        for (std::uint64_t y = y0; y < y1; ++y) {
            over_row(r.level, canvas.subspan(y * r.canvas_width + x0, x1 - x0),
                     target.row_span(y, x0, x1));
        }
    }
}

// The canvas takes its size from the target, so a target of another size makes the update start
// again from an empty cache.
void render_frame(RasterRenderer& renderer, const RasterTarget& target,
                  std::span<const gui::ClippedPrimitive> primitives,
                  const gui::TexturesDelta& textures, float pixels_per_point) {
    update_canvas(renderer, target.width, target.height, primitives, textures, pixels_per_point);
    composite_to_target(renderer, target);
}

}  // namespace dovavu_zir
