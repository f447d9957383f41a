/*
 * Searches for one assignment of the source bass notes that the group oracle accepts in every
 * window at once. search_common_witness pops a state, applies it to the shared SourceBassMap, maps
 * and groups the notes, and has split_physical_windows cut the groups into the windows the oracle
 * judges. If one fails, the collected proposals are projected into successor states, which
 * order_repair_stack sorts and trims before the next pop. The caller's map is edited in place, so
 * a tried move is undone before the next one starts.
 */
#include "arranger/accompaniment/section_arrangement/repair_search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {
namespace {

bool physical_note(const SourceBassMap& sources, std::span<const MappedBassNote> notes,
                   std::uint64_t position) {
    if (position >= notes.size()) section_invariant_failed("group members are mapped notes");
    return source_of(sources, notes[position].source_key).physical;
}

// An empty value leaves the running minimum alone, and an empty minimum takes the first value it
// meets: 7, nothing, 3 and 5 leave 3.
void keep_smallest(std::optional<std::uint64_t>& smallest, const std::optional<std::uint64_t>& v) {
    if (v && (!smallest || *v < *smallest)) smallest = v;
}

std::string locked_reason(const std::set<std::string>& locked, const std::string& previous) {
    std::string keys;
    for (const std::string& key : locked) {
        if (!keys.empty()) keys += ", ";
        keys += fmt::format("\"{}\"", key);
    }
    return fmt::format("preserved/locked sources: {{{}}}; {}", keys, previous);
}

}  // namespace

// A lone non-physical note between physical ones stays inside the window, while a run of two or
// more cuts it and only the run's outer notes are kept as edges. With P for physical, the group P
// a b P becomes the windows P a and b P, whereas P a P stays whole. A leading run keeps its last
// note and a trailing run its first. Groups without a physical note yield no window.
WindowSplit split_physical_windows(std::span<const HandGroup> groups,
                                   std::span<const MappedBassNote> notes,
                                   const SourceBassMap& sources) {
    WindowSplit split;
    // Inner notes of a long run appear in no window, so the source keys of the whole run are
    // recorded here and become the first texts of the witness. Indexing notes is in range because
    // physical_note has already checked each pending member.
    const auto add_gap_keys = [&](const std::vector<std::uint64_t>& pending) {
        if (pending.size() < 2) return;
        for (const std::uint64_t member : pending) split.gap_keys.insert(notes[member].source_key);
    };
    for (const HandGroup& group : groups) {
        const bool any_physical =
            std::any_of(group.members.begin(), group.members.end(),
                        [&](std::uint64_t m) { return physical_note(sources, notes, m); });
        if (!any_physical) continue;
        PhysicalWindow current{{}, group.mode};
        std::vector<std::uint64_t> pending;
        bool seen_physical = false;
        for (const std::uint64_t member : group.members) {
            if (!physical_note(sources, notes, member)) {
                pending.push_back(member);
                continue;
            }
            if (!pending.empty()) {
                if (seen_physical && pending.size() >= 2) {
                    current.members.push_back(pending.front());
                    split.windows.push_back(std::move(current));
                    current = PhysicalWindow{{}, group.mode};
                }
                current.members.push_back(pending.back());
                add_gap_keys(pending);
                pending.clear();
            }
            current.members.push_back(member);
            seen_physical = true;
        }
        if (!pending.empty()) {
            current.members.push_back(pending.front());
            add_gap_keys(pending);
        }
        split.windows.push_back(std::move(current));
    }
    return split;
}

// The search pops from the back, so the best state must sort last: fewest dropped, then highest
// focus, then lowest score. Trimming to the frontier therefore erases from the front, where the
// worst states are.
void order_repair_stack(std::vector<RepairState>& stack) {
    stable_sort_by(stack, [](const RepairState& a, const RepairState& b) {
        if (a.dropped != b.dropped) return a.dropped > b.dropped;
        if (a.focus != b.focus) return a.focus < b.focus;
        return a.score > b.score;
    });
    if (stack.size() > kRepairFrontier) {
        stack.erase(stack.begin(),
                    stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - kRepairFrontier));
    }
}

// On success sources holds the accepted assignment, because no move has been tried since it was
// applied. On an error the map stays wherever the search stopped, so a caller that needs the old
// contents must take a snapshot first.
std::expected<CommonWitness, BandError> search_common_witness(
    const sequencer::Song& song, std::span<const sequencer::PerformedPart> occurrences,
    bool keep_source_labels, SourceBassMap& sources, bool max_tempo_pass) {
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(admission_message(clock.error()));

    std::vector<RepairState> stack;
    stack.push_back(RepairState{snapshot(sources), 0, 0, 0});
    VisitedAssignments visited;
    std::uint64_t counter = 0;
    std::string last_reason;
    const auto exhausted = [&] {
        return std::unexpected(BandError::locked(fmt::format(
            "source-canonical bass admission has no common witness after {} states (limit {}, "
            "frontier {}); {}",
            counter, kRepairStateLimit, kRepairFrontier, last_reason)));
    };

    while (true) {
        if (stack.empty()) return exhausted();
        RepairState state = std::move(stack.back());
        stack.pop_back();
        arranger::apply(sources, state.assignment);
        // Assignments are marked when popped, not when pushed, so this catches one that was pushed
        // again before its first visit. A repeat still counts towards the limit.
        if (visited.contains(state.assignment)) {
            ++counter;
            if (counter >= kRepairStateLimit) return exhausted();
            continue;
        }
        visited.insert(state.assignment);

        auto mapped = map_source_bass(sources, occurrences, keep_source_labels);
        if (!mapped) return std::unexpected(std::move(mapped.error()));
        const std::vector<MappedBassNote>& notes = *mapped;
        auto on_beat = on_beat_notes(*clock, notes);
        if (!on_beat) return std::unexpected(std::move(on_beat.error()));
        const HandRuns runs = group_hand_runs(notes, sources);
        const WindowSplit split = split_physical_windows(runs.groups, notes, sources);

        ProposalMap proposals;
        SourceNoteSet released;
        std::set<std::string> locked;
        FretWitnessMap frets;
        std::optional<std::uint64_t> strict_failure;
        std::optional<std::uint64_t> relaxed_failure;
        bool satisfied = true;
        // The loop goes on past a failing window, so the failure positions, proposals and locked
        // keys cover the whole song before moves are built.
        for (const PhysicalWindow& window : split.windows) {
            const OracleVerdict verdict =
                consult_group_oracle(song, window, notes, sources, *on_beat, max_tempo_pass);
            keep_smallest(strict_failure, verdict.strict_failure);
            keep_smallest(relaxed_failure, verdict.relaxed_failure);
            if (verdict.message) last_reason = *verdict.message;
            if (verdict.witness) {
                // Outside the maximum-tempo pass a witness may not leave out notes, and one that
                // does ends the search instead of being repaired.
                if (!max_tempo_pass && !verdict.witness->omitted.empty()) {
                    return std::unexpected(admission_message(
                        "native bass realization would remove a maximum-tempo selected note"));
                }
                WitnessUpdates updates = witness_updates(song, window, verdict, sources, notes);
                // Several mapped positions can lead back to one source note, so their proposals
                // are gathered under its key and handed to project together.
                for (WitnessUpdate& update : updates.updates) {
                    proposals[SourceNoteKey{update.source_key, update.note_index}].push_back(
                        Proposal{update.mapped_position, update.duration, update.pitch});
                }
                for (SourceNoteKey& note : updates.released) released.insert(std::move(note));
                for (std::string& key : updates.locked) locked.insert(std::move(key));
                for (const auto& [position, entry] : updates.frets) frets[position] = entry;
            }
            satisfied = satisfied && verdict.satisfied;
        }

        if (satisfied) {
            // A contour mismatch is final: states still on the stack are not tried.
            if (!contour_preserved(sources, notes, split.windows)) {
                return std::unexpected(admission_message(
                    "common source bass witness changes the original musical contour"));
            }
            CommonWitness witness;
            witness.texts.assign(split.gap_keys.begin(), split.gap_keys.end());
            for (std::string& text : technique_change_notes(runs.boundaries, notes, frets, song)) {
                witness.texts.push_back(std::move(text));
            }
            witness.frets = std::move(frets);
            // Counts the states finished before this one, so a witness found in the first state
            // reports 0.
            witness.states = counter;
            return witness;
        }

        // Expand.
        const std::uint64_t focus =
            relaxed_failure ? *relaxed_failure : (strict_failure ? *strict_failure : 0);
        const Assignment saved = snapshot(sources);
        const SourceNoteSet no_release;
        // The saved assignment is applied again after each attempt, so the next move starts from
        // the same state and not from a projected one. A projection that yields false adds no
        // successor; only an error stops the search.
        const auto try_move = [&](const ProjectionMove& move) -> std::expected<void, BandError> {
            auto projected = project(song, sources, notes, split.windows, move);
            if (!projected) return std::unexpected(std::move(projected.error()));
            if (*projected) push_successor(sources, focus, visited, stack);
            arranger::apply(sources, saved);
            return {};
        };

        if (auto moved = try_move(ProjectionMove{proposals, no_release, focus, max_tempo_pass, {}});
            !moved) {
            return std::unexpected(std::move(moved.error()));
        }
        if (max_tempo_pass) {
            std::set<std::uint64_t> members;
            for (const PhysicalWindow& window : split.windows) {
                members.insert(window.members.begin(), window.members.end());
            }
            // Covers two notes before the focus to one after it, clamped to the list: focus 5 of
            // 20 notes gives 3 to 6, and focus 1 gives 0 to 2.
            const std::uint64_t first = focus < 2 ? 0 : focus - 2;
            const std::uint64_t last = std::min<std::uint64_t>(notes.size() - 1, focus + 1);
            for (std::uint64_t h = first; h <= last && h < notes.size(); ++h) {
                if (!physical_note(sources, notes, h) || !members.contains(h)) continue;
                for (const std::int16_t shift : {-12, 12, -24, 24, 0}) {
                    const PinnedNote pinned{SourceNoteKey{notes[h].source_key, notes[h].note_index},
                                            shift};
                    if (auto moved =
                            try_move(ProjectionMove{proposals, no_release, focus, true, pinned});
                        !moved) {
                        return std::unexpected(std::move(moved.error()));
                    }
                }
            }
            if (relaxed_failure) {
                // Releases up to three notes before the failure, one at a time: focus 5 gives 2, 3
                // and 4, focus 2 gives 0 and 1, and focus 0 gives none. Capping the step at focus
                // keeps the unsigned subtraction from wrapping.
                for (std::uint64_t h = focus - std::min<std::uint64_t>(focus, 3); h < focus; ++h) {
                    const SourceNoteKey note{notes[h].source_key, notes[h].note_index};
                    if (!is_releasable(sources, *on_beat, note)) continue;
                    const SourceNoteSet single{note};
                    if (auto moved = try_move(ProjectionMove{proposals, single, focus, true, {}});
                        !moved) {
                        return std::unexpected(std::move(moved.error()));
                    }
                }
            }
        }
        if (!released.empty()) {
            if (auto moved =
                    try_move(ProjectionMove{proposals, released, focus, max_tempo_pass, {}});
                !moved) {
                return std::unexpected(std::move(moved.error()));
            }
        }

        if (!locked.empty()) last_reason = locked_reason(locked, last_reason);
        order_repair_stack(stack);
        ++counter;
        if (counter >= kRepairStateLimit) return exhausted();
    }
}

}  // namespace arranger
