#pragma once
// The guitarist's hand-timing rules shared by the planners, the admission and
// the controlled guitar: the comping actions, the planning tempo at which
// every hand timing is proven, the time a chord change needs, and the two
// tests by which a strum respects the comping controls. Pure functions.
#include <cstdint>
#include <optional>
#include <span>

#include "arranger/strum/planner/configuration.hpp"
#include "arranger/strum/planner/model.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// The action byte of a comping-part playback instruction as the guitar
// reads it.
enum class CompingAction : std::uint8_t {
    HoldContinuation = 0,  // continues the chord of the directly preceding hold; no attack
    Hold = 1,              // one attack at its start, held through its span
    SuppressAttacks = 2,   // no attack; the sounding chord continues
    Silence = 3,           // the guitar is silent
    Shot = 4,              // one attack at its start, the rest suppressed
    Restrike = 5,          // an attack at its start and after every silence inside it
};

// The action of a byte; none above 5 (no stroke).
std::optional<CompingAction> comping_action(std::uint8_t action) noexcept;

// The tempo multiplier of a role's time mode: 1 half time 0.5, 2 double time
// 2; normal time and every other byte (3, not applicable) 1.
float time_mode_multiplier(std::uint8_t time_mode) noexcept;

// The catalog planning tempo of a role: the smaller of 320 / multiplier and
// the manifest's maximum tempo (320 / multiplier when that is NaN).
float role_tempo_ceiling(const StyleManifest& manifest, std::uint8_t time_mode) noexcept;

// The tempo at which a score's hand timings are proven: its own tempo without
// roles, else the least role ceiling (the manifest's maximum tempo, capped at
// 320 / multiplier under policy revision 2). NaN operands give way.
float physical_planning_tempo(const GuitarScore& score) noexcept;

// The seven millisecond bounds of a configuration.
struct HandBounds {
    std::uint16_t min_gate_ms = 0;
    std::uint16_t sweep_ms_per_string = 0;
    std::uint16_t pick_recovery_ms = 0;
    std::uint16_t pick_recovery_ms_per_string = 0;
    std::uint16_t shift_ms_per_fret = 0;
    std::uint16_t finger_change_ms = 0;
    std::uint16_t preparation_ms = 0;

    bool operator==(const HandBounds&) const = default;
};

HandBounds hand_bounds(const GuitarConfiguration& configuration) noexcept;

// The time the fretting hand needs between two grips.
struct PreparationRequirement {
    std::uint64_t milliseconds = 0;
    std::uint8_t position_shift = 0;  // frets between the grips' lowest fretted frets
    std::uint8_t finger_changes = 0;  // 2 per moved finger, 1 per placed or lifted one

    bool operator==(const PreparationRequirement&) const = default;
};

// From grip A to grip B, with the bounds of the role that is left. Identical
// grips and changes without fretting changes need nothing.
PreparationRequirement chord_change_preparation(const fret::Fingering& from_states,
                                                const StringPitches& from_pitches,
                                                const fret::Fingering& to_states,
                                                const StringPitches& to_pitches,
                                                const HandBounds& bounds) noexcept;

// Whether a strum from onset a to last onset b respects the instructions (in
// start order): it starts exactly at an attacking control (Hold, Shot,
// Restrike) and ends inside it, or it lies wholly between controls.
bool sweep_respects_instructions(std::span<const sequencer::PlaybackInstruction> instructions,
                                 std::uint64_t onset, std::uint64_t last_onset) noexcept;

// When a Hold starts exactly at `tick`: the end of its chain, extended through
// every directly following HoldContinuation that starts where the chain ends.
// None otherwise.
std::optional<std::uint64_t> hold_chain_end(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t tick) noexcept;

}  // namespace arranger
