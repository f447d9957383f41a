/*
 * Copies a block's parameter queues and its events into plain vectors, so a test can compare them
 * by value after the interface objects have been cleared. Both readers take the count once and
 * stop at the first entry that is refused, so a result shorter than the count shows a refusal.
 */
#pragma once
// Reading the input conduits through their method tables, as a plug-in does
// inside process.
#include <cstdint>
#include <utility>
#include <vector>

#include "vst3/abi/processor.hpp"

namespace vst3_host::testing {

struct ReadQueue {
    vst3::ParamID id = 0;
    std::vector<std::pair<std::int32_t, double>> points;

    bool operator==(const ReadQueue&) const = default;
};

inline std::vector<ReadQueue> read_changes(vst3::IParameterChanges& changes) {
    std::vector<ReadQueue> queues;
    const vst3::int32 count = changes.getParameterCount();
    for (vst3::int32 i = 0; i < count; ++i) {
        vst3::IParamValueQueue* queue = changes.getParameterData(i);
        if (queue == nullptr) {
            break;
        }
        ReadQueue read{queue->getParameterId(), {}};
        for (vst3::int32 p = 0; p < queue->getPointCount(); ++p) {
            // getPoint's result is not looked at: a call that writes nothing leaves the pair (-1,
            // -1.0) in the list, where a comparison shows it.
            vst3::int32 offset = -1;
            double value = -1.0;
            queue->getPoint(p, &offset, &value);
            read.points.emplace_back(offset, value);
        }
        queues.push_back(std::move(read));
    }
    return queues;
}

inline std::vector<vst3::Event> read_events(vst3::IEventList& list) {
    std::vector<vst3::Event> events;
    const vst3::int32 count = list.getEventCount();
    for (vst3::int32 i = 0; i < count; ++i) {
        vst3::Event event{};
        if (list.getEvent(i, &event) != vst3::kResultOk) {
            break;
        }
        events.push_back(event);
    }
    return events;
}

}  // namespace vst3_host::testing
