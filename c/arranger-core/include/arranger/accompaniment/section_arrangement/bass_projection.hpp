#pragma once
// The bass projection: one move of the repair search over the realized
// lines of a source bass map. It transposes linked notes together by a
// common octave offset, shortens notes to the lengths the oracle's witnesses
// propose, drops the weak ornaments the search releases, and answers whether
// the result still keeps the written contour. It also saves, restores and
// ranks realizations for the search.
#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

namespace sequencer {
struct Song;
class Clock;
}  // namespace sequencer

namespace arranger {

// The realization of one slot.
struct SlotChoice {
    std::uint8_t state = 0;  // 0 sounding without pitch, 1 sounding with `pitch`, 2 dropped
    std::uint8_t pitch = 0;
    std::uint64_t duration = 0;

    auto operator<=>(const SlotChoice&) const = default;
};

inline constexpr std::uint8_t kSlotUnpitched = 0;
inline constexpr std::uint8_t kSlotPitched = 1;
inline constexpr std::uint8_t kSlotDropped = 2;

// One choice per realized slot of every source, in key order and slot order.
using Assignment = std::vector<SlotChoice>;
using VisitedAssignments = std::set<Assignment>;

struct RepairState {
    Assignment assignment;
    std::uint64_t dropped = 0;
    std::uint64_t focus = 0;
    std::uint64_t score = 0;

    bool operator==(const RepairState&) const = default;
};

// A witness's proposal for a source note.
struct Proposal {
    std::uint64_t mapped_position = 0;
    std::uint64_t duration = 0;
    std::uint8_t pitch = 0;

    bool operator==(const Proposal&) const = default;
};

using ProposalMap = std::map<SourceNoteKey, std::vector<Proposal>>;

// A note forced to one offset.
struct PinnedNote {
    SourceNoteKey note;
    std::int16_t offset = 0;
};

struct ProjectionMove {
    const ProposalMap& proposals;
    const SourceNoteSet& release;
    std::uint64_t focus = 0;
    bool max_tempo_pass = false;
    std::optional<PinnedNote> pinned;
};

// Ticks in 32 ms at the song's tempo, rounded down: how much a note may be
// shortened.
std::uint64_t shortening_limit(const sequencer::Song& song) noexcept;

// Re-realizes the physical sources from the windows: true when the move
// changed the realization and the result keeps the contour, false when it
// changed nothing or cannot apply, or an options error.
std::expected<bool, BandError> project(const sequencer::Song& song, SourceBassMap& sources,
                                       std::span<const MappedBassNote> notes,
                                       std::span<const HandGroup> windows,
                                       const ProjectionMove& move);

// A physical source's weak ornament that falls on no beat.
bool is_releasable(const SourceBassMap& sources, const SourceNoteSet& on_beat,
                   const SourceNoteKey& note);

// The source notes of which some mapped note falls on a beat of the clock.
std::expected<SourceNoteSet, BandError> on_beat_notes(const sequencer::Clock& clock,
                                                      std::span<const MappedBassNote> notes);

Assignment snapshot(const SourceBassMap& sources);

// Rebuilds every realized slot from its written note and its choice.
void apply(SourceBassMap& sources, const Assignment& assignment);

// Pushes the current realization unless it was visited or is on the stack.
void push_successor(const SourceBassMap& sources, std::uint64_t focus,
                    const VisitedAssignments& visited, std::vector<RepairState>& stack);

}  // namespace arranger
