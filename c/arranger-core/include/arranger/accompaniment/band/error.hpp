#pragma once
// The one error of the band generators: band composition, section
// arrangement, captures and the generation engine.
#include <cstdint>
#include <string>

#include "arranger/bassline/error.hpp"
#include "arranger/style/error.hpp"

namespace sequencer {
struct SongError;
}

namespace arranger {

struct BandError {
    enum class Kind : std::uint8_t {
        InvalidSongModel,          // message
        InvalidChord,              // message
        InvalidGenerationOptions,  // message
        LockedIncompatible,        // message
        Style,                     // style
        BassLine,                  // bass_line_error
        Drum,                      // drum, and message for InvalidInput
    };

    enum class DrumCase : std::uint8_t { InvalidTiming, NoEvents, InvalidInput };

    Kind kind = Kind::InvalidGenerationOptions;
    std::string message;
    StyleError style;
    BassLineError bass_line_error;
    DrumCase drum = DrumCase::InvalidTiming;

    static BandError song_model(std::string message);
    static BandError chord(std::string message);
    static BandError options(std::string message);
    static BandError locked(std::string message);
    static BandError style_error(StyleError error);
    static BandError bass_line(BassLineError error);
    static BandError drum_timing();
    static BandError no_drum_events();
    static BandError drum_input(std::string message);
    // The song error's kind of the same name with its message.
    static BandError from_song_error(const sequencer::SongError& error);

    bool operator==(const BandError&) const = default;

    // "invalid song model: {}", "invalid chord: {}", "invalid generation
    // options: {}", "locked accompaniment is incompatible: {}", the style or
    // bass-line error's own text, "invalid drum timing", "no drum events
    // generated" or "invalid drum input: {}".
    std::string to_string() const;
};

inline std::string format_band_error(const BandError& error) {
    return error.to_string();
}

}  // namespace arranger
