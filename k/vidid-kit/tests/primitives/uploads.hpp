#pragma once
// The texture uploads of a frame, without the font atlas's.
#include <utility>
#include <vector>

#include "gui/output.hpp"

namespace vidid_test {

inline std::vector<std::pair<gui::TextureId, gui::ImageDelta>> uploads(const gui::FullOutput& out) {
    std::vector<std::pair<gui::TextureId, gui::ImageDelta>> result;
    for (const auto& entry : out.textures.set) {
        if (entry.first != gui::kFontTexture) result.push_back(entry);
    }
    return result;
}

}  // namespace vidid_test
