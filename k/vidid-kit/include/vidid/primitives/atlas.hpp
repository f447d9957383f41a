#pragma once
// Images decoded from PNG data: texture atlases (a grid of equal cells taken
// from one picture) and the product mark. Interface thread only.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/texture.hpp"
#include "vidid/primitives/print.hpp"

namespace vidid {

// How much of the PNG an atlas takes: the whole image, or only its first
// rows (which needs a plain image: neither interlaced nor animated).
struct WholeImage {
    friend bool operator==(const WholeImage&, const WholeImage&) = default;
};
struct FirstRows {
    std::uint32_t rows_to_take = 0;
    friend bool operator==(const FirstRows&, const FirstRows&) = default;
};
using AtlasSource = std::variant<WholeImage, FirstRows>;

// A PNG split into `columns` x `rows` equal cells, numbered row by row from
// the top left. The PNG is decoded into a print on the first lookup; a PNG
// that cannot be taken gives nothing then and on every later lookup.
class TextureAtlas {
  public:
    // The bytes must outlive the atlas (static data).
    TextureAtlas(AtlasSource source, std::string name, std::span<const std::uint8_t> png,
                 std::size_t columns, std::size_t rows)
        : source_(source), name_(std::move(name)), png_(png), columns_(columns), rows_(rows) {}
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    const AtlasSource& source() const { return source_; }
    const std::string& name() const { return name_; }
    std::span<const std::uint8_t> png() const { return png_; }
    std::size_t columns() const { return columns_; }
    std::size_t rows() const { return rows_; }

    // The decoded print (decoding on the first call), or none.
    const std::optional<Print>& print() const;

  private:
    AtlasSource source_;
    std::string name_;
    std::span<const std::uint8_t> png_;
    std::size_t columns_;
    std::size_t rows_;
    mutable std::once_flag decoded_;
    mutable std::optional<Print> print_;
};

struct AtlasCell {
    gui::TextureId texture;
    // Texture coordinates of the cell, as fractions of the image.
    gui::Rect uv;
    friend bool operator==(const AtlasCell&, const AtlasCell&) = default;
};

// Cell `index` of the atlas, `margin` pixels of the base image inside its
// edges, from the print level chosen for `texels_per_point`; none for an
// index past the grid, a margin that is negative, not finite or at least
// half the cell's smaller side, or an atlas whose PNG was refused.
std::optional<AtlasCell> atlas_cell_uv(const TextureAtlas& atlas, gui::Context& ctx,
                                       std::size_t index, float margin, float texels_per_point);

inline constexpr const char* kProductMarkIdSpace = "vidid.product-mark";

// The product mark's texture, decoded once per context and name from an
// 8-bit RGBA PNG of at most 512 x 512 (linear filtering, clamped); none for
// any other PNG, also on every later call.
std::optional<gui::TextureHandle> load_product_mark(gui::Context& ctx, std::string_view name,
                                                    std::span<const std::uint8_t> png);

}  // namespace vidid
