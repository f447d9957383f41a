#pragma once
// Small SoundFonts for tests.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bankpack/sf2.hpp"

namespace bankpack {

struct PresetSpec {
    std::uint16_t bank = 0;
    std::uint16_t program = 0;
};

// One preset per entry, each playing its own instrument over all keys with one
// unlooped sample of `frames` frames (a decaying tone of its own pitch).
SoundFont make_test_font(std::span<const PresetSpec> presets, std::size_t frames = 4000);

}  // namespace bankpack
