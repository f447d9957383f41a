#pragma once
// Whether one hand can play a bass line on a four-string bass: the standard
// hand settings, the hand states a note can be played with, the solver's
// answer, and the choice of limits for an instrument.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "arranger/accompaniment/generate/catalog_reachability/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"
#include "arranger/style/manifest.hpp"

namespace arranger {

// The bass instrument of a part; `Synth` has no physical limits.
using BassInstrument = BassInstrumentKind;

// The one set of hand settings every playability caller uses.
struct BassHandSettings {
    std::uint16_t phrase_release_ms = 32;
    BassHandLimits plucked{30, 60, 8, 18, 4, 12, BassTechnique::Fingerstyle, 1};
    BassHandLimits acoustic{35, 70, 10, 28, 3, 12, BassTechnique::Fingerstyle, 1};
    std::uint8_t retained_gate_percent = 50;

    bool operator==(const BassHandSettings&) const = default;
};

inline constexpr BassHandSettings kStandardBassHandSettings{};

// How one note is played: which string and fret, where the hand sits, and
// which finger or stroke attacks it.
struct BassHandState {
    std::uint8_t fretted = 0;  // 1 when fret > 0
    std::uint8_t finger = 0;   // fret + 1 - anchor, modulo 256
    // 0 or 1 under Fingerstyle, 2 or 3 under AlternatePick: the two fingers
    // or the two stroke directions.
    std::uint8_t technique_option = 0;
    std::uint8_t pitch = 0;          // MIDI
    std::uint8_t string_number = 0;  // 1-based, lowest string first
    std::uint8_t fret = 0;           // 0..=12
    std::uint8_t anchor = 1;         // hand position, fret 1..=12

    bool operator==(const BassHandState&) const = default;
};

// One kept note of a solved line.
struct BassPosition {
    std::uint64_t input_index = 0;   // in the solver's input
    std::uint64_t output_index = 0;  // in the realized list
    std::uint64_t start_tick = 0;
    BassHandState state;

    bool operator==(const BassPosition&) const = default;
};

// A note released early by `ticks` to give the hand time to shift.
struct BassShortening {
    std::uint64_t index = 0;  // input index
    std::uint64_t ticks = 0;

    bool operator==(const BassShortening&) const = default;
};

struct BassReachability {
    std::vector<BassPosition> positions;      // one per kept note, in time order
    std::vector<std::uint64_t> omitted;       // optional notes left out, ascending
    std::vector<std::uint64_t> reregistered;  // notes moved to another octave
    std::vector<BassShortening> shortened;
    std::uint64_t position_shifts = 0;  // consecutive kept notes whose anchors differ

    bool operator==(const BassReachability&) const = default;
};

// The hand limits that apply to an instrument: none for `Synth`; the
// acoustic set (Fingerstyle) for `Acoustic`; the plucked set with
// AlternatePick for `Pick`; for `Finger` the plucked set with AlternatePick
// when every event is picked and Fingerstyle when none is (or there are no
// events), the mixed-technique error otherwise. Limits that fail validation
// give "not reachable" around the InvalidOptions error.
std::expected<std::optional<BassHandLimits>, BassTempoRealizationError> select_bass_hand_limits(
    BassInstrument instrument, std::span<const BassEvent> events, const BassHandSettings& settings);

}  // namespace arranger
