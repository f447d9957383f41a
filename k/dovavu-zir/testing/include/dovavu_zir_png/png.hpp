#pragma once
// Test harness: interface frames rendered on the CPU and compared, pixel for
// pixel, with PNG goldens in the source tree.
//
// The PNG files hold the renderer's premultiplied red-green-blue-alpha bytes
// as they are. Only decoded pixels are compared, never the file bytes, so a
// different zlib changes nothing. `VANTORELLE_GOLDEN=1` rewrites the goldens.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/output.hpp"

namespace dovavu_zir::png {

struct Image {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint32_t> pixels;  // red in byte 0, alpha in byte 3
};

// One frame of toolkit output drawn by a new red-green-blue-alpha renderer
// into a zeroed width × height target.
Image render_output(const gui::FullOutput& output, std::uint64_t width, std::uint64_t height);

// Frames drawn in turn by one renderer (so the texture updates of every frame
// apply); the last one into a zeroed target, which is returned.
Image render_outputs(std::span<const gui::FullOutput> outputs, std::uint64_t width,
                     std::uint64_t height);

// Writes the image as an 8-bit RGBA PNG; false when the file cannot be
// written.
bool write_png(const std::string& path, const Image& image);

// The pixels of an RGBA PNG, or none when the file is missing or unreadable.
std::optional<Image> read_png(const std::string& path);

// Compares the image with the golden at `relative` (from the repository
// root); with VANTORELLE_GOLDEN=1 writes it instead.
::testing::AssertionResult matches_png_golden(std::string_view relative, const Image& image);

}  // namespace dovavu_zir::png
