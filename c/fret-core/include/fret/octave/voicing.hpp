#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "fret/error.hpp"

namespace fret {

// Strings of a guitar fingering; index 0 is the lowest-pitched string.
inline constexpr std::size_t kGuitarStrings = 6;
// The highest fret a guitar string may be stopped at.
inline constexpr std::uint8_t kMaxFret = 24;

enum class StringKind : std::uint8_t {
    Muted = 0,    // not played
    Open = 1,     // sounds unfretted
    Fretted = 2,  // stopped at fret 1..24
};

// The state of one string. Fret zero is never Fretted: an open string is Open.
struct StringState {
    StringKind kind = StringKind::Muted;
    std::uint8_t fret = 0;

    static constexpr StringState muted() { return {StringKind::Muted, 0}; }
    static constexpr StringState open() { return {StringKind::Open, 0}; }
    static constexpr StringState fretted(std::uint8_t fret) { return {StringKind::Fretted, fret}; }

    bool operator==(const StringState&) const = default;
};

using Fingering = std::array<StringState, kGuitarStrings>;

// The sound of one string of a voicing; a muted string is {false, 0}.
struct SoundingPitch {
    bool sounding = false;
    std::uint8_t pitch = 0;

    bool operator==(const SoundingPitch&) const = default;
};

// A realized chord shape: six sounding pitches and the fingering behind them.
struct Voicing {
    std::array<SoundingPitch, kGuitarStrings> pitches{};
    Fingering fingering{};

    bool operator==(const Voicing&) const = default;
};

// One sounding string of a voicing (string index in fingering order).
struct SoundingNote {
    std::uint64_t string = 0;
    std::uint8_t pitch = 0;

    bool operator==(const SoundingNote&) const = default;
};

// The six open-string MIDI pitches, lowest-pitched string first.
using OpenPitches = std::array<std::uint8_t, kGuitarStrings>;

// Turns a fingering into sounding pitches; fails with InvalidVoicing.
std::expected<Voicing, PhraseArrangementError> realize_voicing(const OpenPitches& open_pitches,
                                                               const Fingering& fingering);

// Checks that the states and the sounding pitches of a voicing agree.
std::expected<void, std::string> check_voicing(const Voicing& voicing);

// The sounding strings of a voicing, in string order.
std::vector<SoundingNote> sounding_notes(const Voicing& voicing);

}  // namespace fret
