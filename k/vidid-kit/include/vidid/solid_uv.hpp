#pragma once
#include <imgui.h>

#include "gui/geometry.hpp"

namespace vidid {

// Texture coordinates of the font atlas's white texel, so that a mesh on the
// default texture shows its vertex colours; painting runs inside a pass, where
// the toolkit's ImGui context is current.
inline gui::Vec2 solid_uv() {
    if (ImGui::GetCurrentContext() == nullptr) return {};
    const ImVec2 uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    return {uv.x, uv.y};
}

}  // namespace vidid
