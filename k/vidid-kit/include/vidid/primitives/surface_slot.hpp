#pragma once
// The slot of the in-app editor area that keeps the picture of an embedded
// editor surface. Standalone program only; interface thread only.
#include <array>
#include <cstdint>
#include <optional>

#include "gui/context.hpp"
#include "gui/texture.hpp"

namespace vidid {

struct SurfaceSlot {
    // Holds a shared reference to the texture manager; dropping the last
    // handle frees the texture there.
    std::optional<gui::TextureHandle> texture;
    std::array<std::uint64_t, 2> wide{0, 0};
    std::uint32_t word = 0;
    std::uint16_t half = 0;
    std::array<std::uint8_t, 4> bytes{0, 2, 3, 10};
};

// Frees the slot's texture (if any) and puts every field back to its reset
// value: the numbers 0 and the bytes 0, 2, 3, 10.
void reset_surface_slot(SurfaceSlot& slot, gui::Context& ctx);

}  // namespace vidid
