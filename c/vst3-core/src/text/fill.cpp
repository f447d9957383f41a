/*
 * Moves text between UTF-8 strings and fixed-size, zero-terminated fields of 8-bit or 16-bit
 * units. The two fill functions clear the whole field first and then write at most capacity - 1
 * units, so the last one remains zero. The two decode functions stop at the first zero or at the
 * field's size and return UTF-8 with ill-formed input replaced.
 */
#include "vst3/text/fill.hpp"

#include <algorithm>
#include <cstring>

#include "base/text.hpp"

namespace vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value of well-formed UTF-8 at `text[i]`, advancing `i`.
char32_t next_scalar(std::string_view text, std::size_t& i) noexcept {
    // The cast keeps lead bytes such as 0xE2 from comparing as negative where char is signed. For
    // E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC, and i advances by 3.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0) {
        length = 4;
        value = lead & 0x07u;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
    }
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    i += length;
    return value;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Needs a capacity of at least 1, since capacity - 1 would wrap at 0; fill_char16 returns early in
// that case.
void write_units(char16* dest, std::size_t capacity, std::string_view valid) noexcept {
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < valid.size()) {
        const char32_t c = next_scalar(valid, i);
        const std::size_t units = c > 0xFFFF ? 2 : 1;
        // The units must stay below capacity - 1 so the zero keeps its place.
        if (written + units > capacity - 1) {
            // Stopping here, not skipping, keeps the result a prefix and never splits a pair: in a
            // field of 3, a letter followed by U+1F600 leaves just the letter, as 1 + 2 > 2.
            break;
        }
        if (units == 2) {
            // U+1F600 gives v = 0xF600, so the pair is D83D DE00.
            const char32_t v = c - 0x10000;
            dest[written++] = static_cast<char16>(0xD800 + (v >> 10));
            dest[written++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
        } else {
            dest[written++] = static_cast<char16>(c);
        }
    }
}

}  // namespace

void fill_char8(char8* dest, std::size_t capacity, std::string_view text) noexcept {
    if (dest == nullptr || capacity == 0) {
        return;
    }
    std::memset(dest, 0, capacity);
    const std::size_t n = std::min(text.size(), capacity - 1);
    // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (n > 0) {
        std::memcpy(dest, text.data(), n);
    }
}

void fill_char16(char16* dest, std::size_t capacity, std::string_view text) noexcept {
    if (dest == nullptr || capacity == 0) {
        return;
    }
    std::fill_n(dest, capacity, char16{0});
    if (base::is_valid_utf8(text)) {
        write_units(dest, capacity, text);
        return;
    }
    // This function is noexcept, so an exception escaping from the repair would end the process.
    try {
        write_units(dest, capacity, base::replace_invalid_utf8(text));
    } catch (...) {
        // Out of memory for the repaired copy: the field stays empty.
    }
}

std::string decode_char8(const char8* field, std::size_t size) {
    if (field == nullptr) {
        return {};
    }
    // A field with no zero in it is read to its full size.
    const auto* end = std::find(field, field + size, '\0');
    return base::replace_invalid_utf8(
        std::string_view(field, static_cast<std::size_t>(end - field)));
}

std::string decode_char16(const char16* field, std::size_t size) {
    std::string out;
    if (field == nullptr) {
        return out;
    }
    const std::size_t length =
        static_cast<std::size_t>(std::find(field, field + size, char16{0}) - field);
    for (std::size_t i = 0; i < length; ++i) {
        const char16 unit = field[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < length && field[i + 1] >= 0xDC00 && field[i + 1] <= 0xDFFF) {
                const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                   (static_cast<char32_t>(field[i + 1]) - 0xDC00);
                append_utf8(out, c);
                ++i;
            } else {
                // Replaces the high half alone; the unit after it is decoded on its own next turn.
                append_utf8(out, kReplacement);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace vst3
