/*
 * Checks the host objects that carry parameter changes and events to a plug-in: a set of parameter
 * changes with one point queue per parameter, and an event list. Most calls go through the
 * plug-in's interfaces, while host-side methods such as clear, place_edit and sort_by_offset are
 * called on the objects themselves. The capacities are fixed, so the tests fill each object and
 * look at what the next call answers. Poisoned objects must answer with plain failure values.
 */
#include "vst3_host/com/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "conduit_reading.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/com/events.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::read_changes;
using testing::read_events;
using testing::ReadQueue;

// Owns one reference of a host object for a test.
template <typename T>
struct Held {
    // Takes over the reference that create returns and gives it back in the destructor. Do not
    // copy a Held, since each copy would release the same reference again.
    T* object;
    explicit Held(T* made) : object(made) {}
    ~Held() { object->release(); }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
};

TEST(InputParameterChanges, AddParameterDataHandsOutQueuesInCreationOrder) {
    Held changes(InputParameterChanges::create(3));
    // The raw interface is what a plug-in sees. It is used without a further release, as the Held
    // above keeps the object alive.
    IParameterChanges& raw = *changes->as<IParameterChanges>();
    const ParamID five = 5, seven = 7, nine = 9, eleven = 11;
    int32 index = -1;
    IParamValueQueue* first = raw.addParameterData(&five, &index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    IParamValueQueue* second = raw.addParameterData(&seven, &index);
    EXPECT_EQ(index, 1);
    // An ID in use returns its queue and index.
    index = -1;
    // Asking again for a known ID neither adds a queue nor uses up capacity: 5 is still at index 0
    // and 7 at index 1, which leaves room for 9 as the third.
    EXPECT_EQ(raw.addParameterData(&five, &index), first);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(raw.addParameterData(&seven, &index), second);
    EXPECT_EQ(index, 1);
    EXPECT_NE(raw.addParameterData(&nine, &index), nullptr);
    EXPECT_EQ(index, 2);
    // All three in use: a new ID gets nothing, the index is left alone.
    index = 77;
    EXPECT_EQ(raw.addParameterData(&eleven, &index), nullptr);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(raw.addParameterData(nullptr, &index), nullptr);
    EXPECT_EQ(raw.getParameterCount(), 3);
    EXPECT_EQ(raw.getParameterData(0), first);
    EXPECT_EQ(raw.getParameterData(1), second);
    // With three queues the valid indexes are 0 to 2, so 3 is the first one past the end. Both
    // sides answer null instead of failing.
    EXPECT_EQ(raw.getParameterData(3), nullptr);
    EXPECT_EQ(raw.getParameterData(-1), nullptr);
    EXPECT_EQ(first->getParameterId(), 5u);
    EXPECT_EQ(second->getParameterId(), 7u);
}

TEST(InputParameterChanges, ClearingEmptiesEveryQueueInUse) {
    Held changes(InputParameterChanges::create(4));
    IParameterChanges& raw = *changes->as<IParameterChanges>();
    const ParamID ids[] = {3, 4};
    for (ParamID id : ids) {
        int32 index = 0;
        IParamValueQueue* queue = raw.addParameterData(&id, &index);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->addPoint(0, 0.5, &index), kResultOk);
    }
    // After clearing, the count is 0 and index 0 is out of range, even though a queue was there a
    // moment ago.
    ASSERT_TRUE(changes->clear());
    EXPECT_EQ(raw.getParameterCount(), 0);
    EXPECT_EQ(raw.getParameterData(0), nullptr);
    // A reused queue starts without points and with its new ID.
    const ParamID eight = 8;
    int32 index = -1;
    IParamValueQueue* queue = raw.addParameterData(&eight, &index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(queue->getParameterId(), 8u);
    // The old queue at index 0 held a point for parameter 3. Were it not emptied, that point would
    // now be sent to parameter 8.
    EXPECT_EQ(queue->getPointCount(), 0);
}

TEST(InputParamValueQueue, PointsAreKeptAsAddedUpToThirtyTwo) {
    Held queue(InputParamValueQueue::create());
    IParamValueQueue& raw = *queue->as<IParamValueQueue>();
    int32 index = -1;
    // No order is enforced; a negative offset is stored as 0.
    EXPECT_EQ(raw.addPoint(10, 0.25, &index), kResultOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(raw.addPoint(-5, 0.75, &index), kResultOk);
    EXPECT_EQ(index, 1);
    // The index is optional: null is accepted and the point is still stored.
    EXPECT_EQ(raw.addPoint(3, 0.5, nullptr), kResultOk);
    int32 offset = -1;
    double value = -1.0;
    ASSERT_EQ(raw.getPoint(1, &offset, &value), kResultOk);
    // Point 1 was added with offset -5 and reads back as 0. It stays second, behind the point at
    // offset 10, because the queue does not sort.
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.75);
    ASSERT_EQ(raw.getPoint(2, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 3);
    // Three points are already there, so indexes 3 to 31 add 29 more and reach the limit of 32.
    for (int32 i = 3; i < 32; ++i) {
        EXPECT_EQ(raw.addPoint(i, 0.0, &index), kResultOk);
    }
    EXPECT_EQ(index, 31);
    // The 33rd point.
    EXPECT_EQ(raw.addPoint(40, 0.0, &index), kOutOfMemory);
    // A refused point leaves both the caller's index and the stored points as they were.
    EXPECT_EQ(index, 31);
    EXPECT_EQ(raw.getPointCount(), 32);
}

TEST(InputParamValueQueue, GetPointRefusesBadArguments) {
    Held queue(InputParamValueQueue::create());
    IParamValueQueue& raw = *queue->as<IParamValueQueue>();
    // With a single point, index 0 is the only valid one. The calls below differ from the good
    // call at the end in one argument each.
    ASSERT_EQ(raw.addPoint(4, 0.5, nullptr), kResultOk);
    int32 offset = 0;
    double value = 0.0;
    EXPECT_EQ(raw.getPoint(0, nullptr, &value), kInvalidArgument);
    EXPECT_EQ(raw.getPoint(0, &offset, nullptr), kInvalidArgument);
    EXPECT_EQ(raw.getPoint(-1, &offset, &value), kInvalidArgument);
    EXPECT_EQ(raw.getPoint(1, &offset, &value), kInvalidArgument);
    EXPECT_EQ(raw.getPoint(0, &offset, &value), kResultOk);
}

TEST(InputParamValueQueue, EditsMeetInTheLastPoint) {
    Held queue(InputParamValueQueue::create());
    ASSERT_TRUE(queue->assign(5));
    // Unlike addPoint, place_edit merges with the last point when the offset is the same: three
    // edits at offset 0 leave one point, holding the latest value, 0.3.
    ASSERT_TRUE(queue->place_edit(0, 0.1));
    ASSERT_TRUE(queue->place_edit(0, 0.2));
    ASSERT_TRUE(queue->place_edit(0, 0.3));
    IParamValueQueue& raw = *queue->as<IParamValueQueue>();
    ASSERT_EQ(raw.getPointCount(), 1);
    int32 offset = -1;
    double value = 0.0;
    ASSERT_EQ(raw.getPoint(0, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.3);
    // Another offset appends; a full queue has its last point replaced.
    for (int32 i = 1; i < 32; ++i) {
        // Offsets 1 to 31 each differ from the one before, so 31 points join the first and the
        // queue is full.
        ASSERT_TRUE(queue->place_edit(i, 0.5));
    }
    // In a full queue the newest edit is kept at the cost of the last point, whose offset and
    // value are both replaced: 31 with 0.5 becomes 50 with 0.9. The point at offset 30 is
    // untouched.
    ASSERT_TRUE(queue->place_edit(50, 0.9));
    ASSERT_EQ(raw.getPointCount(), 32);
    ASSERT_EQ(raw.getPoint(31, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 50);
    EXPECT_EQ(value, 0.9);
    ASSERT_EQ(raw.getPoint(30, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 30);
}

TEST(InputConduits, PoisonedObjectsAnswerFalseZeroOrNull) {
    Held changes(InputParameterChanges::create(2));
    const ParamID id = 1;
    int32 index = 0;
    IParamValueQueue* queue = changes->addParameterData(&id, &index);
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(queue->addPoint(0, 0.5, &index), kResultOk);
    // The cast back from the interface is valid because the queues are made by the host's own
    // change set. Only this queue is poisoned, so the set itself still works until its turn below.
    static_cast<InputParamValueQueue*>(queue)->poison_state();
    int32 offset = 0;
    double value = 0.0;
    // The arguments are valid and the point exists, so kResultFalse comes from the poisoned state
    // alone. Bad arguments and a full queue have codes of their own.
    EXPECT_EQ(queue->getPoint(0, &offset, &value), kResultFalse);
    EXPECT_EQ(queue->addPoint(0, 0.5, &index), kResultFalse);
    EXPECT_EQ(queue->getPointCount(), 0);
    EXPECT_EQ(queue->getParameterId(), kNoParamId);
    changes->poison_state();
    EXPECT_EQ(changes->getParameterCount(), 0);
    EXPECT_EQ(changes->getParameterData(0), nullptr);
    EXPECT_EQ(changes->addParameterData(&id, &index), nullptr);
    EXPECT_FALSE(changes->clear());

    Held events(InputEventList::create(4));
    Event event{};
    ASSERT_EQ(events->addEvent(&event), kResultOk);
    events->poison_state();
    EXPECT_EQ(events->getEventCount(), 0);
    EXPECT_EQ(events->getEvent(0, &event), kResultFalse);
    EXPECT_EQ(events->addEvent(&event), kResultFalse);
    EXPECT_FALSE(events->clear());
}

TEST(InputEventList, HoldsItsCapacityAndRefusesBadArguments) {
    Held list(InputEventList::create(3));
    IEventList& raw = *list->as<IEventList>();
    EXPECT_EQ(raw.addEvent(nullptr), kInvalidArgument);
    Event event{};
    for (int32 i = 0; i < 3; ++i) {
        // The offsets fall as events are added: 10, 9, 8. Index 2 therefore reads 8, which shows
        // that addEvent keeps the order of arrival.
        event.sampleOffset = 10 - i;
        EXPECT_EQ(raw.addEvent(&event), kResultOk);
    }
    EXPECT_EQ(raw.addEvent(&event), kOutOfMemory);
    EXPECT_EQ(raw.getEventCount(), 3);
    Event out{};
    EXPECT_EQ(raw.getEvent(0, nullptr), kInvalidArgument);
    EXPECT_EQ(raw.getEvent(-1, &out), kInvalidArgument);
    EXPECT_EQ(raw.getEvent(3, &out), kInvalidArgument);
    ASSERT_EQ(raw.getEvent(2, &out), kResultOk);
    EXPECT_EQ(out.sampleOffset, 8);
    ASSERT_TRUE(list->clear());
    EXPECT_EQ(raw.getEventCount(), 0);
    // The stored events can no longer be reached after clearing, so even index 0 is refused.
    EXPECT_EQ(raw.getEvent(0, &out), kInvalidArgument);
}

TEST(InputEventList, SortingByOffsetKeepsTiesInTheOrderAdded) {
    Held list(InputEventList::create(8));
    const int32 offsets[] = {5, 2, 5, 0, 2};
    for (int32 i = 0; i < 5; ++i) {
        Event event{};
        event.sampleOffset = offsets[i];
        // The pitch records the order of adding, 60 for the first event up to 64 for the last, so
        // that events with equal offsets can be told apart.
        event.noteOn.pitch = static_cast<int16>(60 + i);
        ASSERT_TRUE(list->append(event).value());
    }
    ASSERT_TRUE(list->sort_by_offset());
    std::vector<std::pair<int32, int16>> order;
    for (const Event& event : read_events(*list)) {
        order.emplace_back(event.sampleOffset, event.noteOn.pitch);
    }
    // Offset 2 was added with pitches 61 and 64, offset 5 with 60 and 62, and both pairs keep that
    // order. A sort that is not stable could swap them, for instance putting a note-off before its
    // note-on at the same frame.
    EXPECT_EQ(order,
              (std::vector<std::pair<int32, int16>>{{0, 63}, {2, 61}, {2, 64}, {5, 60}, {5, 62}}));
}

}  // namespace
}  // namespace vst3_host
