/*
 * Converts between strings, frets and note numbers for bass tunings. Tuned strings and frets are
 * reduced to one semitone count, from which octave, pitch class and frequency are derived. The
 * numbering puts class 0 of octave -1 at note 0, so the conversions in both directions must keep
 * the same offset of 12.
 */
#include "fret/octave/tuning.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/fmath.hpp"
#include "base/numeric.hpp"

namespace fret {

namespace {

// Pitch classes of the open bass strings.
constexpr std::uint8_t kB = 11, kC = 0, kD = 2, kE = 4, kG = 7, kA = 9;

// Rounds toward negative infinity, where C++ division rounds toward zero: -1 by 12 gives -1
// instead of 0.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

float frequency_of(int note) {
    return base::midi_note_frequency(static_cast<float>(note));
}

}  // namespace

Tuning standard_bass_tuning() {
    return Tuning{{{kE, 1}, {kA, 1}, {kD, 2}, {kG, 2}}};
}

Tuning five_string_bass_tuning() {
    return Tuning{{{kB, 0}, {kE, 1}, {kA, 1}, {kD, 2}, {kG, 2}}};
}

Tuning six_string_bass_tuning() {
    return Tuning{{{kB, 0}, {kE, 1}, {kA, 1}, {kD, 2}, {kG, 2}, {kC, 3}}};
}

Tuning drop_d_bass_tuning() {
    return Tuning{{{kD, 1}, {kA, 1}, {kD, 2}, {kG, 2}}};
}

Tuning bass_tuning_preset(std::uint8_t kind) {
    switch (kind) {
        case 1:
            return five_string_bass_tuning();
        case 2:
            return six_string_bass_tuning();
        case 3:
            return drop_d_bass_tuning();
        // Kind 0 and unknown kinds alike give the standard four strings.
        default:
            return standard_bass_tuning();
    }
}

TunedPitch pitch_from_note(int note) {
    TunedPitch p;
    p.frequency = frequency_of(note);
    p.midi_note = base::sat_narrow<std::uint16_t>(note);
    p.octave = base::sat_narrow<std::int8_t>(floor_div(note, 12) - 1);
    // Note 28 yields octave 1 and class 4. Floor division keeps the class in 0 to 11 below zero
    // too: note -1 yields octave -2 and class 11.
    p.pitch_class = static_cast<std::uint8_t>(note - 12 * floor_div(note, 12));
    return p;
}

TunedPitch tuned_pitch(std::uint8_t pitch_class, std::int8_t octave, std::uint8_t semitones) {
    // Class 11 in octave 0 is note 23, and five semitones up is 28, the open string of class 4 in
    // octave 1.
    const int n = 12 * int{octave} + int{pitch_class} + 12 + int{semitones};
    return pitch_from_note(n);
}

TunedPitch string_pitch(const Tuning& tuning, std::size_t index, std::uint8_t fret) {
    if (index >= tuning.strings.size()) {
        std::fprintf(stderr, "fret: string %zu is outside a tuning of %zu strings\n", index,
                     tuning.strings.size());
        std::abort();
    }
    const TuningString& s = tuning.strings[index];
    return tuned_pitch(s.pitch_class, s.octave, fret);
}

TunedPitch lowest_tuning_pitch(const Tuning& tuning) {
    // E1 stands in for a tuning without strings.
    const TuningString s = tuning.strings.empty() ? TuningString{kE, 1} : tuning.strings.front();
    const int note = 12 * (int{s.octave} + 1) + int{s.pitch_class};
    TunedPitch p;
    p.frequency = frequency_of(note);
    p.midi_note = base::sat_narrow<std::uint16_t>(note);
    p.octave = s.octave;
    p.pitch_class = s.pitch_class;
    return p;
}

std::vector<FretPosition> fret_positions_for_pitch_class(const Tuning& tuning,
                                                         std::uint8_t pitch_class,
                                                         std::uint8_t max_fret) {
    std::vector<FretPosition> out;
    if (pitch_class > 11) return out;
    for (std::size_t i = 0; i < tuning.strings.size(); ++i) {
        const auto number = base::sat_narrow<std::uint8_t>(i + 1);
        // An int counter lets the loop end even when max_fret is 255, where a byte would wrap to
        // 0.
        for (int fret = 0; fret <= int{max_fret}; ++fret) {
            const auto f = static_cast<std::uint8_t>(fret);
            const TunedPitch p = string_pitch(tuning, i, f);
            // Matches come out by string, then by rising fret. Class 7 on a string at note 28 with
            // max_fret 12 matches only fret 3, note 31.
            if (p.pitch_class == pitch_class) out.push_back(FretPosition{p, number, f});
        }
    }
    return out;
}

}  // namespace fret
