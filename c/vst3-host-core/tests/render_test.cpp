/*
 * Drives the stereo render path of a hosted instance whose plug-in is a fake that logs each
 * interface call as text. The tests compare that log and the rendered samples with expected
 * values, so both the order of calls and the sound are pinned down. Prepared builds the fake,
 * wraps its runtime in an instance and empties the log, after which a test prepares or renders and
 * reads the log back. Tests that need the runtime itself, such as those with routed events, take
 * it straight from the fake and have to clear the log themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "alloc/allocation_trap.hpp"
#include "instance_fixture.hpp"
#include "vst3/abi/constants.hpp"

namespace vst3_host {
namespace {

using test::FakeInstrument;
using namespace vst3;

using Calls = std::vector<std::string>;

// A fake plug-in and the instance hosting it, already prepared for 512 frames at 48000 Hz by the
// default request, with an empty call log.
struct Prepared {
    // Declared before the instance because the instance is made from it; members are destroyed in
    // reverse, so the instance goes first while the fake still exists.
    FakeInstrument fake;
    HostedInstance instance;

    explicit Prepared(InstanceRequest request = FakeInstrument::default_request(),
                      const char* bundle = "FakeInstrument")
        : fake(bundle), instance(make_hosted_instance(fake.make(std::move(request)))) {
        // Creating the runtime logs set-up calls of its own; dropping them lets a test treat an
        // empty log as proof that the host called nothing.
        fake.world().clear_calls();
    }
    // Reaches the runtime without taking the cell's mutex, so use it only while no other thread is
    // rendering.
    InstanceRuntime& runtime() { return *instance.cell().runtime; }
};

// One rate lies just under the accepted range and one just over it. NaN has a case of its own
// because it compares false with both bounds, so a plain "below or above" test would let it
// through.
TEST(Preparation, RateOutsideTheRangeFailsBeforeAnyPlugInCall) {
    Prepared p;
    const std::pair<double, const char*> cases[] = {
        {7999.0, "invalid audio configuration: invalid rate 7999"},
        {384000.5, "invalid audio configuration: invalid rate 384000.5"},
        {std::numeric_limits<double>::quiet_NaN(), "invalid audio configuration: invalid rate nan"},
    };
    for (const auto& [rate, text] : cases) {
        const auto prepared = prepare_processing(p.instance, 512, rate);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().to_string(), text);
    }
    // An empty log shows that the rate is checked before processing is switched off; a refused
    // preparation leaves the running setup alone.
    EXPECT_TRUE(p.fake.calls().empty());
}

// A new preparation is skipped when the block fits the prepared one and the rate is less than half
// a hertz away. 48000.4 passes as 48000, while 48000.5 starts the sequence again.
TEST(Preparation, SameSetupCallsNothingAndAnotherRepeatsTheWholeSequence) {
    Prepared p;
    ASSERT_TRUE(prepare_processing(p.instance, 512, 48000.0));
    ASSERT_TRUE(prepare_processing(p.instance, 256, 48000.4));  // smaller block, 0.4 Hz away
    EXPECT_TRUE(p.fake.calls().empty());
    // Also shows that the 48000.4 call did not replace the stored rate: measured from 48000.4 this
    // would be only 0.1 Hz away and would be skipped.
    ASSERT_TRUE(prepare_processing(p.instance, 512, 48000.5));
    // The prefix picks out the processor's set calls only. Processing must stop before the
    // arrangement and setup change, and start again last.
    EXPECT_EQ(
        p.fake.calls_of("IAudioProcessor::set"),
        (Calls{"IAudioProcessor::setProcessing(0)", "IAudioProcessor::setBusArrangements(out:0x3)",
               "IAudioProcessor::setupProcessing(0,0,512,48000.5)",
               "IAudioProcessor::setProcessing(1)"}));
    EXPECT_EQ(p.runtime().prepared_rate(), 48000.5);
    p.fake.world().clear_calls();
    // The rate is unchanged here, so the larger block alone has to force the new setup.
    ASSERT_TRUE(prepare_processing(p.instance, 1024, 48000.5));  // a larger block
    EXPECT_EQ(p.fake.calls_of("IAudioProcessor::setupProcessing"),
              Calls{"IAudioProcessor::setupProcessing(0,0,1024,48000.5)"});
}

TEST(Preparation, OfflineSetupAsksForOfflineProcessing) {
    InstanceRequest request = FakeInstrument::default_request();
    request.setup.offline = true;
    FakeInstrument fake("FakeInstrument");
    auto runtime = fake.make(request);
    // The log is not cleared after creation, because the setup call under test is made while the
    // runtime is being created. Its first argument is the process mode, 2 for offline where the
    // real-time tests above show 0.
    ASSERT_TRUE(runtime);
    EXPECT_EQ(fake.calls_of("IAudioProcessor::setupProcessing"),
              Calls{"IAudioProcessor::setupProcessing(2,0,512,48000)"});
}

// 1300 frames are split into 512, 512 and 276. The sample position moves on by the frames already
// rendered, 1000, 1512, 2024, and the musical position by 0.021333 a full chunk, so a plug-in
// synced to tempo sees no jump between chunks.
TEST(Render, ChunksOfThePreparedBlockWithTheTransportAdvanced) {
    Prepared p;
    std::vector<float> left(1300, 0.0f), right(1300, 0.0f);
    StereoProcessContext context;
    context.transport = {48000.0, 120.0, 1000, 2.0, 3, 4, transport_states::kPlaying};
    // In the flags 0x2602 the 2 is the playing bit; the rest, 0x2600, marks musical time, tempo
    // and time signature as valid and is also there when stopped.
    ASSERT_TRUE(process_stereo(p.instance, left, right, context));
    // 512 frames at 120 BPM and 48 kHz are 0.021333... quarter notes.
    EXPECT_EQ(
        p.fake.calls_of("IAudioProcessor::process"),
        (Calls{"IAudioProcessor::process(512 ctx:0x2602,1000,2,120,3/4,48000 params:-1 events:)",
               "IAudioProcessor::process(512 ctx:0x2602,1512,2.021333333333333,120,3/4,48000 "
               "params:-1 events:)",
               "IAudioProcessor::process(276 ctx:0x2602,2024,2.042666666666667,120,3/4,48000 "
               "params:-1 events:)"}));
}

// Without a transport the plug-in still gets a usable context: position 0, 120 BPM, 4/4, stopped.
// Given values are limited instead of refused: tempo 1000 becomes 400 and the signature 0/-2
// becomes 1/1. The rate passed on is the prepared 48000, not the transport's 44100.
TEST(Render, TransportDefaultsAndClamps) {
    Prepared p;
    std::vector<float> left(64), right(64);
    StereoProcessContext context;  // no transport
    ASSERT_TRUE(process_stereo(p.instance, left, right, context));
    context.transport = {44100.0, 1000.0, 5, 0.5, 0, -2, transport_states::kStopped};
    ASSERT_TRUE(process_stereo(p.instance, left, right, context));
    EXPECT_EQ(
        p.fake.calls_of("IAudioProcessor::process"),
        (Calls{"IAudioProcessor::process(64 ctx:0x2600,0,0,120,4/4,48000 params:-1 events:)",
               "IAudioProcessor::process(64 ctx:0x2600,5,0.5,400,1/1,48000 params:-1 events:)"}));
}

// Event frames count from the start of the whole render and are rebased for each chunk: the
// note-off at 700 lands in the second chunk at 700 - 512 = 188.
TEST(Render, NotesReachThePlugInOnTheirExactFrames) {
    Prepared p;
    // Filled with -1 so that the silence expected at frame 9 must have been written by the render,
    // not left over from the start.
    std::vector<float> left(1100, -1.0f), right(1100, -1.0f);
    const NoteInput notes[] = {test::note_on(10, 60), test::note_on(10, 64, 0.5f),
                               test::note_off(700, 60)};
    StereoProcessContext context;
    context.notes = notes;
    ASSERT_TRUE(process_stereo(p.instance, left, right, context));
    EXPECT_EQ(p.fake.calls_of("IAudioProcessor::process")[1],
              "IAudioProcessor::process(512 ctx:0x2600,512,0.021333333333333333,120,4/4,48000 "
              "params:-1 events:off:60@188)");
    EXPECT_EQ(p.fake.calls_of("IAudioProcessor::process")[0],
              "IAudioProcessor::process(512 ctx:0x2600,0,0,120,4/4,48000 params:-1 "
              "events:on:60@10,on:64@10)");
    // The fake sounds 0.25 times the velocity for each held note. From frame 10 that is 0.25 +
    // 0.125 = 0.375; after note 60 ends at frame 700 only the 0.125 of note 64 remains, up to the
    // last frame of the third chunk.
    EXPECT_EQ(left[9], 0.0f);
    EXPECT_EQ(left[10], 0.375f);
    EXPECT_EQ(right[699], 0.375f);
    EXPECT_EQ(right[700], 0.125f);
    EXPECT_EQ(left[1099], 0.125f);
}

TEST(Render, ZeroFramesCallsNothing) {
    Prepared p;
    // Only the left side is empty while the right holds 64 frames; the render still has to succeed
    // without a process call.
    std::vector<float> left, right(64);
    ASSERT_TRUE(process_stereo(p.instance, left, right, {}));
    EXPECT_TRUE(p.fake.calls_of("IAudioProcessor::process").empty());
}

// The logged count is of parameters, not points: two points on one lane give params:1. A chunk
// with no changes logs -1 instead of 0.
TEST(Render, LanesFillParameterQueues) {
    Prepared p;
    std::vector<float> left(128), right(128);
    const AutomationPoint points[] = {{0, 0.0}, {100, 1.0}};
    const AutomationLane lanes[] = {{9, std::span<const AutomationPoint>(points)}};
    StereoProcessContext context;
    context.lanes = std::span<const AutomationLane>(lanes);
    ASSERT_TRUE(process_stereo(p.instance, left, right, context));
    EXPECT_EQ(p.fake.calls_of("IAudioProcessor::process"),
              Calls{"IAudioProcessor::process(128 ctx:0x2600,0,0,120,4/4,48000 params:1 events:)"});
}

// The edit is made before rendering, and 600 frames make two chunks. The first chunk takes the
// edit and the second must not see it again. The space after the number in the search text keeps
// params:1 from matching a longer number.
TEST(Render, ControllerEditsReachOnlyTheFirstChunk) {
    Prepared p;
    ASSERT_EQ(p.runtime().handler().performEdit(5, 0.5), kResultOk);
    std::vector<float> left(600), right(600);
    ASSERT_TRUE(process_stereo(p.instance, left, right, {}));
    const Calls calls = p.fake.calls_of("IAudioProcessor::process");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("params:1 "), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("params:-1 "), std::string::npos) << calls[1];
}

TEST(Render, MixBlendsWithTheDrySignalAndBypassTouchesNothing) {
    Prepared p;
    const NoteInput notes[] = {test::note_on(0, 60)};  // wet 0.25
    StereoProcessContext context;
    context.notes = notes;
    struct Case {
        float mix;
        bool bypass;
        ProcessStatus status;
        float expected;
    };
    const Case cases[] = {
        {0.0f, false, ProcessStatus::Bypassed, 1.0f},
        {-1.0f, false, ProcessStatus::Bypassed, 1.0f},
        {1.0f, true, ProcessStatus::Bypassed, 1.0f},
        {0.5f, false, ProcessStatus::Processed, 0.625f},
        {0.25f, false, ProcessStatus::Processed, 0.8125f},
        {0.99995f, false, ProcessStatus::Processed, 0.25f},
        {1.0f, false, ProcessStatus::Processed, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        p.instance.set_mix(c.mix);
        p.instance.set_bypassed(c.bypass);
        // The scratch buffers start at zero, so a blend containing the dry 1.0 proves that the
        // input was copied into them before the plug-in overwrote it.
        std::vector<float> left(64, 1.0f), right(64, 1.0f), dry_l(64), dry_r(64);
        const auto status = process_stereo_realtime(p.instance, left, right, dry_l, dry_r, context);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(left[5], c.expected);
        EXPECT_EQ(right[63], c.expected);

        // The offline entry takes no scratch buffers from its caller but must reach the same
        // blend.
        std::vector<float> offline(64, 1.0f), offline_r(64, 1.0f);
        ASSERT_TRUE(process_stereo(p.instance, offline, offline_r, context));
        EXPECT_EQ(offline[5], c.expected);
    }
    // Scratch buffers too small to hold the block: fully wet.
    p.instance.set_mix(0.5f);
    p.instance.set_bypassed(false);
    // The scratch is one frame short of the 64-frame block. A blend would have given 0.625, so the
    // 0.25 shows that the mix was dropped.
    std::vector<float> left(64, 1.0f), right(64, 1.0f), dry(63);
    ASSERT_TRUE(process_stereo_realtime(p.instance, left, right, dry, dry, context));
    EXPECT_EQ(left[5], 0.25f);
}

TEST(Render, RestartRequestsNeedANewPreparation) {
    Prepared p;
    std::vector<float> left(64), right(64);
    // Makes the fake request a restart from inside its process call, so the very call that
    // triggers the request already reports the error.
    p.fake.world().settings.restart_on_process = RestartFlags::kIoChanged;
    const auto failed = process_stereo_realtime(p.instance, left, right, {}, {}, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "the VST3 audio layout needs preparation after an I/O change");
    // The fake stops asking, yet the next call still fails: the request stays pending until a
    // preparation deals with it.
    p.fake.world().settings.restart_on_process = 0;
    const auto again = process_stereo_realtime(p.instance, left, right, {}, {}, {});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, HostError::Kind::AudioLayoutNeedsPreparation);
    // Same block and rate as before, which would normally be skipped; a pending restart has to
    // make the preparation count all the same.
    ASSERT_TRUE(prepare_processing(p.instance, 512, 48000.0));
    const auto recovered = process_stereo_realtime(p.instance, left, right, {}, {}, {});
    ASSERT_TRUE(recovered);
    EXPECT_EQ(*recovered, ProcessStatus::Processed);
}

// Several conditions hold at once in most rows, and the expected error shows which is tested
// first: an offline layout change, then stopped processing, then event inputs, event outputs and
// finally audio. A latency change alone is an error offline but passes in real time.
TEST(Render, CheckPreparedFirstMatchWins) {
    using K = HostError::Kind;
    struct Case {
        const char* name;
        bool offline;
        bool event_inputs;
        bool capture;
        std::int32_t restart;
        bool stop;
        K expected;
    };
    const Case cases[] = {
        {"offline restart", true, true, false, RestartFlags::kLatencyChanged, true,
         K::BounceLayoutChanged},
        {"offline reload", true, false, false, RestartFlags::kReloadComponent, false,
         K::BounceLayoutChanged},
        {"not processing", false, true, false, RestartFlags::kIoChanged, true,
         K::SharedProcessorUnavailable},
        {"event inputs", false, true, true, RestartFlags::kIoChanged, false,
         K::EventInputsNeedPreparation},
        {"event outputs", false, false, true, RestartFlags::kIoChanged, false,
         K::EventOutputsNeedPreparation},
        {"audio", false, false, false, RestartFlags::kReloadComponent, false,
         K::AudioLayoutNeedsPreparation},
        {"latency only, real-time", false, false, false, RestartFlags::kLatencyChanged, false,
         K::UsePlanarEntryPoint},  // no error expected; see below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceRequest request = FakeInstrument::default_request();
        request.setup.offline = c.offline;
        if (c.event_inputs) {
            request.setup.event_inputs = std::vector<std::uint32_t>{0};
        }
        if (c.capture) {
            request.setup.capture.lane_capacity = 4;
            request.setup.capture.point_capacity = 4;
            request.setup.capture.buses = {0};
            request.setup.capture.event_capacity = 4;
        }
        FakeInstrument fake("FakeInstrument");
        // The event output bus has to exist before the runtime is created, since capture asks for
        // output bus 0 during creation.
        if (c.capture) {
            fake.world().settings.buses.push_back({MediaTypes::kEvent, BusDirections::kOutput,
                                                   "MIDI Out", 16, BusTypes::kMain,
                                                   BusFlags::kDefaultActive});
        }
        auto runtime = fake.make(request);
        ASSERT_TRUE(runtime);
        if (c.stop) {
            runtime->stop_processing();
        }
        // Raised after creation, so the request is still pending when the check runs.
        fake.world().restart(c.restart);
        const auto checked = runtime->check_prepared();
        // This kind serves as the table's mark for "no error".
        if (c.expected == K::UsePlanarEntryPoint) {
            EXPECT_TRUE(checked);
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().kind, c.expected);
        }
    }
}

TEST(Render, PlanarSetupRefusesTheStereoEntry) {
    InstanceRequest request = FakeInstrument::default_request();
    // One planar binding, for bus 0, is enough to switch the runtime over; the stereo entry must
    // then refuse before the plug-in is called.
    request.setup.planar = PlanarLayoutRequest{{}, {PlanarBinding{0, std::nullopt}}};
    Prepared p(request);
    std::vector<float> left(64), right(64);
    const auto result = process_stereo_realtime(p.instance, left, right, {}, {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HostError::Kind::UsePlanarEntryPoint);
    EXPECT_TRUE(p.fake.calls_of("IAudioProcessor::process").empty());
}

// 600 frames would be two chunks and the first already fails. Frame 0 lies in the failed chunk and
// frame 599 in the one never reached; both keep the caller's 3.0.
TEST(Render, FailedProcessCallKeepsTheRestOfTheBuffer) {
    Prepared p;
    p.fake.world().answer("IAudioProcessor::process", kResultFalse);
    std::vector<float> left(600, 3.0f), right(600, 3.0f);
    const auto result = process_stereo(p.instance, left, right, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(),
              "VST3 ABI call `IAudioProcessor::process` failed with status 1");
    EXPECT_EQ(left[0], 3.0f);
    EXPECT_EQ(right[599], 3.0f);
}

TEST(Render, PoisonedProcessorLock) {
    Prepared p;
    {
        auto guard = p.instance.cell().mutex.lock();
        ASSERT_TRUE(guard);
        guard->poison();
    }
    std::vector<float> left(64, 2.0f), right(64, 2.0f);
    const auto realtime = process_stereo_realtime(p.instance, left, right, {}, {}, {});
    ASSERT_FALSE(realtime);
    EXPECT_EQ(realtime.error().to_string(), "the shared VST3 processor is unavailable");
    const auto offline = process_stereo(p.instance, left, right, {});
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().kind, HostError::Kind::SharedProcessorUnavailable);
    // 44100 differs from the prepared rate, so this call cannot succeed merely by having nothing
    // to do.
    const auto prepared = prepare_processing(p.instance, 512, 44100.0);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().to_string(), "state encoding error: plugin mutex poisoned");
    EXPECT_EQ(left[0], 2.0f);
    EXPECT_TRUE(p.fake.calls().empty());
}

TEST(Render, RealtimeEntryAllocatesNothingOncePrepared) {
    if (!alloc_testing::AllocationTrap::available()) {
        GTEST_SKIP() << "allocation counting is not built under the sanitizers";
    }
    Prepared p;
    // The fake's process call runs inside the counted stretch, so allocations made there for its
    // log would spoil the count.
    p.fake.world().settings.quiet_process = true;
    p.instance.set_mix(0.5f);
    // 1300 frames cross three chunks, and the full-size scratch buffers let the 0.5 mix really
    // blend. The note-off at 900 and the point at 1000 fall in the second chunk, so events and
    // automation are split as well.
    std::vector<float> left(1300), right(1300), dry_l(1300), dry_r(1300);
    const NoteInput notes[] = {test::note_on(3, 60), test::note_off(900, 60)};
    const AutomationPoint points[] = {{0, 0.0}, {1000, 1.0}};
    const AutomationLane lanes[] = {{9, std::span<const AutomationPoint>(points)}};
    StereoProcessContext context;
    context.notes = notes;
    context.lanes = std::span<const AutomationLane>(lanes);
    context.transport.state = transport_states::kPlaying;
    // Everything that needs the heap is built above this line. The count is read before the status
    // is asserted, so the test's own checks stay out of it.
    alloc_testing::AllocationTrap trap;
    const auto status = process_stereo_realtime(p.instance, left, right, dry_l, dry_r, context);
    EXPECT_EQ(trap.allocations(), 0u);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ProcessStatus::Processed);
}

}  // namespace
}  // namespace vst3_host

namespace vst3_host {
namespace {

// The frame counts from the start of the whole render; the offset inside a chunk is left for the
// runtime to work out.
RoutedEvent routed_note_on(std::uint64_t frame, std::int16_t pitch, std::int32_t bus = 0) {
    RoutedEvent routed;
    routed.frame = frame;
    routed.event.busIndex = bus;
    routed.event.type = Event::kNoteOnEvent;
    routed.event.noteOn.pitch = pitch;
    routed.event.noteOn.velocity = 1.0f;
    return routed;
}

// Routed events follow the chunk rule of ordinary notes: frame 600 becomes 88 in the second chunk.
// They are accepted only at the prepared rate and on an event input bus chosen at creation, here
// bus 0.
TEST(Render, RoutedEventsReachTheirChunkOnSelectedBuses) {
    InstanceRequest request = test::FakeInstrument::default_request();
    request.setup.event_inputs = std::vector<std::uint32_t>{0};
    test::FakeInstrument fake("FakeInstrument");
    auto runtime = fake.make(request);
    ASSERT_TRUE(runtime);
    fake.world().clear_calls();
    const RoutedEvent routed[] = {routed_note_on(600, 50)};
    std::vector<float> left(700), right(700);
    ASSERT_TRUE(runtime->render(700, {}, left, right,
                                RenderExtras{routed, RoutingSource{48000.0, 700}, {}, {}}));
    const auto calls = fake.calls_of("IAudioProcessor::process");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("events:)"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("events:on:50@88)"), std::string::npos) << calls[1];
    EXPECT_EQ(left[599], 0.0f);
    EXPECT_EQ(left[600], 0.25f);

    // Frames counted at 44100 Hz would fall at the wrong times at 48000, so a differing source
    // rate is refused, not converted.
    const auto rate = runtime->render(700, {}, left, right,
                                      RenderExtras{routed, RoutingSource{44100.0, 700}, {}, {}});
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error(), HostError::event_rate_mismatch(44100.0, 48000.0));
    // Bus 1 is not among the selected inputs, which makes the event invalid.
    const RoutedEvent stray[] = {routed_note_on(10, 50, 1)};
    const auto bus = runtime->render(700, {}, left, right, RenderExtras{stray, {}, {}, {}});
    ASSERT_FALSE(bus);
    EXPECT_EQ(bus.error().kind, HostError::Kind::InvalidEvent);
}

}  // namespace
}  // namespace vst3_host
