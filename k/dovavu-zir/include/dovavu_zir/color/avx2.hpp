#pragma once
// Row operations at the AVX2 level: four pixels per step (sixteen 16-bit
// lanes), then one at a time. Call them only where the processor has AVX2
// (PixelLevel::Avx2); the dispatchers of surface/buffer do.
#include <cstdint>
#include <span>

#include "dovavu_zir/surface/buffer.hpp"

namespace dovavu_zir::avx2 {

void over_row(std::span<const std::uint32_t> source, std::span<std::uint32_t> destination);
void tint_over_row(std::span<const std::uint32_t> source, std::uint32_t tint,
                   std::span<std::uint32_t> destination);
void gradient_over_row(std::uint32_t tint, Gradient& gradient,
                       std::span<std::uint32_t> destination);
void solid_over_row(std::uint32_t color, std::span<std::uint32_t> destination);

}  // namespace dovavu_zir::avx2
