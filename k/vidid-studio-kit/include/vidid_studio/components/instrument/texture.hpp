#pragma once
// Procedural panel materials: seven small overlay images (grain, brushing,
// weave, mesh, wood, perforation, mottling) computed once per context and
// tiled over a plate. Interface thread only.
#include <cstdint>
#include <memory>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/texture.hpp"
#include "vidid/primitives/print.hpp"

namespace vidid_studio {

// 0 fine grain, 1 brushed, 2 woven, 3 fine mesh, 4 wood grain, 5 perforated
// grille, 6 soft mottling. A larger kind has no material.
using MaterialKind = std::uint8_t;
inline constexpr MaterialKind kMaterialKindCount = 7;

// Cache keys: ("studio-hardware", name, kind) with the name "surface" or
// "cap"; the cached value is a shared print named "rack material".
inline constexpr const char* kHardwareIdSpace = "studio-hardware";
inline constexpr const char* kMaterialPrintName = "rack material";
gui::Id hardware_key(const char* name, std::uint8_t kind);

// The overlay image of a material: 256 x 96 for kinds 0, 1, 4 and 6, 96 x 96
// for kinds 2, 3 and 5; a pixel (v, v, v, v) lightens, (0, 0, 0, a) darkens.
// Empty for a kind above 6. The same bytes on every machine.
gui::ColorImage generate_surface_image(MaterialKind kind);

// Tiles the material from the rectangle's top-left corner at one texel per
// point, cropping the last column and row, as one mesh. A kind above 6 draws
// nothing.
void paint_material_texture(MaterialKind kind, const gui::Painter& painter, gui::Rect rect);

}  // namespace vidid_studio
