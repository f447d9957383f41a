#pragma once
// Section reachability: whether the bass lines of all planned sections can be
// played together by one bass player, first at the common tempo the sections
// allow and then at the song's tempo, and the bass line of the whole
// performance that results. The same realization is written back into every
// section plan.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

namespace sequencer {
struct Song;
struct PerformedPart;
}  // namespace sequencer

namespace arranger {

using PlannedSections = std::map<std::string, AccompanimentPlan, std::less<>>;
using SectionBassLines = std::map<std::string, std::vector<BassEvent>, std::less<>>;
// (source key, note index of the earlier note) to the fret-shift gap in ticks;
// the largest value means no proven bound.
using FretShiftGaps = std::map<std::pair<std::string, std::uint64_t>, std::uint64_t, std::less<>>;

inline constexpr float kSectionTempoCeilingBpm = 320.0f;
inline constexpr std::size_t kMaxOmissionIndicesQuoted = 16;

struct SectionReachability {
    std::vector<BassEvent> bass_events;  // the whole performance's bass
    std::vector<std::string> notes;

    bool operator==(const SectionReachability&) const = default;
};

// The highest tempo every section's style and ALT TIME allow, never below
// the song's tempo.
float common_section_tempo(const PlannedSections& sections, float song_tempo);

// True when the plan's bass is held to the fretboard model: not locked, and
// composed from a catalog recipe of revision 4.
bool plan_bass_is_physical(const AccompanimentPlan& plan) noexcept;

// The plan's bass instrument: the timbre's, `Finger` without one.
BassInstrumentKind plan_bass_instrument(const AccompanimentPlan& plan) noexcept;

std::expected<SectionReachability, BandError> check_section_reachability(
    const sequencer::Song& song, std::span<const sequencer::PerformedPart> occurrences,
    bool keep_source_labels, PlannedSections& sections, float common_tempo,
    const SectionBassLines& bass_lines);

// For each pair of consecutive mapped notes of one source whose instrument
// is not Synth: the hand-shift ticks between their witness entries (28 ms per
// fret for Acoustic, 18 ms otherwise), the largest value when either entry is
// missing; per (source key, earlier note index) the largest gap seen.
FretShiftGaps fret_shift_gaps(const sequencer::Song& song, std::span<const MappedBassNote> notes,
                              const SourceBassMap& sources, const FretWitnessMap& frets);

// Touch-shapes the native realization of every unlocked section that asks
// for bass touch, against its own drums.
void apply_section_touch(const sequencer::Song& song,
                         std::span<const sequencer::PerformedPart> occurrences,
                         const PlannedSections& sections, SourceBassMap& native,
                         const FretShiftGaps& gaps);

}  // namespace arranger
