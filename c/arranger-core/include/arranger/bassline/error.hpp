#pragma once
// The error of the bass line generators (walking and pattern lines).
#include <cstdint>
#include <string>

namespace harmony {
struct HarmonyError;
}

namespace arranger {

struct BassLineError {
    enum class Kind : std::uint8_t {
        InvalidTiming = 0,            // "invalid bass timing"
        InvalidRoot = 1,              // "invalid root: {}"
        InvalidChordName = 2,         // "invalid chord name: {}"
        UnsupportedChordQuality = 3,  // "unsupported chord quality: {}"
        InvalidDegree = 4,            // "invalid degree: {}"
        NoPosition = 5,               // "no bass position found"
        NoEvents = 6,                 // "no bass line events generated"
    };

    Kind kind = Kind::InvalidTiming;
    // The offending text of the kinds 1 to 4; empty for the others.
    std::string text;

    static BassLineError invalid_timing() { return {Kind::InvalidTiming, {}}; }
    static BassLineError no_position() { return {Kind::NoPosition, {}}; }
    static BassLineError no_events() { return {Kind::NoEvents, {}}; }

    std::string to_string() const;
    bool operator==(const BassLineError&) const = default;
};

// The error's display text.
std::string fmt_bass_line_error(const BassLineError& error);

// A chord-parsing error as a bass line error: the harmony kinds invalid root,
// invalid chord name, unsupported chord quality and invalid degree keep their
// text under the bass kind of the same name; any other harmony error becomes
// an invalid degree carrying the harmony error's full text.
BassLineError bass_line_error_from_harmony(const harmony::HarmonyError& error);

}  // namespace arranger
