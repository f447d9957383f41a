/*
 * Builds the error values of band generation and turns them into text. The factories set the kind
 * tag together with the payload that belongs to it: a message, a style error, a bass line error or
 * a drum case. to_string reads the same tag to choose which payload to print, so a tag set without
 * its payload would print an empty or default text. Song errors enter through from_song_error,
 * which maps them onto the message kinds.
 */
#include "arranger/accompaniment/band/error.hpp"

#include <fmt/format.h>

#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

BandError with_message(BandError::Kind kind, std::string message) {
    BandError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

BandError drum_case(BandError::DrumCase which, std::string message) {
    BandError error = with_message(BandError::Kind::Drum, std::move(message));
    error.drum = which;
    return error;
}

}  // namespace

BandError BandError::song_model(std::string message) {
    return with_message(Kind::InvalidSongModel, std::move(message));
}

BandError BandError::chord(std::string message) {
    return with_message(Kind::InvalidChord, std::move(message));
}

BandError BandError::options(std::string message) {
    return with_message(Kind::InvalidGenerationOptions, std::move(message));
}

BandError BandError::locked(std::string message) {
    return with_message(Kind::LockedIncompatible, std::move(message));
}

// The message stays empty because to_string prints the nested style error alone, with no prefix.
BandError BandError::style_error(StyleError error) {
    BandError band = with_message(Kind::Style, {});
    band.style = std::move(error);
    return band;
}

BandError BandError::bass_line(BassLineError error) {
    BandError band = with_message(Kind::BassLine, {});
    band.bass_line_error = std::move(error);
    return band;
}

// Needs no message: to_string has a fixed text for this drum case.
BandError BandError::drum_timing() {
    return drum_case(DrumCase::InvalidTiming, {});
}

BandError BandError::no_drum_events() {
    return drum_case(DrumCase::NoEvents, {});
}

BandError BandError::drum_input(std::string message) {
    return drum_case(DrumCase::InvalidInput, std::move(message));
}

// InvalidChord keeps its own kind; every other kind of song error becomes InvalidSongModel. The
// message is carried over unchanged in both cases.
BandError BandError::from_song_error(const sequencer::SongError& error) {
    return error.kind == sequencer::SongError::Kind::InvalidChord ? chord(error.message)
                                                                  : song_model(error.message);
}

std::string BandError::to_string() const {
    switch (kind) {
        case Kind::InvalidSongModel:
            return fmt::format("invalid song model: {}", message);
        case Kind::InvalidChord:
            return fmt::format("invalid chord: {}", message);
        case Kind::InvalidGenerationOptions:
            return fmt::format("invalid generation options: {}", message);
        case Kind::LockedIncompatible:
            return fmt::format("locked accompaniment is incompatible: {}", message);
        case Kind::Style:
            return style.to_string();
        case Kind::BassLine:
            return fmt_bass_line_error(bass_line_error);
        case Kind::Drum:
            // Each listed case returns, so the break after this switch is reached only by a drum
            // value that has no case here.
            switch (drum) {
                case DrumCase::InvalidTiming:
                    return "invalid drum timing";
                case DrumCase::NoEvents:
                    return "no drum events generated";
                case DrumCase::InvalidInput:
                    return fmt::format("invalid drum input: {}", message);
            }
            break;
    }
    // Fallback for a kind or drum value that the cases above do not handle; it borrows the
    // generation options wording.
    return fmt::format("invalid generation options: {}", message);
}

}  // namespace arranger
