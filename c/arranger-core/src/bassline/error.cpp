/*
 * Builds the message text of bass line errors and maps harmony errors onto them. Where both sides
 * have the same kind, the carried text moves across unchanged, so the rejected symbol still shows
 * up in the final message.
 */
#include "arranger/bassline/error.hpp"

#include <fmt/format.h>

#include "harmony/note/error.hpp"

namespace arranger {

std::string BassLineError::to_string() const {
    switch (kind) {
        case Kind::InvalidTiming:
            return "invalid bass timing";
        case Kind::InvalidRoot:
            return fmt::format("invalid root: {}", text);
        case Kind::InvalidChordName:
            return fmt::format("invalid chord name: {}", text);
        case Kind::UnsupportedChordQuality:
            return fmt::format("unsupported chord quality: {}", text);
        case Kind::InvalidDegree:
            return fmt::format("invalid degree: {}", text);
        case Kind::NoPosition:
            return "no bass position found";
        case Kind::NoEvents:
            return "no bass line events generated";
    }
    // Reached when kind matches none of the cases above, for example after a cast from a raw
    // number.
    return "invalid bass timing";
}

std::string fmt_bass_line_error(const BassLineError& error) {
    return error.to_string();
}

BassLineError bass_line_error_from_harmony(const harmony::HarmonyError& error) {
    using H = harmony::HarmonyError::Kind;
    using B = BassLineError::Kind;
    switch (error.kind) {
        case H::InvalidRoot:
            return {B::InvalidRoot, error.text};
        case H::InvalidChordName:
            return {B::InvalidChordName, error.text};
        case H::UnsupportedChordQuality:
            return {B::UnsupportedChordQuality, error.text};
        case H::InvalidDegree:
            return {B::InvalidDegree, error.text};
        default:
            // The remaining harmony kinds have no bass counterpart. Their whole message becomes
            // the text, so to_string prints it after "invalid degree: ".
            return {B::InvalidDegree, error.to_string()};
    }
}

}  // namespace arranger
