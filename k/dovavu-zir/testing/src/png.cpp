/*
 * Turns GUI output into pixel images with a raster renderer, moves such images to and from RGBA
 * PNG files through libpng's simplified API, and checks an image against a stored golden. The
 * check asks the golden helpers for a refusal first, then either writes the file, when
 * regenerating, or reads it and compares sizes before pixels. File trouble comes back as false or
 * an empty optional, which the check turns into a failure message naming the path.
 */
#include "dovavu_zir_png/png.hpp"

#include <fmt/format.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "dovavu_zir/renderer/pipeline.hpp"
#include "golden/golden.hpp"

namespace dovavu_zir::png {

Image render_output(const gui::FullOutput& output, std::uint64_t width, std::uint64_t height) {
    return render_outputs(std::span(&output, 1), width, height);
}

// One renderer serves the outputs in order, so state that a frame leaves in it reaches the next
// frame. Each frame starts from a zeroed image, and only the last image is returned.
Image render_outputs(std::span<const gui::FullOutput> outputs, std::uint64_t width,
                     std::uint64_t height) {
    RasterRenderer renderer = new_renderer(false);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        Image image{width, height, std::vector<std::uint32_t>(width * height, 0u)};
        render_frame(renderer, make_target(image.pixels, width, height), outputs[i].primitives,
                     outputs[i].textures, outputs[i].pixels_per_point);
        if (i + 1 == outputs.size()) return image;
    }
    // Reached only for an empty span, because the loop returns at its last element; the caller
    // then gets a zeroed image of the requested size.
    return Image{width, height, std::vector<std::uint32_t>(width * height, 0u)};
}

bool write_png(const std::string& path, const Image& image) {
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(image.width);
    out.height = static_cast<png_uint_32>(image.height);
    out.format = PNG_FORMAT_RGBA;
    // Pixel words are little-endian, so their bytes are already R, G, B, A.
    const bool ok =
        png_image_write_to_file(&out, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&out);
    return ok;
}

std::optional<Image> read_png(const std::string& path) {
    png_image in;
    // libpng expects the control structure zeroed, with its version set, before the first call
    // that uses it.
    std::memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&in, path.c_str()) == 0) {
        png_image_free(&in);
        return std::nullopt;
    }
    in.format = PNG_FORMAT_RGBA;
    // One word holds one RGBA pixel. Widening the width first keeps the product from being
    // computed in 32 bits.
    Image image{in.width, in.height,
                std::vector<std::uint32_t>(static_cast<std::size_t>(in.width) * in.height)};
    if (png_image_finish_read(&in, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&in);
        return std::nullopt;
    }
    return image;
}

::testing::AssertionResult matches_png_golden(std::string_view relative, const Image& image) {
    if (const std::string refused = golden::refusal(); !refused.empty()) {
        return ::testing::AssertionFailure() << refused;
    }
    const std::string path = golden::source_path(relative);
    if (golden::regenerating()) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!write_png(path, image)) {
            return ::testing::AssertionFailure() << "cannot write golden " << path;
        }
        return ::testing::AssertionSuccess();
    }
    const std::optional<Image> expected = read_png(path);
    if (!expected) {
        return ::testing::AssertionFailure()
               << "golden " << path
               << " is missing or unreadable; `VANTORELLE_GOLDEN=1 make test` writes it";
    }
    // The pixel loop indexes both vectors with one counter, so unequal sizes must end here or it
    // could read past the golden.
    if (expected->width != image.width || expected->height != image.height) {
        return ::testing::AssertionFailure()
               << fmt::format("golden {} is {} x {}, the frame {} x {}", path, expected->width,
                              expected->height, image.width, image.height);
    }
    std::uint64_t differing = 0;
    std::uint64_t first = 0;
    for (std::uint64_t i = 0; i < image.pixels.size(); ++i) {
        if (image.pixels[i] != expected->pixels[i]) {
            // Kept only for the first difference and reported as column and row: in an image 10
            // wide, index 23 is (3, 2).
            if (differing == 0) first = i;
            ++differing;
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fmt::format(
               "{} pixels differ from golden {}; first at ({}, {}): {:08X}, golden {:08X} "
               "(regenerate only on purpose: VANTORELLE_GOLDEN=1 make test)",
               differing, path, first % image.width, first / image.width, image.pixels[first],
               expected->pixels[first]);
}

}  // namespace dovavu_zir::png
