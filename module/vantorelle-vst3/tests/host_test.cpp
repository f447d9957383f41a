// The bundle through our own host, as the standalone program would meet it:
// discovery in probe children of the real program, loading, instantiation,
// offline and real-time rendering with the notes on the event output, and
// the saved state restored into a fresh instance.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "golden/audio.hpp"
#include "golden/golden.hpp"
#include "module_fixture.hpp"
#include "temp_testing/temp_folder.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/bundle/scanner.hpp"
#include "vst3_host/runtime/render.hpp"

namespace module_test {
namespace {

namespace fs = std::filesystem;

// Fixes the beat grid as well: at 120 BPM a quarter lasts 24000 frames, so the 192000 frames of
// the take are eight quarters, or four seconds.
constexpr double kRate = 48000.0;
// The largest block an instance is set up for, and the step of the real-time loop. The take
// divides into exactly 375 of these, with no short block at the end.
constexpr std::uint32_t kBlock = 512;
// Two bars at 120 BPM.
constexpr std::size_t kFrames = 192000;
// Shared by both rendering tests: the real-time render of a new instance and the offline render of
// a restored one must produce the same text.
constexpr const char* kGolden = "module/vantorelle-vst3/tests/golden/opening_take.txt";

// The bundle as discovery finds it under a search root of its own.
struct Discovered {
    vst3_host::ScanOutcome outcome;
};

// Scans once, on first use, and keeps the outcome for the process. Whichever test runs first pays
// for the probe children, and references into the outcome stay valid for the others.
const Discovered& discovered() {
    static const Discovered found = [] {
        // The probe children are reaped by the scan; a crashing one leaves no core.
        const rlimit no_core{0, 0};
        // Resource limits are inherited across fork and exec, so setting this one here reaches the
        // probe children. It also stays in force for the test process itself.
        setrlimit(RLIMIT_CORE, &no_core);
        // Descendants orphaned by a dying probe are reparented to this process instead of init, so
        // they can be waited for here.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Static, so the folder object lives beyond this lambda. Its construction ends before that
        // of the outcome, so it is also destroyed after it.
        static temp_testing::TempFolder root("vantorelle-vst3-root");
        // A link stores its target as written, so the bundle path has to be absolute: a relative
        // one would be resolved against the temporary root.
        fs::create_directory_symlink(kBundle, root / "Vantorelle.vst3");
        const std::vector<fs::path> roots = {root.path()};
        const vst3_host::ProbeSettings settings{VANTORELLE_PROGRAM, std::chrono::seconds(60)};
        return Discovered{vst3_host::scan_vst3_bundles(roots, settings)};
    }();
    return found;
}

// The rendering tests need exactly one class to instantiate. With any other count there is nothing
// meaningful to return a reference to, so the process stops instead of recording a failure and
// reading front() of a list that may be empty.
const vst3_host::ClassDescriptor& descriptor() {
    const auto& outcome = discovered().outcome;
    if (outcome.classes.size() != 1) {
        ADD_FAILURE() << "discovery found " << outcome.classes.size() << " classes";
        std::abort();
    }
    return outcome.classes.front();
}

// Both rendering tests load through this one cache, which is built on first use and lasts as long
// as the process.
vst3_host::ModuleCache& cache() {
    static vst3_host::ModuleCache modules;
    return modules;
}

// Loads from the bundle path itself, not through the link that discovery scanned. A load error
// aborts, since the callers have no use for a missing handle.
vst3_host::ModuleHandle module() {
    auto loaded = vst3_host::load_shared_module(cache(), kBundle);
    if (!loaded) {
        ADD_FAILURE() << loaded.error().to_string();
        std::abort();
    }
    return std::move(*loaded);
}

// The request for instances whose notes are to be read back: without a capture, captured_notes()
// returns an empty list. The block size and rate match those that prepared() passes on later.
vst3_host::InstanceRequest capturing_request() {
    vst3_host::InstanceRequest request;
    request.host_name = "vantorelle-vst3-tests";
    request.setup.sample_rate = kRate;
    request.setup.max_block = kBlock;
    request.setup.capture.buses = {0};
    request.setup.capture.event_capacity = 4096;
    return request;
}

// Takes over the runtime from any of the instantiate calls and makes it ready to process. A failed
// instantiation aborts, because there is no runtime to wrap; a failed preparation is only
// recorded, and the instance is still returned.
vst3_host::HostedInstance prepared(
    std::expected<std::unique_ptr<vst3_host::InstanceRuntime>, vst3_host::HostError> runtime) {
    if (!runtime) {
        ADD_FAILURE() << runtime.error().to_string();
        std::abort();
    }
    vst3_host::HostedInstance instance = vst3_host::make_hosted_instance(std::move(*runtime));
    const auto ready = vst3_host::prepare_processing(instance, kBlock, kRate);
    // The condition matters: error() may be read only when no value is held.
    EXPECT_TRUE(ready) << (ready ? "" : ready.error().to_string());
    return instance;
}

// A playing transport at `frame`, 120 BPM in 4/4.
vst3_host::TransportSnapshot playing_at(std::size_t frame) {
    vst3_host::TransportSnapshot transport;
    transport.sample_rate = kRate;
    transport.tempo = 120.0;
    transport.position_samples = static_cast<std::int64_t>(frame);
    // The musical position follows from the frame, so both always agree: frame 24000 gives 24000 *
    // 120 / (60 * 48000) = 1.0 quarter. The cast comes first to keep the arithmetic in floating
    // point.
    transport.position_quarters = static_cast<double>(frame) * 120.0 / (60.0 * kRate);
    transport.state = vst3_host::transport_states::kPlaying;
    return transport;
}

// A note on the event output: its frame from the start of the take.
struct Note {
    std::uint64_t frame = 0;
    // The raw event type; the golden text and the search for the first note both take 0 as a note
    // on.
    std::uint16_t type = 0;
    std::int16_t pitch = 0;
    // Lets the state test compare two whole note lists with one check.
    bool operator==(const Note&) const = default;
};

// Copies the note events out of the instance's capture, moving each by `offset`. Real-time callers
// pass the start of the block, because captured frames count from there: frame 100 of the block at
// 1024 becomes 1124. An instance without a capture gives an empty list.
std::vector<Note> captured_notes(const vst3_host::HostedInstance& instance, std::uint64_t offset) {
    std::vector<Note> notes;
    // Held while the events are copied and given back on return, so the audio thread has released
    // it before it processes the next block.
    auto guard = instance.cell().mutex.lock();
    EXPECT_TRUE(guard);
    vst3_host::OutputCapture* capture = instance.cell().runtime->capture();
    if (capture == nullptr) return notes;
    auto events = capture->event_store()->events();
    EXPECT_TRUE(events);
    if (!events) return notes;
    for (const vst3_host::CapturedEvent& captured : *events) {
        const vst3::Event& event = captured.event;
        // The pitch is in a different member for each kind of note, so the type has to be checked
        // before it is read. Other events are left out.
        if (event.type == vst3::Event::kNoteOnEvent) {
            notes.push_back({offset + captured.frame, event.type, event.noteOn.pitch});
        } else if (event.type == vst3::Event::kNoteOffEvent) {
            notes.push_back({offset + captured.frame, event.type, event.noteOff.pitch});
        }
    }
    return notes;
}

// Buffers for the full take, silent until rendered, so frames that a failed run never reaches stay
// zero. The parentheses are needed: braces would ask for a list of elements, not for a size and a
// fill value.
struct Render {
    std::vector<float> left = std::vector<float>(kFrames, 0.0f);
    std::vector<float> right = std::vector<float>(kFrames, 0.0f);
    std::vector<Note> notes;
};

// The whole take in one offline call; the host splits it into blocks.
Render render_offline(const vst3_host::HostedInstance& instance) {
    Render render;
    vst3_host::StereoProcessContext context;
    context.transport = playing_at(0);
    const auto done = vst3_host::process_stereo(instance, render.left, render.right, context);
    EXPECT_TRUE(done) << (done ? "" : done.error().to_string());
    // A single call covered the take, so the frames already count from its start and need no
    // offset.
    render.notes = captured_notes(instance, 0);
    return render;
}

// Block by block from a thread that asks for real-time scheduling, as a
// host's audio thread runs.
Render render_realtime(const vst3_host::HostedInstance& instance) {
    Render render;
    // Capturing by reference is sound because join() below ends the thread before `render` is
    // returned.
    std::thread audio([&] {
        // Linux allows 15 characters and a terminator here; this name uses all 15.
        pthread_setname_np(pthread_self(), "vst3-test-audio");
        const sched_param priority{10};
        // Granted or not, the entry's contract is the same: this thread
        // never waits for the instance.
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        // One block of room each, allocated before the loop and reused, so that the loop itself
        // creates no buffers for the dry signal.
        std::vector<float> dry_left(kBlock);
        std::vector<float> dry_right(kBlock);
        for (std::size_t start = 0; start < kFrames; start += kBlock) {
            const std::size_t n = std::min<std::size_t>(kBlock, kFrames - start);
            vst3_host::StereoProcessContext context;
            // The position is computed anew for each block. Leaving it at zero would tell the
            // instrument that the transport jumps back every 512 frames.
            context.transport = playing_at(start);
            const auto status = vst3_host::process_stereo_realtime(
                instance, std::span(render.left).subspan(start, n),
                std::span(render.right).subspan(start, n), dry_left, dry_right, context);
            // A fatal assertion returns only from this lambda. The thread ends early, and the
            // calling test goes on with whatever was rendered up to then.
            ASSERT_TRUE(status) << status.error().to_string();
            // A call can succeed without having processed the block, so the status is checked as
            // well; such a block would leave a gap in the take.
            ASSERT_EQ(*status, vst3_host::ProcessStatus::Processed) << "at frame " << start;
            const auto notes = captured_notes(instance, start);
            render.notes.insert(render.notes.end(), notes.begin(), notes.end());
        }
    });
    audio.join();
    return render;
}

// Turns a render into the text that is compared with the golden file. The chosen frames are the
// first, the second beat, the start of the second bar and the last one of the take.
std::string golden_text(const Render& render) {
    std::string text = golden::stereo_text(render.left, render.right, {0, 24000, 96000, 191999});
    text += fmt::format("notes {}\n", render.notes.size());
    for (const Note& note : render.notes) {
        // Anything but 0 can be written as "off" because captured_notes() lets through only the
        // two note types.
        text += fmt::format("{} {} {}\n", note.frame, note.type == 0 ? "on" : "off", note.pitch);
    }
    return text;
}

float peak(const std::vector<float>& samples) {
    float largest = 0.0f;
    for (const float sample : samples) largest = std::max(largest, std::fabs(sample));
    return largest;
}

TEST(ModuleHost, DiscoveryInProbeChildrenFindsTheOneInstrument) {
    const auto& outcome = discovered().outcome;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.front();
    ASSERT_EQ(outcome.classes.size(), 1u);
    const vst3_host::ClassDescriptor& found = outcome.classes.front();
    // The 16 bytes of kClassId in order, two hex digits each: "T" is 54, "r" is 72, and the final
    // "1" is 31.
    EXPECT_EQ(found.uid, "5472736c566e74725675726f7a303031");
    EXPECT_EQ(found.name, "Vantorelle");
    EXPECT_EQ(found.vendor, "Tarsel Software");
    EXPECT_EQ(found.version, "0.1.0");
    EXPECT_EQ(found.category, "Audio Module Class");
    EXPECT_EQ(found.sub_categories, "Instrument|Synth");
    EXPECT_EQ(found.module.filename(), "Vantorelle.so");
    EXPECT_EQ(found.product_id, std::nullopt);
}

// Offline and real-time rendering play the same opening take, its notes on
// the event output where they sound.
TEST(ModuleHost, RendersTheOpeningTakeOfflineAndInRealTime) {
    // Declared before the instances so that it is destroyed after them: their code is in the
    // module.
    const vst3_host::ModuleHandle loaded = module();
    // Made without the capturing request, so only the audio of this render is used below; the
    // notes come from the real-time one.
    const vst3_host::HostedInstance offline = prepared(
        vst3_host::instantiate_class(loaded, descriptor(), "vantorelle-vst3-tests", kBlock, kRate));
    const Render played = render_offline(offline);
    EXPECT_GT(peak(played.left), 0.01f);
    EXPECT_GT(peak(played.right), 0.01f);

    const vst3_host::HostedInstance live = prepared(
        vst3_host::instantiate_runtime(loaded, descriptor(), capturing_request(), std::nullopt));
    const Render realtime = render_realtime(live);
    // Compared sample by sample with no tolerance: the way the take is cut into calls must not
    // change a single bit of audible output.
    EXPECT_TRUE(realtime.left == played.left && realtime.right == played.right);
    ASSERT_FALSE(realtime.notes.empty());
    const auto first_on = std::find_if(realtime.notes.begin(), realtime.notes.end(),
                                       [](const Note& n) { return n.type == 0; });
    ASSERT_NE(first_on, realtime.notes.end());
    // The first note sounds where it is reported.
    const auto first = static_cast<std::size_t>(first_on->frame);
    // Looks at the 2400 frames, or 50 ms, from the reported note on. The note has to start by
    // frame 189600 for this range to stay inside the take.
    EXPECT_GT(
        peak(std::vector<float>(played.left.begin() + first, played.left.begin() + first + 2400)),
        0.01f);
    EXPECT_GOLDEN(kGolden, golden_text(realtime));
}

// The saved state brings the same performance, and the host's level with it,
// into a fresh instance.
TEST(ModuleHost, SavedStateRestoresIntoAFreshInstance) {
    const vst3_host::ModuleHandle loaded = module();
    const vst3_host::HostedInstance source = prepared(
        vst3_host::instantiate_runtime(loaded, descriptor(), capturing_request(), std::nullopt));
    // Rendered before saving on purpose: the state is taken from an instance that has already
    // played to the end, and the restored one must still begin the take at its start.
    const Render before = render_offline(source);
    const auto saved = vst3_host::save_instance_state(source);
    ASSERT_TRUE(saved) << saved.error().to_string();
    EXPECT_EQ(saved->uid, descriptor().uid);
    EXPECT_FALSE(saved->component_base64.empty());

    const vst3_host::HostedInstance restored = prepared(
        vst3_host::instantiate_with_state(loaded, descriptor(), capturing_request(), *saved));
    const Render after = render_offline(restored);
    EXPECT_TRUE(after.left == before.left && after.right == before.right);
    EXPECT_EQ(after.notes, before.notes);
    // The same golden file as the real-time test, so a restored instance is held to the fixed
    // reference and not just to its source.
    EXPECT_GOLDEN(kGolden, golden_text(after));

    // A level the host set travels with the state.
    {
        // The inner scope releases the lock before save_instance_state() is called on the same
        // instance.
        auto guard = source.cell().mutex.lock();
        ASSERT_TRUE(guard);
        vst3::IEditController* controller = source.cell().runtime->controller();
        ASSERT_EQ(controller->setParamNormalized(0, 0.5), vst3::kResultOk);
    }
    const auto quieter = vst3_host::save_instance_state(source);
    ASSERT_TRUE(quieter);
    // The level is set through the controller but has to show up in the component's state, since
    // that is the part compared here.
    EXPECT_NE(quieter->component_base64, saved->component_base64);
    const vst3_host::HostedInstance restored_quieter = prepared(
        vst3_host::instantiate_with_state(loaded, descriptor(), capturing_request(), *quieter));
    // The controller is reached through the shared cell, so the lock is held for the reading too.
    auto guard = restored_quieter.cell().mutex.lock();
    ASSERT_TRUE(guard);
    EXPECT_FLOAT_EQ(restored_quieter.cell().runtime->controller()->getParamNormalized(0), 0.5);
}

}  // namespace
}  // namespace module_test
