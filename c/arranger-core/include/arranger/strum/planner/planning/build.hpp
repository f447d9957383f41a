#pragma once
// The ordinary strum guitar's strokes and notes, chord by chord: where the
// fretting hand must leave each chord for the next one, the attacks of the
// strum patterns inside that window, and one swept note per string of each
// stroke with its hold and seeded velocity.
#include <cstdint>
#include <expected>

#include "arranger/strum/planner/configuration.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// What the entry hands to the build; every tick count was converted at the
// tempo ceiling.
struct StrumBuildInput {
    GuitarConfiguration configuration;  // validated, playing mode 8
    const sequencer::Song* song = nullptr;
    std::uint64_t gate_ticks = 0;         // min_gate_ms
    std::uint64_t release_gap_ticks = 0;  // 10 ms
    float tempo_ceiling = 0.0f;           // the manifest's maximum tempo
    GuitarTextureFamily family = GuitarTextureFamily::Pop;
};

// Percentage of the time to the next attack that a strum holds: 55 for funk,
// jazz and reggae and ska, 85 for every other family.
std::uint8_t strum_hold_share(GuitarTextureFamily family) noexcept;

// Velocity of the note at position `position` of a stroke at `tick`.
std::uint8_t strum_velocity(const GuitarConfiguration& configuration, std::uint64_t tick,
                            bool accent, std::uint64_t position) noexcept;

// Fills the score's notes, gestures, preparation spans and omissions; its
// roles, entries and silence spans are already in place.
std::expected<void, GuitarCaptureError> build_strum_score(GuitarScore& score,
                                                          const StrumBuildInput& input);

}  // namespace arranger
