/*
 * Works out what playback instructions do to a score's timeline before any stroke is placed. Both
 * main functions cut the song at every tick where something may change and walk the pieces in
 * order, so testing the start of a piece decides all of it. resolve_guitar_controls merges the
 * comping instructions with the score's silent spans into one list of records.
 * build_controlled_harmony takes such a list and derives which chord sounds where, which spans
 * rest and which roles are still used. Both carry state from piece to piece, so the order of the
 * walk matters.
 */
#include "arranger/strum/planner/compose/controls/timeline.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "arranger/strum/planner/admission/validation.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;

// Callers must keep kind below 8, because a higher bit is lost in the cast to eight bits. Kind 3
// gives binary 1000.
constexpr std::uint8_t kind_bit(std::uint8_t kind) {
    return static_cast<std::uint8_t>(1u << kind);
}

// The sorted, distinct cut points of a timeline.
std::vector<std::uint64_t> distinct(std::vector<std::uint64_t> bounds) {
    // Sorting comes first because unique removes only neighbouring duplicates. A repeated cut
    // would otherwise create a piece of zero length.
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    return bounds;
}

void add_intervals(std::vector<std::uint64_t>& bounds, const TickIntervals& intervals) {
    for (const auto& [start, end] : intervals) {
        bounds.push_back(start);
        bounds.push_back(end);
    }
}

// Index of the instruction holding the tick (start <= tick < end), if any.
std::optional<std::size_t> instruction_at(std::span<const PlaybackInstruction> list,
                                          std::uint64_t tick) {
    const PlaybackInstruction* found = find_span_at_tick(list, tick);
    if (!found) return std::nullopt;
    // The pointer difference is an index only because the found span lies inside the list that was
    // passed in.
    return static_cast<std::size_t>(found - list.data());
}

// Index of the entry holding the tick (start <= tick < end), if any.
std::optional<std::size_t> entry_at(std::span<const HarmonicEntry> entries, std::uint64_t tick) {
    // Needs entries sorted by start and not overlapping. The search finds the first entry starting
    // after the tick, which leaves the one before it as the sole candidate; its end is then
    // checked because the tick may lie in a gap.
    const auto after =
        std::upper_bound(entries.begin(), entries.end(), tick,
                         [](std::uint64_t t, const HarmonicEntry& e) { return t < e.start_tick; });
    if (after == entries.begin()) return std::nullopt;
    const auto at = after - 1;
    if (tick >= at->end_tick) return std::nullopt;
    return static_cast<std::size_t>(at - entries.begin());
}

bool has_action(const PlaybackInstruction& instruction, CompingAction action) {
    return comping_action(instruction.action) == action;
}

bool is_attack(const PlaybackInstruction& instruction) {
    return has_action(instruction, CompingAction::Hold) ||
           has_action(instruction, CompingAction::Shot) ||
           has_action(instruction, CompingAction::Restrike);
}

}  // namespace

// Collects the spans whose kind is in the bit set and joins those that overlap or touch. Spans 0
// to 480, 480 to 960 and 1200 to 1440 become 0 to 960 and 1200 to 1440. The result is sorted and
// disjoint, as tick_in_intervals requires.
TickIntervals merge_span_intervals(std::span<const TickSpan> spans, std::uint8_t kinds) {
    std::vector<TickSpan> chosen;
    for (const TickSpan& span : spans) {
        // The range test must come before the shift, since kinds has room for eight kinds only.
        if (span.kind < 8 && (kinds & kind_bit(span.kind)) != 0) chosen.push_back(span);
    }
    base::stable_merge_sort(chosen,
                            [](const TickSpan& a, const TickSpan& b) { return a.start < b.start; });
    TickIntervals merged;
    for (const TickSpan& span : chosen) {
        if (!merged.empty() && span.start <= merged.back().second) {
            // The maximum matters for a nested span: 240 to 480 inside 0 to 960 must not pull the
            // end back to 480.
            merged.back().second = std::max(merged.back().second, span.end);
        } else {
            merged.emplace_back(span.start, span.end);
        }
    }
    return merged;
}

bool tick_in_intervals(std::span<const std::pair<std::uint64_t, std::uint64_t>> intervals,
                       std::uint64_t tick) noexcept {
    const auto after =
        std::upper_bound(intervals.begin(), intervals.end(), tick,
                         [](std::uint64_t t, const std::pair<std::uint64_t, std::uint64_t>& i) {
                             return t < i.first;
                         });
    // Intervals include their start but not their end, so 480 is outside 0 to 480. An empty list
    // contains nothing.
    return after != intervals.begin() && tick < (after - 1)->second;
}

// Yields one record per piece that is either silent or under a comping instruction. Silence
// overrides the instruction, and what remains of the instruction afterwards is rewritten so that
// it does not strike a second time.
std::expected<std::vector<PlaybackInstruction>, GuitarCaptureError> resolve_guitar_controls(
    const sequencer::Song& song, const GuitarScore& assembled) {
    // The whole timeline is validated before filtering, so an error in another part also stops the
    // call.
    const auto timeline =
        sequencer::validate_playback_instructions(song.playback_instructions, song.length_ticks);
    if (!timeline) {
        return std::unexpected(
            GuitarCaptureError::source_composition(timeline.error().to_string()));
    }
    std::vector<PlaybackInstruction> comping;
    for (const PlaybackInstruction& instruction : *timeline) {
        if (instruction.part == InstructionPart::Comping) comping.push_back(instruction);
    }
    const TickIntervals silences = merge_span_intervals(
        assembled.spans, kind_bit(kSpanDisabledSource) | kind_bit(kSpanCompingRest));

    // Starting with both ends of the song makes the pieces cover all of it. An instruction at 0 to
    // 960 with a silence at 480 to 720 gives cuts at 0, 480, 720 and 960.
    std::vector<std::uint64_t> cuts{0, song.length_ticks};
    for (const PlaybackInstruction& instruction : comping) {
        cuts.push_back(instruction.start_tick);
        cuts.push_back(instruction.end_tick);
    }
    add_intervals(cuts, silences);
    const std::vector<std::uint64_t> bounds = distinct(std::move(cuts));

    std::vector<PlaybackInstruction> records;
    // Set once a silence has interrupted a hold or its continuation. While it stays set, later
    // pieces of that hold suppress attacks, because the chord has been cut off and must not come
    // back by itself.
    bool carried = false;
    std::optional<std::size_t> previous;
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        const std::uint64_t from = bounds[p];
        const std::uint64_t next = bounds[p + 1];
        const std::optional<std::size_t> inside = instruction_at(comping, from);
        // Entering or leaving instructions clears the flag. Between two different instructions it
        // survives only into a continuation that starts exactly where the earlier one ended, and
        // only if the earlier action code is at most 1. Within one instruction it is left alone.
        if (!(inside && previous)) {
            if (inside || previous) carried = false;
        } else if (*inside != *previous) {
            const PlaybackInstruction& now = comping[*inside];
            const PlaybackInstruction& before = comping[*previous];
            if (!has_action(now, CompingAction::HoldContinuation) || before.action > 1) {
                carried = false;
            } else {
                carried = carried && from == before.end_tick;
            }
        }
        previous = inside;

        std::uint8_t action = 0;
        if (tick_in_intervals(silences, from)) {
            action = static_cast<std::uint8_t>(CompingAction::Silence);
            if (inside && (has_action(comping[*inside], CompingAction::HoldContinuation) ||
                           has_action(comping[*inside], CompingAction::Hold))) {
                carried = true;
            }
        } else if (!inside) {
            // A stretch with neither silence nor instruction gets no record, which leaves the
            // score's own strokes in force there.
            continue;
        } else {
            const PlaybackInstruction& instruction = comping[*inside];
            const bool at_start = from == instruction.start_tick;
            action = instruction.action;
            const auto kind = comping_action(action);
            // A shot strikes once, at its start. Shot 0 to 480 with a silence at 120 to 240
            // becomes a shot to 120, silence to 240, then suppressed attacks to 480.
            if (kind == CompingAction::Shot && !at_start) {
                action = static_cast<std::uint8_t>(CompingAction::SuppressAttacks);
            } else if ((kind == CompingAction::HoldContinuation || kind == CompingAction::Hold ||
                        kind == CompingAction::Restrike) &&
                       carried) {
                // Hold 0 to 960 with a silence at 480 to 720 ends up as a hold to 480, silence to
                // 720 and suppressed attacks to 960.
                action = static_cast<std::uint8_t>(CompingAction::SuppressAttacks);
            } else if (kind == CompingAction::Hold && !at_start) {
                action = static_cast<std::uint8_t>(CompingAction::HoldContinuation);
            }
        }
        // Tested before the push, so the list never grows past the limit.
        if (records.size() >= kMaxGuitarInstructions) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("resolved guitar control capacity"));
        }
        records.push_back({from, next, action, InstructionPart::Comping});
    }

    // The rewritten records go through the same validation as the input, and the validated list is
    // what callers receive.
    auto resolved = sequencer::validate_playback_instructions(records, song.length_ticks);
    if (!resolved) {
        return std::unexpected(
            GuitarCaptureError::source_composition(resolved.error().to_string()));
    }
    return std::move(*resolved);
}

// Returns entries, their source indices, rest spans and a reduced role list. Entries and
// source_entries grow together and must stay parallel. The controls must be in time order.
std::expected<ControlledHarmony, GuitarCaptureError> build_controlled_harmony(
    const GuitarScore& assembled, std::span<const PlaybackInstruction> controls) {
    const TickIntervals disabled =
        merge_span_intervals(assembled.spans, kind_bit(kSpanDisabledSource));
    const TickIntervals no_chord = merge_span_intervals(assembled.spans, kind_bit(kSpanNoChord));
    const std::span<const HarmonicEntry> entries(assembled.entries);

    std::vector<std::uint64_t> cuts{0, assembled.length_ticks};
    for (const HarmonicEntry& entry : entries) {
        cuts.push_back(entry.start_tick);
        cuts.push_back(entry.end_tick);
    }
    for (const PlaybackInstruction& control : controls) {
        cuts.push_back(control.start_tick);
        cuts.push_back(control.end_tick);
    }
    add_intervals(cuts, disabled);
    add_intervals(cuts, no_chord);
    const std::vector<std::uint64_t> bounds = distinct(std::move(cuts));

    ControlledHarmony out;
    // Whether a strike is still ringing, while held remembers which assembled entry it took. Under
    // an instruction these two decide the chord, not the entry at the current tick: a hold at 0 to
    // 1920 struck on a chord ending at 960 keeps that chord to 1920.
    bool struck = false;
    std::optional<std::size_t> held;
    std::optional<std::size_t> previous;
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        const std::uint64_t from = bounds[p];
        const std::uint64_t next = bounds[p + 1];
        const std::optional<std::size_t> inside = instruction_at(controls, from);
        // Falling out of the instructions ends the strike, so a continuation after a gap has
        // nothing to continue.
        if (previous && !inside) struck = false;
        if (inside && inside != previous) {
            const PlaybackInstruction& control = controls[*inside];
            // An action code without a known meaning is handled as suppressed attacks, which
            // changes neither struck nor held.
            switch (comping_action(control.action).value_or(CompingAction::SuppressAttacks)) {
                case CompingAction::HoldContinuation: {
                    // A continuation must directly follow a hold or another continuation whose
                    // strike is still ringing. The test relies on previous still naming the
                    // earlier instruction, so that variable is updated only further down.
                    const bool chained =
                        previous && controls[*previous].end_tick == from &&
                        (has_action(controls[*previous], CompingAction::HoldContinuation) ||
                         has_action(controls[*previous], CompingAction::Hold)) &&
                        struck;
                    if (!chained) {
                        return std::unexpected(GuitarCaptureError::control(
                            "a performed hold continuation has no captured preceding strike"));
                    }
                    break;
                }
                case CompingAction::Hold:
                case CompingAction::Shot:
                case CompingAction::Restrike: {
                    // The strike takes its fingering from the entry at its start tick; in a gap
                    // between chords there is none to play.
                    const auto entry = entry_at(entries, from);
                    if (!entry) {
                        return std::unexpected(GuitarCaptureError::control(
                            "an instruction strike needs its captured concrete guitar fingering"));
                    }
                    held = entry;
                    struck = true;
                    break;
                }
                // A chord struck earlier goes on ringing through this, and if nothing was struck
                // the piece stays silent.
                case CompingAction::SuppressAttacks:
                    break;
                case CompingAction::Silence:
                    struck = false;
                    break;
            }
        }
        // An attack starts its own entry, so that the strike lands on an
        // entry start even where the chord was already sounding.
        const bool attack_here = inside && inside != previous && is_attack(controls[*inside]);
        previous = inside;

        std::optional<std::size_t> sounding;
        if (inside) {
            if (!has_action(controls[*inside], CompingAction::Silence) && struck) sounding = held;
        } else {
            sounding = entry_at(entries, from);
        }
        if (sounding) {
            // Adjoining pieces of one source entry are joined unless an attack falls here. Two
            // shots at 0 to 480 and 480 to 960 on the same chord therefore give two entries, each
            // with its own start.
            if (!attack_here && !out.entries.empty() && out.source_entries.back() == *sounding &&
                out.entries.back().end_tick == from) {
                out.entries.back().end_tick = next;
            } else {
                // The copy still carries the role index of the assembled score, which the loop at
                // the end translates.
                HarmonicEntry copy = entries[*sounding];
                copy.start_tick = from;
                copy.end_tick = next;
                out.entries.push_back(std::move(copy));
                out.source_entries.push_back(*sounding);
            }
        }

        std::optional<std::uint8_t> rest;
        // The order sets the priority: a disabled source wins over an instructed silence, and a
        // no-chord span counts only where nothing sounds, so a chord held across it is not
        // reported as a rest.
        if (tick_in_intervals(disabled, from)) {
            rest = kSpanDisabledSource;
        } else if (inside && has_action(controls[*inside], CompingAction::Silence)) {
            rest = kSpanCompingRest;
        } else if (!sounding && tick_in_intervals(no_chord, from)) {
            rest = kSpanNoChord;
        }
        if (rest) {
            if (!out.spans.empty() && out.spans.back().kind == *rest &&
                out.spans.back().end == from) {
                out.spans.back().end = next;
            } else {
                out.spans.push_back({from, next, *rest});
            }
        }
        // Each piece adds at most one entry and one span, so checking here stops growth just past
        // the limit.
        if (out.entries.size() > kMaxHarmonicEntries || out.spans.size() > kMaxGuitarTickSpans) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("controlled guitar span capacity"));
        }
    }

    // Copies only the roles still in use, numbered by first appearance. Entries with roles 4, 1
    // and 4 end up with 0, 1 and 0, and the new list holds the old roles 4 and 1.
    std::map<std::uint64_t, std::uint64_t> role_map;
    for (HarmonicEntry& entry : out.entries) {
        const auto found = role_map.find(entry.role_index);
        if (found != role_map.end()) {
            entry.role_index = found->second;
            continue;
        }
        // Checked only for a role not seen before, since one already in the map passed this test
        // earlier.
        if (entry.role_index >= assembled.roles.size()) {
            return std::unexpected(lost_admitted_reference());
        }
        const std::uint64_t index = out.roles.size();
        out.roles.push_back(assembled.roles[entry.role_index]);
        role_map.emplace(entry.role_index, index);
        entry.role_index = index;
    }
    return out;
}

}  // namespace arranger
