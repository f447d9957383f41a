#pragma once
// Size checks shared by the texture builder and the update step.
#include "gui/texture.hpp"

namespace dovavu_zir::detail {

// Stops the program unless the image holds exactly width × height pixels.
void check_image_size(const gui::ColorImage& image);

}  // namespace dovavu_zir::detail
