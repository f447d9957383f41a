// queryInterface + release through the raw method table, as a host or plug-in
// calls them: one thread alone, and two threads on the same object.
#include <benchmark/benchmark.h>

#include <cstring>

#include "vst3/vst3.hpp"

namespace {

// Measures a query and its matching release on one object that has two interfaces. The benchmark
// starts from the IPlugFrame pointer, looks up the query function with slot, asks for IRunLoop and
// releases the pointer it gets through that pointer's own table. Its methods are plain stubs that
// only return a result code. All benchmark threads use the single object from shared_frame, so
// with two threads they contend for it.
class Frame final : public vst3::Object<Frame, vst3::IPlugFrame, vst3::IRunLoop> {
  public:
    vst3::tresult resizeView(vst3::IPlugView*, vst3::ViewRect*) override { return vst3::kResultOk; }
    vst3::tresult registerEventHandler(vst3::IEventHandler*, vst3::FileDescriptor) override {
        return vst3::kNotImplemented;
    }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler*) override {
        return vst3::kNotImplemented;
    }
    vst3::tresult registerTimer(vst3::ITimerHandler*, vst3::TimerInterval) override {
        return vst3::kResultOk;
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler*) override { return vst3::kResultOk; }
};

using QueryFn = vst3::tresult (*)(void*, const char*, void**);
using ReleaseFn = vst3::uint32 (*)(void*);

// The object starts with a pointer to its method table, whose entries are 8 bytes wide: index 0 is
// queryInterface, and index 2, at byte 16, is release. Copying with memcpy avoids reading through
// a wrongly typed pointer.
template <typename F>
F slot(void* object, int index) {
    const char* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    F fn = nullptr;
    std::memcpy(&fn, table + 8 * index, sizeof fn);
    return fn;
}

Frame* shared_frame() {
    static Frame* frame = new Frame;  // kept for the whole run
    return frame;
}

void BM_QueryReleaseRawTable(benchmark::State& state) {
    void* frame = shared_frame()->as<vst3::IPlugFrame>();
    const auto query = slot<QueryFn>(frame, 0);
    const char* iid = vst3::IRunLoop::iid.data();
    for (auto _ : state) {
        void* loop = nullptr;
        benchmark::DoNotOptimize(query(frame, iid, &loop));
        // Gives back the reference the query added, so the count is level after each iteration.
        benchmark::DoNotOptimize(slot<ReleaseFn>(loop, 2)(loop));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryReleaseRawTable)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
