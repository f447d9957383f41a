/*
 * Decodes PNG bytes held in memory into a colour image through libpng, refusing whatever falls
 * outside the limits of the chosen mode. The two entry points pick the mode and call run, which
 * checks the signature and owns all buffers. decode then reads the header, checks it, sets the
 * conversions and reads the pixels, in the order libpng requires. An error inside libpng jumps
 * back to decode, which returns false, and the caller gets an empty result.
 */
#include "png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vidid::detail {
namespace {

// `offset` never passes the end of `bytes`; read_bytes keeps this true by checking before it
// advances.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to the offset, so a huge count cannot overflow
    // the sum. png_error does not return, so the copy below is not reached.
    if (count > reader->bytes.size() - reader->offset) png_error(png, "truncated PNG");
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

// libpng's messages are not wanted on standard error: a refused image is
// reported as "nothing" to the caller.
void on_error(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; the jump lands at the setjmp in
    // decode.
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Owns libpng's read and info structures.
class Decoder {
  public:
    // Either structure may fail to be created, so ok() must be asked before the pointers are used.
    Decoder() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    // Also right for a half-built object: the info pointer is passed only if it was created, and
    // libpng ignores a null read structure.
    ~Decoder() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

enum class Mode { ProductMark, AtlasWhole, AtlasRows };

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = 0;
};

// Pixels of `rows` decoded lines as premultiplied colours; `channels` is 3
// (opaque) or 4 (unmultiplied alpha).
gui::ColorImage to_image(const std::vector<std::uint8_t>& buffer, std::size_t row_bytes,
                         png_uint_32 width, png_uint_32 rows, int channels) {
    gui::ColorImage image;
    image.width = width;
    image.height = rows;
    image.pixels.reserve(static_cast<std::size_t>(width) * rows);
    for (png_uint_32 y = 0; y < rows; ++y) {
        // Lines are found by `row_bytes`, which may be larger than width times channels.
        const std::uint8_t* p = buffer.data() + static_cast<std::size_t>(y) * row_bytes;
        for (png_uint_32 x = 0; x < width; ++x, p += channels) {
            image.pixels.push_back(channels == 4
                                       ? gui::Color32::from_unmultiplied(p[0], p[1], p[2], p[3])
                                       : gui::Color32::opaque(p[0], p[1], p[2]));
        }
    }
    return image;
}

// The decoding itself; everything libpng allocates is owned by `decoder` or
// by vectors, so the long jump of an error leaks nothing. No object with a
// destructor lives in this frame across a libpng call.
bool decode(Decoder& decoder, Reader& reader, Mode mode, std::uint32_t rows_to_take,
            std::vector<std::uint8_t>& buffer, std::vector<png_bytep>& row_pointers, Header& header,
            std::size_t& row_bytes, int& channels) {
    png_structp png = decoder.png();
    png_infop info = decoder.info();
    // Must be set before the first libpng call that can fail. The results are written to objects
    // of the caller, which are destroyed in the normal way after the false return.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, read_bytes);
    png_set_chunk_malloc_max(png, kPngMemoryLimit);
    // The animation control chunk is kept so that it can be asked for.
    static const png_byte kAnimationChunk[5] = {'a', 'c', 'T', 'L', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kAnimationChunk, 1);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth, &header.color_type,
                 &header.interlace, nullptr, nullptr);
    // A product mark has to be 8-bit RGBA already, so no conversion is set up for it.
    if (mode == Mode::ProductMark) {
        if (header.color_type != PNG_COLOR_TYPE_RGB_ALPHA || header.bit_depth != 8) return false;
        if (header.width > 512 || header.height > 512) return false;
    } else {
        if (header.width > 4096 || header.height > 4096) return false;
        // The area is limited as well as the sides: 4096 by 1024 is just allowed, 4096 by 4096 is
        // not. The product is formed in 64 bits so that it cannot wrap.
        if (static_cast<std::uint64_t>(header.width) * header.height > 4'194'304u) return false;
        if (mode == Mode::AtlasRows) {
            // The lines of an interlaced image are complete only after the last pass, so its first
            // rows cannot be read alone.
            if (header.interlace != PNG_INTERLACE_NONE) return false;
            png_unknown_chunkp chunks = nullptr;
            const int count = png_get_unknown_chunks(png, info, &chunks);
            for (int i = 0; i < count; ++i) {
                if (std::memcmp(chunks[i].name, kAnimationChunk, 4) == 0) return false;
            }
            if (rows_to_take < 1 || rows_to_take > header.height) return false;
        }
        // Turns palette and low-depth grey images into 8-bit samples and transparency entries into
        // alpha. Grey images stay grey and 16-bit ones stay 16-bit, so the checks below refuse
        // both.
        png_set_expand(png);
    }
    if (header.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Has to follow the conversions, so that the depth, type and row size asked for next describe
    // the converted lines.
    png_read_update_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth != 8) return false;
    if (type == PNG_COLOR_TYPE_RGB_ALPHA) {
        channels = 4;
    } else if (type == PNG_COLOR_TYPE_RGB && mode != Mode::ProductMark) {
        channels = 3;
    } else {
        return false;
    }
    row_bytes = png_get_rowbytes(png, info);
    if (row_bytes < static_cast<std::size_t>(header.width) * static_cast<std::size_t>(channels)) {
        return false;
    }
    const png_uint_32 rows = mode == Mode::AtlasRows ? rows_to_take : header.height;
    // Measured with the full height even when only some rows are taken.
    if (static_cast<std::uint64_t>(row_bytes) * header.height > kPngMemoryLimit) return false;
    buffer.resize(row_bytes * rows);
    // Reading stops after the rows asked for; the rest of the image data is not decoded.
    if (mode == Mode::AtlasRows) {
        for (png_uint_32 y = 0; y < rows; ++y)
            png_read_row(png, buffer.data() + y * row_bytes, nullptr);
    } else {
        row_pointers.resize(rows);
        // The pointers are taken after the buffer has its final size, as a later resize could move
        // it. png_read_image runs the interlace passes itself.
        for (png_uint_32 y = 0; y < rows; ++y) row_pointers[y] = buffer.data() + y * row_bytes;
        png_read_image(png, row_pointers.data());
    }
    return true;
}

std::optional<gui::ColorImage> run(std::span<const std::uint8_t> bytes, Mode mode,
                                   std::uint32_t rows_to_take) {
    // The length is tested first because the signature check reads 8 bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
    Decoder decoder;
    if (!decoder.ok()) return std::nullopt;
    Reader reader{bytes, 0};
    // The vectors live in this frame, not in decode's, so a long jump does not skip their
    // destructors.
    std::vector<std::uint8_t> buffer;
    std::vector<png_bytep> row_pointers;
    Header header;
    std::size_t row_bytes = 0;
    int channels = 0;
    if (!decode(decoder, reader, mode, rows_to_take, buffer, row_pointers, header, row_bytes,
                channels)) {
        return std::nullopt;
    }
    // Must be the same choice as in decode, since the buffer holds exactly this many lines.
    const png_uint_32 rows = mode == Mode::AtlasRows ? rows_to_take : header.height;
    return to_image(buffer, row_bytes, header.width, rows, channels);
}

}  // namespace

std::optional<gui::ColorImage> decode_product_mark_png(std::span<const std::uint8_t> png) {
    return run(png, Mode::ProductMark, 0);
}

std::optional<gui::ColorImage> decode_atlas_png(std::span<const std::uint8_t> png,
                                                std::optional<std::uint32_t> rows_to_take) {
    // A given count of 0 still selects the row mode and is refused there; it does not mean the
    // whole image.
    return rows_to_take ? run(png, Mode::AtlasRows, *rows_to_take) : run(png, Mode::AtlasWhole, 0);
}

}  // namespace vidid::detail
