#pragma once
// The error of the guitar planners and of the guitar capture and its checks.
#include <cstdint>
#include <string>

namespace arranger {

struct GuitarCaptureError {
    enum class Kind : std::uint8_t {
        Options,             // text
        Song,                // text
        Style,               // style_id, text
        Meter,               // numerator, denominator
        Control,             // text
        ControlledTemplate,  //
        Chord,               // chord_id, symbol, text
        BoundedPreparation,  // text
        PhysicalWitness,     // tick, text
        Performance,         // text
        SourceComposition,   // text
    };

    Kind kind = Kind::Options;
    std::string text;
    std::string style_id;
    std::string chord_id;
    std::string symbol;
    std::uint8_t numerator = 0;
    std::uint8_t denominator = 0;
    std::uint64_t tick = 0;

    static GuitarCaptureError options(std::string text);
    static GuitarCaptureError song(std::string text);
    static GuitarCaptureError style(std::string style_id, std::string text);
    static GuitarCaptureError meter(std::uint8_t numerator, std::uint8_t denominator);
    static GuitarCaptureError control(std::string text);
    static GuitarCaptureError controlled_template();
    static GuitarCaptureError chord(std::string chord_id, std::string symbol, std::string text);
    static GuitarCaptureError bounded_preparation(std::string text);
    static GuitarCaptureError physical_witness(std::uint64_t tick, std::string text);
    static GuitarCaptureError performance(std::string text);
    static GuitarCaptureError source_composition(std::string text);

    bool operator==(const GuitarCaptureError&) const = default;

    // The fixed English text, for example "guitar options: invalid shared groove feel".
    std::string to_string() const;
};

inline std::string format_guitar_capture_error(const GuitarCaptureError& error) {
    return error.to_string();
}

}  // namespace arranger
