#pragma once
// The guitar part of one song source as every guitar planner returns it: its
// clock, the roles it was planned with, the chord spans with their grips, the
// strokes and their notes, silences and hand preparations, and the admission
// summary that verification stores in it. Plain values; a copy is a deep copy.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/strum/planner/configuration.hpp"
#include "arranger/style/manifest.hpp"
#include "fret/octave/hand_shape.hpp"
#include "fret/octave/voicing.hpp"
#include "sequencer/model/meter.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// Bounds of a score's lists and texts.
inline constexpr std::size_t kMaxGuitarNotes = 65536;
inline constexpr std::size_t kMaxGuitarGestures = 65536;
inline constexpr std::size_t kMaxHarmonicEntries = 65536;
inline constexpr std::size_t kMaxGuitarTickSpans = 65536;
inline constexpr std::size_t kMaxGuitarInstructions = 65536;
inline constexpr std::size_t kMaxGuitarOmissions = 65536;
inline constexpr std::size_t kMaxGuitarRoles = 256;
inline constexpr std::size_t kMaxGuitarMeterPoints = 4096;
inline constexpr std::size_t kMaxGuitarIdentityBytes = 1024;
inline constexpr std::size_t kMaxGuitarChordBytes = 1024;
inline constexpr std::size_t kMaxOmissionReasonBytes = 2048;

// Schema revisions of a score.
inline constexpr std::uint32_t kGuitarSchemaOrdinary = 1;
inline constexpr std::uint32_t kGuitarSchemaInstructions = 2;
inline constexpr std::uint32_t kGuitarSchemaChartPulse = 3;

// Source keys of captured notes stay below this; keys from here up belong to
// notes made from control entries.
inline constexpr std::uint64_t kControlNoteKeyBase = std::uint64_t{1} << 52;

// Sounding MIDI pitch per string, lowest string first; absent when muted.
using StringPitches = std::array<std::optional<std::uint8_t>, fret::kGuitarStrings>;

// One hand-preparation proof at a chord boundary.
struct WitnessEntry {
    std::uint64_t from_entry = 0;  // harmonic entry that is left
    std::uint64_t to_entry = 0;    // harmonic entry that follows
    // Latest end of the left entry's fretted notes, or its first onset when
    // it has none.
    std::uint64_t release_tick = 0;
    // First onset of the following entry; plus the score length across the
    // loop seam.
    std::uint64_t next_onset_tick = 0;
    std::uint64_t preparation_ticks = 0;
    std::uint8_t hand_shift = 0;      // frets between the two grips' lowest frets
    std::uint8_t finger_changes = 0;  // weighted count of fretting changes

    bool operator==(const WitnessEntry&) const = default;
};

// Optional material a planner left out.
struct OptionalOmission {
    std::string identity;    // the harmonic entry's identity; 1..=1024 bytes
    std::string reason;      // a fixed reason; at most 2048 bytes
    std::uint64_t tick = 0;  // where it would have sounded; below the score length

    bool operator==(const OptionalOmission&) const = default;
};

// The admission summary of a score. Planners store a provisional one;
// verification replaces it with the complete one.
struct PhysicalWitness {
    // Smallest gap found by the pick-recovery proofs; absent when none ran.
    std::optional<std::uint64_t> min_pick_gap;
    std::vector<WitnessEntry> boundary_proofs;
    std::vector<OptionalOmission> omissions;  // at most 65,536
    std::uint64_t note_count = 0;
    std::uint64_t gesture_count = 0;
    std::uint32_t policy_revision = kStrumGuitarPolicy;  // equals the score's
    // The planning tempo in BPM at which every hand timing was proven.
    float tempo_ceiling = 0.0f;
    std::uint8_t looping = 0;  // 1: the last stroke leads back into the first

    // Field by field; a NaN tempo ceiling never compares equal.
    bool operator==(const PhysicalWitness&) const = default;
};

// Kinds of a tick span.
inline constexpr std::uint8_t kSpanNoChord = 0;         // silence under an explicit "N.C."
inline constexpr std::uint8_t kSpanPreparation = 1;     // the hand leaves the chord early
inline constexpr std::uint8_t kSpanDisabledSource = 2;  // a source without guitar
inline constexpr std::uint8_t kSpanCompingRest = 3;     // a comping `Silence` instruction

// A silence, rest or hand preparation: start < end <= score length.
struct TickSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t kind = kSpanNoChord;

    bool operator==(const TickSpan&) const = default;
};

// Time modes of a role.
inline constexpr std::uint8_t kTimeModeNormal = 0;
inline constexpr std::uint8_t kTimeModeHalf = 1;
inline constexpr std::uint8_t kTimeModeDouble = 2;
inline constexpr std::uint8_t kTimeModeNotApplicable = 3;

// The style and guitarist a source was planned with.
struct GuitarRole {
    StyleManifest manifest;
    // 1..=1024 bytes when present; absent on the strum road.
    std::optional<std::string> source_identity;
    GuitarConfiguration configuration;
    // Catalog road only; its revision is 1.
    std::optional<ChartPulse> chart_pulse;
    std::uint8_t time_mode = kTimeModeNotApplicable;
    // The texture family (strum road) or the catalog recipe 0..=26.
    std::uint8_t texture = 0;

    // Every field; the manifest's groove feel compares its ratio only for
    // swing. Texts by bytes; a NaN never compares equal.
    bool operator==(const GuitarRole& other) const;
};

// One planned chord span and the grip chosen for it.
struct HarmonicEntry {
    std::string identity;  // the song chord's identity; 1..=1024 bytes
    std::string chord;     // the symbol as written; at most 1024 bytes
    std::vector<fret::FingerPlacement> placements;
    // The song section holding the entry's start (the captured source key).
    std::optional<std::string> source_identity;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // start plus length, saturating
    std::uint64_t role_index = 0;
    // Candidates the voicing search kept: 1..=24, or 1..=64 on the catalog road.
    std::uint64_t voicing_count = 1;
    std::uint64_t voicing_index = 0;  // below voicing_count
    StringPitches pitches{};
    fret::Fingering fingering{};
    std::optional<fret::Barre> barre;
    std::uint8_t search_truncated = 0;  // 1: the search stopped at its budget

    // Every field, except the fret byte of a string that is not Fretted.
    bool operator==(const HarmonicEntry& other) const;
};

// Stroke directions.
inline constexpr std::uint8_t kDownStroke = 0;  // strings ascending
inline constexpr std::uint8_t kUpStroke = 1;    // strings descending

// One stroke.
struct GuitarGesture {
    std::vector<std::uint64_t> note_keys;  // 1..=6, in stroke order
    std::uint64_t key = 0;                 // unique in the score
    std::uint64_t entry_index = 0;
    std::uint64_t onset_tick = 0;       // the first note's start
    std::uint64_t last_onset_tick = 0;  // the last note's start: the end of the sweep
    std::uint8_t direction = kDownStroke;
    std::uint8_t optional = 0;  // 1 for an optional turnaround stroke

    bool operator==(const GuitarGesture&) const = default;
};

struct GuitarNote {
    std::string entry_identity;                  // its harmonic entry's identity
    std::optional<std::string> source_identity;  // its harmonic entry's source identity
    std::uint64_t key = 0;                       // unique in the score
    // Kept when notes are renumbered; seeds the humanizing of the part.
    std::uint64_t source_key = 0;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // above start_tick
    std::uint64_t gesture_key = 0;
    std::uint64_t entry_index = 0;
    std::uint8_t direction = kDownStroke;  // the gesture's
    std::uint8_t string = 0;               // 0 lowest ..= 5 highest
    std::uint8_t fret = 0;                 // 0 for an open string
    std::uint8_t pitch = 0;                // the entry's pitch for that string
    std::uint8_t velocity = 1;             // 1..=127

    bool operator==(const GuitarNote&) const = default;
};

// The complete, verified guitar part of one song source.
struct GuitarScore {
    PhysicalWitness witness;
    std::vector<sequencer::MeterPoint> meter_points;  // the source song's; at most 4096
    // Comping controls captured with the score: none under schema 1, at least
    // one under schema 2, either under schema 3.
    std::vector<sequencer::PlaybackInstruction> instructions;
    std::vector<GuitarRole> roles;        // at most 256
    std::vector<GuitarNote> notes;        // in onset order
    std::vector<GuitarGesture> gestures;  // in strict onset order
    std::vector<HarmonicEntry> entries;   // one per planned chord span, in time order
    std::vector<TickSpan> spans;
    std::uint64_t length_ticks = 0;
    std::uint32_t schema_revision = kGuitarSchemaOrdinary;
    std::uint32_t policy_revision = kStrumGuitarPolicy;
    float tempo = 120.0f;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint16_t ticks_per_quarter = 960;

    // Field by field, lists element by element.
    bool operator==(const GuitarScore&) const = default;
};

}  // namespace arranger
