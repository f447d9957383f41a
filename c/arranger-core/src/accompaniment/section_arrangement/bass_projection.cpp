/*
 * Applies one repair move to the realized bass notes of the sources and provides the state
 * handling for a search over such moves. project gathers the source notes in the given windows
 * into linked components, builds the semitone offsets allowed for each, has the register graph
 * solved, then writes pitches, durations and releases back and checks the contour. It edits the
 * sources in place and may have changed them before returning false or an error, so a caller that
 * needs the earlier state takes a snapshot first and restores it with apply. push_successor queues
 * the current state if it is new.
 */
#include "arranger/accompaniment/section_arrangement/bass_projection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/accompaniment/section_arrangement/orderings.hpp"
#include "arranger/accompaniment/section_arrangement/register_graph.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {
namespace {

constexpr std::uint64_t kMaxKey = std::numeric_limits<std::uint64_t>::max();

// One possible transposition of a component: offset is in semitones from the written pitch, and a
// lower key is tried earlier.
struct Candidate {
    std::uint64_t key = 0;
    std::int16_t offset = 0;
};

const BassEvent& written_of(const SourceBassMap& sources, const SourceNoteKey& key) {
    const SourceBass& source = source_of(sources, key.first);
    if (key.second >= source.written.size()) {
        section_invariant_failed("every note index lies inside its source");
    }
    return source.written[key.second];
}

// Gives write access to the slot itself, which may be empty; resetting it is how a note is
// released.
std::optional<BassEvent>& realized_of(SourceBassMap& sources, const SourceNoteKey& key) {
    SourceBass& source = source_of(sources, key.first);
    if (key.second >= source.realized.size()) {
        section_invariant_failed("every note index lies inside its source");
    }
    return source.realized[key.second];
}

// Offsets are counted from this pitch and not from the realized one, so repeated moves do not add
// up.
int written_pitch(const SourceBassMap& sources, const SourceNoteKey& key) {
    const BassEvent& written = written_of(sources, key);
    if (!written.pitch) section_invariant_failed("a projected note has a written pitch");
    return *written.pitch;
}

}  // namespace

// The most ticks a note may lose, rounded down so that the time is not exceeded: at 120 bpm and
// 480 ticks per quarter, 30.72 becomes 30.
std::uint64_t shortening_limit(const sequencer::Song& song) noexcept {
    const double ticks = static_cast<double>(song.tempo_bpm) * 32.0 *
                         static_cast<double>(song.ticks_per_quarter) / 60000.0;
    return base::sat_cast<std::uint64_t>(std::floor(ticks));
}

// Judges the written note, so changes made to the realized one do not affect whether it may be
// released.
bool is_releasable(const SourceBassMap& sources, const SourceNoteSet& on_beat,
                   const SourceNoteKey& note) {
    const SourceBass& source = source_of(sources, note.first);
    return source.physical && !on_beat.contains(note) &&
           is_weak_ornament(written_of(sources, note));
}

std::expected<SourceNoteSet, BandError> on_beat_notes(const sequencer::Clock& clock,
                                                      std::span<const MappedBassNote> notes) {
    SourceNoteSet on_beat;
    for (const MappedBassNote& note : notes) {
        auto position = sequencer::clock_position_at(clock, note.tick);
        if (!position) return std::unexpected(admission_message(position.error().to_string()));
        // The set holds source notes and not occurrences, so one occurrence on the beat protects
        // the note everywhere. With units of 480 ticks, an offset of 960 is on the beat and 720 is
        // not. The zero test guards the modulo.
        if (position->unit_ticks != 0 && position->offset_in_bar % position->unit_ticks == 0) {
            on_beat.emplace(note.source_key, note.note_index);
        }
    }
    return on_beat;
}

// Flattens all slots into one list in map order, the same walk apply makes. The list carries no
// keys, so it fits only a map with the same sources and slot counts.
Assignment snapshot(const SourceBassMap& sources) {
    Assignment assignment;
    for (const auto& [key, source] : sources) {
        for (const auto& slot : source.realized) {
            if (!slot) {
                // Unused fields are set to zero so that equal states compare equal; the state
                // field keeps a missing pitch apart from pitch 0.
                assignment.push_back(SlotChoice{kSlotDropped, 0, 0});
            } else if (slot->pitch) {
                assignment.push_back(SlotChoice{kSlotPitched, *slot->pitch, slot->duration_ticks});
            } else {
                assignment.push_back(SlotChoice{kSlotUnpitched, 0, slot->duration_ticks});
            }
        }
    }
    return assignment;
}

void apply(SourceBassMap& sources, const Assignment& assignment) {
    std::size_t next = 0;
    for (auto& [key, source] : sources) {
        for (std::size_t i = 0; i < source.realized.size(); ++i) {
            if (next >= assignment.size())
                section_invariant_failed("an assignment covers every slot");
            // The choice is consumed before the bounds check below, so a slot without a written
            // note is skipped without shifting the choices after it.
            const SlotChoice& choice = assignment[next++];
            if (i >= source.written.size()) continue;
            if (choice.state == kSlotDropped) {
                source.realized[i].reset();
                continue;
            }
            // Starts again from the written event, so a note that was dropped earlier can be
            // restored; pitch and duration are the only fields taken from the assignment.
            BassEvent event = source.written[i];
            event.pitch = choice.state == kSlotPitched ? std::optional<std::uint8_t>(choice.pitch)
                                                       : std::nullopt;
            event.duration_ticks = choice.duration;
            source.realized[i] = std::move(event);
        }
    }
}

void push_successor(const SourceBassMap& sources, std::uint64_t focus,
                    const VisitedAssignments& visited, std::vector<RepairState>& stack) {
    Assignment assignment = snapshot(sources);
    // A state is left out if it was visited or is already waiting on the stack. The focus plays no
    // part in the comparison, and marking a state as visited is left to the caller.
    if (visited.contains(assignment)) return;
    for (const RepairState& state : stack) {
        if (state.assignment == assignment) return;
    }
    RepairState state;
    // Counted before the assignment is moved into the state below.
    state.dropped = static_cast<std::uint64_t>(
        std::count_if(assignment.begin(), assignment.end(),
                      [](const SlotChoice& choice) { return choice.state == kSlotDropped; }));
    state.focus = focus;
    state.score = projection_difference_cost(sources, 0);
    state.assignment = std::move(assignment);
    stack.push_back(std::move(state));
}

// Returns true if something changed and the contour held, and false if no offset fits, the graph
// has no solution, nothing changed or the contour broke. An error means that the move itself
// breaks a rule or that a step failed.
std::expected<bool, BandError> project(const sequencer::Song& song, SourceBassMap& sources,
                                       std::span<const MappedBassNote> notes,
                                       std::span<const HandGroup> windows,
                                       const ProjectionMove& move) {
    // 1. Only weak ornaments off the beat may be released.
    if (!move.release.empty()) {
        // All releases are checked before anything is edited. The beat test uses the whole mapped
        // list, so occurrences outside the windows count too.
        auto clock = sequencer::song_clock(song);
        if (!clock) return std::unexpected(admission_message(clock.error()));
        auto on_beat = on_beat_notes(*clock, notes);
        if (!on_beat) return std::unexpected(std::move(on_beat.error()));
        for (const SourceNoteKey& note : move.release) {
            if (!is_releasable(sources, *on_beat, note)) {
                return std::unexpected(admission_message(
                    "canonical repair attempted to omit a required or metrical bass attack"));
            }
        }
    }

    // 2. One node per source note that sounds in a window.
    std::vector<SourceNoteKey> keys;
    for (const HandGroup& window : windows) {
        for (const std::uint64_t member : window.members) {
            if (member >= notes.size()) section_invariant_failed("window members are mapped notes");
            const MappedBassNote& note = notes[member];
            SourceNoteKey key{note.source_key, note.note_index};
            if (!note.pitch || note.velocity == 0 || move.release.contains(key)) continue;
            keys.push_back(std::move(key));
        }
    }
    // Sorting brings repeated occurrences of a source note together, so unique leaves one node for
    // them and they all receive the same pitch. The binary search below needs the same order.
    stable_sort_by(keys, [](const SourceNoteKey& a, const SourceNoteKey& b) { return a < b; });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    NodeOf node_of(notes.size());
    for (std::size_t m = 0; m < notes.size(); ++m) {
        const SourceNoteKey key{notes[m].source_key, notes[m].note_index};
        const auto found = std::lower_bound(keys.begin(), keys.end(), key);
        // A released note was kept out of keys, so it gets no node. A sounding note outside the
        // windows does get one if its source note also occurs inside them.
        if (found != keys.end() && *found == key && notes[m].pitch && notes[m].velocity != 0) {
            node_of[m] = static_cast<std::uint32_t>(found - keys.begin());
        }
    }

    // 3. Components and edges.
    const RegisterComponents components =
        register_components(keys.size(), windows, notes, sources, node_of, move.release);
    const std::vector<RegisterEdge> edges =
        register_edges(windows, notes, sources, node_of, components.component_of);

    // 4. Domains: proposals nearest the focus, then current offsets, then
    // octaves; 0 first among equal keys.
    std::vector<RegisterDomain> domains(components.components.size());
    std::vector<std::uint64_t> order_keys(components.components.size());
    for (std::size_t x = 0; x < components.components.size(); ++x) {
        const auto& members = components.components[x];
        std::vector<Candidate> candidates;
        for (const std::uint32_t node : members) {
            // A proposal names a target pitch for one note, but the offset it yields is tried on
            // the whole component: a pitch of 43 for a written 31 proposes +12. The distance is
            // taken from the larger position to avoid unsigned wrap.
            const auto found = move.proposals.find(keys[node]);
            if (found == move.proposals.end()) continue;
            const int written = written_pitch(sources, keys[node]);
            for (const Proposal& proposal : found->second) {
                const std::uint64_t distance = proposal.mapped_position > move.focus
                                                   ? proposal.mapped_position - move.focus
                                                   : move.focus - proposal.mapped_position;
                candidates.push_back(
                    Candidate{distance, static_cast<std::int16_t>(proposal.pitch - written)});
            }
        }
        for (const std::uint32_t node : members) {
            const auto& realized = realized_of(sources, keys[node]);
            if (!realized || !realized->pitch) {
                section_invariant_failed("a projected note sounds a pitch");
            }
            // The current offsets rank just ahead of the plain octaves, so without a closer
            // proposal the present register is preferred.
            candidates.push_back(Candidate{
                kMaxKey - 1,
                static_cast<std::int16_t>(*realized->pitch - written_pitch(sources, keys[node]))});
        }
        for (const std::int16_t octave : {-24, -12, 0, 12, 24}) {
            candidates.push_back(Candidate{kMaxKey, octave});
        }
        // Equal keys are ordered by size of offset, then the lower one first, so the octaves come
        // out as 0, -12, 12, -24, 24.
        stable_sort_by(candidates, [](const Candidate& a, const Candidate& b) {
            if (a.key != b.key) return a.key < b.key;
            const int ma = std::abs(a.offset);
            const int mb = std::abs(b.offset);
            if (ma != mb) return ma < mb;
            return a.offset < b.offset;
        });
        // Taken before pinning, which replaces the candidates but leaves the component's rank
        // alone. The list is not empty here, since the octaves were just added.
        order_keys[x] = candidates.front().key;
        if (move.pinned) {
            const bool pinned_here =
                std::any_of(members.begin(), members.end(),
                            [&](std::uint32_t node) { return keys[node] == move.pinned->note; });
            if (pinned_here) candidates = {Candidate{order_keys[x], move.pinned->offset}};
        }
        RegisterDomain& domain = domains[x];
        for (const Candidate& candidate : candidates) {
            const std::int16_t offset = candidate.offset;
            // The first copy of an offset has the best rank, so later copies are skipped.
            if (std::find(domain.begin(), domain.end(), offset) != domain.end()) continue;
            // An offset must suit all members at once. Each pitch has to stay in the bass range,
            // and a member from a non-physical source allows only offset 0.
            const bool fits = std::all_of(members.begin(), members.end(), [&](std::uint32_t node) {
                const int pitch = written_pitch(sources, keys[node]) + offset;
                if (pitch < kLowestBassPitch || pitch > kHighestBassPitch) return false;
                if (offset != 0 && !source_of(sources, keys[node].first).physical) return false;
                // Outside the max tempo pass a note must keep its current pitch: written 40 and
                // realized 52 leave only +12. If members currently have different offsets, none
                // fits; otherwise the pass can change just durations and releases.
                if (!move.max_tempo_pass) {
                    const auto& realized = realized_of(sources, keys[node]);
                    if (!realized || realized->pitch != std::optional<std::uint8_t>(
                                                            static_cast<std::uint8_t>(pitch))) {
                        return false;
                    }
                }
                return true;
            });
            if (fits) domain.push_back(offset);
        }
        // One component without an allowed offset is enough to reject the move, and nothing has
        // been edited yet.
        if (domain.empty()) return false;
    }

    // 5. Components led by proposals first, nearest the focus first.
    std::vector<std::uint32_t> order(components.components.size());
    for (std::uint32_t x = 0; x < order.size(); ++x) order[x] = x;
    stable_sort_by(order, [&](std::uint32_t a, std::uint32_t b) {
        if (order_keys[a] != order_keys[b]) return order_keys[a] < order_keys[b];
        return a < b;
    });

    // 6. Solve.
    auto solved = solve_register_graph(domains, edges, order);
    if (!solved) return std::unexpected(std::move(solved.error()));
    if (!*solved) return false;

    // 7. Apply to the physical members.
    bool changed = false;
    const std::uint64_t limit = shortening_limit(song);
    for (std::size_t x = 0; x < components.components.size(); ++x) {
        const std::int16_t offset = domains[x].front();
        for (const std::uint32_t node : components.components[x]) {
            const SourceNoteKey& key = keys[node];
            // Notes from non-physical sources take part in the graph as fixed points but are not
            // rewritten.
            if (!source_of(sources, key.first).physical) continue;
            const BassEvent& written = written_of(sources, key);
            auto& realized = realized_of(sources, key);
            const auto pitch = static_cast<std::uint8_t>(written_pitch(sources, key) + offset);
            std::uint64_t duration = realized->duration_ticks;
            // The shortest proposed duration wins, even if another proposal supplied the offset.
            // An entry in proposals must hold at least one proposal, since front() is read.
            // Without an entry the current duration stays.
            if (const auto found = move.proposals.find(key); found != move.proposals.end()) {
                duration = found->second.front().duration;
                for (const Proposal& proposal : found->second) {
                    duration = std::min(duration, proposal.duration);
                }
            }
            // Both bounds are measured from the written duration, so shortening cannot build up
            // over several moves. With a limit of 30, a written 100 may go down to 70. A written
            // 41 may go down to 21, its half rounded up.
            const std::uint64_t minimum = written.duration_ticks / 2 + written.duration_ticks % 2;
            if (base::sat_sub(written.duration_ticks, duration) > limit || duration < minimum) {
                return std::unexpected(admission_message(
                    fmt::format("source {} note {} would exceed its original active-clock gate "
                                "budget",
                                key.first, key.second)));
            }
            if (realized->pitch != std::optional<std::uint8_t>(pitch) ||
                realized->duration_ticks != duration) {
                changed = true;
            }
            realized->pitch = pitch;
            realized->duration_ticks = duration;
        }
    }

    // 8. Releases.
    for (const SourceNoteKey& key : move.release) {
        auto& realized = realized_of(sources, key);
        // A slot that is already empty is passed over and does not count as a change.
        if (!realized) continue;
        if (!is_weak_ornament(*realized)) {
            return std::unexpected(
                admission_message("canonical repair attempted to omit a required note"));
        }
        realized.reset();
        changed = true;
    }

    // 9. Only a change is judged.
    if (!changed) return false;
    // Runs after the releases, so the neighbours of a released note are compared directly with
    // each other.
    return contour_preserved(sources, notes, windows);
}

}  // namespace arranger
