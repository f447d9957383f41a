/*
 * Turns an error value into one display line by putting a fixed English prefix, chosen by the
 * error's kind, in front of the text it carries.
 */
#include "harmony/note/error.hpp"

#include <string_view>

namespace harmony {

std::string HarmonyError::to_string() const {
    // Stays empty when the value matches none of the cases, as the switch has no default; the
    // result is then the bare text.
    std::string_view prefix;
    switch (kind) {
        case Kind::InvalidRoot:
            prefix = "invalid root: ";
            break;
        case Kind::InvalidChordName:
            prefix = "invalid chord name: ";
            break;
        case Kind::UnsupportedChordQuality:
            prefix = "unsupported chord quality: ";
            break;
        case Kind::InvalidDegree:
            prefix = "invalid degree: ";
            break;
        case Kind::InvalidScale:
            prefix = "invalid scale: ";
            break;
        case Kind::InvalidPitch:
            prefix = "invalid pitch: ";
            break;
        case Kind::InvalidMelodyTargets:
            prefix = "invalid melody targets: ";
            break;
    }
    std::string out(prefix);
    out += text;
    return out;
}

}  // namespace harmony
