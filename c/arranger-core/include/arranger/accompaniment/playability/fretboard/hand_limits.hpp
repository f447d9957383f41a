#pragma once
// The playing limits of one bass hand and the error of the bass fretboard
// search that checks lines against them.
#include <cstdint>
#include <expected>
#include <string>

#include "arranger/bassline/line.hpp"

namespace arranger {

enum class BassTechnique : std::uint8_t {
    Fingerstyle = 0,
    AlternatePick = 1,
};

// "Fingerstyle" or "AlternatePick".
const char* bass_technique_name(BassTechnique technique) noexcept;

struct BassHandLimits {
    std::uint16_t attack_ms = 30;   // 1..=1000: onsets on different fingers or strokes
    std::uint16_t repeat_ms = 60;   // attack_ms..=2 x attack_ms: onsets on one finger or stroke
    std::uint16_t crossing_ms = 8;  // 0..=250: extra time per string crossed
    std::uint16_t shift_ms = 18;    // 1..=1000: hand-shift time per fret of position moved
    std::uint8_t hand_width = 4;    // 1..=4 frets under one hand position
    std::uint8_t leap = 12;         // 1..=24 semitones between consecutive notes
    BassTechnique technique = BassTechnique::Fingerstyle;
    std::uint8_t octave_free = 1;  // 1 lets a note sound in another octave of its class

    bool operator==(const BassHandLimits&) const = default;
};

inline constexpr std::size_t kMaxFretboardEvents = 16384;

struct BassFretboardError {
    enum class Kind : std::uint8_t {
        InvalidOptions,           // text
        InvalidTimeline,          // text
        TooManyEvents,            // none
        UnsupportedPitch,         // index
        UnsupportedArticulation,  // index, articulation, mode
        RequiredNoteUnreachable,  // index, start_tick
    };

    Kind kind = Kind::InvalidOptions;
    std::string text;
    std::uint64_t index = 0;
    BassArticulation articulation = BassArticulation::Finger;
    BassTechnique mode = BassTechnique::Fingerstyle;  // the technique in use
    std::uint64_t start_tick = 0;

    static BassFretboardError invalid_options(std::string text);
    static BassFretboardError invalid_timeline(std::string text);
    static BassFretboardError too_many_events();
    static BassFretboardError unsupported_pitch(std::uint64_t index);
    static BassFretboardError unsupported_articulation(std::uint64_t index,
                                                       BassArticulation articulation,
                                                       BassTechnique technique);
    static BassFretboardError required_note_unreachable(std::uint64_t index,
                                                        std::uint64_t start_tick);

    bool operator==(const BassFretboardError&) const = default;

    // "invalid fretboard policy: {}", "invalid fretboard timeline: {}",
    // "fretboard input exceeds 16384 events", "bass event {} must be a pitched
    // note in MIDI range 28..=55", "bass event {} uses unsupported articulation
    // {} for {}" (articulation and technique names), "required bass event {} at
    // tick {} has no reachable fingering under this policy".
    std::string to_string() const;
};

// The error's display text.
std::string format_bass_event_error(const BassFretboardError& error);

// Hand width 1..=4, attack 1..=1000 ms, attack <= repeat <= 2 x attack,
// crossing <= 250 ms, shift 1..=1000 ms and leap 1..=24, else InvalidOptions.
std::expected<void, BassFretboardError> validate_bass_hand_limits(const BassHandLimits& limits);

}  // namespace arranger
