#pragma once
// The instrument finishes of the drum kit: procedural 256 x 256 textures of
// cymbal bronze and coated drum head, made once per toolkit context and
// painted stretched over a square. Interface thread only.
#include <cstdint>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/texture.hpp"

namespace player_kit {

inline constexpr std::uint8_t kCrashFinish = 4;
inline constexpr std::uint8_t kCymbalFinish = 5;  // hi-hat and ride
inline constexpr std::uint8_t kHeadFinish = 6;    // all five drums

inline constexpr int kFinishSize = 256;

// A finish of this base colour: the cymbal's lathed bronze, or the coated
// head's skin.
gui::ColorImage finish_image(gui::Color32 base_color, bool cymbal);

// The variant's pixels: the disc inscribed in the square opaque, the corners
// fully transparent. An unknown variant gives an empty image.
gui::ColorImage instrument_finish_image(std::uint8_t variant);

// Paints the variant's texture over the rectangle (loading it under the name
// "Instrument finish" the first time the context sees the variant). An
// unknown variant paints nothing.
void draw_instrument_finish(const gui::Painter& painter, gui::Rect rect, std::uint8_t variant);

}  // namespace player_kit
