/*
 * Checks the ordering and list helpers for drum and bass events, then the seeded draws and the
 * tempo conversion. The list tests use velocity as an identity tag: each event gets a distinct
 * number when built, so the velocities read back afterwards show which events survived and in what
 * order. The draw tests pin exact outputs, so a change to the mixing shows up as a failure here.
 */
#include "arranger/accompaniment/generate/engine/lists.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "arranger/accompaniment/generate/engine/draws.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

DrumEvent drum(std::uint64_t tick, DrumPiece piece, std::uint8_t velocity) {
    DrumEvent event;
    event.tick = tick;
    event.piece = piece;
    event.velocity = velocity;  // marks the creation order
    return event;
}

BassEvent bass(std::uint64_t tick, std::optional<std::uint8_t> pitch, std::uint8_t velocity) {
    BassEvent event;
    event.tick = tick;
    event.pitch = pitch;
    event.velocity = velocity;
    return event;
}

// Long enough for the merge passes, with many equal keys.
std::vector<DrumEvent> shuffled_drums() {
    std::vector<DrumEvent> events;
    for (std::uint8_t i = 0; i < 60; ++i) {
        // Multiplication and remainder bind left to right, so this is ((i * 7) % 5) * 240, one of
        // 0, 240, 480, 720 or 960. With four pieces there are 20 tick and piece pairs, and 60
        // events hit each pair three times.
        const std::uint64_t tick = (i * 7u) % 5u * 240u;
        events.push_back(drum(tick, static_cast<DrumPiece>((i * 3u) % 4u), i));
    }
    return events;
}

TEST(EventSorts, DrumsByTickThenPieceKeepCreationOrder) {
    std::vector<DrumEvent> events = shuffled_drums();
    sort_drum_events_by_tick_piece(events);
    ASSERT_EQ(events.size(), 60u);
    for (std::size_t i = 1; i < events.size(); ++i) {
        const DrumEvent& a = events[i - 1];
        const DrumEvent& b = events[i];
        ASSERT_TRUE(a.tick < b.tick || (a.tick == b.tick && a.piece <= b.piece)) << i;
        // Events that tie on both keys must still rise in velocity, which holds only if the sort
        // is stable.
        if (a.tick == b.tick && a.piece == b.piece) {
            EXPECT_LT(a.velocity, b.velocity) << i;
        }
    }
}

TEST(EventSorts, BassByTickThenPitchWithRestsLowest) {
    std::vector<BassEvent> events{bass(480, 40, 1), bass(0, 43, 2), bass(480, std::nullopt, 3),
                                  bass(480, 0, 4),  bass(0, 43, 5), bass(480, std::nullopt, 6)};
    sort_bass_events_by_tick_pitch(events);
    std::vector<std::uint8_t> order;
    for (const BassEvent& event : events) order.push_back(event.velocity);
    // A rest sorts below pitch 0: at tick 480 the two rests (3, 6) come before pitch 0 (4) and
    // pitch 40 (1). Equal keys such as 2 and 5 stay in creation order.
    EXPECT_EQ(order, (std::vector<std::uint8_t>{2, 5, 3, 6, 4, 1}));

    sort_bass_events_by_tick(events);  // already in tick order: nothing moves
    std::vector<std::uint8_t> again;
    for (const BassEvent& event : events) again.push_back(event.velocity);
    EXPECT_EQ(again, order);
}

TEST(EventSorts, InsertionSortAfterASortedPrefix) {
    std::vector<DrumEvent> events{drum(0, DrumPiece::Kick, 1), drum(480, DrumPiece::Snare, 2),
                                  drum(240, DrumPiece::Kick, 3), drum(480, DrumPiece::Kick, 4),
                                  drum(0, DrumPiece::Crash, 5)};
    // The first two events, at ticks 0 and 480, are the sorted prefix; the other three are
    // inserted into it one by one.
    insertion_sort_events_by_tick(std::span<DrumEvent>(events), 2);
    std::vector<std::uint8_t> order;
    for (const DrumEvent& event : events) order.push_back(event.velocity);
    // The tick alone decides. At 480 the snare (2) stays ahead of the kick (4) because it was
    // there first, and the late event at tick 0 (5) lands behind the earlier one (1).
    EXPECT_EQ(order, (std::vector<std::uint8_t>{1, 5, 3, 2, 4}));
}

TEST(ListOperations, FiltersCopiesAndCollections) {
    std::vector<DrumEvent> events = shuffled_drums();
    // Taken before the filter runs, so its size of 60 further down shows that the copy shares
    // nothing with the filtered list.
    const std::vector<DrumEvent> copy = clone_drum_events(events);
    retain_if(events, [](const DrumEvent& e) { return e.piece == DrumPiece::Snare; });
    ASSERT_FALSE(events.empty());
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_LT(events[i - 1].velocity, events[i].velocity);
    }
    ASSERT_EQ(copy.size(), 60u);
    extend_drum_events(events, copy);
    EXPECT_EQ(events.back(), copy.back());

    std::vector<BassEvent> line{bass(0, 40, 1),   bass(0, 41, 2),   bass(480, 42, 3),
                                bass(960, 43, 4), bass(960, 44, 5), bass(0, 45, 6)};
    drop_repeated_bass_ticks(line);
    std::vector<std::uint8_t> kept;
    for (const BassEvent& event : line) kept.push_back(event.velocity);
    // An event is dropped when it has the tick of the one before it, so the first of a run stays.
    // The last event (6) is kept although tick 0 occurred earlier, because its neighbour is at
    // 960.
    EXPECT_EQ(kept, (std::vector<std::uint8_t>{1, 3, 4, 6}));

    EXPECT_EQ(collect_index_range(3, 6), (std::vector<std::uint64_t>{3, 4, 5}));
    // The end is exclusive, and a start beyond the end gives an empty list instead of wrapping
    // around.
    EXPECT_TRUE(collect_index_range(6, 3).empty());

    const std::vector<float> costs{2.0f, 1.0f, 3.0f, 1.0f};
    // Indices 1 and 3 tie at 1.0 and the earlier one wins; an empty span has no index to return.
    EXPECT_EQ(first_min_by_cost(std::span<const float>(costs), [](float c) { return c; }), 1u);
    EXPECT_EQ(first_min_by_cost(std::span<const float>(), [](float c) { return c; }), std::nullopt);
}

// Fixed values: the same on every run and machine.
TEST(Draws, GoldenValues) {
    EXPECT_EQ(unit(0), 0.0);
    EXPECT_EQ(unit(1), 0x1.5a485874402cp-2);
    EXPECT_EQ(pick(1, 100), 33u);
    // A range of zero has no valid pick and yields 0.
    EXPECT_EQ(pick(1, 0), 0u);
    // The salt packs the four letters into 32 bits with the first letter highest. The key is the
    // xor of seed, salt and index times kGolden.
    EXPECT_EQ(draw_key(5, base::salt("TIME"), 2), 5u ^ 0x54494D45u ^ (2u * base::kGolden));
    EXPECT_EQ(seeded_unit(5, 7, 3), unit(draw_key(5, 7, 3)));
    for (std::uint64_t x = 0; x < 1000; ++x) {
        EXPECT_LT(pick(x, 7), 7u);
        // The bound is exclusive even at the largest possible range.
        EXPECT_LT(pick(x, UINT64_MAX), UINT64_MAX);
    }
}

TEST(Draws, MillisecondsToTicks) {
    // Ticks are ms * tempo * resolution / 60000: 60 * 200 * 960 / 60000 is exactly 192, and
    // rounding up must not add a tick to it.
    EXPECT_EQ(ms_to_ticks_ceil(60.0, 200.0f, 960), 192u);
    EXPECT_EQ(ms_to_ticks_ceil(55.0, 133.0f, 960), 118u);    // 117.04 up
    EXPECT_EQ(ms_to_ticks_nearest(28.0, 120.0f, 960), 54u);  // 53.76
    EXPECT_EQ(ms_to_ticks_nearest(25.0, 120.0f, 960), 48u);  // exactly 48
    EXPECT_EQ(ms_to_ticks_nearest(12.5, 100.0f, 24), 1u);    // 0.5 rounds away from zero
    EXPECT_EQ(ms_to_ticks_ceil(-5.0, 120.0f, 960), 0u);
    // A result too large for 64 bits is held at the maximum, as a negative one is held at 0 above.
    EXPECT_EQ(ms_to_ticks_ceil(1e30, 320.0f, 9600), UINT64_MAX);
    EXPECT_EQ(round_half_away<std::int64_t>(-2.5), -3);
}

}  // namespace
}  // namespace arranger
