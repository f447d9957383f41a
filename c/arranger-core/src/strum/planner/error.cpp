/*
 * Builds the planner's errors and turns them into one-line messages. Each factory sets a kind and
 * the fields that the message of that kind prints, and leaves the rest at their defaults.
 * to_string switches on the kind and reads those same fields back, so a factory and its case have
 * to change together.
 */
#include "arranger/strum/planner/error.hpp"

#include <fmt/format.h>

namespace arranger {
namespace {

// Every factory goes through here, so the kind is set in one place and the text is moved along
// rather than copied.
GuitarCaptureError with_text(GuitarCaptureError::Kind kind, std::string text) {
    GuitarCaptureError error;
    error.kind = kind;
    error.text = std::move(text);
    return error;
}

}  // namespace

GuitarCaptureError GuitarCaptureError::options(std::string text) {
    return with_text(Kind::Options, std::move(text));
}

GuitarCaptureError GuitarCaptureError::song(std::string text) {
    return with_text(Kind::Song, std::move(text));
}

GuitarCaptureError GuitarCaptureError::style(std::string style_id, std::string text) {
    GuitarCaptureError error = with_text(Kind::Style, std::move(text));
    error.style_id = std::move(style_id);
    return error;
}

// The text stays empty because the message is made from the two numbers: 3 and 4 end it with
// "encountered 3/4".
GuitarCaptureError GuitarCaptureError::meter(std::uint8_t numerator, std::uint8_t denominator) {
    GuitarCaptureError error = with_text(Kind::Meter, {});
    error.numerator = numerator;
    error.denominator = denominator;
    return error;
}

GuitarCaptureError GuitarCaptureError::control(std::string text) {
    return with_text(Kind::Control, std::move(text));
}

GuitarCaptureError GuitarCaptureError::controlled_template() {
    return with_text(Kind::ControlledTemplate, {});
}

GuitarCaptureError GuitarCaptureError::chord(std::string chord_id, std::string symbol,
                                             std::string text) {
    GuitarCaptureError error = with_text(Kind::Chord, std::move(text));
    error.chord_id = std::move(chord_id);
    error.symbol = std::move(symbol);
    return error;
}

GuitarCaptureError GuitarCaptureError::bounded_preparation(std::string text) {
    return with_text(Kind::BoundedPreparation, std::move(text));
}

// The tick is kept as a number and joins the text only in to_string, so a caller can read it
// without parsing the message.
GuitarCaptureError GuitarCaptureError::physical_witness(std::uint64_t tick, std::string text) {
    GuitarCaptureError error = with_text(Kind::PhysicalWitness, std::move(text));
    error.tick = tick;
    return error;
}

GuitarCaptureError GuitarCaptureError::performance(std::string text) {
    return with_text(Kind::Performance, std::move(text));
}

GuitarCaptureError GuitarCaptureError::source_composition(std::string text) {
    return with_text(Kind::SourceComposition, std::move(text));
}

std::string GuitarCaptureError::to_string() const {
    switch (kind) {
        case Kind::Options:
            return fmt::format("guitar options: {}", text);
        case Kind::Song:
            return fmt::format("guitar song: {}", text);
        case Kind::Style:
            return fmt::format("guitar style {}: {}", style_id, text);
        // fmt prints a uint8_t as a number, not as a character, so the two fields need no cast.
        case Kind::Meter:
            return fmt::format("guitar currently supports phase-aware 4/4; encountered {}/{}",
                               numerator, denominator);
        case Kind::Control:
            return fmt::format("guitar control: {}", text);
        // Shares its prefix with SourceComposition, so code that must tell the two apart has to
        // compare the kind, not the message. The text field is not printed here.
        case Kind::ControlledTemplate:
            return "guitar source composition: controlled source span lacks its complete "
                   "captured chord-entry template";
        case Kind::Chord:
            return fmt::format("guitar chord {} ({}): {}", chord_id, symbol, text);
        case Kind::BoundedPreparation:
            return fmt::format("guitar bounded preparation: {}", text);
        case Kind::PhysicalWitness:
            return fmt::format("guitar physical witness at tick {}: {}", tick, text);
        case Kind::Performance:
            return fmt::format("guitar performance: {}", text);
        case Kind::SourceComposition:
            return fmt::format("guitar source composition: {}", text);
    }
    // Reached only when kind holds a value without a case above. Leaving out a default label lets
    // compilers warn about a missing case; until one is added, a new kind would read as an options
    // error.
    return fmt::format("guitar options: {}", text);
}

}  // namespace arranger
