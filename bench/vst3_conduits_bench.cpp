// One processed chunk's conduits: the input parameter changes filled from
// 128 automation lanes and the event list filled with 256 notes, as the
// render does before each process call. Reported per chunk.
#include <benchmark/benchmark.h>

#include <vector>

#include "vst3_host/com/events.hpp"
#include "vst3_host/com/params.hpp"
#include "vst3_host/runtime/automation.hpp"
#include "vst3_host/runtime/eventinput.hpp"

namespace {

using namespace vst3_host;

void BM_ChunkConduits(benchmark::State& state) {
    constexpr std::size_t kChunk = 512;
    std::vector<std::vector<AutomationPoint>> points(kAutomationLaneLimit);
    std::vector<AutomationLane> given;
    for (std::size_t l = 0; l < points.size(); ++l) {
        // A point every 32 frames: 16 inside the chunk, all of them kept.
        for (std::uint64_t s = 0; s < kChunk; s += 32) {
            points[l].push_back({s, static_cast<double>((s + l) % 100) / 100.0});
        }
        given.push_back({static_cast<vst3::ParamID>(l), points[l]});
    }
    std::vector<NoteInput> notes;
    for (std::int32_t i = 0; i < 256; ++i) {
        notes.push_back({i * 2, 0.75f, i, 0, static_cast<std::int16_t>(36 + i % 64),
                         static_cast<std::uint8_t>(i % 2)});
    }
    LaneSet lanes;
    if (!lanes.assign(std::span<const AutomationLane>(given), kChunk)) {
        state.SkipWithError("lanes refused");
        return;
    }
    InputParameterChanges* changes = InputParameterChanges::create();
    InputEventList* list = InputEventList::create();
    for (auto _ : state) {
        const std::size_t end = lane_chunk_end(lanes, 0, kChunk);
        (void)changes->clear();
        (void)fill_lane_queues(*changes, lanes, 0, end);
        (void)fill_note_events(*list, notes, kChunk, 0, end);
        benchmark::DoNotOptimize(changes->getParameterCount());
        benchmark::DoNotOptimize(list->getEventCount());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["lanes"] = static_cast<double>(lanes.size());
    state.counters["events"] = static_cast<double>(list->getEventCount());
    list->release();
    changes->release();
}
BENCHMARK(BM_ChunkConduits)->Unit(benchmark::kNanosecond);

}  // namespace
