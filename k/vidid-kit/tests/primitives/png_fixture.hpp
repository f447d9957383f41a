/*
 * Builds PNG files as byte vectors with libpng, and can splice one extra chunk into a finished
 * file. make_png turns a PngSpec into a file with predictable samples, so a test can compute each
 * expected pixel without decoding anything itself. with_chunk_after_header works on the bytes
 * alone and computes the chunk's length and checksum, which lets tests add chunk kinds that
 * make_png does not write.
 */
#pragma once
// PNG files made in memory for the decoding tests.
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vidid_test {

// Tests fill this by position, as in {4, 4, 8, PNG_COLOR_TYPE_RGB}, so the order of the fields
// matters. The defaults mean 8-bit RGBA, not interlaced.
struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int bit_depth = 8;
    int color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    bool interlaced = false;
    // A tRNS chunk making palette entry 0 transparent (palette images).
    bool transparent_index0 = false;
};

inline int png_channels(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;  // palette
    }
}

// An image whose samples are (x * 7 + y * 13 + channel * 29) & mask, for
// palette images palette index (x + y) % 4 over a fixed four-colour palette.
inline std::vector<std::uint8_t> make_png(const PngSpec& shape) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On an error libpng jumps back here, and the caller gets an empty vector instead of a partial
    // file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The address of out is the stream; each block libpng emits is appended to it.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bit_depth, shape.color_type,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (shape.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4] = {{200, 10, 20}, {30, 220, 40}, {50, 60, 230}, {250, 250, 250}};
        // The palette and its transparency have to be set before png_write_info, which writes the
        // chunks that precede the image data.
        png_set_PLTE(png, info, palette, 4);
        if (shape.transparent_index0) {
            png_byte alpha[1] = {0};
            png_set_tRNS(png, info, alpha, 1, nullptr);
        }
    }
    png_write_info(png, info);
    const int channels = png_channels(shape.color_type);
    const int bytes_per_sample = shape.bit_depth == 16 ? 2 : 1;
    // Two bytes per sample suffice for both depths; the 8 extra bytes are spare.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(shape.width) * channels * 2 + 8);
    // Returns 7 for Adam7 and 1 otherwise. Each pass must be given all the full rows; libpng picks
    // the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < shape.height; ++y) {
            std::memset(row.data(), 0, row.size());
            if (shape.color_type == PNG_COLOR_TYPE_PALETTE) {
                // Eight-bit indices only in these tests.
                for (std::uint32_t x = 0; x < shape.width; ++x) row[x] = (x + y) % 4;
            } else {
                for (std::uint32_t x = 0; x < shape.width; ++x) {
                    for (int c = 0; c < channels; ++c) {
                        const std::uint8_t v = static_cast<std::uint8_t>(x * 7 + y * 13 + c * 29);
                        // PNG stores 16-bit samples high byte first, so the value goes into the
                        // high byte and the cleared low byte stays 0. Channel 2 of pixel 1 in
                        // 16-bit RGBA lands at (4 + 2) * 2 = 12.
                        row[(x * channels + c) * bytes_per_sample] = v;
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The PNG with one more chunk right after the header chunk.
inline std::vector<std::uint8_t> with_chunk_after_header(const std::vector<std::uint8_t>& png,
                                                         std::string_view type,
                                                         const std::vector<std::uint8_t>& data) {
    // Signature, then the header chunk's length, type, data and checksum: 33 bytes.
    const std::size_t after_header = 8 + 4 + 4 + 13 + 4;
    // Input too short to hold a header, such as the empty result of a failed make_png, comes back
    // unchanged.
    if (png.size() < after_header) return png;
    // Length, type and checksum take 4 bytes each around the data.
    std::vector<std::uint8_t> chunk(12 + data.size());
    const auto n = static_cast<std::uint32_t>(data.size());
    // Big-endian, as PNG requires: a length of 3 becomes 0, 0, 0, 3.
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    for (std::size_t i = 0; i < 4 && i < type.size(); ++i)
        chunk[4 + i] = static_cast<std::uint8_t>(type[i]);
    for (std::size_t i = 0; i < data.size(); ++i) chunk[8 + i] = data[i];
    // The checksum covers type and data but not the length, hence the offset of 4.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    for (int i = 0; i < 4; ++i) {
        chunk[8 + data.size() + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    std::vector<std::uint8_t> out;
    out.reserve(png.size() + chunk.size());
    for (std::size_t i = 0; i < after_header; ++i) out.push_back(png[i]);
    for (const std::uint8_t b : chunk) out.push_back(b);
    for (std::size_t i = after_header; i < png.size(); ++i) out.push_back(png[i]);
    return out;
}

}  // namespace vidid_test
