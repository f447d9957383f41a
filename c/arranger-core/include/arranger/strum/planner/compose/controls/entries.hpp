#pragma once
// Where a controlled guitar takes an instruction attack that no captured
// strum can give: the performed chord is followed back through its section
// occurrence to the captured source score and to the captured chord with the
// same grip, and that chord is struck by the catalog planner.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/strum/planner/catalog/control_entry/strike.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// Budget of the captured material scanned by all look-ups of one composition.
inline constexpr std::uint64_t kControlEntryScanBudget = 4'000'000;

// What the look-ups of one controlled composition share. The scan count is
// never reset while the composition runs.
struct ControlEntryContext {
    const CapturedSourceScores* sources = nullptr;
    std::vector<sequencer::PerformedPart> occurrences;  // merged, in performed order
    std::uint64_t scanned = 0;
};

// The source key of a note struck from captured entry `entry` on `string`.
constexpr std::uint64_t control_note_source_key(std::uint64_t entry, std::uint8_t string) noexcept {
    return kControlNoteKeyBase + 8 * entry + string;
}

// The strike for rebuilt entry `entry` of the controlled score at performed
// tick `tick`: its source is the entry's role's source identity (else the
// entry's own), its occurrence the one holding the tick, its captured chord
// the one entry holding the relative tick with the same grip. The notes are
// in the captured score's time and carry control-entry source keys.
std::expected<GuitarStrike, GuitarCaptureError> locate_control_entry(ControlEntryContext& context,
                                                                     const GuitarScore& controlled,
                                                                     std::uint64_t entry,
                                                                     std::uint64_t tick);

// Whether two entries, each with its role, are the same grip: string states
// (frets of fretted strings), pitches, finger placements, barre and the
// guitarists' configurations.
bool fingering_matches(const HarmonicEntry& captured, const GuitarRole& captured_role,
                       const HarmonicEntry& performed, const GuitarRole& performed_role);

// Configuration equality as the guitar reads it: the feel by kind, its ratio
// only for swing; every other field exactly (floats as floats).
bool guitar_configurations_equal(const GuitarConfiguration& a,
                                 const GuitarConfiguration& b) noexcept;

}  // namespace arranger
