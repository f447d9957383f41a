#pragma once
// Velocity balance and ring length: per section while a score is built, and
// the take's own shaping over a finished score.
#include <cstdint>
#include <expected>

#include "player/error.hpp"
#include "player/parts/score.hpp"

namespace player {

// The ring below which the damper pedal is never pressed.
inline constexpr float kPedalRingFloor = 0.54f;

// Shapes one event: the velocity moves by the role's balance offset (rounded,
// 1..=127) and the length shrinks toward the role's floor as the ring falls
// (rounded, at least one tick). A zero-length event keeps its length.
void shape_event(ScoreEvent& event, Role role, std::uint16_t ticks_per_quarter, float balance,
                 float ring);

// A new score with the take's balance and ring; "Invalid gesture" when either
// lies outside 0..=1 (NaN too). Balance 0.5 with ring 1 gives a plain copy;
// a ring below 0.54 lifts every damper pedal. The input is not changed.
std::expected<Score, Error> apply_shaping(const Score& score, float balance, float ring);

}  // namespace player
