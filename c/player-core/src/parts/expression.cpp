/*
 * Changes how loud and how long the notes of a score are, from two controls between 0 and 1.
 * apply_shaping checks the controls, works on a clone, strips the actions that will be rebuilt,
 * sends each event through shape_event and lets finalize_score restore order and actions.
 * shape_event asks role_shape for a velocity offset and a shortest length factor, which differ by
 * role, lane, pitch and place in the beat.
 */
#include "player/parts/expression.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"

namespace player {
namespace {

struct RoleShape {
    float offset = 0.0f;  // added to the velocity
    float floor = 1.0f;   // length factor at ring 0
};

bool is_drum_body(std::uint8_t pitch) {
    return pitch == 36 || pitch == 37 || pitch == 38 || pitch == 45 || pitch == 47 || pitch == 50;
}

bool is_hi_hat(std::uint8_t pitch) {
    return pitch == 42 || pitch == 44 || pitch == 46;
}

// f runs from -1 to 1 and is 0 at the middle balance, where the offsets vanish except for the
// hi-hat's ring term. A role outside the cases gets the defaults: no offset and full length.
RoleShape role_shape(const ScoreEvent& event, Role role, std::uint16_t ticks_per_quarter, float f,
                     float ring) {
    switch (role) {
        case Role::keys: {
            // Balance moves the two lanes in opposite directions, so one gets louder as the other
            // gets softer; other lanes keep their velocity.
            const float hand = event.lane == 0 ? -1.0f : event.lane == 1 ? 1.0f : 0.0f;
            return {19.0f * f * hand, 0.27f};
        }
        case Role::bass: {
            // Notes off the beat by at least a thirty-second lean forward.
            const std::uint64_t q = ticks_per_quarter;
            const std::uint64_t into = q == 0 ? 0 : event.start_tick % q;
            // Distance to the nearer beat, so a note just before a beat counts as on it. With q =
            // 480, a note 450 ticks in is 30 away, less than 480 / 8 = 60, and takes the on-beat
            // offset.
            const std::uint64_t distance = std::min(into, q - into);
            const bool off_beat = distance >= q / 8;
            return {off_beat ? f * 18.0f : f * -14.0f, 0.18f};
        }
        case Role::drums:
            if (is_drum_body(event.pitch)) return {-20.0f * f, 1.0f};
            // A low ring also softens the hi-hat, by up to 18 at ring 0.
            if (is_hi_hat(event.pitch)) return {20.0f * f + 18.0f * (ring - 1.0f), 0.16f};
            return {20.0f * f, 1.0f};
        case Role::guitar:
            // Spreads lanes 0 to 5 evenly from -1 to 1, so the outer strings move most and in
            // opposite directions.
            return {23.0f * f * (static_cast<float>(event.lane) / 2.5f - 1.0f), 0.22f};
    }
    return {};
}

}  // namespace

void shape_event(ScoreEvent& event, Role role, std::uint16_t ticks_per_quarter, float balance,
                 float ring) {
    const float f = 2.0f * balance - 1.0f;
    const RoleShape shape = role_shape(event, role, ticks_per_quarter, f, ring);

    const float velocity = static_cast<float>(event.velocity) + shape.offset;
    // The lower bound is 1 because finalize_score rejects a note with velocity 0.
    event.velocity = static_cast<std::uint8_t>(std::clamp(base::round_sat<int>(velocity), 1, 127));

    // Linear from the floor at ring 0 to 1 at ring 1. A bass note of 100 ticks at ring 0.5 gets
    // 0.18 + 0.5 x 0.82 = 0.59, so 59 ticks.
    const float factor = shape.floor + ring * (1.0f - shape.floor);
    // Unsigned, so it wraps when the end lies before the start; the return below comes before any
    // use of it.
    const std::uint64_t length = event.end_tick - event.start_tick;
    if (event.end_tick <= event.start_tick) return;
    const auto shaped =
        base::round_sat<std::uint64_t>(static_cast<double>(length) * static_cast<double>(factor));
    // A note keeps at least one tick and never grows past its old end.
    event.end_tick = event.start_tick + std::clamp<std::uint64_t>(shaped, 1, length);
}

std::expected<Score, Error> apply_shaping(const Score& score, float balance, float ring) {
    if (!base::unit_interval(balance) || !base::unit_interval(ring)) {
        return std::unexpected(Error::of(Error::Kind::InvalidGesture));
    }
    if (balance == 0.5f && ring == 1.0f) return clone_score(score);

    Score shaped = clone_score(score);
    const bool lift_pedal = ring < kPedalRingFloor;
    // finalize_score appends a fresh Strike and Release for each note, so the old ones must go
    // first or they would double. With a short ring the pedal presses go too, while the PedalUp
    // actions stay.
    std::erase_if(shaped.actions, [lift_pedal](const HandAction& action) {
        return action.kind == HandActionKind::Strike || action.kind == HandActionKind::Release ||
               (lift_pedal && action.kind == HandActionKind::PedalDown);
    });
    for (ScoreEvent& event : shaped.events) {
        shape_event(event, shaped.role, shaped.ticks_per_quarter, balance, ring);
    }
    if (auto finished = finalize_score(shaped); !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    return shaped;
}

}  // namespace player
