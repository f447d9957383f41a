#pragma once
// Byte helpers shared by the SoundFont and container writers.
#include <cstddef>
#include <cstring>

#include "bankpack/sf2.hpp"

namespace bankpack {

// Appends raw bytes (resize and copy: GCC 12 warns falsely about vector::insert here).
inline void append(Bytes& out, const void* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

}  // namespace bankpack
