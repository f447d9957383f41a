/*
 * Parses a chord symbol in fixed steps: clean the text, split off the root, take a slash bass,
 * look up what is left as a suffix, then rebuild the canonical text from the row found. The first
 * step that fails sets the error, so a bad root is reported before an unknown suffix.
 */
#include "harmony/note/chord_symbol.hpp"

#include <string>

#include "base/text.hpp"
#include "scan.hpp"

namespace harmony {

std::expected<ChordSymbol, HarmonyError> parse_chord_symbol(std::string_view text) {
    // Accidental signs become ASCII; brackets, commas and spaces go.
    const std::string_view trimmed = base::trim_unicode(text);
    std::string cleaned;
    cleaned.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size();) {
        const std::string_view at = trimmed.substr(i);
        if (at.starts_with(detail::kFlatSign)) {
            cleaned += 'b';
            i += detail::kFlatSign.size();
        } else if (at.starts_with(detail::kSharpSign)) {
            cleaned += '#';
            i += detail::kSharpSign.size();
        } else {
            const char c = trimmed[i++];
            // Dropping these joins the alterations: "C7(b9,#11)" becomes "C7b9#11", whose suffix
            // is a vocabulary row.
            if (c != '(' && c != ')' && c != ',' && c != ' ') cleaned += c;
        }
    }
    // body and the views split from it point into cleaned, which must stay unchanged from here on.
    const std::string_view body = base::trim_unicode(cleaned);
    // Text such as "()" is not empty at first but ends up here.
    if (body.empty()) {
        return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidChordName, std::string()});
    }
    const auto split = detail::split_root(body);
    if (!split) {
        return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidRoot, std::string(body)});
    }
    const auto root = parse_pitch_class(split->root);
    if (!root) return std::unexpected(root.error());

    // The last slash marks a bass only when a note follows it, so "6/9" stays a suffix.
    std::string_view suffix = split->rest;
    PitchClass bass = kNoBass;
    if (const std::size_t slash = suffix.rfind('/'); slash != std::string_view::npos) {
        // In "C6/9/G" the last slash gives the bass G and leaves "6/9". Without a note the suffix
        // stays whole.
        if (const auto note = detail::read_pitch_class(suffix.substr(slash + 1))) {
            bass = *note;
            suffix = suffix.substr(0, slash);
        }
    }

    const ChordQuality* quality = detail::find_quality(suffix);
    if (quality == nullptr) {
        // The error carries the cleaned suffix, without root or bass.
        return std::unexpected(
            HarmonyError{HarmonyError::Kind::UnsupportedChordQuality, std::string(suffix)});
    }

    ChordSymbol symbol;
    symbol.text = pitch_class_name(*root);
    symbol.text += quality->suffix;
    if (bass != kNoBass) {
        symbol.text += '/';
        symbol.text += pitch_class_name(bass);
    }
    symbol.quality = quality;
    symbol.root = *root;
    symbol.bass = bass;
    return symbol;
}

}  // namespace harmony
