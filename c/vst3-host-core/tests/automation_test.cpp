/*
 * Checks how parameter changes are laid out in VST3 queues, one processing chunk at a time. Lanes
 * are validated by LaneSet::assign, the chunk-end functions shorten a proposed chunk until its
 * points fit, and the fill functions write points at offsets counted from the chunk start.
 * Controller edits take another path: performEdit stores them in the handler, EditDrain takes them
 * out, and place_edits writes them after lanes and mapped changes, which win over them. The
 * changes object is cleared between chunks, and read_changes turns its queues into plain values
 * for comparison.
 */
#include "vst3_host/runtime/automation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "conduit_reading.hpp"
#include "vst3/vst3.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::read_changes;
using testing::ReadQueue;
using Points = std::vector<AutomationPoint>;

// Takes over the reference that create() hands out and gives it back when the scope ends, also
// when a failed ASSERT returns early. It adds no reference of its own, and the object must not be
// null because the destructor calls release() unconditionally.
template <typename T>
struct Held {
    T* object;
    explicit Held(T* made) : object(made) {}
    ~Held() { object->release(); }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
};

// NaN compares false with everything, so a range check has to be written so that a false
// comparison means rejection.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lets one EXPECT_EQ check both that a call failed and why: an unexpected success becomes "ok",
// which matches none of the expected messages.
std::string failure_text(const std::expected<void, HostError>& result) {
    return result ? std::string("ok") : result.error().to_string();
}

// The chunk border cuts the ramp from 0 to 1 over 100 samples. Each side gets a computed value:
// 63/100 = 0.63 on the last frame of the first chunk and 64/100 = 0.64 on the first frame of the
// second.
TEST(AutomationLanes, TheLaneExampleOverTwoChunks) {
    const Points points = {{0, 0.0}, {100, 1.0}};
    const AutomationLane lanes[] = {{3, points}};
    LaneSet set;
    ASSERT_TRUE(set.assign(std::span<const AutomationLane>(lanes), 128));
    Held changes(InputParameterChanges::create());
    // The end is exclusive, so the last offset of this chunk is 63. The ramp goes on past it,
    // which is why a computed point is needed there.
    ASSERT_TRUE(fill_lane_queues(*changes, set, 0, 64));
    EXPECT_EQ(read_changes(*changes), (std::vector<ReadQueue>{{3, {{0, 0.0}, {63, 0.63}}}}));
    ASSERT_TRUE(changes->clear());
    // The point at sample 100 lands at offset 100 - 64 = 36. The value holds after it, so no
    // further point follows at offset 63.
    ASSERT_TRUE(fill_lane_queues(*changes, set, 64, 128));
    EXPECT_EQ(read_changes(*changes), (std::vector<ReadQueue>{{3, {{0, 0.64}, {36, 1.0}}}}));
}

// The values are sums of powers of two, so exact comparison is sound. Sample 2 lies halfway
// between 0.5 and 0.25, giving 0.375; sample 6 lies halfway between 0.25 and 1.0, giving 0.625.
TEST(AutomationLanes, ValueHoldsAfterTheLastPointAndIsLinearBetween) {
    const Points points = {{0, 0.5}, {4, 0.25}, {8, 1.0}};
    EXPECT_EQ(lane_value_at(points, 0), 0.5);
    EXPECT_EQ(lane_value_at(points, 2), 0.375);
    EXPECT_EQ(lane_value_at(points, 4), 0.25);
    EXPECT_EQ(lane_value_at(points, 6), 0.625);
    EXPECT_EQ(lane_value_at(points, 8), 1.0);
    EXPECT_EQ(lane_value_at(points, 1000), 1.0);
}

TEST(AutomationLanes, SharedPointListLanesFillLikeOwnPoints) {
    const AutomationPoint shared[] = {{0, 0.2}, {0, 0.1}, {5, 0.9}};
    // Ranges are half-open indexes into the shared list: lane 1 owns point 0, lane 2 owns points 1
    // and 2. Samples need to rise only within one range, so the second point may start again at
    // sample 0.
    const RangedAutomationLane lanes[] = {{1, PointRange{0, 1}}, {2, PointRange{1, 3}}};
    LaneSet set;
    ASSERT_TRUE(set.assign(SharedPointLanes{lanes, shared}, 16));
    Held changes(InputParameterChanges::create());
    ASSERT_TRUE(fill_lane_queues(*changes, set, 0, 16));
    EXPECT_EQ(read_changes(*changes),
              (std::vector<ReadQueue>{{1, {{0, 0.2}}}, {2, {{0, 0.1}, {5, 0.9}}}}));
}

// Each case breaks one rule, and the message must name the parameter and, for a bad point, its
// sample.
TEST(AutomationLanes, EveryValidationErrorFromItsSmallestCase) {
    const Points good = {{0, 0.5}};
    const Points late = {{1, 0.5}};
    const Points empty = {};
    // In a block of 16 frames the last valid sample is 15, so 16 is the smallest one outside.
    const Points outside = {{0, 0.5}, {16, 0.5}};
    const Points repeated = {{0, 0.5}, {4, 0.5}, {4, 0.6}};
    // A step back is reported like a repeat: the message names the later point, sample 4, and not
    // the 6 before it.
    const Points reversed = {{0, 0.5}, {6, 0.5}, {4, 0.6}};
    const Points above = {{0, 0.5}, {2, 1.5}};
    const Points nan = {{0, 0.5}, {3, kNaN}};
    const Points negative = {{0, -0.25}};
    struct Case {
        const char* name;
        std::vector<AutomationLane> lanes;
        std::string text;
    };
    // Parameter IDs must rise strictly, so an equal ID fails just as a lower one does. An empty
    // point list fails with the same message as a late first point, since both lack a value at
    // sample zero.
    const std::vector<Case> cases = {
        {"order",
         {{4, good}, {4, good}},
         "automation parameter 4 must follow the preceding parameter ID"},
        {"descending",
         {{5, good}, {2, good}},
         "automation parameter 2 must follow the preceding parameter ID"},
        {"late start", {{7, late}}, "automation parameter 7 needs an initial point at sample zero"},
        {"no points", {{7, empty}}, "automation parameter 7 needs an initial point at sample zero"},
        {"outside",
         {{9, outside}},
         "automation parameter 9 has a point at sample 16 outside its 16-frame block"},
        {"repeated", {{9, repeated}}, "automation parameter 9 repeats or reverses sample 4"},
        {"reversed", {{9, reversed}}, "automation parameter 9 repeats or reverses sample 4"},
        {"above one",
         {{9, above}},
         "automation parameter 9 needs a finite normalized value at sample 2"},
        {"nan", {{9, nan}}, "automation parameter 9 needs a finite normalized value at sample 3"},
        {"negative",
         {{9, negative}},
         "automation parameter 9 needs a finite normalized value at sample 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaneSet set;
        const auto result = set.assign(std::span<const AutomationLane>(c.lanes), 16);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HostError::Kind::Automation);
        EXPECT_EQ(failure_text(result), c.text);
        // After a refused assign the set holds no lanes, including the valid ones that came before
        // the bad one.
        EXPECT_EQ(set.size(), 0u);
    }
}

// Covers the bounds of a lane list: 129 lanes fail and 128 pass, on the same set that has just
// refused the longer list.
TEST(AutomationLanes, LimitRangesAndTheEndOfTheList) {
    const Points good = {{0, 0.5}};
    std::vector<AutomationLane> many;
    for (ParamID id = 0; id < 129; ++id) {
        many.push_back({id, good});
    }
    LaneSet set;
    EXPECT_EQ(failure_text(set.assign(std::span<const AutomationLane>(many), 16)),
              "129 parameter lanes exceed the prepared limit of 128");
    many.pop_back();
    EXPECT_TRUE(set.assign(std::span<const AutomationLane>(many), 16));
    EXPECT_EQ(set.size(), 128u);

    // A lane without points ends the list: what follows is not checked.
    const AutomationLane ended[] = {{2, good}, {3, std::nullopt}, {1, Points{}}};
    // The last entry has a lower ID than the one before it and no points, so it would be refused
    // if it were read. Success therefore shows that reading stopped at parameter 3.
    ASSERT_TRUE(set.assign(std::span<const AutomationLane>(ended), 16));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.has(2));
    EXPECT_FALSE(set.has(3));

    const AutomationPoint shared[] = {{0, 0.5}, {1, 0.5}};
    // With two shared points, {0, 3} ends past the buffer, {2, 1} begins after its own end, and
    // {3, 3} is empty but starts past the buffer. An empty range gets the range message here, not
    // the one about a missing initial point.
    for (const PointRange range : {PointRange{0, 3}, PointRange{2, 1}, PointRange{3, 3}}) {
        const RangedAutomationLane lanes[] = {{6, range}};
        EXPECT_EQ(failure_text(set.assign(SharedPointLanes{lanes, shared}, 16)),
                  "automation parameter 6 has a point range outside the supplied buffer");
    }
    const RangedAutomationLane ranged_end[] = {{6, PointRange{0, 2}}, {7, std::nullopt}};
    ASSERT_TRUE(set.assign(SharedPointLanes{ranged_end, shared}, 16));
    EXPECT_EQ(set.size(), 1u);
}

// The changes object is made with room for one queue. Lane 1 takes it, so lane 2 finds none and
// the fill reports an error instead of dropping the lane.
TEST(AutomationLanes, NoFreeQueueLeftIsAnAutomationError) {
    const Points good = {{0, 0.5}};
    const AutomationLane lanes[] = {{1, good}, {2, good}};
    LaneSet set;
    ASSERT_TRUE(set.assign(std::span<const AutomationLane>(lanes), 8));
    Held changes(InputParameterChanges::create(1));
    EXPECT_EQ(failure_text(fill_lane_queues(*changes, set, 0, 8)),
              "the prepared VST3 parameter queue is unavailable");
}

TEST(AutomationLanes, ChunkEndsOneFrameAfterTheThirtyFirstPointAfterItsStart) {
    Points points;
    for (std::uint64_t i = 0; i < 40; ++i) {
        // Points lie on the even frames 0 to 78, so the point with index i is at frame 2 * i.
        points.push_back({i * 2, (i % 2 == 0) ? 0.0 : 1.0});
    }
    const AutomationLane lanes[] = {{1, points}};
    LaneSet set;
    ASSERT_TRUE(set.assign(std::span<const AutomationLane>(lanes), 512));
    // From 0: point 0 lies at the start (k = 1); points 1..31 may follow.
    EXPECT_EQ(lane_chunk_end(set, 0, 512), 63u);
    // From 63: points 0..31 lie at or before it (k = 32); point 62 limits.
    EXPECT_EQ(lane_chunk_end(set, 63, 512), 512u);
    // Point 0 lies before the start, so the first queue entry is a computed value. Points 1 to 31
    // still fit after it; point 31 is at frame 62, so the end is 63 again.
    EXPECT_EQ(lane_chunk_end(set, 1, 512), 63u);
    // Point 1 sits on the start, so points 2 to 32 may follow. Point 32 is at frame 64, hence 65.
    EXPECT_EQ(lane_chunk_end(set, 2, 512), 65u);
    // Only points up to frame 38 lie in this range, too few to fill a queue, so the proposed end
    // comes back unchanged.
    EXPECT_EQ(lane_chunk_end(set, 0, 40), 40u);
    Held changes(InputParameterChanges::create());
    ASSERT_TRUE(fill_lane_queues(*changes, set, 0, 63));
    const auto queues = read_changes(*changes);
    ASSERT_EQ(queues.size(), 1u);
    // One point at the start plus 31 after it fill the queue exactly. The last is on the chunk's
    // final frame, so no computed end point is needed; ending the chunk any later would call for a
    // 33rd entry.
    EXPECT_EQ(queues[0].points.size(), 32u);
    EXPECT_EQ(queues[0].points.back(), (std::pair<std::int32_t, double>{62, 1.0}));
}

// ---- mapped controller changes ---------------------------------------------

TEST(MappedChanges, StepsWithHoldPointsAcrossChunks) {
    // The first value of an entry is its sample, the second its normalized value and the last its
    // parameter. Parameter 4 changes four times, parameter 6 once at sample 20.
    const MappedControllerChange mapped[] = {
        {0, 0.25, 0, 4}, {1, 0.5, 1, 4}, {10, 0.75, 2, 4}, {40, 1.0, 3, 4}, {20, 0.1, 4, 6}};
    // Sorted by parameter, then sample.
    const MappedControllerChange sorted[] = {mapped[0], mapped[1], mapped[2], mapped[3], mapped[4]};
    // Parameter 6's first change lies after 0: the first chunk ends there.
    EXPECT_EQ(mapped_chunk_end(sorted, 0, 64), 20u);
    Held changes(InputParameterChanges::create());
    auto filled = fill_mapped_queues(*changes, sorted, 0, 20);
    ASSERT_TRUE(filled);
    // The count is of queues filled, not of points: the chunk ends before sample 20, so parameter
    // 6 has no queue yet.
    EXPECT_EQ(*filled, 1u);
    // 1 follows 0 directly: no hold; 10 follows 1 after a gap: hold 0.5 at 9.
    EXPECT_EQ(read_changes(*changes),
              (std::vector<ReadQueue>{{4, {{0, 0.25}, {1, 0.5}, {9, 0.5}, {10, 0.75}}}}));
    ASSERT_TRUE(changes->clear());
    EXPECT_EQ(mapped_chunk_end(sorted, 20, 64), 64u);
    filled = fill_mapped_queues(*changes, sorted, 20, 64);
    ASSERT_TRUE(filled);
    // Parameter 4 changes at sample 40, offset 20. Its hold point at offset 19 carries 0.75, a
    // value set in the chunk before, so the fill has to look back past the chunk start.
    EXPECT_EQ(*filled, 2u);
    // A change at the chunk start needs no hold point.
    EXPECT_EQ(read_changes(*changes),
              (std::vector<ReadQueue>{{4, {{19, 0.75}, {20, 1.0}}}, {6, {{0, 0.1}}}}));
}

// A change that follows a gap costs two points, a hold on the frame before and the change itself.
// A chunk must end before the change that would take the queue past 32 points.
TEST(MappedChanges, AChunkEndsAtTheChangeThatPassesThirtyTwoPoints) {
    std::vector<MappedControllerChange> mapped;
    // Changes every other frame from 0: each after the first needs a hold.
    for (std::uint64_t i = 0; i < 40; ++i) {
        mapped.push_back({i * 2, (i % 2 == 0) ? 0.0 : 1.0, i, 9});
    }
    // 1 + 2 * 15 = 31 points through frame 30; the change at 32 would make 33.
    EXPECT_EQ(mapped_chunk_end(mapped, 0, 512), 32u);
    // From 32 the first change sits at the start: 1 + 2 * 15, then 64 passes.
    EXPECT_EQ(mapped_chunk_end(mapped, 32, 512), 64u);
    // From 33 the change at 34 needs a hold: 16 changes make 32 points.
    EXPECT_EQ(mapped_chunk_end(mapped, 33, 512), 66u);
    Held changes(InputParameterChanges::create());
    // The 16 changes at frames 34 to 64 take two points each, which fills the queue to its last
    // place.
    ASSERT_TRUE(fill_mapped_queues(*changes, mapped, 33, 66));
    const auto queues = read_changes(*changes);
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].points.size(), 32u);
    // The first hold point falls on frame 33, the chunk start, and repeats the 0.0 set at frame
    // 32, before this chunk.
    EXPECT_EQ(queues[0].points.front(), (std::pair<std::int32_t, double>{0, 0.0}));
}

// Both changes are at frame 0 but belong to different parameters, so each needs its own queue and
// the second finds none.
TEST(MappedChanges, NoFreeQueueLeftIsAnAutomationError) {
    const MappedControllerChange mapped[] = {{0, 0.5, 0, 1}, {0, 0.5, 1, 2}};
    Held changes(InputParameterChanges::create(1));
    const auto filled = fill_mapped_queues(*changes, mapped, 0, 8);
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().to_string(), "the prepared VST3 parameter queue is unavailable");
}

// ---- controller edits ------------------------------------------------------

struct ControllerEdits : ::testing::Test {
    // Stands in for the controller's side: edit() puts values into this handler, and drain.take()
    // must move them out before place_edits can write them.
    Held<HostComponentHandler> handler{HostComponentHandler::create()};
    Held<InputParameterChanges> changes{InputParameterChanges::create()};
    // Holds taken edits until place_edits runs, which empties it whether or not placing succeeds.
    EditDrain drain;
    LaneSet lanes;

    // A failed ASSERT leaves only this helper, so the calling test goes on after it is reported.
    void edit(ParamID id, double value) { ASSERT_EQ(handler->performEdit(id, value), kResultOk); }
};

TEST_F(ControllerEdits, ThreeEditsOfOneParameterMeetInOnePoint) {
    edit(5, 0.1);
    edit(5, 0.2);
    edit(5, 0.3);
    // The return value counts the edits taken, three here, although they share one parameter and
    // end up as one point holding the last value.
    EXPECT_EQ(drain.take(*handler), 3u);
    // The final argument is the number of queues fill_mapped_queues has filled, zero here because
    // there are no mapped changes.
    ASSERT_TRUE(place_edits(*changes, drain, lanes, {}, 64, 0));
    EXPECT_EQ(read_changes(*changes), (std::vector<ReadQueue>{{5, {{0, 0.3}}}}));
    EXPECT_TRUE(drain.edits().empty());
}

// A mapped change beats an edit only where both want offset 0. At sample 0 the edit is dropped; at
// sample 10 the chunk stops before the change, nothing is mapped in it, and the edit takes the
// free first frame.
TEST_F(ControllerEdits, AMappedChangeAtTheFirstFrameSuppressesTheEdit) {
    for (const std::uint64_t sample : {0u, 10u}) {
        SCOPED_TRACE(sample);
        ASSERT_TRUE(changes->clear());
        edit(5, 0.3);
        drain.take(*handler);
        const MappedControllerChange mapped[] = {{sample, 0.9, 0, 5}};
        const std::size_t end = mapped_chunk_end(mapped, 0, 64);
        const auto filled = fill_mapped_queues(*changes, mapped, 0, end);
        ASSERT_TRUE(filled);
        ASSERT_TRUE(place_edits(*changes, drain, lanes, mapped, end, *filled));
        const auto queues = read_changes(*changes);
        if (sample == 0) {
            EXPECT_EQ(queues, (std::vector<ReadQueue>{{5, {{0, 0.9}}}}));
        } else {
            // The first chunk ends at the change; the edit reaches offset 0.
            EXPECT_EQ(end, 10u);
            EXPECT_EQ(queues, (std::vector<ReadQueue>{{5, {{0, 0.3}}}}));
        }
    }
}

// The lane decides its parameter for the whole block, so the edit of 5 is dropped while the edit
// of 6 gets its own queue behind the lane's.
TEST_F(ControllerEdits, AnEditOfALaneParameterIsSkipped) {
    const Points points = {{0, 0.5}};
    const AutomationLane lane[] = {{5, points}};
    ASSERT_TRUE(lanes.assign(std::span<const AutomationLane>(lane), 64));
    edit(5, 0.3);
    edit(6, 0.4);
    drain.take(*handler);
    ASSERT_TRUE(fill_lane_queues(*changes, lanes, 0, 64));
    ASSERT_TRUE(place_edits(*changes, drain, lanes, {}, 64, 0));
    EXPECT_EQ(read_changes(*changes), (std::vector<ReadQueue>{{5, {{0, 0.5}}}, {6, {{0, 0.4}}}}));
}

// Of 200 edited parameters the first 128 get queues, so the last one placed is 1000 + 127 = 1127.
TEST_F(ControllerEdits, EditsGetAtMost128QueuesBeyondLanesAndMappedParameters) {
    for (ParamID id = 0; id < 200; ++id) {
        edit(1000 + id, 0.5);
    }
    drain.take(*handler);
    ASSERT_TRUE(place_edits(*changes, drain, lanes, {}, 64, 0));
    auto queues = read_changes(*changes);
    ASSERT_EQ(queues.size(), 128u);
    EXPECT_EQ(queues.front().id, 1000u);
    EXPECT_EQ(queues.back().id, 1127u);

    // A lane and two mapped parameters widen the allowance by three.
    ASSERT_TRUE(changes->clear());
    const Points points = {{0, 0.5}};
    const AutomationLane lane[] = {{1, points}};
    ASSERT_TRUE(lanes.assign(std::span<const AutomationLane>(lane), 64));
    const MappedControllerChange mapped[] = {{0, 0.5, 0, 2}, {0, 0.5, 1, 3}};
    for (ParamID id = 0; id < 200; ++id) {
        edit(1000 + id, 0.5);
    }
    drain.take(*handler);
    ASSERT_TRUE(fill_lane_queues(*changes, lanes, 0, 64));
    const auto filled = fill_mapped_queues(*changes, mapped, 0, 64);
    ASSERT_TRUE(filled);
    ASSERT_TRUE(place_edits(*changes, drain, lanes, mapped, 64, *filled));
    queues = read_changes(*changes);
    // One lane, two mapped parameters and 128 edits make 131 queues. The last ID is still 1127, so
    // the three others took nothing from the edits' share.
    ASSERT_EQ(queues.size(), 131u);
    EXPECT_EQ(queues.back().id, 1127u);
}

// The edit is taken before the changes are poisoned, so the drain is not empty when place_edits
// fails. It must be emptied all the same, or the old edit would turn up in a later chunk.
TEST_F(ControllerEdits, PoisonedChangesFailTheFillsAndEmptyTheDrain) {
    edit(5, 0.3);
    drain.take(*handler);
    const Points points = {{0, 0.5}};
    const AutomationLane lane[] = {{1, points}};
    ASSERT_TRUE(lanes.assign(std::span<const AutomationLane>(lane), 64));
    changes->poison_state();
    const std::string unavailable = "the shared VST3 processor is unavailable";
    EXPECT_EQ(failure_text(fill_lane_queues(*changes, lanes, 0, 64)), unavailable);
    const MappedControllerChange mapped[] = {{0, 0.5, 0, 2}};
    const auto filled = fill_mapped_queues(*changes, mapped, 0, 64);
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().to_string(), unavailable);
    EXPECT_EQ(failure_text(place_edits(*changes, drain, lanes, {}, 64, 0)), unavailable);
    EXPECT_TRUE(drain.edits().empty());
}

// ---- the two chunk-end rules together ----------------------------------------

// SplitMix64 steps for generating cases; no result depends on them beyond
// the cases themselves.
std::uint64_t next(std::uint64_t& state) {
    // The state moves on by a fixed step and only a copy is mixed. Unsigned arithmetic wraps, so
    // the overflow here is well defined.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Runs both chunk-end rules on the same chunks and checks two things: no queue exceeds its
// capacity, and each generated point or change is found at its offset in exactly one chunk.
TEST(ChunkEndRules, GeneratedLanesAndChangesNeverOverfillAQueueAndLoseNothing) {
    // The fixed seed makes each run produce the same 200 rounds, so the round number in a message
    // is enough to find a failing case again.
    std::uint64_t state = 41;
    for (int round = 0; round < 200; ++round) {
        const std::size_t frames = 1 + next(state) % 2000;
        const std::size_t max_block = 64 + next(state) % 1024;
        std::vector<Points> lane_points;
        std::vector<AutomationLane> lanes;
        const std::size_t lane_count = next(state) % 4;
        lane_points.reserve(lane_count);
        for (std::size_t l = 0; l < lane_count; ++l) {
            // The first point sits at sample zero because assign refuses a lane without one.
            Points points = {{0, 0.5}};
            const std::uint64_t step = 1 + next(state) % 6;
            // Gaps run from 1 to step, so samples rise strictly. A step of 1 puts a point on each
            // frame, the densest load a lane can have.
            for (std::uint64_t s = step; s < frames; s += 1 + next(state) % step) {
                points.push_back({s, static_cast<double>(next(state) % 1001) / 1000.0});
            }
            lane_points.push_back(std::move(points));
            // Lanes take even parameter IDs and mapped changes odd ones, so the two never share a
            // queue and the ID leads back to its source.
            lanes.push_back({static_cast<ParamID>(l * 2), lane_points.back()});
        }
        std::vector<MappedControllerChange> mapped;
        const std::size_t mapped_count = next(state) % 4;
        for (std::size_t m = 0; m < mapped_count; ++m) {
            const std::uint64_t step = 1 + next(state) % 5;
            // The first change falls on frames 0 to 7. One that lies after frame 0 forces an early
            // chunk end, as its parameter has no value to hold before it.
            for (std::uint64_t s = next(state) % 8; s < frames; s += 1 + next(state) % step) {
                mapped.push_back({s, static_cast<double>(next(state) % 1001) / 1000.0, 0,
                                  static_cast<ParamID>(m * 2 + 1)});
            }
        }
        LaneSet set;
        ASSERT_TRUE(set.assign(std::span<const AutomationLane>(lanes), frames));
        Held changes(InputParameterChanges::create());
        std::vector<std::size_t> lane_points_seen(lanes.size(), 0);
        std::size_t mapped_seen = 0;
        for (std::size_t start = 0; start < frames;) {
            std::size_t end = start + std::min(max_block, frames - start);
            // The second rule starts from the first one's result, so the final chunk has to
            // satisfy both limits.
            end = lane_chunk_end(set, start, end);
            end = mapped_chunk_end(mapped, start, end);
            // The loop moves on only through this end; a chunk of no frames would repeat forever.
            ASSERT_GT(end, start);
            ASSERT_TRUE(changes->clear());
            ASSERT_TRUE(fill_lane_queues(*changes, set, start, end));
            ASSERT_TRUE(fill_mapped_queues(*changes, mapped, start, end));
            for (const ReadQueue& queue : read_changes(*changes)) {
                ASSERT_LE(queue.points.size(), kQueuePointCapacity);
                if (queue.id % 2 == 0) {
                    // Undoes the ID numbering above: queue 4 belongs to the lane at index 2.
                    const Points& points = lane_points[queue.id / 2];
                    // Every lane point of the chunk appears at its offset.
                    for (const AutomationPoint& point : points) {
                        if (point.sample < start || point.sample >= end) {
                            continue;
                        }
                        const std::pair<std::int32_t, double> expected{
                            static_cast<std::int32_t>(point.sample - start), point.value};
                        EXPECT_NE(std::find(queue.points.begin(), queue.points.end(), expected),
                                  queue.points.end())
                            << "round " << round << " lane " << queue.id << " sample "
                            << point.sample;
                        ++lane_points_seen[queue.id / 2];
                    }
                } else {
                    for (const MappedControllerChange& change : mapped) {
                        if (change.parameter != queue.id || change.sample < start ||
                            change.sample >= end) {
                            continue;
                        }
                        const std::pair<std::int32_t, double> expected{
                            static_cast<std::int32_t>(change.sample - start), change.value};
                        EXPECT_NE(std::find(queue.points.begin(), queue.points.end(), expected),
                                  queue.points.end());
                        ++mapped_seen;
                    }
                }
            }
            start = end;
        }
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            // The chunks join without gap or overlap, so each point is counted once. The count
            // comes up short if a lane had no queue in a chunk where it has points, which the loop
            // over existing queues cannot notice.
            EXPECT_EQ(lane_points_seen[l], lane_points[l].size()) << "round " << round;
        }
        EXPECT_EQ(mapped_seen, mapped.size()) << "round " << round;
    }
}

}  // namespace
}  // namespace vst3_host
