#pragma once
// Small SoundFont banks for the voice tests.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bankpack/fixtures.hpp"
#include "bankpack/sf2.hpp"
#include "synth/voice/bank.hpp"

namespace voice_test {

inline std::vector<std::uint8_t> font_bytes(std::initializer_list<bankpack::PresetSpec> presets) {
    return bankpack::write_sf2(
        bankpack::make_test_font(std::span(presets.begin(), presets.size())));
}

// Presets 0:0 and 0:1 (melodic) and 128:0 and 128:1 (kits), each a different tone.
inline std::shared_ptr<const synth::SoundBank> small_bank() {
    static const std::shared_ptr<const synth::SoundBank> bank = [] {
        auto parsed = synth::parse_sound_bank(font_bytes({{0, 0}, {0, 1}, {128, 0}, {128, 1}}));
        if (!parsed) std::abort();
        return *parsed;
    }();
    return bank;
}

}  // namespace voice_test
