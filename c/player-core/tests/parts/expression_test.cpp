/*
 * Checks how two gestures, balance and ring, reshape velocities and note lengths. shape_event
 * changes one event in place by the rules of its role; apply_shaping returns a reshaped copy of a
 * finished score and also takes out pedal presses when ring is low. Balance 0.5 with ring 1.0
 * leaves a score as it was, and note starts stay where they are.
 */
#include "player/parts/expression.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "plan_fixtures.hpp"

namespace player {
namespace {

using test::event_of;

struct ShapeCase {
    const char* name;
    Role role;
    std::uint64_t start;
    std::uint64_t length;
    std::uint8_t pitch;
    std::uint8_t lane;
    std::uint8_t velocity;
    float balance;
    float ring;
    std::uint8_t want_velocity;
    std::uint64_t want_length;
};

// Length is scaled by floor + (1 - floor) x ring, with a floor of 0.27 for keys, 0.18 for bass,
// 0.22 for guitar and 0.16 for the hi-hat. The hi-hat also loses 18 x (1 - ring) of velocity: at
// ring 0.6, 100 - 7.2 rounds to 93 and 1000 x 0.664 gives 664. A bass note counts as near a beat
// when it starts less than 960 / 8 = 120 ticks from one, on either side.
TEST(ShapeEvent, VelocityOffsetsAndLengthFloorsByRole) {
    const ShapeCase cases[] = {
        {"keys right hand +19", Role::keys, 0, 1000, 64, 1, 100, 1.0f, 1.0f, 119, 1000},
        {"keys left hand -19", Role::keys, 0, 1000, 60, 0, 100, 1.0f, 1.0f, 81, 1000},
        {"keys neither hand", Role::keys, 0, 1000, 60, 2, 100, 1.0f, 1.0f, 100, 1000},
        {"keys clamps at 127", Role::keys, 0, 1000, 64, 1, 120, 1.0f, 1.0f, 127, 1000},
        {"keys clamps at 1", Role::keys, 0, 1000, 60, 0, 10, 1.0f, 1.0f, 1, 1000},
        {"keys ring 0 keeps 27 percent", Role::keys, 0, 1000, 60, 2, 100, 0.5f, 0.0f, 100, 270},
        {"a length rounding to 0 keeps 1 tick", Role::keys, 0, 1, 60, 2, 100, 0.5f, 0.0f, 100, 1},
        {"bass 100 after a beat is near it", Role::bass, 1060, 400, 40, 0, 100, 1.0f, 1.0f, 86,
         400},
        {"bass q/8 after a beat is off it", Role::bass, 1080, 400, 40, 0, 100, 1.0f, 1.0f, 118,
         400},
        {"bass 480 after a beat", Role::bass, 1440, 400, 40, 0, 100, 1.0f, 1.0f, 118, 400},
        {"bass 100 before a beat", Role::bass, 1820, 400, 40, 0, 100, 1.0f, 1.0f, 86, 400},
        {"bass ring 0 keeps 18 percent", Role::bass, 0, 1000, 40, 0, 100, 0.5f, 0.0f, 100, 180},
        {"kick leans back", Role::drums, 0, 500, 36, 36, 100, 1.0f, 0.0f, 80, 500},
        {"tom leans back", Role::drums, 0, 500, 47, 47, 100, 0.0f, 1.0f, 120, 500},
        {"crash leans forward, keeps length", Role::drums, 0, 500, 49, 49, 100, 1.0f, 0.0f, 120,
         500},
        {"hi-hat at ring 0.6", Role::drums, 0, 1000, 42, 42, 100, 0.5f, 0.6f, 93, 664},
        {"hi-hat at ring 0", Role::drums, 0, 1000, 46, 46, 100, 0.5f, 0.0f, 82, 160},
        {"guitar low string", Role::guitar, 0, 1000, 40, 0, 100, 1.0f, 1.0f, 77, 1000},
        {"guitar high string", Role::guitar, 0, 1000, 64, 5, 100, 1.0f, 1.0f, 123, 1000},
        {"guitar ring 0 keeps 22 percent", Role::guitar, 0, 1000, 64, 0, 100, 0.5f, 0.0f, 100, 220},
    };
    for (const ShapeCase& c : cases) {
        // Built anew for each case, as shape_event writes into the event it is given.
        ScoreEvent e = event_of(c.start, c.start + c.length, c.pitch, c.lane, c.velocity);
        shape_event(e, c.role, 960, c.balance, c.ring);
        EXPECT_EQ(e.velocity, c.want_velocity) << c.name;
        EXPECT_EQ(e.end_tick - e.start_tick, c.want_length) << c.name;
        EXPECT_EQ(e.start_tick, c.start) << c.name;
    }
}

// One pedal press ends with PedalUp and the other with ReleaseAll, so both ways of lifting it are
// covered. The check is an EXPECT because GoogleTest's fatal ASSERT cannot be used in a function
// that returns a value.
Score keys_score() {
    Score s;
    s.role = Role::keys;
    s.length_ticks = 3840;
    s.events = {event_of(0, 1000, 60, 0, 80), event_of(0, 1000, 64, 1, 90),
                event_of(1920, 3000, 67, 1, 70)};
    s.actions = {{HandActionKind::PedalDown, 0, 60},
                 {HandActionKind::PedalUp, 0, 1900},
                 {HandActionKind::PedalDown, 0, 1960},
                 {HandActionKind::ReleaseAll, 0, 3500}};
    EXPECT_TRUE(finalize_score(s).has_value());
    return s;
}

// The hi-hat sits among three other pieces of the same length and velocity, so a change meant for
// it alone stands out in the lists.
Score drum_score() {
    Score s;
    s.role = Role::drums;
    s.length_ticks = 3840;
    s.events = {event_of(0, 1000, 36, 36), event_of(0, 1000, 42, 42), event_of(960, 1960, 38, 38),
                event_of(960, 1960, 49, 49)};
    EXPECT_TRUE(finalize_score(s).has_value());
    return s;
}

std::vector<std::uint64_t> lengths(const Score& s) {
    std::vector<std::uint64_t> out;
    for (const ScoreEvent& e : s.events) out.push_back(e.end_tick - e.start_tick);
    return out;
}

TEST(ApplyShaping, NeutralShapingIsAnEqualCopy) {
    const Score s = keys_score();
    const auto shaped = apply_shaping(s, 0.5f, 1.0f);
    ASSERT_TRUE(shaped.has_value());
    EXPECT_EQ(*shaped, s);
}

TEST(ApplyShaping, RingAbovePedalFloorShortensAndKeepsThePedal) {
    const Score s = keys_score();
    const auto shaped = apply_shaping(s, 0.5f, 0.6f);
    ASSERT_TRUE(shaped.has_value());
    // 0.27 + 0.6 x 0.73 = 0.708 of each length.
    EXPECT_EQ(lengths(*shaped), (std::vector<std::uint64_t>{708, 708, 765}));
    EXPECT_EQ(test::velocities(*shaped), test::velocities(s));
    EXPECT_EQ(shaped->pedal, s.pedal);

    const auto drums = apply_shaping(drum_score(), 0.5f, 0.6f);
    ASSERT_TRUE(drums.has_value());
    // Only the hi-hat is 7.2 quieter and shorter.
    EXPECT_EQ(test::velocities(*drums), (std::vector<std::uint8_t>{100, 93, 100, 100}));
    EXPECT_EQ(lengths(*drums), (std::vector<std::uint64_t>{1000, 664, 1000, 1000}));
}

// Ring 0.5 loses the presses while 0.6 above keeps them, so the pedal floor lies between the two.
// The lifts at 1900 and 3500 stay in the pedal list even though no press comes before them any
// more.
TEST(ApplyShaping, RingBelowPedalFloorLiftsEveryPedalDown) {
    const auto shaped = apply_shaping(keys_score(), 0.5f, 0.5f);
    ASSERT_TRUE(shaped.has_value());
    EXPECT_EQ(shaped->pedal, (std::vector<PedalState>{{1900, false}, {3500, false}}));
    for (const HandAction& a : shaped->actions) EXPECT_NE(a.kind, HandActionKind::PedalDown);
    // Strikes and releases are rebuilt once per note.
    EXPECT_EQ(shaped->actions.size(), 2u + 2u * shaped->events.size());
}

TEST(ApplyShaping, DrumsAtRingZeroShrinkOnlyHiHats) {
    const auto shaped = apply_shaping(drum_score(), 0.5f, 0.0f);
    ASSERT_TRUE(shaped.has_value());
    EXPECT_EQ(lengths(*shaped), (std::vector<std::uint64_t>{1000, 160, 1000, 1000}));
}

// Values out of range are refused, not clamped. NaN needs cases of its own because it compares
// false with both limits, so a plain test for below 0 or above 1 would let it through.
TEST(ApplyShaping, RefusesGesturesOutsideTheUnitInterval) {
    const Score s = keys_score();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> bad[] = {
        {nan, 1.0f}, {0.5f, nan}, {-0.01f, 1.0f}, {0.5f, 1.01f}, {1.5f, 0.5f}};
    for (const auto& [balance, ring] : bad) {
        const auto shaped = apply_shaping(s, balance, ring);
        ASSERT_FALSE(shaped.has_value()) << balance << " " << ring;
        EXPECT_EQ(shaped.error().to_string(), "Invalid gesture");
    }
}

}  // namespace
}  // namespace player
