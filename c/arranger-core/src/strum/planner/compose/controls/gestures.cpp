/*
 * Rebuilds the picked strokes of a score after playback instructions have been laid over it.
 * Strokes from the assembled score are copied as candidates onto the controlled entries, and each
 * entry ends up with one required stroke, taken from a complete strum of its source entry where
 * there is one. The candidates then pass in time order through the instruction-boundary,
 * pick-recovery, loop-seam and gate stages, where an optional stroke is dropped with a recorded
 * reason and a required one that cannot fit fails the whole call. Only what survives all stages is
 * written out, with fresh keys. The controlled score must already hold its entries, roles and
 * instructions.
 */
#include "arranger/strum/planner/compose/controls/gestures.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/admission/validation.hpp"
#include "arranger/strum/planner/catalog/score.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;

// Limit on the notes visited by the gate stage, summed over its passes rather than per pass. With
// 1,000 notes kept throughout, 4,000 passes would use it up, so repeated removals cannot make the
// work grow without bound.
constexpr std::uint64_t kGateScanBudget = 4'000'000;
// Gap left between the end of a note and the next attack on the same string.
constexpr double kRepluckMarginMs = 10.0;

constexpr std::string_view kYieldsToStrike =
    "captured optional role yields to the exact instruction strike and pick recovery";
constexpr std::string_view kCannotFitAfter =
    "captured role cannot fit after the instruction strike";
constexpr std::string_view kYieldsToBoundary =
    "captured role yields to the explicit attack boundary";
constexpr std::string_view kYieldsToLoop =
    "captured final role yields to the actual controlled loop boundary";
constexpr std::string_view kYieldsToGates =
    "captured role yields to instruction gates, same-string recovery and actual hand preparation";

// The smaller value is subtracted from the larger because a negative int result would turn into a
// huge unsigned distance on return.
std::uint64_t string_distance(std::uint8_t a, std::uint8_t b) {
    return a > b ? a - b : b - a;
}

// Milliseconds as ticks at the controlled score's planning tempo.
struct Ticks {
    float tempo;
    std::uint64_t ppq;
    std::uint64_t operator()(double ms) const { return ms_to_ticks_ceil(ms, tempo, ppq); }
};

// Neither index is checked here. place_controlled_gestures calls references_hold first so that its
// later calls stay in range.
const GuitarRole& role_of(const GuitarScore& score, std::uint64_t entry) {
    return score.roles[score.entries[entry].role_index];
}

// These three actions strike the strings when their instruction starts; the others only shape or
// mute what is there.
bool is_attack(const PlaybackInstruction& control) {
    const auto action = comping_action(control.action);
    return action == CompingAction::Hold || action == CompingAction::Shot ||
           action == CompingAction::Restrike;
}

// The returned function keeps a reference to the map, so the map must be a live local for as long
// as the lookup is used.
NoteLookup lookup_of(const GuitarNoteMap& map) {
    return [&map](std::uint64_t key) { return map.find(key); };
}

// Checks that every reference of the controlled score resolves.
bool references_hold(const GuitarScore& score) {
    // Running this once up front lets role_of and the later stages index roles without testing
    // each time.
    for (const HarmonicEntry& entry : score.entries) {
        if (entry.role_index >= score.roles.size()) return false;
    }
    return true;
}

// Whether the notes play exactly the strings the entry's grip sounds.
bool plays_grip(std::span<const GuitarNote* const> notes, const HarmonicEntry& entry) {
    // The comparison works both ways: a grip string that is not played fails, and so does a played
    // string that the grip mutes. Two notes on one string count once.
    std::array<bool, fret::kGuitarStrings> played{};
    for (const GuitarNote* note : notes) {
        // A null note stands for a key that did not resolve, so it counts as not playing the grip
        // instead of being dereferenced.
        if (!note || note->string >= fret::kGuitarStrings) return false;
        played[note->string] = true;
    }
    for (std::size_t s = 0; s < fret::kGuitarStrings; ++s) {
        if (played[s] != (entry.fingering[s].kind != fret::StringKind::Muted)) return false;
    }
    return true;
}

bool plays_grip(const std::vector<GuitarNote>& notes, const HarmonicEntry& entry) {
    std::vector<const GuitarNote*> pointers;
    for (const GuitarNote& note : notes) pointers.push_back(&note);
    return plays_grip(pointers, entry);
}

}  // namespace

// Copies a stroke to a new onset and hands it to another entry, shifting every note by the same
// amount so that the stagger between strings and the note lengths survive. With an onset of 960
// and a target of 1440, a note at 970 to 1200 becomes 1450 to 1680. The copied gesture still lists
// its old note keys; they stay stale until the output stage of place_controlled_gestures renumbers
// them.
std::expected<ControlCandidate, GuitarCaptureError> reposition_gesture(const GuitarGesture& gesture,
                                                                       const NoteLookup& notes,
                                                                       std::uint64_t entry,
                                                                       std::uint64_t target,
                                                                       const GuitarScore& score) {
    if (entry >= score.entries.size()) return std::unexpected(lost_admitted_reference());
    const HarmonicEntry& owner = score.entries[entry];
    const auto move = [&](std::uint64_t tick) {
        // The direction is chosen before subtracting because ticks are unsigned and a backward
        // move would otherwise wrap around.
        return target >= gesture.onset_tick ? base::sat_add(tick, target - gesture.onset_tick)
                                            : base::sat_sub(tick, gesture.onset_tick - target);
    };
    ControlCandidate candidate;
    candidate.gesture = gesture;
    candidate.gesture.entry_index = entry;
    candidate.gesture.onset_tick = target;
    candidate.gesture.last_onset_tick = move(gesture.last_onset_tick);
    candidate.notes.reserve(gesture.note_keys.size());
    for (const std::uint64_t key : gesture.note_keys) {
        const GuitarNote* found = notes(key);
        if (!found) return std::unexpected(lost_admitted_reference());
        // The note is copied before being changed, so one source stroke can be placed on several
        // entries.
        GuitarNote note = *found;
        note.start_tick = move(note.start_tick);
        note.end_tick = move(note.end_tick);
        note.entry_index = entry;
        note.entry_identity = owner.identity;
        note.source_identity = owner.source_identity;
        candidate.notes.push_back(std::move(note));
    }
    return candidate;
}

// Tells whether one pick can get from the last note of the earlier stroke to the first note of the
// later one in time. This relies on notes being listed in the order they are struck. A stroke
// without notes never conflicts.
bool pick_recovery_allows(const ControlCandidate& earlier, const ControlCandidate& later,
                          const GuitarScore& score, bool wrap) {
    if (earlier.notes.empty() || later.notes.empty()) return true;
    const GuitarNote& last = earlier.notes.back();
    const GuitarNote& first = later.notes.front();
    // The limits come from the role of the earlier stroke, even when the later one belongs to a
    // different role.
    const HandBounds bounds =
        hand_bounds(role_of(score, earlier.gesture.entry_index).configuration);
    const Ticks ticks{physical_planning_tempo(score), score.ticks_per_quarter};
    // A fixed time plus a time per string crossed. With 40 ms fixed and 5 ms per string, going
    // from string 5 to string 2 needs 40 + 3 * 5 = 55 ms.
    const std::uint64_t needed =
        ticks(static_cast<double>(std::uint64_t{bounds.pick_recovery_ms} +
                                  string_distance(last.string, first.string) *
                                      std::uint64_t{bounds.pick_recovery_ms_per_string}));
    std::uint64_t start = first.start_tick;
    // Across the loop seam the later stroke belongs to the next pass: in a loop of 7680 ticks, a
    // first note at 0 is compared as if it started at 7680.
    if (wrap) start = base::sat_add(start, score.length_ticks);
    return start >= base::sat_add(last.start_tick, needed);
}

// Only notes the reason; taking the candidate out is left to the caller. It must run before the
// candidate is popped or moved away, since it reads the gesture.
void record_omission(GuitarScore& score, const ControlCandidate& candidate,
                     std::string_view reason) {
    score.witness.omissions.push_back({score.entries[candidate.gesture.entry_index].identity,
                                       std::string(reason), candidate.gesture.onset_tick});
}

bool is_complete_template(const GuitarGesture& gesture, const NoteLookup& notes,
                          const HarmonicEntry& entry) {
    std::vector<const GuitarNote*> played;
    // A key that is not found adds a null pointer, which makes plays_grip answer false, so a
    // broken stroke is treated as incomplete and not as an error.
    for (const std::uint64_t key : gesture.note_keys) played.push_back(notes(key));
    return plays_grip(played, entry);
}

// Replaces the notes and gestures of the controlled score. source_entries gives, for each
// controlled entry, the index of the assembled entry it came from. With template_fallback, an
// entry whose source lacks a complete strum may still be built. Omissions are recorded as the
// stages run, so an error can leave some of them in the witness.
std::expected<void, GuitarCaptureError> place_controlled_gestures(
    const GuitarScore& assembled, std::span<const std::uint64_t> source_entries,
    GuitarScore& controlled, ControlEntryContext& context, bool template_fallback) {
    if (source_entries.size() != controlled.entries.size() || !references_hold(controlled)) {
        return std::unexpected(lost_admitted_reference());
    }
    // This is a view into the controlled score, so its instruction list must not be resized while
    // the function runs.
    const std::span<const PlaybackInstruction> controls(controlled.instructions);
    const Ticks ticks{physical_planning_tempo(controlled), controlled.ticks_per_quarter};
    const std::uint64_t ppq = controlled.ticks_per_quarter;
    const bool looping = controlled.witness.looping != 0;

    const GuitarNoteMap assembled_notes(assembled.notes);
    const NoteLookup lookup = lookup_of(assembled_notes);
    // Gesture indices grouped by assembled entry, in score order, so the front of a bucket is the
    // first stroke listed for that entry.
    std::vector<std::vector<std::size_t>> buckets(assembled.entries.size());
    for (std::size_t g = 0; g < assembled.gestures.size(); ++g) {
        const std::uint64_t entry = assembled.gestures[g].entry_index;
        if (entry >= buckets.size()) return std::unexpected(lost_admitted_reference());
        buckets[entry].push_back(g);
    }

    // 1. Candidates, entry by entry.
    std::vector<ControlCandidate> running;
    std::uint64_t note_count = 0;
    for (std::size_t e = 0; e < controlled.entries.size(); ++e) {
        const HarmonicEntry& entry = controlled.entries[e];
        const std::uint64_t from = source_entries[e];
        if (from >= assembled.entries.size()) return std::unexpected(lost_admitted_reference());
        const std::vector<std::size_t>& bucket = buckets[from];

        const GuitarGesture* templ = nullptr;
        // Only the first stroke is considered as template, and only if it sounds the whole grip of
        // its source entry. A partial stroke copied to a strike would leave chord strings silent.
        if (!bucket.empty() && is_complete_template(assembled.gestures[bucket.front()], lookup,
                                                    assembled.entries[from])) {
            templ = &assembled.gestures[bucket.front()];
        }
        if (!templ && !template_fallback) {
            return std::unexpected(GuitarCaptureError::controlled_template());
        }

        std::vector<ControlCandidate> candidates;
        for (const std::size_t g : bucket) {
            const GuitarGesture& gesture = assembled.gestures[g];
            // A source entry may have been split into several controlled ones, so each takes just
            // the strokes inside its own range. Strokes under an instruction are left out because
            // the instruction decides what sounds there. For an entry at 0 to 960 with an
            // instruction from 480 to 960, onsets 0 and 240 stay and 480 goes.
            if (gesture.onset_tick < entry.start_tick || gesture.onset_tick >= entry.end_tick ||
                find_span_at_tick(controls, gesture.onset_tick)) {
                continue;
            }
            // The target equals the present onset, so no tick moves; the call is made to rebind
            // the notes to the controlled entry.
            auto placed = reposition_gesture(gesture, lookup, e, gesture.onset_tick, controlled);
            if (!placed) return std::unexpected(placed.error());
            candidates.push_back(std::move(*placed));
        }

        const PlaybackInstruction* control = find_span_at_tick(controls, entry.start_tick);
        // The start ticks must match exactly. An instruction that began before this entry has
        // already struck, and striking again here would add an attack nobody asked for.
        if (control && control->start_tick == entry.start_tick && is_attack(*control)) {
            std::optional<ControlCandidate> attack;
            if (templ) {
                auto placed = reposition_gesture(*templ, lookup, e, entry.start_tick, controlled);
                if (!placed) return std::unexpected(placed.error());
                attack = std::move(*placed);
            } else {
                auto strike = locate_control_entry(context, controlled, e, entry.start_tick);
                if (!strike) return std::unexpected(strike.error());
                // The strike's notes have their own keys, so they need a lookup of their own and
                // not the one over the assembled notes.
                const GuitarNoteMap strike_notes(strike->notes);
                auto placed = reposition_gesture(strike->gesture, lookup_of(strike_notes), e,
                                                 entry.start_tick, controlled);
                if (!placed) return std::unexpected(placed.error());
                attack = std::move(*placed);
            }
            const GuitarRole& role = controlled.roles[entry.role_index];
            if (comping_action(control->action) == CompingAction::Hold) {
                // A hold rings to the end of its chain of continuations, or to the end of its own
                // instruction when no chain end is found.
                const std::uint64_t end =
                    hold_chain_end(controls, entry.start_tick).value_or(control->end_tick);
                for (GuitarNote& note : attack->notes) note.end_tick = end;
            } else if (!role.chart_pulse) {
                // The ring share is a percentage of a quarter note: 50 at 960 ticks per quarter
                // gives 480 ticks. The role's minimum gate wins when it is longer. Roles with
                // chart_pulse set skip this and keep the copied note lengths.
                const std::uint64_t share = catalog_ring_share(role.texture);
                const std::uint64_t gate =
                    std::max(share * ppq / 100, ticks(role.configuration.min_gate_ms));
                for (GuitarNote& note : attack->notes) {
                    note.end_tick = base::sat_add(note.start_tick, gate);
                }
            }
            attack->required = true;
            candidates.push_back(std::move(*attack));
        }

        // The instruction strike was appended last and has to move to its place in time, because
        // the code below treats the front as the entry's opening stroke.
        base::stable_merge_sort(candidates,
                                [](const ControlCandidate& a, const ControlCandidate& b) {
                                    return a.gesture.onset_tick < b.gesture.onset_tick;
                                });
        if (!candidates.empty()) {
            // The opening stroke must state the full chord. When the first surviving stroke is
            // partial, the template replaces it at the same onset; without a template it is kept
            // as it is.
            if (templ && !plays_grip(candidates.front().notes, entry)) {
                auto placed = reposition_gesture(*templ, lookup, e,
                                                 candidates.front().gesture.onset_tick, controlled);
                if (!placed) return std::unexpected(placed.error());
                candidates.front() = std::move(*placed);
            }
            candidates.front().required = true;
        } else {
            // Here the entry starts under an instruction that adds no strike of its own, so
            // inventing one would contradict that instruction.
            if (control) {
                return std::unexpected(GuitarCaptureError::source_composition(
                    "a suppressed source has no captured preceding guitar strike"));
            }
            if (!templ) {
                return std::unexpected(GuitarCaptureError::source_composition(
                    "uncontrolled picked span has no captured attack"));
            }
            // Outside any instruction, an entry that lost all its strokes is restruck at its start
            // so that the chord is heard.
            auto placed = reposition_gesture(*templ, lookup, e, entry.start_tick, controlled);
            if (!placed) return std::unexpected(placed.error());
            placed->required = true;
            candidates.push_back(std::move(*placed));
        }
        // Appending entry by entry keeps the list grouped by entry, which the listing of first
        // attacks in the gate stage depends on.
        for (ControlCandidate& candidate : candidates) {
            note_count += candidate.notes.size();
            running.push_back(std::move(candidate));
        }
        if (note_count > kMaxGuitarNotes) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("controlled guitar event capacity"));
        }
    }

    // 2. Control boundaries and pick recovery.
    std::vector<ControlCandidate> kept;
    for (ControlCandidate& candidate : running) {
        const GuitarGesture& gesture = candidate.gesture;
        // The range tested runs from the first to the last string onset, since a strum that begins
        // before a boundary may still be crossing strings when it arrives.
        if (!sweep_respects_instructions(controls, gesture.onset_tick, gesture.last_onset_tick)) {
            if (candidate.required) {
                return std::unexpected(GuitarCaptureError::physical_witness(
                    gesture.onset_tick,
                    "complete captured guitar sweep does not fit the instruction boundary"));
            }
            record_omission(controlled, candidate, kYieldsToBoundary);
            continue;
        }
        if (candidate.required) {
            // A required stroke pushes out optional ones before it until the pick has time or
            // another required stroke is reached. If 100 ticks are needed, a required stroke at
            // 960 removes an optional one at 900 but leaves one at 480.
            while (!kept.empty() && !kept.back().required &&
                   !pick_recovery_allows(kept.back(), candidate, controlled, false)) {
                record_omission(controlled, kept.back(), kYieldsToStrike);
                kept.pop_back();
            }
        }
        // After the loop above, a required candidate can only get stuck on another required one,
        // and that clash is an error. An optional candidate never displaces anything and is simply
        // skipped.
        if (!kept.empty() && !pick_recovery_allows(kept.back(), candidate, controlled, false)) {
            if (!candidate.required) {
                record_omission(controlled, candidate, kCannotFitAfter);
                continue;
            }
            return std::unexpected(GuitarCaptureError::physical_witness(
                gesture.onset_tick,
                "captured harmonic entries cannot satisfy one-pick recovery at the instruction"));
        }
        kept.push_back(std::move(candidate));
    }

    // 3. The loop seam.
    while (looping && kept.size() > 1 &&
           !pick_recovery_allows(kept.back(), kept.front(), controlled, true)) {
        // The tail gives way and not the front, because the front is the required opening stroke
        // of the first entry. A lone stroke is not compared with itself.
        if (kept.back().required) {
            return std::unexpected(GuitarCaptureError::physical_witness(
                0, "controlled cyclic harmonic entries cannot satisfy one-pick recovery"));
        }
        record_omission(controlled, kept.back(), kYieldsToLoop);
        kept.pop_back();
    }

    // 4. Gates, until a pass removes nothing. Every pass starts from the
    // candidates' own note ends.
    const std::uint64_t margin = ticks(kRepluckMarginMs);
    std::uint64_t scanned = 0;
    std::vector<std::vector<std::uint64_t>> ends;
    // Dropping a stroke can give its neighbours more room, so release times and note ends are
    // worked out afresh after each removal. Each repeated pass has removed at least one stroke, so
    // the loop ends.
    while (true) {
        for (const ControlCandidate& candidate : kept) {
            scanned = base::sat_add(scanned, std::uint64_t{candidate.notes.size()});
        }
        if (scanned > kGateScanBudget) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("controlled gate admission scan budget"));
        }

        // Latest tick at which the hand may still hold each entry. It starts at the entry's end
        // and is only ever lowered.
        std::vector<std::uint64_t> release(controlled.entries.size());
        for (std::size_t e = 0; e < controlled.entries.size(); ++e) {
            release[e] = controlled.entries[e].end_tick;
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> listed;  // entry, first attack
        for (const ControlCandidate& candidate : kept) {
            if (candidate.notes.empty()) continue;
            const std::uint64_t e = candidate.gesture.entry_index;
            // Comparing with the last listed entry is enough to avoid duplicates, because the
            // strokes of one entry are adjacent.
            if (listed.empty() || listed.back().first != e) {
                listed.emplace_back(e, candidate.notes.front().start_tick);
            }
        }
        const auto prepare = [&](std::uint64_t earlier, std::uint64_t later, std::uint64_t attack) {
            const HarmonicEntry& a = controlled.entries[earlier];
            const HarmonicEntry& b = controlled.entries[later];
            const PreparationRequirement requirement =
                chord_change_preparation(a.fingering, a.pitches, b.fingering, b.pitches,
                                         hand_bounds(role_of(controlled, earlier).configuration));
            // The hand must leave early enough to form the next grip. With the next attack at 1920
            // and a change worth 100 ticks, the entry has to let go by 1820 even if it ends at
            // 1920.
            release[earlier] = std::min(
                release[earlier],
                base::sat_sub(attack, ticks(static_cast<double>(requirement.milliseconds))));
        };
        for (std::size_t i = 0; i + 1 < listed.size(); ++i) {
            prepare(listed[i].first, listed[i + 1].first, listed[i + 1].second);
        }
        // In a loop the last grip must also lead back into the first, whose attack is taken one
        // loop length later.
        if (looping && !listed.empty()) {
            prepare(listed.back().first, listed.front().first,
                    base::sat_add(listed.front().second, controlled.length_ticks));
        }

        ends.assign(kept.size(), {});
        // Removal waits until the scan is over, because next_attack holds positions in kept that
        // would shift.
        std::vector<bool> marked(kept.size(), false);
        std::array<std::optional<std::pair<std::uint64_t, std::size_t>>, fret::kGuitarStrings>
            next_attack{};
        // Walking backwards means that, for each stroke, the next attack on each string by a later
        // stroke is already known.
        for (std::size_t k = kept.size(); k-- > 0;) {
            const ControlCandidate& candidate = kept[k];
            const std::uint64_t e = candidate.gesture.entry_index;
            const std::uint64_t gate = ticks(role_of(controlled, e).configuration.min_gate_ms);
            ends[k].resize(candidate.notes.size());
            for (std::size_t i = 0; i < candidate.notes.size(); ++i) {
                const GuitarNote& note = candidate.notes[i];
                const std::uint64_t start = note.start_tick;
                const std::uint64_t least = base::sat_add(start, gate);
                const std::uint64_t limit = std::min(release[e], note.end_tick);
                std::uint64_t cut = limit;
                bool blamed = false;
                if (note.string >= fret::kGuitarStrings) {
                    return std::unexpected(lost_admitted_reference());
                }
                if (const auto& next = next_attack[note.string]) {
                    // The note stops before the string is struck again, or at its limit if that
                    // comes first. With start 480, gate 120, limit 960, margin 20 and the next
                    // attack at 720, it ends at 700, past the least end of 600.
                    cut = std::min(base::sat_sub(next->first, margin), limit);
                    if (cut < least) {
                        // Dropping the next stroke helps only if this note would otherwise reach
                        // its minimum gate and that stroke is optional. Otherwise the current
                        // stroke carries the blame.
                        if (limit < least || kept[next->second].required) {
                            blamed = true;
                        } else {
                            marked[next->second] = true;
                        }
                    }
                } else if (limit < least) {
                    // With no later attack on the string, only the note's own end or the hand
                    // change can have cut it too short.
                    blamed = true;
                }
                if (blamed) {
                    if (candidate.required) {
                        return std::unexpected(GuitarCaptureError::physical_witness(
                            start,
                            "captured complete instruction entry cannot keep its minimum gate and "
                            "real hand-change preparation"));
                    }
                    marked[k] = true;
                }
                // These ends count only if the pass marks nothing; otherwise the next pass
                // overwrites them.
                ends[k][i] = cut;
                next_attack[note.string] = std::make_pair(start, k);
            }
        }
        // Leaving here guarantees that ends lines up with kept, stroke by stroke and note by note,
        // as the output below needs.
        if (std::find(marked.begin(), marked.end(), true) == marked.end()) break;
        std::vector<ControlCandidate> survivors;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (marked[k]) {
                record_omission(controlled, kept[k], kYieldsToGates);
            } else {
                survivors.push_back(std::move(kept[k]));
            }
        }
        kept = std::move(survivors);
    }

    // 5. Output.
    controlled.notes.clear();
    controlled.gestures.clear();
    for (std::size_t k = 0; k < kept.size(); ++k) {
        ControlCandidate& candidate = kept[k];
        GuitarGesture gesture = std::move(candidate.gesture);
        // Keys are positions in the output lists, so each is read from the current size before the
        // element is pushed.
        gesture.key = controlled.gestures.size();
        gesture.note_keys.clear();
        for (std::size_t i = 0; i < candidate.notes.size(); ++i) {
            GuitarNote note = std::move(candidate.notes[i]);
            // The trimmed end replaces the candidate's own, which the passes left untouched.
            note.end_tick = ends[k][i];
            note.key = controlled.notes.size();
            note.gesture_key = gesture.key;
            note.entry_index = gesture.entry_index;
            note.direction = gesture.direction;
            gesture.note_keys.push_back(note.key);
            controlled.notes.push_back(std::move(note));
        }
        controlled.gestures.push_back(std::move(gesture));
    }
    return {};
}

}  // namespace arranger
