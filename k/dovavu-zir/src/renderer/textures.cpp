/*
 * Applies the toolkit's texture updates to a store and turns its meshes into pixel-space
 * triangles. Updates run in order: a delta without a position replaces the whole texture, one with
 * a position patches a texture already there. Both then take a number from one counter shared by
 * the store, so a changed generation marks an id whose texels or options were written again. Mesh
 * preparation does not touch the store.
 */
#include "dovavu_zir/renderer/textures.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "../fatal.hpp"
#include "../texture/image.hpp"

namespace dovavu_zir {

namespace {

// The counter rises before it is stored, so the first generation is 1 and 0 stays free for an id
// that has none.
void take_generation(TextureStore& store, gui::TextureId id) {
    if (store.generation_counter == std::numeric_limits<std::uint64_t>::max()) {
        detail::fatal("texture generations exhausted");
    }
    store.generation_counter += 1;
    store.generations.insert_or_assign(id, store.generation_counter);
}

// Subtracting from size avoids the overflow that at + extent could have. With size 8, an extent of
// 2 fits at 6 (2 <= 2) but not at 7 (2 <= 1).
bool patch_inside(std::uint64_t at, std::uint64_t extent, std::uint64_t size) {
    return at <= size && extent <= size - at;
}

void apply_patch(RasterTexture& texture, bool bgra, const gui::ImageDelta& delta) {
    const gui::ColorImage& patch = delta.image;
    const std::uint64_t x = (*delta.pos)[0];
    const std::uint64_t y = (*delta.pos)[1];
    // A patch wider than its texture would otherwise spill into the next rows.
    if (!patch_inside(x, patch.width, texture.width) ||
        !patch_inside(y, patch.height, texture.height)) {
        detail::fatal(
            fmt::format("texture patch at ({}, {}) of {} x {} lies outside the {} x {} "
                        "texture",
                        x, y, patch.width, patch.height, texture.width, texture.height));
    }
    for (std::uint64_t i = 0; i < patch.height; ++i) {
        const auto source = std::span(patch.pixels).subspan(i * patch.width, patch.width);
        // Row 1 of a patch at (2, 3) in a texture 8 texels wide starts at texel (3 + 1) * 8 + 2 =
        // 34.
        const auto row =
            std::span(texture.texels).subspan((y + i) * texture.width + x, patch.width);
        copy_toolkit_pixels(source, bgra, row);
    }
    // sample_texture answers (0, 0) from this copy, so it has to follow a patch that covers the
    // first texel.
    texture.first_texel = texture.texels[0];
    texture.options = delta.options.bytes;
}

}  // namespace

const RasterTexture* TextureStore::find(gui::TextureId id) const {
    const auto it = textures.find(id);
    return it == textures.end() ? nullptr : &it->second;
}

std::uint64_t TextureStore::generation(gui::TextureId id) const {
    const auto it = generations.find(id);
    return it == generations.end() ? 0 : it->second;
}

void apply_texture_updates(TextureStore& store, bool bgra, std::span<const TextureUpdate> updates) {
    for (const auto& [id, delta] : updates) {
        detail::check_image_size(delta.image);
        if (!delta.pos) {
            store.textures.insert_or_assign(id,
                                            make_raster_texture(delta.image, delta.options, bgra));
            take_generation(store, id);
            continue;
        }
        const auto it = store.textures.find(id);
        // A patch for an id without a texture is dropped and takes no generation.
        if (it == store.textures.end()) continue;
        apply_patch(it->second, bgra, delta);
        take_generation(store, id);
    }
}

void free_textures(TextureStore& store, std::span<const gui::TextureId> ids) {
    for (const gui::TextureId& id : ids) {
        store.textures.erase(id);
        // The counter itself is not turned back, so an id created again gets a number it never had
        // before.
        store.generations.erase(id);
    }
}

// The bounds only widen from the values passed in, and vertices that no index uses widen them too.
PreparedMesh prepare_mesh(const gui::Mesh& mesh, bool bgra, float pixels_per_point,
                          MeshBounds& bounds) {
    PreparedMesh out{mesh.texture, mesh.indices, {}};
    out.vertices.reserve(mesh.vertices.size());
    for (const gui::Vertex& v : mesh.vertices) {
        PreparedVertex p{v.pos.x * pixels_per_point, v.pos.y * pixels_per_point, v.uv.x, v.uv.y, 0};
        // Red 1, green 2, blue 3, alpha 4 pack to 0x04030201, or to 0x04010203 with bgra.
        const std::uint32_t first = bgra ? v.color.b : v.color.r;
        const std::uint32_t third = bgra ? v.color.r : v.color.b;
        p.color = first | (static_cast<std::uint32_t>(v.color.g) << 8) | (third << 16) |
                  (static_cast<std::uint32_t>(v.color.a) << 24);
        // A NaN compares false and never replaces a bound.
        if (p.x < bounds.min_x) bounds.min_x = p.x;
        if (p.x > bounds.max_x) bounds.max_x = p.x;
        if (p.y < bounds.min_y) bounds.min_y = p.y;
        if (p.y > bounds.max_y) bounds.max_y = p.y;
        out.vertices.push_back(p);
    }
    const std::size_t count = out.indices.size();
    if (count % 3 != 0) {
        detail::fatal(fmt::format("mesh of {} indices ends in a partial triangle", count));
    }
    for (std::size_t t = 0; t < count; t += 3) {
        for (std::size_t k = t; k < t + 3; ++k) {
            if (out.indices[k] >= out.vertices.size()) {
                detail::fatal(fmt::format("mesh index {} past its {} vertices", out.indices[k],
                                          out.vertices.size()));
            }
        }
        const PreparedVertex& a = out.vertices[out.indices[t]];
        const PreparedVertex& b = out.vertices[out.indices[t + 1]];
        const PreparedVertex& c = out.vertices[out.indices[t + 2]];
        const float e1x = c.x - a.x;
        const float e1y = c.y - a.y;
        const float e2x = b.x - a.x;
        const float e2y = b.y - a.y;
        // Gives the triangles one winding. For a (0, 0), b (0, 1), c (1, 0) the products are 1 and
        // 0, so b and c trade places; a triangle without area keeps its order.
        if (e1x * e2y > e1y * e2x) std::swap(out.indices[t + 1], out.indices[t + 2]);
    }
    return out;
}

}  // namespace dovavu_zir
