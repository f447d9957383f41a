#include "dovavu_zir/renderer/textures.hpp"

#include <fmt/format.h>

#include <limits>

#include "../fatal.hpp"
#include "../texture/image.hpp"

namespace dovavu_zir {

namespace {

void take_generation(TextureStore& store, gui::TextureId id) {
    if (store.generation_counter == std::numeric_limits<std::uint64_t>::max()) {
        detail::fatal("texture generations exhausted");
    }
    store.generation_counter += 1;
    store.generations.insert_or_assign(id, store.generation_counter);
}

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
        const auto row =
            std::span(texture.texels).subspan((y + i) * texture.width + x, patch.width);
        copy_toolkit_pixels(source, bgra, row);
    }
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
        if (it == store.textures.end()) continue;
        apply_patch(it->second, bgra, delta);
        take_generation(store, id);
    }
}

void free_textures(TextureStore& store, std::span<const gui::TextureId> ids) {
    for (const gui::TextureId& id : ids) {
        store.textures.erase(id);
        store.generations.erase(id);
    }
}

}  // namespace dovavu_zir
