// Filling, clearing and every plug-in call of the processing conduits run
// on the audio thread: none of them may touch the heap.
#include <gtest/gtest.h>

#include <vector>

#include "alloc/allocation_trap.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/com/events.hpp"
#include "vst3_host/com/outputevents.hpp"
#include "vst3_host/com/params.hpp"
#include "vst3_host/runtime/automation.hpp"
#include "vst3_host/runtime/eventinput.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using alloc_testing::AllocationTrap;

TEST(ConduitAllocation, FillingClearingAndPlugInCallsNeverAllocate) {
    // Without the counting allocator a count of zero would prove nothing, so the test skips
    // instead of passing.
    if (!AllocationTrap::available()) {
        GTEST_SKIP() << "allocation counting is not built under the sanitizers";
    }
    constexpr std::size_t kFrames = 1024;
    InputParameterChanges* changes = InputParameterChanges::create();
    InputEventList* list = InputEventList::create();
    HostComponentHandler* handler = HostComponentHandler::create();
    EditDrain drain;
    LaneSet lanes;
    std::vector<std::vector<AutomationPoint>> points(8);
    std::vector<AutomationLane> given;
    for (std::size_t l = 0; l < points.size(); ++l) {
        // Each lane gets points at 0, 7, 14 up to 1022, which makes 147 points for each of the 8
        // lanes.
        for (std::uint64_t s = 0; s < kFrames; s += 7) {
            points[l].push_back({s, static_cast<double>(s % 100) / 100.0});
        }
        given.push_back({static_cast<ParamID>(l), points[l]});
    }
    std::vector<MappedControllerChange> mapped;
    for (std::uint64_t s = 0; s < kFrames; s += 5) {
        mapped.push_back({s, 0.5, 0, 100});
    }
    std::vector<NoteInput> notes;
    // The notes start at 0, 3, 6 up to 897, so all 300 lie inside the 1024 frames.
    for (std::int32_t i = 0; i < 300; ++i) {
        notes.push_back({i * 3, 0.5f, i, 0, static_cast<std::int16_t>(i % 128),
                         static_cast<std::uint8_t>(i % 2)});
    }
    std::vector<RoutedEvent> routed(16);
    for (std::size_t i = 0; i < routed.size(); ++i) {
        routed[i].frame = i * 40;
    }
    const std::vector<EventBusEntry> buses = {{"in", 16, 0, true}};
    const RoutingFacts facts{true, 1, 1u, buses, 48000.0};
    auto capture = OutputCapture::create({{0}, 64, 64, 64, 4, 64});
    // Creation answers in two layers, so both are checked before the double dereference below.
    ASSERT_TRUE(capture && capture->has_value());
    OutputCapture& output = **capture;
    ASSERT_TRUE(output.set_bus_channels(buses));
    // These 60 ids are apart from the lanes' ids 0 to 7 and the mapped id 100, so the edits
    // compete with neither.
    for (ParamID id = 200; id < 260; ++id) {
        handler->performEdit(id, 0.25);
    }

    // The vectors, the conduits and the pending edits all exist by now; from here to the two
    // counts, any heap use fails the test.
    AllocationTrap trap;
    ASSERT_TRUE(lanes.assign(std::span<const AutomationLane>(given), kFrames));
    ASSERT_TRUE(check_event_routing(facts, RoutedCall{kFrames, {}, routed, {}, {}}, 512));
    drain.take(*handler);
    ASSERT_TRUE(output.reset());
    bool first = true;
    for (std::size_t start = 0; start < kFrames;) {
        // A chunk is at most 256 frames long, and mapped_chunk_end starts from the end that
        // lane_chunk_end gave. The result must lie beyond start, because start = end is the loop's
        // only progress. Every fill below uses this same range.
        std::size_t end = std::min(kFrames, start + 256);
        end = lane_chunk_end(lanes, start, end);
        end = mapped_chunk_end(mapped, start, end);
        ASSERT_TRUE(changes->clear());
        ASSERT_TRUE(fill_lane_queues(*changes, lanes, start, end));
        // place_edits takes this call's result as an argument, so the mapped queues have to be
        // filled first.
        const auto filled = fill_mapped_queues(*changes, mapped, start, end);
        ASSERT_TRUE(filled);
        // The drain was taken once, before the loop, so its edits are placed in the first chunk
        // only.
        if (first) {
            ASSERT_TRUE(place_edits(*changes, drain, lanes, mapped, end - start, *filled));
            first = false;
        }
        ASSERT_TRUE(fill_note_events(*list, notes, kFrames, start, end));
        // The first four routed events sit at frames 0, 40, 80 and 120, although the routing check
        // above saw all 16.
        ASSERT_TRUE(deliver_routed_events(*list, std::span(routed).first(4), start, end));
        ASSERT_TRUE(output.open(start, end - start));

        // The plug-in's side.
        for (int32 q = 0; q < changes->getParameterCount(); ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            int32 offset = 0;
            double value = 0.0;
            queue->getParameterId();
            queue->getPoint(queue->getPointCount() - 1, &offset, &value);
        }
        // No lane, mapping or edit uses id 999, so this asks for a queue that is not there yet.
        // The answer may be null, and refusing must not allocate either.
        const ParamID extra = 999;
        int32 index = 0;
        if (IParamValueQueue* queue = changes->addParameterData(&extra, &index)) {
            queue->addPoint(0, 0.5, &index);
        }
        Event event{};
        for (int32 e = 0; e < list->getEventCount(); ++e) {
            list->getEvent(e, &event);
        }
        list->addEvent(&event);
        Event out{};
        out.type = Event::kNoteOnEvent;
        out.noteOn.velocity = 0.5f;
        output.output_events()->addEvent(&out);
        output.output_events()->getEvent(0, &out);
        const ParamID out_id = 5;
        if (IParamValueQueue* queue =
                output.output_parameters()->addParameterData(&out_id, &index)) {
            queue->addPoint(0, 0.5, &index);
            int32 offset = 0;
            double value = 0.0;
            queue->getPoint(0, &offset, &value);
        }
        start = end;
    }
    ASSERT_TRUE(output.complete());
    EXPECT_EQ(trap.allocations(), 0u);
    EXPECT_EQ(trap.frees(), 0u);

    // Releasing comes after both counts have been read, so memory given back here does not count
    // as a free.
    handler->release();
    list->release();
    changes->release();
}

}  // namespace
}  // namespace vst3_host
