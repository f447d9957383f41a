#pragma once
// The admission of a guitar score: its revisions, capacities, clock and
// meter, the structural checks and the comping controls, and then the hand
// timing of the whole score proven at the fastest tempo its roles allow. The
// result is the physical witness that heads every stored score;
// `check_stored_admission` recomputes it and requires the stored one.
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "arranger/strum/planner/admission/validation.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"

namespace arranger {

// What the hand proofs know of one harmonic entry once its notes are walked.
struct EntryState {
    std::uint64_t first_onset = 0;
    // Latest end of the entry's fretted notes; absent when it has none.
    std::optional<std::uint64_t> fretted_end;

    bool operator==(const EntryState&) const = default;
};

// One state per harmonic entry; absent for an entry without notes.
using EntryStates = std::vector<std::optional<EntryState>>;

// The recomputed witness of an admissible score, or its first refusal. The
// score is never changed; the caller stores the witness.
std::expected<PhysicalWitness, GuitarCaptureError> verify_guitar_score(const GuitarScore& score);

// Verifies the score and requires the recomputed witness to equal the stored
// one.
std::expected<void, GuitarCaptureError> check_stored_admission(const GuitarScore& score);

// Verifies the score, stores the recomputed witness and checks the stored
// admission: the same outcome and the same score as verify_guitar_score,
// storing its witness and check_stored_admission in turn, with one
// verification.
std::expected<void, GuitarCaptureError> store_admission(GuitarScore& score);

// The ticks from the last note of `earlier` to the first note of `later`
// (one score length later across the loop seam), which must leave the picking
// hand its recovery time.
std::expected<std::uint64_t, GuitarCaptureError> prove_pick_recovery(const GuitarScore& score,
                                                                     const GuitarNoteMap& notes,
                                                                     const GuitarGesture& earlier,
                                                                     const GuitarGesture& later,
                                                                     bool across_loop);

// The fretting hand's move from entry `from` to entry `to`: the proof entry
// when the change needs preparation time, nothing when it needs none.
std::expected<std::optional<WitnessEntry>, GuitarCaptureError> prove_left_hand_preparation(
    const GuitarScore& score, const EntryStates& states, std::uint64_t from, std::uint64_t to,
    bool across_loop);

}  // namespace arranger
