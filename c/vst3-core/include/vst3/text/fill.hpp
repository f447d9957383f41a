#pragma once
// Writing text into the fixed-size fields of the interface records, and
// reading it back out of fields a plug-in or host filled.
#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/abi/types.hpp"

namespace vst3 {

// Clears all `capacity` bytes, then copies the first min(size, capacity - 1)
// bytes of `text`, so a terminating zero always follows. Capacity 0 writes
// nothing.
void fill_char8(char8* dest, std::size_t capacity, std::string_view text) noexcept;

// Clears all `capacity` units, then writes the UTF-8 `text` as UTF-16 code
// point by code point, stopping before the first code point whose units would
// reach the capacity: at most capacity - 1 units, a surrogate pair never split,
// a terminating zero always kept. Ill-formed UTF-8 is written as U+FFFD.
void fill_char16(char16* dest, std::size_t capacity, std::string_view text) noexcept;

template <std::size_t N>
void fill_text(char8 (&dest)[N], std::string_view text) noexcept {
    fill_char8(dest, N, text);
}

template <std::size_t N>
void fill_text(char16 (&dest)[N], std::string_view text) noexcept {
    fill_char16(dest, N, text);
}

// A String128 (also the IHostApplication::getName buffer).
inline void fill_string128(char16* dest, std::string_view text) noexcept {
    fill_char16(dest, 128, text);
}

// The 8-bit text of a field of `size` bytes: up to the first zero byte or the
// end of the field, each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string decode_char8(const char8* field, std::size_t size);

// The UTF-16 text of a field of `size` units: up to the first zero unit or the
// end of the field, each unpaired surrogate replaced by U+FFFD.
std::string decode_char16(const char16* field, std::size_t size);

template <std::size_t N>
std::string decode_text(const char8 (&field)[N]) {
    return decode_char8(field, N);
}

template <std::size_t N>
std::string decode_text(const char16 (&field)[N]) {
    return decode_char16(field, N);
}

}  // namespace vst3
