#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fret {

// One open string of a tuning: pitch class 0..11 (C = 0) and octave. Its MIDI
// note is 12 x (octave + 1) + pitch class, so E1 is 28 and A4 is 69.
struct TuningString {
    std::uint8_t pitch_class = 0;
    std::int8_t octave = 0;

    bool operator==(const TuningString&) const = default;
};

// Strings in order, lowest-pitched first.
struct Tuning {
    std::vector<TuningString> strings;

    bool operator==(const Tuning&) const = default;
};

// One pitch. Frequency is 440 x 2^((note - 69) / 12) in single precision.
struct TunedPitch {
    float frequency = 0.0f;
    std::uint16_t midi_note = 0;
    std::int8_t octave = 0;
    std::uint8_t pitch_class = 0;

    bool operator==(const TunedPitch&) const = default;
};

// A place on the neck. Strings count from 1 = the tuning's first (lowest)
// string; a string beyond 255 is written as 255. Fret 0 is the open string.
struct FretPosition {
    TunedPitch pitch;
    std::uint8_t string_number = 0;
    std::uint8_t fret = 0;

    bool operator==(const FretPosition&) const = default;
};

Tuning standard_bass_tuning();     // E1 A1 D2 G2
Tuning five_string_bass_tuning();  // B0 E1 A1 D2 G2
Tuning six_string_bass_tuning();   // B0 E1 A1 D2 G2 C3
Tuning drop_d_bass_tuning();       // D1 A1 D2 G2

// 1 five-string, 2 six-string, 3 drop D; every other kind is standard.
Tuning bass_tuning_preset(std::uint8_t kind);

// The pitch of an integer note number (negative numbers allowed: note -1 is
// pitch class 11 in octave -2). The MIDI note field saturates to 0..65535.
TunedPitch pitch_from_note(int note);

// The pitch `semitones` above pitch class `pitch_class` in `octave`.
TunedPitch tuned_pitch(std::uint8_t pitch_class, std::int8_t octave, std::uint8_t semitones);

// The pitch of string `index` (0-based, lowest first) stopped at `fret`.
// The index must be below the number of strings.
TunedPitch string_pitch(const Tuning& tuning, std::size_t index, std::uint8_t fret);

// The first string's pitch as written; E1 for an empty tuning.
TunedPitch lowest_tuning_pitch(const Tuning& tuning);

// Every place from fret 0 to `max_fret` whose pitch has `pitch_class`, by
// string, then fret. A pitch class outside 0..11 matches nothing.
std::vector<FretPosition> fret_positions_for_pitch_class(const Tuning& tuning,
                                                         std::uint8_t pitch_class,
                                                         std::uint8_t max_fret);

}  // namespace fret
