#pragma once
// The measures of the groove road: the song's chords grouped by the section
// they start in, timed in seconds, and the chords the generation can parse.
// Pure functions: safe from any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
struct SongChord;
}  // namespace sequencer

namespace arranger {

struct BassInputSection;

// Groove role of measures outside every section.
inline constexpr std::uint8_t kLooseGrooveRole = 10;

// One chord span played by the groove clock: the chord's symbol and its
// span in seconds (`chord_time_span`).
using DrumMeasure = MeasureChord;

// The measures gathered by one song section.
struct SectionMeasures {
    std::size_t section_index = 0;
    std::vector<DrumMeasure> measures;

    bool operator==(const SectionMeasures&) const = default;
};

struct DrumMeasures {
    std::vector<SectionMeasures> sections;  // song order; sections without a measure left out
    std::vector<DrumMeasure> loose;         // chords that start in no section

    bool operator==(const DrumMeasures&) const = default;
};

// A section as the groove clock plays it.
struct GrooveSection {
    std::string label;
    std::vector<DrumMeasure> measures;
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;
    std::uint8_t groove_role = 9;

    bool operator==(const GrooveSection&) const = default;
};

// The groove role of a section role byte: 0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9
// (roles 2 and 3 share a groove; "no role", 10, becomes 9). A byte above 10
// counts as no role.
std::uint8_t section_groove_role(std::uint8_t section_role) noexcept;

// Per section in song order, the chord positions (in the given order) whose
// chord is still free and starts inside the section; then every position
// whose chord is still free as a loose measure. A chord is played at most
// once. Positions that name no chord of the song are passed over.
DrumMeasures collect_drum_measures(const sequencer::Song& song,
                                   const std::vector<std::uint64_t>& chord_positions);

// The measure of every listed chord whose `used` flag is not set, in list
// order. A chord without a flag counts as free.
std::vector<DrumMeasure> leftover_measure_chords(const std::vector<std::uint64_t>& chord_positions,
                                                 const std::vector<bool>& used,
                                                 const sequencer::Song& song);

// Each section's measures as a `GrooveSection`: its label, its span in
// seconds and its groove role. Entries that name no section of the song are
// passed over.
std::vector<GrooveSection> drum_section_spans(std::vector<SectionMeasures> entries,
                                              const sequencer::Song& song);

// The bass input's twin of `drum_section_spans`: each section's measures as a
// `BassInputSection` with its label, span in seconds and groove role.
// Entries that name no section of the song are passed over.
std::vector<BassInputSection> bass_section_spans(std::vector<SectionMeasures> entries,
                                                 const sequencer::Song& song);

// The running index of every chord whose symbol parses as a chord name. For
// each chord that does not, the note "chord {id} ({symbol}) was retained in
// the song but omitted from generation" is appended to `notes`.
std::vector<std::uint64_t> parsable_chord_indices(const std::vector<sequencer::SongChord>& chords,
                                                  std::vector<std::string>& notes);

}  // namespace arranger
