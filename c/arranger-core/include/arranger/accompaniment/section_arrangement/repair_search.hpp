#pragma once
// The repair search: one realization of every source's bass line that every
// occurrence can play with the oracle's hand model, found depth-first from an
// explicit stack of at most 128 states, keeping the 32 most promising
// candidates after every expansion.
#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"
#include "arranger/accompaniment/section_arrangement/bass_projection.hpp"
#include "arranger/accompaniment/section_arrangement/group_oracle.hpp"

namespace sequencer {
struct Song;
struct PerformedPart;
}  // namespace sequencer

namespace arranger {

inline constexpr std::uint64_t kRepairStateLimit = 128;
inline constexpr std::size_t kRepairFrontier = 32;

struct CommonWitness {
    // The keys of sources bridged by two or more fixed notes, ascending, then
    // the technique-change notes.
    std::vector<std::string> texts;
    FretWitnessMap frets;
    // States counted before the witness was found.
    std::uint64_t states = 0;

    bool operator==(const CommonWitness&) const = default;
};

// The physical windows of the hand groups and the keys of sources whose
// fixed notes two or more in a row were bridged.
struct WindowSplit {
    std::vector<PhysicalWindow> windows;
    std::set<std::string> gap_keys;

    bool operator==(const WindowSplit&) const = default;
};

WindowSplit split_physical_windows(std::span<const HandGroup> groups,
                                   std::span<const MappedBassNote> notes,
                                   const SourceBassMap& sources);

// Bottom to top: most dropped notes, earliest focus, largest score; only the
// top 32 stay.
void order_repair_stack(std::vector<RepairState>& stack);

// On return `sources` holds the realization of the last state applied.
std::expected<CommonWitness, BandError> search_common_witness(
    const sequencer::Song& song, std::span<const sequencer::PerformedPart> occurrences,
    bool keep_source_labels, SourceBassMap& sources, bool max_tempo_pass);

}  // namespace arranger
