#pragma once
// The group oracle: whether the notes of one physical window can be played as
// they stand by the fixed hand model, and if not, what a relaxed attempt
// allows; and the per-note updates an accepted witness implies.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// A hand group's stretch that the oracle judges.
using PhysicalWindow = HandGroup;

// The fixed hand model of the oracle: no phrase release, the whole gate
// retained, the electric and acoustic hands, `octave_free` from the run flag.
BassHandSettings oracle_hand_settings(bool run_flag) noexcept;

// One fretboard admission at the song's tempo and what it handed back.
struct ReachabilityRun {
    std::vector<BassEvent> events;
    BassAdmissionOutcome result;
};

ReachabilityRun reachability_run(const sequencer::Song& song, BassInstrumentKind mode,
                                 std::vector<BassEvent> events, bool flag);

// The event an admission error names: the changed reference's index, the
// fretboard error's index, a contour violation's earlier note, else 0.
std::uint64_t admission_error_index(const BassTempoRealizationError& error) noexcept;

struct OracleVerdict {
    std::optional<std::uint64_t> strict_failure;   // mapped position
    std::optional<std::uint64_t> relaxed_failure;  // mapped position
    std::vector<BassEvent> events;                 // of the accepted run
    std::optional<BassReachability> witness;
    std::optional<std::string> message;
    bool satisfied = false;

    bool operator==(const OracleVerdict&) const = default;
};

struct WitnessUpdate {
    std::string source_key;
    std::uint64_t note_index = 0;
    std::uint64_t mapped_position = 0;
    std::uint64_t duration = 0;
    std::uint8_t pitch = 0;

    bool operator==(const WitnessUpdate&) const = default;
};

struct WitnessUpdates {
    std::vector<WitnessUpdate> updates;
    std::vector<SourceNoteKey> released;  // removed notes of physical sources
    std::vector<std::string> locked;      // fixed sources the witness would change
    std::vector<std::pair<std::uint64_t, FretWitnessEntry>> frets;

    bool operator==(const WitnessUpdates&) const = default;
};

// One event per member, in member order, with the window's technique.
std::vector<BassEvent> window_events(const PhysicalWindow& window,
                                     std::span<const MappedBassNote> notes,
                                     const SourceBassMap& sources);

// Strict run, relaxed run and (in the maximum-tempo pass) the octave-free
// run of one window. `selected` holds the notes that fall on a beat.
OracleVerdict consult_group_oracle(const sequencer::Song& song, const PhysicalWindow& window,
                                   std::span<const MappedBassNote> notes,
                                   const SourceBassMap& sources, const SourceNoteSet& selected,
                                   bool max_tempo_pass);

// Up to 11 mapped notes from five before `position`, the one at `position`
// marked with "*", joined with "; ".
std::string oracle_context(std::span<const MappedBassNote> notes, const SourceBassMap& sources,
                           std::uint64_t position);

// The updates, releases, locked sources and fret entries of a verdict that
// carries a witness.
WitnessUpdates witness_updates(const sequencer::Song& song, const PhysicalWindow& window,
                               const OracleVerdict& verdict, const SourceBassMap& sources,
                               std::span<const MappedBassNote> notes);

// "None" or "Some(n)".
std::string optional_pitch_text(const std::optional<std::uint8_t>& pitch);

}  // namespace arranger
