#pragma once
// Knob-cap faces: sixteen 136 x 136 images computed once per context.
// Interface thread only.
#include <cstdint>
#include <memory>

#include "gui/context.hpp"
#include "gui/texture.hpp"
#include "vidid/primitives/print.hpp"

namespace vidid_studio {

// 0 to 15 have their own faces; any other value looks like 0.
using CapKind = std::uint8_t;
inline constexpr CapKind kCapKindCount = 16;
inline constexpr std::uint64_t kCapImageSize = 136;

// The cap face: transparent outside the cap's outline, opaque inside. The
// same bytes on every machine.
gui::ColorImage generate_cap_image(CapKind kind);

// The cached cap face of that kind, generated on first use.
std::shared_ptr<const vidid::Print> cap_texture(const gui::Painter& painter, CapKind kind);

}  // namespace vidid_studio
