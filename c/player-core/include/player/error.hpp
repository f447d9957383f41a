#pragma once
// The one error type of player-core. Each kind renders one fixed English
// text; the texts are shown to the player as they are.
#include <cstdint>
#include <string>

namespace player {

struct Error {
    enum class Kind : std::uint8_t {
        InvalidNote,    // "Invalid note on the performance clock"
        InvalidString,  // "Invalid string"
        MidiExport,     // the Standard MIDI File writer's text, in `detail`
        SoundBank,      // a sound bank's text (unpacking, checks, parsing), in `detail`

        // Chord chart grid.
        ChartOutOfRange,     // "Outside the supported tempo or chart length"
        TooManyMeasures,     // "Too many measures"
        ChordsPerBar,        // "Enter one to four chords per bar"
        ChordSymbolTooLong,  // "Chord symbol is too long"
        EmptyChart,          // "Enter a chord progression"
        Song,                // the song model's text ("invalid chord: ..."), in `detail`

        // Take edits.
        SelectCompleteBeats,       // "Select complete beats"
        TooManyIndividualRegions,  // "Too many individual regions"

        // Performance file.
        FileTooLarge,            // "File too large"
        InvalidPerformanceFile,  // "Invalid performance file"; `detail` may say why (never shown)
        IncompatiblePerformanceFile,  // "Incompatible performance file"
        IncompatiblePerformance,      // "Incompatible performance"
        InvalidControls,              // "Invalid controls"
        RegionOutsideChart,           // "Region outside the chart"
        PerformanceTooLarge,          // "Performance too large"
        InvalidProcessorData,         // "Invalid processor data"

        // Instrument programs.
        InvalidProgram,  // "Invalid program"

        // Instrument engine.
        UnsupportedAudioClock,  // "Unsupported audio clock"
        Synth,                  // the SoundFont synthesizer's error text, in `detail`

        // Part scores.
        ClockMismatch,        // "Score and chart clocks do not match"
        NoKeyboard,           // "No keyboard in this performance"
        NoGuitar,             // "No guitar in this performance"
        UnknownGripSetup,     // "Unknown grip setup"
        InvalidGuitarString,  // "Invalid guitar string"
        InvalidGesture,       // "Invalid gesture"
        MismatchedRegion,     // "Mismatched performance region"
        Band,                 // the band composer's text (keyboard projection), in `detail`

        // Session worker.
        IncompatibleInstrumentSettings,  // "Incompatible instrument settings"
        IncorrectPart,                   // "Incorrect part for this instrument"
        AudioPortClosed,                 // "Audio port closed"
        Preparation,  // a preparation's unexpected failure (memory exhausted), in `detail`

        // Take composition.
        InvalidHandPosition,  // "Invalid hand position"
        Style,                // the style catalog's text, in `detail`
        UnknownScene,         // "Unknown scene"
        Sequence,             // the performance sequence's text, in `detail`
    };
    Kind kind = Kind::InvalidNote;
    std::string detail;

    static Error invalid_note() { return {Kind::InvalidNote, {}}; }
    static Error invalid_string() { return {Kind::InvalidString, {}}; }
    static Error midi_export(std::string text) { return {Kind::MidiExport, std::move(text)}; }
    static Error sound_bank(std::string text) { return {Kind::SoundBank, std::move(text)}; }
    static Error song(std::string text) { return {Kind::Song, std::move(text)}; }
    static Error synth(std::string text) { return {Kind::Synth, std::move(text)}; }
    static Error band(std::string text) { return {Kind::Band, std::move(text)}; }
    static Error style(std::string text) { return {Kind::Style, std::move(text)}; }
    static Error sequence(std::string text) { return {Kind::Sequence, std::move(text)}; }
    static Error invalid_performance_file(std::string reason = {}) {
        return {Kind::InvalidPerformanceFile, std::move(reason)};
    }
    static Error of(Kind kind) { return {kind, {}}; }

    std::string to_string() const;
    bool operator==(const Error&) const = default;
};

}  // namespace player
