#pragma once
// Sample takes of the built-in drum kit: which recording of a drum sounds,
// so that no drum repeats its last recording and the choice is the same on
// every run.
#include <array>
#include <cstdint>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace player {

inline constexpr std::uint16_t kNoDrumSlot = 0xFFFF;
inline constexpr std::uint8_t kNoDrumTake = 0xFF;

// The per-section state of the drum takes; every entry starts as none.
struct DrumTakeState {
    std::array<std::uint16_t, 768> group_slot;  // by note x 6 + articulation group
    std::array<std::uint16_t, 128> note_slot;   // by drum note
    std::array<std::uint8_t, 128> note_take;    // by drum note

    DrumTakeState() { reset(); }
    void reset() noexcept {
        group_slot.fill(kNoDrumSlot);
        note_slot.fill(kNoDrumSlot);
        note_take.fill(kNoDrumTake);
    }
};

// The recording of `note` at `velocity` for `take` 0..=3.
std::uint16_t drum_sample_slot(std::uint8_t note, std::uint8_t velocity,
                               std::uint8_t take) noexcept;

// A take 0..=3 that repeats neither the note's last take nor its last
// recordings; the choice is recorded in the state.
std::uint8_t choose_drum_take(DrumTakeState& state, const arranger::DrumEvent& event,
                              std::uint64_t drums_seed) noexcept;

}  // namespace player
