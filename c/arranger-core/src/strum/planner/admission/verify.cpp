/*
 * Decides whether a guitar score can be physically played and returns a PhysicalWitness that
 * records the tightest pick gap and the left-hand preparations between entries.
 * verify_guitar_score runs the structural checks first, then gathers when each entry starts and
 * releases its frets, and in what order entries sound. From that it proves pick recovery and hand
 * preparation for neighbouring pairs and, in a looping score, for the wrap from the end back to
 * the start. The first failure ends the run with an error. check_stored_admission compares a
 * recomputed witness with the stored one, while store_admission replaces it.
 */
#include "arranger/strum/planner/admission/verify.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/catalog/controls/validation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

// The limit is inclusive: a walk of 4096 spans is accepted and the 4097th is refused.
constexpr std::size_t kMaxBarFragments = 4096;

// Returning the bare unexpected lets callers with different value types share this helper, since
// it converts to any expected with the same error type.
std::unexpected<GuitarCaptureError> refuse(const char* message) {
    return std::unexpected(GuitarCaptureError::performance(message));
}

std::unexpected<GuitarCaptureError> bounded(const char* message) {
    return std::unexpected(GuitarCaptureError::bounded_preparation(message));
}

// Milliseconds as ticks at the planning tempo, rounded up.
std::uint64_t hand_ticks(std::uint64_t ms, float tempo, const GuitarScore& score) {
    // Rounding up keeps a fractional tick from shortening a requirement: at 120 BPM and 480 ticks
    // per quarter, 10 ms is 9.6 ticks and counts as 10.
    return ms_to_ticks_ceil(static_cast<double>(ms), tempo, score.ticks_per_quarter);
}

// Subtracts the smaller from the larger so the unsigned result cannot wrap: strings 2 and 5 give 3
// in either order.
std::uint64_t string_distance(const GuitarNote& a, const GuitarNote& b) {
    return a.string > b.string ? a.string - b.string : b.string - a.string;
}

// The hand bounds of the role that plays an entry.
std::optional<HandBounds> entry_bounds(const GuitarScore& score, std::uint64_t entry) {
    // An index out of range, here or for the role below, gives nullopt, which callers report as a
    // lost reference instead of reading past the vector.
    if (entry >= score.entries.size()) return std::nullopt;
    const std::uint64_t role = score.entries[entry].role_index;
    if (role >= score.roles.size()) return std::nullopt;
    return hand_bounds(score.roles[role].configuration);
}

std::expected<void, GuitarCaptureError> check_declarations(const GuitarScore& score) {
    // The stored witness must already carry the score's policy revision, even when it is about to
    // be recomputed, so a caller of store_admission has to set it beforehand.
    if (score.schema_revision < 1 || score.schema_revision > 3 || score.policy_revision < 1 ||
        score.policy_revision > 2 || score.witness.policy_revision != score.policy_revision) {
        return refuse("unsupported guitar schema/policy revision");
    }
    // The instruction schema needs both the catalog policy and at least one instruction, and the
    // ordinary schema must have none. Any other schema passes here with or without them.
    const bool instructions_fit =
        score.schema_revision == kGuitarSchemaInstructions
            ? score.policy_revision == kCatalogGuitarPolicy && !score.instructions.empty()
            : score.schema_revision != kGuitarSchemaOrdinary || score.instructions.empty();
    if (!instructions_fit) {
        return refuse("instruction-bearing guitar requires explicit schema 2 and catalog planning");
    }
    // Sizes are tested before the loops below and the later admission steps walk these vectors. A
    // size equal to its limit is still accepted.
    if (score.roles.size() > kMaxGuitarRoles || score.notes.size() > kMaxGuitarNotes ||
        score.gestures.size() > kMaxGuitarGestures || score.entries.size() > kMaxHarmonicEntries ||
        score.spans.size() > kMaxGuitarTickSpans ||
        score.instructions.size() > kMaxGuitarInstructions ||
        score.witness.omissions.size() > kMaxGuitarOmissions ||
        score.meter_points.size() > kMaxGuitarMeterPoints) {
        return bounded("performance vector capacity");
    }
    bool any_pulse = false;
    bool pulse_fits = true;
    for (const GuitarRole& role : score.roles) {
        if (!role.chart_pulse) continue;
        any_pulse = true;
        if (score.policy_revision != kCatalogGuitarPolicy) pulse_fits = false;
    }
    // The match is required both ways: a pulse role under another schema is refused, and so is the
    // chart-pulse schema without a pulse role. A pulse role also needs the catalog policy.
    if (any_pulse != (score.schema_revision == kGuitarSchemaChartPulse) || !pulse_fits) {
        return refuse("chart-pulse guitar requires explicit schema 3 and catalog planning");
    }
    // The finite test is needed separately because NaN compares false with both tempo limits and
    // would slip through them.
    if (!std::isfinite(score.tempo) || score.tempo < sequencer::kMinTempoBpm ||
        score.tempo > sequencer::kMaxTempoBpm || score.length_ticks == 0) {
        return refuse("invalid physical clock");
    }
    return {};
}

std::expected<void, GuitarCaptureError> check_meter_spans(const GuitarScore& score,
                                                          const sequencer::Clock& clock) {
    sequencer::ClockSpanWalk walk(clock, 0, score.length_ticks);
    std::size_t fragments = 0;
    while (const auto span = sequencer::next_clock_span(walk)) {
        if (++fragments > kMaxBarFragments) return bounded("physical bar fragments");
        // Spans are counted under every policy, but only the strum policy restricts meter and
        // grouping, so the others skip the rest of the loop body.
        if (score.policy_revision != kStrumGuitarPolicy) continue;
        // No groups, or a single group of 4, counts as uniform; a split such as 2+2 does not. This
        // runs before the meter test, so a 7/8 span grouped 2+2+3 is reported as a grouping error
        // and not as a meter error.
        const bool uniform = span->beat_groups.empty() ||
                             (span->beat_groups.size() == 1 && span->beat_groups[0] == 4);
        if (!uniform) return refuse("unsupported nonuniform beat grouping");
        if (span->time_signature.numerator != 4 || span->time_signature.denominator != 4) {
            return std::unexpected(GuitarCaptureError::meter(span->time_signature.numerator,
                                                             span->time_signature.denominator));
        }
    }
    return {};
}

std::expected<void, GuitarCaptureError> check_omissions(const GuitarScore& score) {
    for (const OptionalOmission& omission : score.witness.omissions) {
        // The tick must lie inside the score, so length_ticks itself is already too late. An
        // identity is mandatory, while the reason may be empty.
        if (omission.tick >= score.length_ticks || omission.identity.empty() ||
            omission.identity.size() > kMaxGuitarIdentityBytes ||
            omission.reason.size() > kMaxOmissionReasonBytes) {
            return refuse("optional omission bounds");
        }
    }
    return {};
}

// Checks one gesture in two passes: first that each note is held for the minimum gate, then that
// the pick has time to travel between consecutive notes in note_keys order.
std::expected<void, GuitarCaptureError> check_gesture_gates(const GuitarScore& score,
                                                            const GuitarNoteMap& notes,
                                                            const GuitarGesture& gesture,
                                                            float tempo) {
    const auto bounds = entry_bounds(score, gesture.entry_index);
    if (!bounds) return std::unexpected(lost_admitted_reference());
    const std::uint64_t gate = hand_ticks(bounds->min_gate_ms, tempo, score);
    for (const std::uint64_t key : gesture.note_keys) {
        const GuitarNote* note = notes.find(key);
        if (!note) return std::unexpected(lost_admitted_reference());
        if (note->end_tick - note->start_tick < gate) {
            return std::unexpected(GuitarCaptureError::physical_witness(
                note->start_tick, "held note is shorter than declared minimum gate"));
        }
    }
    const GuitarNote* previous = nullptr;
    for (const std::uint64_t key : gesture.note_keys) {
        // No null test is needed here, because the first loop has already looked up each of these
        // keys and returned if one was missing.
        const GuitarNote* note = notes.find(key);
        if (previous) {
            // At 5 ms per string, going from string 5 to string 3 takes 10 ms, or 10 ticks at 120
            // BPM and 480 ticks per quarter. Two notes on the same string need no travel time,
            // only the right order.
            const std::uint64_t needed = hand_ticks(
                std::uint64_t{bounds->sweep_ms_per_string} * string_distance(*previous, *note),
                tempo, score);
            // The order test comes first because the unsigned subtraction after it would wrap to a
            // huge gap if this note started before the previous one.
            if (note->start_tick < previous->start_tick ||
                note->start_tick - previous->start_tick < needed) {
                return std::unexpected(GuitarCaptureError::physical_witness(
                    note->start_tick, "pick crossed strings faster than captured sweep bound"));
            }
        }
        previous = note;
    }
    return {};
}

}  // namespace

// Measures from the start of the earlier gesture's last note to the start of the later gesture's
// first note, both taken by note_keys order, and returns that gap in ticks. Note ends play no
// part.
std::expected<std::uint64_t, GuitarCaptureError> prove_pick_recovery(const GuitarScore& score,
                                                                     const GuitarNoteMap& notes,
                                                                     const GuitarGesture& earlier,
                                                                     const GuitarGesture& later,
                                                                     bool across_loop) {
    if (earlier.note_keys.empty() || later.note_keys.empty()) {
        return std::unexpected(lost_admitted_reference());
    }
    const GuitarNote* last = notes.find(earlier.note_keys.back());
    const GuitarNote* first = notes.find(later.note_keys.front());
    // The hand bounds come from the later gesture's role, the one the pick has to be ready for.
    const auto bounds = entry_bounds(score, later.entry_index);
    if (!last || !first || !bounds) return std::unexpected(lost_admitted_reference());
    const float tempo = physical_planning_tempo(score);
    // With a 40 ms base and 5 ms per string, a move of two strings needs 50 ms, which is 48 ticks
    // at 120 BPM and 480 ticks per quarter.
    const std::uint64_t required = hand_ticks(
        std::uint64_t{bounds->pick_recovery_ms} +
            std::uint64_t{bounds->pick_recovery_ms_per_string} * string_distance(*last, *first),
        tempo, score);
    std::uint64_t onset = first->start_tick;
    // Across the loop the first note is heard one score length later: with length 1920, a last
    // pick at 1800 and a first pick at 0 leave 120 ticks. The test before the addition keeps the
    // sum from wrapping.
    if (across_loop) {
        if (onset > UINT64_MAX - score.length_ticks) return refuse("loop tick overflow");
        onset += score.length_ticks;
    }
    const std::uint64_t gap = onset >= last->start_tick ? onset - last->start_tick : 0;
    // The gap is clamped to 0 when the order is reversed, so the order is tested as well;
    // otherwise a reversed pair would pass whenever the required time is 0.
    if (onset < last->start_tick || gap < required) {
        return std::unexpected(GuitarCaptureError::physical_witness(
            first->start_tick,
            fmt::format("one pick has {} ticks after last string; {} required for recovery/return",
                        gap, required)));
    }
    return gap;
}

// Takes entry indices, not note keys. It fails if the hand lacks time to move from one fingering
// to the next, returns an empty optional if no preparation is needed, and otherwise returns the
// proof to be stored in the witness.
std::expected<std::optional<WitnessEntry>, GuitarCaptureError> prove_left_hand_preparation(
    const GuitarScore& score, const EntryStates& states, std::uint64_t from, std::uint64_t to,
    bool across_loop) {
    // An entry that no note refers to has no state, so it cannot take part in a proof.
    if (from >= states.size() || to >= states.size() || !states[from] || !states[to]) {
        return std::unexpected(lost_admitted_reference());
    }
    const auto bounds = entry_bounds(score, from);
    if (!bounds || to >= score.entries.size()) return std::unexpected(lost_admitted_reference());
    const HarmonicEntry& left = score.entries[from];
    const HarmonicEntry& next = score.entries[to];
    const PreparationRequirement requirement = chord_change_preparation(
        left.fingering, left.pitches, next.fingering, next.pitches, *bounds);
    // The hand is free once the last fretted note ends. An entry with only open strings holds
    // nothing down, so its first onset is used instead.
    const std::uint64_t release = states[from]->fretted_end.value_or(states[from]->first_onset);
    std::uint64_t onset = states[to]->first_onset;
    if (across_loop) {
        if (onset > UINT64_MAX - score.length_ticks) return refuse("loop tick overflow");
        onset += score.length_ticks;
    }
    const std::uint64_t preparation =
        hand_ticks(requirement.milliseconds, physical_planning_tempo(score), score);
    // Saturating addition keeps a very large sum from wrapping to a small tick that would pass.
    // Release 960 plus 48 ticks of preparation accepts an onset at 1008 and refuses 1007.
    if (onset < base::sat_add(release, preparation)) {
        return std::unexpected(GuitarCaptureError::physical_witness(
            states[to]->first_onset,
            fmt::format("selected shared phrase needs {}ms left-hand preparation after fretted "
                        "release at {}; {} ticks available, {} required; other routes were not "
                        "exhaustively tempo-searched",
                        requirement.milliseconds, release, onset >= release ? onset - release : 0,
                        preparation)));
    }
    // This follows the timing test on purpose: even with no preparation to make, the next entry
    // may not start before the fretted release.
    if (requirement.milliseconds == 0) return std::optional<WitnessEntry>{};
    // For a loop boundary the recorded onset includes the added score length, so it stays
    // comparable with the release tick.
    return WitnessEntry{from,
                        to,
                        release,
                        onset,
                        preparation,
                        requirement.position_shift,
                        requirement.finger_changes};
}

std::expected<PhysicalWitness, GuitarCaptureError> verify_guitar_score(const GuitarScore& score) {
    if (auto declared = check_declarations(score); !declared)
        return std::unexpected(declared.error());
    // The clock is needed by both the span check and the note admission below, so it is built once
    // here, before either.
    const auto clock =
        sequencer::build_clock(score.numerator, score.denominator, score.ticks_per_quarter,
                               score.length_ticks, score.meter_points, 0);
    if (!clock) return std::unexpected(GuitarCaptureError::performance(clock.error().to_string()));
    if (auto spans = check_meter_spans(score, *clock); !spans)
        return std::unexpected(spans.error());
    if (auto roles = admit_guitar_roles(score); !roles) return std::unexpected(roles.error());
    // A score without roles is accepted only when it is silent; notes, gestures or entries need a
    // role to supply their hand bounds.
    if (score.roles.empty() &&
        (!score.notes.empty() || !score.gestures.empty() || !score.entries.empty())) {
        return refuse("sounding performance needs captured generation context");
    }
    if (auto entries = admit_harmonic_entries(score); !entries) {
        return std::unexpected(entries.error());
    }
    if (auto notes = admit_notes_and_gestures(score, *clock); !notes) {
        return std::unexpected(notes.error());
    }
    if (auto omissions = check_omissions(score); !omissions) {
        return std::unexpected(omissions.error());
    }
    if (auto controls = admit_guitar_controls(score); !controls) {
        return std::unexpected(controls.error());
    }

    // Hand timing, at the fastest tempo the roles allow.
    const float tempo = physical_planning_tempo(score);
    const GuitarNoteMap notes(score.notes);
    // One slot per entry, left empty until a note refers to it, which is how the preparation proof
    // recognises an entry that never sounds.
    EntryStates states(score.entries.size());
    std::vector<std::uint64_t> entry_order;
    for (const GuitarNote& note : score.notes) {
        if (note.entry_index >= states.size()) return std::unexpected(lost_admitted_reference());
        std::optional<EntryState>& state = states[note.entry_index];
        // The first note met sets the entry's first onset and later ones don't lower it, so this
        // relies on notes being ordered by start tick.
        if (!state) state = EntryState{note.start_tick, std::nullopt};
        // Fret 0 is an open string and does not occupy the left hand. Among fretted notes the
        // latest end wins: ends at 480 and 720 give 720.
        if (note.fret != 0) {
            state->fretted_end =
                state->fretted_end ? std::max(*state->fretted_end, note.end_tick) : note.end_tick;
        }
        // Only a change of entry is recorded, so notes of entries 0, 0, 1, 1 give the order 0, 1
        // and each neighbouring pair is a real hand change.
        if (entry_order.empty() || entry_order.back() != note.entry_index) {
            entry_order.push_back(note.entry_index);
        }
    }

    PhysicalWitness witness;
    for (const GuitarGesture& gesture : score.gestures) {
        if (auto gates = check_gesture_gates(score, notes, gesture, tempo); !gates) {
            return std::unexpected(gates.error());
        }
    }
    // Keeps the smallest gap seen. The value stays unset until a first pair exists, so a lone
    // gesture without looping reports no gap instead of 0.
    const auto join_gap = [&](std::uint64_t gap) {
        witness.min_pick_gap = witness.min_pick_gap ? std::min(*witness.min_pick_gap, gap) : gap;
    };
    // Starting at 1 pairs each gesture with the one before it, and does nothing for zero or one
    // gesture.
    for (std::size_t g = 1; g < score.gestures.size(); ++g) {
        auto gap =
            prove_pick_recovery(score, notes, score.gestures[g - 1], score.gestures[g], false);
        if (!gap) return std::unexpected(gap.error());
        join_gap(*gap);
    }
    for (std::size_t i = 1; i < entry_order.size(); ++i) {
        auto proof =
            prove_left_hand_preparation(score, states, entry_order[i - 1], entry_order[i], false);
        if (!proof) return std::unexpected(proof.error());
        // The outer result reports failure and the inner optional says whether any preparation was
        // needed, so only changes that cost time are recorded.
        if (*proof) witness.boundary_proofs.push_back(**proof);
    }
    const std::uint8_t looping = score.witness.looping;
    // Closes the loop by proving the last gesture and entry against the first. A single gesture is
    // paired with itself one score length later, so even that must leave time to recover.
    if (looping != 0 && !score.gestures.empty()) {
        auto gap =
            prove_pick_recovery(score, notes, score.gestures.back(), score.gestures.front(), true);
        if (!gap) return std::unexpected(gap.error());
        join_gap(*gap);
        // Must come before back() and front(), which are undefined on an empty vector.
        if (entry_order.empty()) return std::unexpected(lost_admitted_reference());
        auto proof = prove_left_hand_preparation(score, states, entry_order.back(),
                                                 entry_order.front(), true);
        if (!proof) return std::unexpected(proof.error());
        if (*proof) witness.boundary_proofs.push_back(**proof);
    }
    // The omissions and the looping flag are inputs carried over from the stored witness, while
    // the gaps, proofs, counts and tempo ceiling are derived from the score in this run.
    witness.omissions = score.witness.omissions;
    witness.note_count = score.notes.size();
    witness.gesture_count = score.gestures.size();
    witness.policy_revision = score.policy_revision;
    witness.tempo_ceiling = tempo;
    witness.looping = looping;
    return witness;
}

// Leaves the score unchanged. A verification error is returned as it is, and the comparison runs
// only for a score that passes.
std::expected<void, GuitarCaptureError> check_stored_admission(const GuitarScore& score) {
    auto witness = verify_guitar_score(score);
    if (!witness) return std::unexpected(witness.error());
    // Field by field; a NaN ceiling never matches.
    if (!(*witness == score.witness)) {
        return refuse("stored admission differs from recomputed actual physical witness");
    }
    return {};
}

std::expected<void, GuitarCaptureError> store_admission(GuitarScore& score) {
    auto witness = verify_guitar_score(score);
    // Returning here leaves score.witness as it was, so a score that fails verification keeps its
    // earlier witness.
    if (!witness) return std::unexpected(witness.error());
    score.witness = std::move(*witness);
    // Verifying again would recompute this very witness: of the stored one
    // the verification reads only the policy revision (already required to
    // equal the score's), the omissions and the looping flag, which the new
    // witness carries over. What is left of check_stored_admission is its
    // field-by-field comparison, which a NaN ceiling fails.
    if (!(score.witness == score.witness)) {
        return refuse("stored admission differs from recomputed actual physical witness");
    }
    return {};
}

}  // namespace arranger
