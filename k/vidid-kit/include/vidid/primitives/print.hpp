#pragma once
// Prints: images that keep up to three halved copies, made on first need, so
// that a picture drawn small is sampled from a copy close to its size on
// screen. Interface thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gui/context.hpp"
#include "gui/id.hpp"
#include "gui/texture.hpp"

namespace vidid {

namespace detail {
// The base image and the halved levels 1 to 3, each made once.
struct PrintLevels {
    std::shared_ptr<const gui::ColorImage> base;
    std::array<std::once_flag, 3> made;
    std::array<std::shared_ptr<const gui::ColorImage>, 3> halved;
};
}  // namespace detail

struct Print {
    // The texture name of every level.
    std::string name;
    // From ("vidid.print", name, salt); a level's texture lives in the
    // context's temporary memory under this identifier with the level number.
    gui::Id id = gui::Id::root();
    // Shared by copies of the print.
    std::shared_ptr<detail::PrintLevels> levels;
};

inline constexpr const char* kPrintIdSpace = "vidid.print";

// A print whose level 0 is `image`.
Print new_print(std::string name, std::uint64_t salt, gui::ColorImage image);

// The texture of the level chosen for drawing at `texels_per_point` texels of
// the base image per point: one level down (at most three times) while the
// density per pixel is finite, at least 1.65, and the current level's sides
// are even and at least 2. Uploads the level (linear filtering, clamped) when
// its texture is not in memory yet.
gui::TextureId print_texture(const Print& print, gui::Context& ctx, float texels_per_point);

// The level's image (0 to 3), making the halved levels up to it on the way;
// none when a level on the way cannot be halved.
std::shared_ptr<const gui::ColorImage> print_level(const Print& print, int level);

// Half the width and height by a 2 x 2 box filter: every byte is the rounded
// mean (a + b + c + d + 2) / 4 of its block. For an even-sized image of at
// least 2 x 2; a last odd row or column is left out.
gui::ColorImage halve_image(const gui::ColorImage& image);

}  // namespace vidid
