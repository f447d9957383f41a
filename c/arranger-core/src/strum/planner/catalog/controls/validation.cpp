/*
 * Checks that the comping controls captured in a guitar score agree with the gestures and note
 * releases stored beside them. admit_guitar_controls tests the instruction list as a whole, then
 * the sweep of each gesture, and last each instruction by its action. Strikes go to admit_strike,
 * which looks up the gesture on the same tick, compares its strings with the fingering and, for a
 * hold, recomputes where the struck notes must end. The lookup tables in ControlState are built
 * once, after the list checks, and shared read-only by those strikes. Nothing is altered: the
 * result is success or the first error met.
 */
#include "arranger/strum/planner/catalog/controls/validation.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/admission/validation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;

constexpr std::size_t kStrings = fret::kGuitarStrings;
// The gap a held string leaves before the same string is struck again.
constexpr std::uint64_t kReleaseMarginMs = 10;

std::unexpected<GuitarCaptureError> refuse(const char* message) {
    return std::unexpected(GuitarCaptureError::performance(message));
}

// Clamps at zero because a wrapped unsigned difference would be a huge tick, which the std::min
// calls below would then ignore: 5 minus 8 gives 0.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Holds a reference to the score and raw pointers into score.notes, so the score must outlive this
// object and its notes must not move meanwhile.
struct ControlState {
    const GuitarScore& score;
    float tempo = 0.0f;
    GuitarNoteMap notes;
    // Keeps the order of score.notes. next_on_string bisects these lists, so start ticks must
    // ascend within each string.
    std::array<std::vector<const GuitarNote*>, kStrings> by_string;
    // One item for each entry that at least one note refers to, with the start of the first such
    // note; an entry without notes is absent and so never counts as a coming chord change.
    std::vector<SoundingEntry> sounding;
    std::uint64_t margin = 0;

    explicit ControlState(const GuitarScore& s)
        : score(s), tempo(physical_planning_tempo(s)), notes(s.notes) {
        std::vector<bool> seen(s.entries.size(), false);
        for (const GuitarNote& note : s.notes) {
            if (note.string < kStrings) by_string[note.string].push_back(&note);
            if (note.entry_index < seen.size() && !seen[note.entry_index]) {
                seen[note.entry_index] = true;
                sounding.push_back({note.entry_index, note.start_tick});
            }
        }
        // The list was filled in note order, but next_sounding_entry bisects on entry_index and
        // needs it ascending.
        std::stable_sort(sounding.begin(), sounding.end(),
                         [](const SoundingEntry& a, const SoundingEntry& b) {
                             return a.entry_index < b.entry_index;
                         });
        margin = ticks(kReleaseMarginMs);
    }

    // Uses the tempo fixed at construction, so the release margin and the hand-change time are
    // converted on the same scale.
    std::uint64_t ticks(std::uint64_t ms) const {
        return ms_to_ticks_ceil(static_cast<double>(ms), tempo, score.ticks_per_quarter);
    }

    // The first note on the note's string that starts after it.
    const GuitarNote* next_on_string(const GuitarNote& note) const {
        const auto& list = by_string[note.string];
        // The test is "not later than", which skips the note itself and others on the same tick:
        // with starts 0, 480 and 960, the note at 480 yields 960. The caller must have checked the
        // string index already.
        const auto later = std::partition_point(list.begin(), list.end(), [&](const GuitarNote* n) {
            return n->start_tick <= note.start_tick;
        });
        return later == list.end() ? nullptr : *later;
    }
};

std::expected<void, GuitarCaptureError> admit_strike(const ControlState& state,
                                                     std::span<const PlaybackInstruction> timeline,
                                                     const PlaybackInstruction& instruction) {
    const GuitarScore& score = state.score;
    // Relies on gestures ascending by onset. The search stops at the first gesture not before the
    // instruction, so a second comparison is needed to tell an exact hit from a merely later
    // gesture.
    const auto strike_at = std::partition_point(
        score.gestures.begin(), score.gestures.end(),
        [&](const GuitarGesture& g) { return g.onset_tick < instruction.start_tick; });
    if (strike_at == score.gestures.end() || strike_at->onset_tick != instruction.start_tick) {
        return refuse("guitar Hold/Shot is missing its exact physical strike");
    }
    const GuitarGesture& strike = *strike_at;
    if (strike.entry_index >= score.entries.size())
        return std::unexpected(lost_admitted_reference());
    const HarmonicEntry& entry = score.entries[strike.entry_index];
    if (entry.role_index >= score.roles.size()) return std::unexpected(lost_admitted_reference());

    std::vector<const GuitarNote*> struck;
    std::array<bool, kStrings> played{};
    for (const std::uint64_t key : strike.note_keys) {
        const GuitarNote* note = state.notes.find(key);
        if (!note || note->string >= kStrings) return std::unexpected(lost_admitted_reference());
        played[note->string] = true;
        struck.push_back(note);
    }
    // Tests equality in both directions: striking a muted string is refused just as leaving out a
    // chord string is.
    for (std::size_t s = 0; s < kStrings; ++s) {
        if (played[s] != (entry.fingering[s].kind != fret::StringKind::Muted)) {
            return refuse("guitar instruction strike omits a physical chord string");
        }
    }

    const auto chain_end = hold_chain_end(timeline, instruction.start_tick);
    if (!chain_end) return {};  // shots and restrikes leave their releases free
    // The release is the earliest of several limits. If the entry ends at 1920, the hold chain at
    // 1800, and the next chord starts at 1920 but needs 100 ticks of preparation, the limits are
    // 1920, 1800 and 1820, and the bound is 1800.
    std::uint64_t bound = std::min(entry.end_tick, *chain_end);
    std::optional<SoundingEntry> change;
    if (const auto next = next_sounding_entry(state.sounding, strike)) {
        change = state.sounding[*next];
    } else if (score.witness.looping != 0 && !state.sounding.empty()) {
        // In a looping score the hand goes from the last sounding entry back to the first, whose
        // onset is moved on by one length: onset 0 in a score of 7680 ticks counts as 7680.
        change = state.sounding.front();
        change->first_onset = base::sat_add(change->first_onset, score.length_ticks);
    }
    if (change) {
        if (change->entry_index >= score.entries.size()) {
            return std::unexpected(lost_admitted_reference());
        }
        const HarmonicEntry& following = score.entries[change->entry_index];
        const PreparationRequirement requirement = chord_change_preparation(
            entry.fingering, entry.pitches, following.fingering, following.pitches,
            hand_bounds(score.roles[entry.role_index].configuration));
        bound = std::min(
            bound, saturating_sub(change->first_onset, state.ticks(requirement.milliseconds)));
    }
    // Each string may have to stop before the common bound. With a bound of 1800 and a margin of
    // 10 ticks, a string struck again at 1760 must end at 1750, while the others end at 1800. A
    // release that is too early is refused as well as one that is too late.
    for (const GuitarNote* note : struck) {
        std::uint64_t expected = bound;
        if (const GuitarNote* later = state.next_on_string(*note)) {
            expected = std::min(bound, saturating_sub(later->start_tick, state.margin));
        }
        if (note->end_tick != expected) {
            return refuse(
                "held guitar string release differs from the actual hold and hand-change boundary");
        }
    }
    return {};
}

}  // namespace

// Returns a position in the list, not an entry index: for entries 0, 2 and 5, a gesture of entry 2
// yields position 2, which is entry 5. The list must ascend by entry_index.
std::optional<std::size_t> next_sounding_entry(std::span<const SoundingEntry> entries,
                                               const GuitarGesture& gesture) noexcept {
    const auto later = std::partition_point(
        entries.begin(), entries.end(),
        [&](const SoundingEntry& e) { return e.entry_index <= gesture.entry_index; });
    if (later == entries.end()) return std::nullopt;
    return static_cast<std::size_t>(later - entries.begin());
}

std::expected<void, GuitarCaptureError> admit_guitar_controls(const GuitarScore& score) {
    const std::vector<PlaybackInstruction>& instructions = score.instructions;
    if (instructions.empty()) return {};
    for (const PlaybackInstruction& instruction : instructions) {
        if (instruction.part != sequencer::InstructionPart::Comping) {
            return refuse("a guitar score may only capture comping controls");
        }
    }
    const auto timeline =
        sequencer::validate_playback_instructions(instructions, score.length_ticks);
    if (!timeline)
        return std::unexpected(GuitarCaptureError::performance(timeline.error().to_string()));
    // The stored list must already equal what the validator returns, so the code below can work on
    // the stored instructions themselves.
    if (!sequencer::playback_instructions_equal(*timeline, instructions)) {
        return refuse("guitar controls must be canonical");
    }
    for (const GuitarGesture& gesture : score.gestures) {
        if (!sweep_respects_instructions(instructions, gesture.onset_tick,
                                         gesture.last_onset_tick)) {
            return refuse("physical guitar sweep crosses a suppressed attack boundary");
        }
    }

    const ControlState state(score);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const PlaybackInstruction& instruction = instructions[i];
        const auto action = comping_action(instruction.action);
        if (!action) continue;
        switch (*action) {
            // The item directly before must end on this exact tick and itself be a hold or a
            // continuation. A hold from 0 to 960 can be continued at 960, not at 970. As each
            // continuation passes the same test, an accepted chain leads back to a real Hold.
            case CompingAction::HoldContinuation: {
                const bool chained =
                    i > 0 && instructions[i - 1].end_tick == instruction.start_tick &&
                    (comping_action(instructions[i - 1].action) == CompingAction::Hold ||
                     comping_action(instructions[i - 1].action) == CompingAction::HoldContinuation);
                if (!chained)
                    return refuse("hold continuation lacks its contiguous captured strike");
                break;
            }
            case CompingAction::SuppressAttacks:
            case CompingAction::Silence:
                break;
            case CompingAction::Hold:
            case CompingAction::Shot:
            case CompingAction::Restrike:
                if (auto admitted = admit_strike(state, instructions, instruction); !admitted) {
                    return admitted;
                }
                break;
        }
    }
    return {};
}

}  // namespace arranger
