/*
 * Decodes PNG atlases and product marks on first use and hands out textures for them. An atlas
 * keeps its decoded print, from which atlas_cell_uv cuts the texture coordinates of a numbered
 * cell. A product mark goes straight to a texture that is cached in the context's memory.
 */
#include "vidid/primitives/atlas.hpp"

#include <cmath>
#include <utility>

#include "base/mix.hpp"
#include "png_decode.hpp"

namespace vidid {

const std::optional<Print>& TextureAtlas::print() const {
    // Runs once even when several threads ask together. A refused image also counts as done:
    // `print_` stays empty and later calls do not decode again.
    std::call_once(decoded_, [&] {
        const std::optional<std::uint32_t> rows =
            std::holds_alternative<FirstRows>(source_)
                ? std::optional<std::uint32_t>(std::get<FirstRows>(source_).rows_to_take)
                : std::nullopt;
        std::optional<gui::ColorImage> image = detail::decode_atlas_png(png_, rows);
        if (!image) return;
        // The salt names the source (where its bytes are and how many) and the
        // image's size.
        std::uint64_t salt =
            base::mix(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(png_.data())));
        salt = base::mix(salt ^ (static_cast<std::uint64_t>(png_.size()) + base::kGolden));
        // Width and height are offset by different multiples, so 64 by 32 and 32 by 64 do not feed
        // in the same values.
        salt = base::mix(salt ^ (image->width + 2 * base::kGolden));
        salt = base::mix(salt ^ (image->height + 3 * base::kGolden));
        print_ = new_print(name_, salt, std::move(*image));
    });
    return print_;
}

// Cells are numbered row by row. In a 256 by 128 image with 4 columns and 2 rows, index 5 is
// column 1, row 1; with a margin of 1 it runs from 65/256 to 127/256 across and from 65/128 to
// 127/128 down.
std::optional<AtlasCell> atlas_cell_uv(const TextureAtlas& atlas, gui::Context& ctx,
                                       std::size_t index, float margin, float texels_per_point) {
    std::size_t cells = 0;
    if (__builtin_mul_overflow(atlas.columns(), atlas.rows(), &cells)) return std::nullopt;
    // With zero columns or rows `cells` is 0 and any index is refused here, so the divisions below
    // never see a zero.
    if (index >= cells) return std::nullopt;
    if (!std::isfinite(margin) || !(margin >= 0.0f)) return std::nullopt;
    const std::optional<Print>& print = atlas.print();
    if (!print) return std::nullopt;
    const float w = static_cast<float>(print->levels->base->width);
    const float h = static_cast<float>(print->levels->base->height);
    const float cell_w = w / static_cast<float>(atlas.columns());
    const float cell_h = h / static_cast<float>(atlas.rows());
    // The margins on both sides must leave something of the cell: a cell of 64 refuses a margin of
    // 32.
    if (!(2.0f * margin < std::min(cell_w, cell_h))) return std::nullopt;
    const auto column = static_cast<float>(index % atlas.columns());
    const auto row = static_cast<float>(index / atlas.columns());
    const gui::Rect uv{
        {(column * cell_w + margin) / w, (row * cell_h + margin) / h},
        {(column * cell_w + cell_w - margin) / w, (row * cell_h + cell_h - margin) / h}};
    return AtlasCell{print_texture(*print, ctx, texels_per_point), uv};
}

std::optional<gui::TextureHandle> load_product_mark(gui::Context& ctx, std::string_view name,
                                                    std::span<const std::uint8_t> png) {
    using Cached = std::optional<gui::TextureHandle>;
    const gui::Id key = gui::Id::from_text(kProductMarkIdSpace).with(name);
    // The stored value is itself optional, so a failed decoding is remembered and not repeated.
    // The name alone forms the key, so different images need different names.
    if (auto cached = ctx.memory().get_temp<Cached>(key)) return std::move(*cached);
    Cached result;
    if (std::optional<gui::ColorImage> image = detail::decode_product_mark_png(png)) {
        result =
            ctx.load_texture(std::string(name), std::move(*image), gui::TextureOptions::linear());
    }
    ctx.memory().insert_temp(key, result);
    return result;
}

}  // namespace vidid
