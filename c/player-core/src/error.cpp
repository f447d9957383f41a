/*
 * Gives each error kind the text shown for it. Most kinds map to a fixed sentence, while kinds
 * that wrap another component's failure hand back the text stored in `detail` when the error was
 * made. The result is a fresh string, so it may outlive the error.
 */
#include "player/error.hpp"

namespace player {

std::string Error::to_string() const {
    switch (kind) {
        case Kind::InvalidNote:
            return "Invalid note on the performance clock";
        case Kind::InvalidString:
            return "Invalid string";
        // These kinds have no text of their own: whoever creates one must fill `detail`, or the
        // message is empty. The chart parser does so by passing on the sequencer's own error text.
        case Kind::MidiExport:
        case Kind::Song:
        case Kind::SoundBank:
        case Kind::Synth:
        case Kind::Band:
        case Kind::Style:
        case Kind::Sequence:
        case Kind::Preparation:
            return detail;
        case Kind::ChartOutOfRange:
            return "Outside the supported tempo or chart length";
        case Kind::TooManyMeasures:
            return "Too many measures";
        // The chart parser also returns this for a bar with no chords, such as the gap in "C ||
        // F".
        case Kind::ChordsPerBar:
            return "Enter one to four chords per bar";
        case Kind::ChordSymbolTooLong:
            return "Chord symbol is too long";
        // Reached for a blank chart without bar lines; a lone "|" is read as one empty bar and
        // gives the chords-per-bar text instead.
        case Kind::EmptyChart:
            return "Enter a chord progression";
        case Kind::SelectCompleteBeats:
            return "Select complete beats";
        case Kind::TooManyIndividualRegions:
            return "Too many individual regions";
        case Kind::FileTooLarge:
            return "File too large";
        case Kind::InvalidPerformanceFile:
            return "Invalid performance file";
        case Kind::IncompatiblePerformanceFile:
            return "Incompatible performance file";
        case Kind::IncompatiblePerformance:
            return "Incompatible performance";
        case Kind::InvalidControls:
            return "Invalid controls";
        case Kind::RegionOutsideChart:
            return "Region outside the chart";
        case Kind::PerformanceTooLarge:
            return "Performance too large";
        case Kind::InvalidProcessorData:
            return "Invalid processor data";
        case Kind::InvalidProgram:
            return "Invalid program";
        case Kind::UnsupportedAudioClock:
            return "Unsupported audio clock";
        case Kind::ClockMismatch:
            return "Score and chart clocks do not match";
        case Kind::NoKeyboard:
            return "No keyboard in this performance";
        case Kind::NoGuitar:
            return "No guitar in this performance";
        case Kind::UnknownGripSetup:
            return "Unknown grip setup";
        case Kind::InvalidGuitarString:
            return "Invalid guitar string";
        case Kind::InvalidGesture:
            return "Invalid gesture";
        case Kind::MismatchedRegion:
            return "Mismatched performance region";
        case Kind::IncompatibleInstrumentSettings:
            return "Incompatible instrument settings";
        case Kind::IncorrectPart:
            return "Incorrect part for this instrument";
        case Kind::AudioPortClosed:
            return "Audio port closed";
        case Kind::InvalidHandPosition:
            return "Invalid hand position";
        case Kind::UnknownScene:
            return "Unknown scene";
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a case. A value
    // outside the listed kinds ends up here.
    return detail;
}

}  // namespace player
