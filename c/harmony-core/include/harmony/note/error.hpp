#pragma once
#include <cstdint>
#include <string>

namespace harmony {

// The one error of every harmony operation: a kind and the text it names.
struct HarmonyError {
    enum class Kind : std::uint8_t {
        InvalidRoot,              // "invalid root: {}"
        InvalidChordName,         // "invalid chord name: {}"
        UnsupportedChordQuality,  // "unsupported chord quality: {}"
        InvalidDegree,            // "invalid degree: {}"
        InvalidScale,             // "invalid scale: {}"
        InvalidPitch,             // "invalid pitch: {}"
        InvalidMelodyTargets,     // "invalid melody targets: {}"
    };

    Kind kind = Kind::InvalidChordName;
    std::string text;

    // The fixed English display text with the carried text filled in.
    std::string to_string() const;

    friend bool operator==(const HarmonyError&, const HarmonyError&) = default;
};

}  // namespace harmony
