/*
 * These helpers decode UTF-8 with ICU's macros and work on code points. The trim and split
 * functions return views into the caller's text, so that buffer must outlive the results, while
 * replacement and lowercasing build new strings. A malformed sequence decodes to a negative value,
 * and each function has its own answer to it: trimming stops, splitting keeps it inside a piece,
 * counting gives up and replacement substitutes a marker.
 */
#include "base/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace base {

bool is_unicode_white_space(char32_t c) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_unicode(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A malformed sequence ends the trim and stays in the result, because the negative value
        // is tested before the cast to an unsigned type.
        if (c < 0 || !is_unicode_white_space(static_cast<char32_t>(c))) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        // Passing `begin` as the lower bound keeps the backward step out of the prefix already
        // trimmed. Text made up of white space has `begin == length` by now, so this loop is
        // skipped and the view is empty.
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !is_unicode_white_space(static_cast<char32_t>(c))) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::vector<std::string_view> pieces;
    std::int64_t piece_start = -1;  // start of the piece being read, if any
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        const bool space = c >= 0 && is_unicode_white_space(static_cast<char32_t>(c));
        // Runs of white space yield no empty pieces: for "a  b" the space at 1 closes [0,1), the
        // one at 2 finds no open piece, and 'b' opens a new one at 3.
        if (space && piece_start >= 0) {
            pieces.push_back(text.substr(static_cast<std::size_t>(piece_start),
                                         static_cast<std::size_t>(at - piece_start)));
            piece_start = -1;
        } else if (!space && piece_start < 0) {
            piece_start = at;
        }
    }
    // Text that does not end in white space still has its last piece open.
    if (piece_start >= 0) pieces.push_back(text.substr(static_cast<std::size_t>(piece_start)));
    return pieces;
}

std::optional<std::size_t> count_scalars(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::size_t count = 0;
    std::int64_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return std::nullopt;
        ++count;
    }
    return count;
}

std::string replace_invalid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::string out;
    out.reserve(text.size());
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // This is U+FFFD in UTF-8, written once for each malformed sequence the decoder steps
            // over.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view text) noexcept {
    return count_scalars(text).has_value();
}

std::string to_lower_unicode(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules, for
    // instance, would map 'I' to a dotless i.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace base
