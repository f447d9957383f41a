#pragma once
// Shapes to ImGui draw lists and draw lists to clipped primitives.
#include <imgui.h>

#include <functional>
#include <vector>

#include "gui/output.hpp"
#include "gui/shape.hpp"

namespace gui::detail {

// ImGui texture identifier of one of our textures.
using TextureSlot = std::function<ImTextureID(TextureId)>;
// Our texture of an ImGui texture identifier; false when unknown.
using TextureOfSlot = std::function<bool(ImTextureID, TextureId&)>;

// Adds one shape to `list` (clip rectangle and texture pushed by the caller
// as needed). Colours go to ImGui unmultiplied.
void tessellate_shape(ImDrawList& list, const ClippedShape& shape, const TextureSlot& slot,
                      float pixels_per_point);

// Appends the draw list's commands as clipped primitives, colours
// premultiplied again.
void append_primitives(const ImDrawList& list, const TextureOfSlot& texture_of,
                       std::vector<ClippedPrimitive>& out);

}  // namespace gui::detail
