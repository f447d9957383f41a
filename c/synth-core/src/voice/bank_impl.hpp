#pragma once
#include <memory>
#include <string>
#include <vector>

#include "fluid_support.hpp"
#include "synth/voice/bank.hpp"

namespace synth {

struct SoundBank::Impl {
    std::shared_ptr<const fluid::Bytes> bytes;
    std::string name;
    std::vector<SoundFontPreset> presets;
    // A synthesizer holding the bank loaded, so that the library's sample
    // cache keeps one decoded copy for as long as the bank lives.
    fluid::Instance anchor;
};

}  // namespace synth
