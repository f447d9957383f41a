// The player's device output end to end: start-up over the worker on the
// private test devices (null, clocked, PulseAudio), the ready wait, the
// poll's failure texts, the insert hand-off and dropping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../../../player-core/tests/hosting/fake_plugin.hpp"
#include "../device/alsa_fixture.hpp"
#include "cpal/output/output.hpp"
#include "player/session/document.hpp"
#include "x11_testing/xvfb.hpp"

namespace cpal {
namespace {

using audio_testing::AlsaConfig;
using audio_testing::ClockedDevice;
using namespace cpal::testing;
using namespace std::chrono_literals;

// Whether this process holds a descriptor open on `path`.
bool holds_open(const std::filesystem::path& path) {
    // Error codes rather than exceptions: a descriptor listed here can be closed by another thread
    // before its link is read. Such an entry is skipped through link_ec.
    std::error_code ec;
    // The links under /proc/self/fd hold resolved paths, so a path that runs through a symlinked
    // directory has to be resolved before the two can compare equal. The weak form also accepts a
    // file that does not exist yet.
    const auto wanted = std::filesystem::weakly_canonical(path, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const auto target = std::filesystem::read_symlink(entry.path(), link_ec);
        if (!link_ec && target == wanted) return true;
    }
    return false;
}

// There is no session to return on failure, so the error is recorded first and the process then
// aborts. Callers can use the result unchecked.
player::Session open_drums_session() {
    auto session = player::open_session(player::kDrumsProfile, player::RepaintWaker{});
    if (!session) {
        ADD_FAILURE() << session.error().message;
        std::abort();
    }
    return std::move(*session);
}

// Polls as the interface does, until a text comes or the output runs.
std::optional<std::string> poll_until_settled(AudioOutput& output, player::Session& session) {
    std::optional<std::string> text;
    // An empty result has two readings: the output runs, or the wait ran out and this expectation
    // has already failed. Callers that go on to use output.running therefore assert it separately.
    EXPECT_TRUE(eventually([&] {
        text = poll_audio_output(output, session);
        return text.has_value() || output.running.has_value();
    }));
    return text;
}

// Only a failure to launch the start-up aborts here. Device errors and an exceeded budget come
// later, as text from the poll. Without a control argument each output gets a fresh shared state,
// so no playing flag carries over between tests.
AudioOutput start(std::chrono::milliseconds budget = kReadyBudget,
                  std::shared_ptr<player::SharedOutputState> control = nullptr) {
    if (!control) control = player::new_shared_output_state();
    auto output =
        start_audio_output(player::Role::drums, std::move(control), player::RepaintWaker{}, budget);
    if (!output) {
        ADD_FAILURE() << output.error();
        std::abort();
    }
    return std::move(*output);
}

TEST(StreamFailureText, EachKindHasItsText) {
    // Kinds 0 and 4 give no text, so neither is reported as a failure. Numbers past the known
    // kinds, 5 and 255 here, fall back to the unknown text instead of passing as healthy.
    EXPECT_EQ(stream_failure_text(0), std::nullopt);
    EXPECT_EQ(stream_failure_text(4), std::nullopt);
    EXPECT_EQ(stream_failure_text(1), "audio output device is no longer available");
    EXPECT_EQ(stream_failure_text(2), "audio output backend reported a stream error");
    EXPECT_EQ(stream_failure_text(3),
              "audio output device is consuming samples without a playback clock");
    EXPECT_EQ(stream_failure_text(5), "audio output stream reported an unknown error");
    EXPECT_EQ(stream_failure_text(255), "audio output stream reported an unknown error");
}

TEST(AwaitStreamReadyThreads, TheBudgetRunsAgainAfterTheResume) {
    // With capacity 0 there is nowhere to store a message, so a send needs the receiver at the
    // other end. That is why rx is dropped before the join below: a Ready still waiting to be
    // taken would otherwise hold the worker.
    auto [tx, rx] = sync_core::new_bounded_channel<ReadyMessage>(0);
    std::thread worker([tx = std::move(tx)]() mutable {
        (void)tx.send(ready::SuspendDeadline{});
        (void)tx.send(ready::ResumeDeadline{});
        std::this_thread::sleep_for(600ms);  // opening the stream
        (void)tx.send(ready::Ready{StreamInfo{"d", 48000, 256, 2}});
    });
    // The suspend and resume arrive back to back, then 600 ms pass against a budget of 200 ms. The
    // wait gives up about 200 ms after the resume, long before Ready is sent.
    auto got = await_stream_ready(rx, 200ms);
    { auto gone = std::move(rx); }  // the worker's Ready finds nobody
    worker.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), sync_core::RecvTimeoutError::timed_out);
}

TEST(AwaitStreamReadyThreads, ALongRenderBuildBetweenTheDeadlinesDoesNotTimeOut) {
    auto [tx, rx] = sync_core::new_bounded_channel<ReadyMessage>(0);
    // The same 600 ms as in the test above, but spent between the suspend and the resume, where
    // the 200 ms budget does not run. Ready follows the resume directly and so arrives in time.
    std::thread worker([tx = std::move(tx)]() mutable {
        (void)tx.send(ready::SuspendDeadline{});
        std::this_thread::sleep_for(600ms);  // the render stream's construction
        (void)tx.send(ready::ResumeDeadline{});
        (void)tx.send(ready::Ready{StreamInfo{"d", 48000, 256, 2}});
    });
    auto got = await_stream_ready(rx, 200ms);
    worker.join();
    ASSERT_TRUE(got);
    ASSERT_TRUE(std::holds_alternative<ready::Ready>(*got));
    EXPECT_EQ(std::get<ready::Ready>(*got).info, (StreamInfo{"d", 48000, 256, 2}));
}

TEST(AwaitStreamReadyThreads, AWorkerGoneWithoutAMessageIsAClosedChannel) {
    // Both states of the deadline are tried. While it is suspended no timeout can end the wait, so
    // the closed channel has to.
    for (bool suspended : {false, true}) {
        auto [tx, rx] = sync_core::new_bounded_channel<ReadyMessage>(0);
        std::thread worker([tx = std::move(tx), suspended]() mutable {
            if (suspended) (void)tx.send(ready::SuspendDeadline{});
        });
        // The sender lives in the thread's closure and is destroyed when the thread ends. The 5 s
        // budget is far longer than that takes, so a timeout cannot stand in for the disconnect.
        auto got = await_stream_ready(rx, 5s);
        worker.join();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), sync_core::RecvTimeoutError::disconnected);
    }
}

TEST(AudioOutputPoll, AStartUpThreadGoneWithoutAResultIsTheWorkerUnavailable) {
    auto session = open_drums_session();
    // The output is built by hand from bare channel ends, with no worker behind it. Holding
    // report_tx keeps the start-up pending, and dropping it without a send imitates a thread that
    // died.
    auto [report_tx, report_rx] = sync_core::new_bounded_channel<OutputStartup>(1);
    auto [insert_tx, insert_rx] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    AudioOutput output(std::move(report_rx), std::move(insert_tx));
    EXPECT_EQ(poll_audio_output(output, session), std::nullopt);  // still starting
    { auto gone = std::move(report_tx); }
    EXPECT_EQ(poll_audio_output(output, session), "Audio worker unavailable");
    EXPECT_FALSE(output.starting);
    // Reported once; the output is inert after.
    EXPECT_EQ(poll_audio_output(output, session), std::nullopt);
}

TEST(AudioOutputInsert, TwoHandOffsKeepTheSecondAndFreeTheFirstAtOnce) {
    player::test::FakePlugin plugin;
    // There is room for 4 offers, so the first processor is not pushed out for lack of space: the
    // second hand-off itself has to replace it.
    auto [insert_tx, insert_rx] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    AudioOutput output(std::nullopt, std::move(insert_tx));
    // Objects are counted relative to this point, because the plugin may already own some. After
    // both hand-offs the count must equal with_one, which means exactly one processor's worth is
    // still alive.
    const int before = plugin.world().live_objects();
    auto first = player::new_insert_processor(plugin.instance(), 48000.0,
                                              std::make_shared<std::atomic<bool>>(false),
                                              std::make_shared<std::atomic<bool>>(false), false);
    const int with_one = plugin.world().live_objects();
    ASSERT_GT(with_one, before);
    auto second = player::new_insert_processor(plugin.instance(), 48000.0,
                                               std::make_shared<std::atomic<bool>>(false),
                                               std::make_shared<std::atomic<bool>>(false), false);
    // Ownership moves into the mailbox below. The raw pointer is kept only to compare identity
    // with what the lease holds.
    const player::InsertProcessor* second_ptr = second.get();
    ASSERT_TRUE(hand_insert_to_output(output, std::move(first)));
    ASSERT_TRUE(hand_insert_to_output(output, std::move(second)));
    // The first instance's objects are gone before the audio side took anything.
    EXPECT_EQ(plugin.world().live_objects(), with_one);
    auto lease = insert_rx.lease_newest();
    ASSERT_TRUE(lease);
    EXPECT_EQ((*lease)->processor.get(), second_ptr);
    EXPECT_FALSE(insert_rx.lease_newest());
}

TEST(AudioOutputInsert, AClosedMailboxIsTheDeviceOffline) {
    auto [insert_tx, insert_rx] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    // A null processor is enough for the hand-off below, since the closed mailbox alone decides
    // the result.
    AudioOutput output(std::nullopt, std::move(insert_tx));
    { auto gone = std::move(insert_rx); }
    auto handed = hand_insert_to_output(output, nullptr);
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error(), "Device offline");
}

TEST(AudioOutputThreads, NoDefaultDeviceFailsWithTheDeviceError) {
    AlsaConfig config;
    // A device is defined but none is made the default, so the failure comes from the default
    // lookup and not from an empty configuration.
    config.null_device("only_null");
    // Declared before the output, so it is destroyed after it. The other device tests keep the
    // same order.
    auto scoped = install(config);
    auto session = open_drums_session();
    auto output = start();
    EXPECT_EQ(poll_until_settled(output, session),
              "audio device error: no default output device available");
    EXPECT_FALSE(output.running);
}

TEST(AudioOutputThreads, ANullDeviceIsDecidedClocklessAndTheNextPollSaysSo) {
    AlsaConfig config;
    config.null_device("nothing").default_device("nothing");
    auto scoped = install(config);
    auto session = open_drums_session();
    auto output = start();
    ASSERT_EQ(poll_until_settled(output, session), std::nullopt);
    ASSERT_TRUE(output.running);
    // The loop below watches this status directly instead of polling, so the failure is still
    // unreported when the single poll after it runs. That one poll must both return the text and
    // clear output.running.
    auto status = output.running->status();
    // The worker closes the stream on its own and the poll reports it.
    ASSERT_TRUE(eventually([&] { return status->failure_kind.load() == kStreamNoPlaybackClock; }));
    EXPECT_EQ(poll_audio_output(output, session),
              "audio output device is consuming samples without a playback clock");
    EXPECT_FALSE(output.running);
    auto handed = hand_insert_to_output(output, nullptr);
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error(), "Device offline");
}

TEST(AudioOutputThreads, AStopToAnEndedWorkerReturnsAtOnce) {
    AlsaConfig config;
    config.null_device("nothing").default_device("nothing");
    auto scoped = install(config);
    auto session = open_drums_session();
    auto output = start();
    ASSERT_EQ(poll_until_settled(output, session), std::nullopt);
    ASSERT_TRUE(output.running);
    auto status = output.running->status();
    // Nothing polls after the failure in this test, so output.running stays set and the ended
    // worker can still be stopped through it.
    ASSERT_TRUE(eventually([&] { return status->failure_kind.load() == kStreamNoPlaybackClock; }));
    // The worker ended after L3; stopping it twice is harmless.
    stop_and_join_worker(*output.running);
    EXPECT_FALSE(output.running->joinable());
    // The first stop has already joined, so this call has to cope with a worker that is no longer
    // joinable. Joining a std::thread in that state would throw.
    stop_and_join_worker(*output.running);
}

// One injected errno and the text the poll must give for it. The label becomes part of the
// generated test name, so it must be unique and made of letters, digits and underscores.
struct DeviceFailureCase {
    const char* label;
    int fail_errno;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const DeviceFailureCase& c, std::ostream* os) {
    *os << c.label;
}

class AudioOutputFailureThreads : public ::testing::TestWithParam<DeviceFailureCase> {};

TEST_P(AudioOutputFailureThreads, TheDeviceErrorReachesThePollAndStopsTheOutput) {
    ClockedDevice device;
    // 9600 frames at 48000 per second are 200 ms. The delay lets start-up finish first, as the
    // settled check below requires the output to be running before the device fails.
    device.fail_after = 9600;  // 200 ms
    device.fail_errno = GetParam().fail_errno;
    AlsaConfig config;
    config.clocked_device("clocked", device).default_device("clocked");
    auto scoped = install(config);
    auto session = open_drums_session();
    auto output = start();
    ASSERT_EQ(poll_until_settled(output, session), std::nullopt);
    // Kept outside the lambda because a failure is reported by one poll only; asking again after
    // the loop would find nothing.
    std::optional<std::string> text;
    ASSERT_TRUE(eventually([&] {
        text = poll_audio_output(output, session);
        return text.has_value();
    }));
    EXPECT_EQ(text, GetParam().text);
    EXPECT_FALSE(output.running);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AudioOutputFailureThreads,
    ::testing::Values(
        DeviceFailureCase{"device_gone", ENODEV, "audio output device is no longer available"},
        DeviceFailureCase{"backend", EIO, "audio output backend reported a stream error"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AudioOutputThreads, AStalledStartTimesOutAndTheWorkerClosesItsStream) {
    auto dir = audio_testing::TempDir::create().value();
    ClockedDevice device;
    // Preparing takes 1500 ms against a ready budget of 200 ms, so the poll reports the timeout
    // while the worker is still about 1300 ms from going on.
    device.stall_prepare_ms = 1500;
    // The recording shows what the detached worker did. The file must exist, which proves the
    // device was opened, and no descriptor may remain on it. The second check alone would already
    // pass before the opening.
    device.record = dir.path() / "played.raw";
    AlsaConfig config;
    config.clocked_device("clocked", device).default_device("clocked");
    auto scoped = install(config);
    auto session = open_drums_session();
    auto output = start(200ms);
    EXPECT_EQ(poll_until_settled(output, session), "audio stream start timed out after 200 ms");
    // The detached worker's Ready finds nobody: it closes the device.
    ASSERT_TRUE(eventually(
        [&] { return std::filesystem::exists(*device.record) && !holds_open(*device.record); }));
}

TEST(AudioOutputThreads, DroppingWhileStartingStopsAndJoinsTheWorker) {
    auto dir = audio_testing::TempDir::create().value();
    ClockedDevice device;
    // The stall keeps the start-up busy for 300 ms, long enough for the output to be dropped in
    // the middle of it.
    device.stall_prepare_ms = 300;
    device.record = dir.path() / "played.raw";
    AlsaConfig config;
    config.clocked_device("clocked", device).default_device("clocked");
    auto scoped = install(config);
    {
        // Nothing polls this output, so its start-up result is never collected and no session is
        // needed. The inner block forces the drop before the recording is checked.
        auto output = start();
        // Dropped at once: the start-up thread finishes on its own.
    }
    ASSERT_TRUE(eventually(
        [&] { return std::filesystem::exists(*device.record) && !holds_open(*device.record); }));
}

// Returns an empty vector for a missing or empty file. A trailing partial sample is cut off, which
// matters while the capture is still being written: 10 bytes give 10 / 4 = 2 floats, and 8 bytes
// are copied.
std::vector<float> read_floats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> out(bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

TEST(AudioOutputPulse, RunsOnTheServerAndTheTakeIsHeard) {
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    AlsaConfig config;
    config.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    auto scoped = install(config);
    auto dir = audio_testing::TempDir::create().value();
    const auto capture_path = dir.path() / "capture.raw";
    // The capture runs before the output starts, so the beginning of the playback is not missed.
    auto capture = server->start_capture(capture_path);
    ASSERT_TRUE(capture) << capture.error();

    auto session = open_drums_session();
    auto control = player::new_shared_output_state();
    // Set before the start, so the worker already finds it when it receives the shared state.
    control->playing.store(1);
    auto output = start(kReadyBudget, control);
    ASSERT_EQ(poll_until_settled(output, session), std::nullopt);
    ASSERT_TRUE(output.running);
    EXPECT_EQ(output.running->info().sample_rate, 48000u);
    // Not verified yet when it first runs, then verified by the watchdog.
    auto status = output.running->status();
    EXPECT_EQ(status->failure_kind.load(), kStreamClockUnverified);
    ASSERT_TRUE(eventually([&] { return status->failure_kind.load() == kStreamRunning; }));
    // The session's take reaches the sink.
    float peak = 0.0f;
    // Polling in each round makes a stream failure show up as its own text, not merely as a peak
    // that stays low.
    ASSERT_TRUE(eventually([&] {
        EXPECT_EQ(poll_audio_output(output, session), std::nullopt);
        (void)player::take_prepared_result(session);
        // The whole capture is read again each round. The peak carries over between rounds, so a
        // single sample above 0.05 at any moment is enough.
        for (float v : read_floats(capture_path)) peak = std::max(peak, std::abs(v));
        return peak > 0.05f;
    })) << "peak "
        << peak;
    // Stopped while the temporary directory it writes to and the server it records from still
    // exist; both are destroyed at the end of the test.
    x11_testing::stop_process(*capture);
}

}  // namespace
}  // namespace cpal
