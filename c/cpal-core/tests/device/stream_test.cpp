// Output streams on the null, file, clocked and PulseAudio devices.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "alloc/allocation_trap.hpp"
#include "alsa_fixture.hpp"
#include "cpal/device/alsa.hpp"
#include "cpal/device/silence.hpp"
#include "x11_testing/xvfb.hpp"

namespace cpal {
namespace {

using audio_testing::AlsaConfig;
using audio_testing::ClockedDevice;
using namespace cpal::testing;
using Clock = std::chrono::steady_clock;

// Counts callbacks and frames; the first callbacks' times are kept.
struct CallbackLog {
    std::atomic<std::uint64_t> calls{0};
    // Counts samples over all channels: a period of 256 stereo frames adds 512.
    std::atomic<std::uint64_t> samples{0};
    std::atomic<std::size_t> last_size{0};

    // The returned callback keeps a pointer to this log, so the log has to outlive the stream; the
    // tests declare it first. The channel count passed in is not used.
    DataCallback callback(std::uint16_t) {
        return [this](DeviceBuffer buffer) {
            std::visit(
                [&](auto span) {
                    for (auto& s : span) s = {};
                    samples.fetch_add(span.size());
                    last_size.store(span.size());
                },
                buffer);
            // Counted last, so a test that sees a number of calls also sees the size those calls
            // stored.
            calls.fetch_add(1);
        };
    }
};

std::vector<std::byte> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::byte> out(chars.size());
    // An empty or missing file gives an empty vector, whose data() may be null, which memcpy does
    // not allow even for zero bytes.
    if (!chars.empty()) std::memcpy(out.data(), chars.data(), chars.size());
    return out;
}

TEST(AlsaStream, FileDeviceHoldsExactlyTheCallbacksBytesInEachFormat) {
    const SampleFormat formats[] = {SampleFormat::i8,  SampleFormat::i16, SampleFormat::i32,
                                    SampleFormat::u8,  SampleFormat::u16, SampleFormat::u32,
                                    SampleFormat::f32, SampleFormat::f64};
    auto dir = audio_testing::TempDir::create().value();
    for (SampleFormat format : formats) {
        SCOPED_TRACE(to_string(format));
        const auto path = dir.path() / (std::string(to_string(format)) + ".raw");
        AlsaConfig config;
        config.file_device("tape", path);
        auto scoped = install(config);
        constexpr std::size_t kPeriods = 12;
        std::vector<std::byte> sent;
        // Room for 20 pieces of 1 MiB is taken up front, so that inserting in the callback never
        // moves the data or allocates.
        sent.reserve(64 * 1024 * 8 * 2 * (kPeriods + 8));
        std::atomic<std::size_t> calls{0};
        std::atomic<bool> enough{false};
        // Only the callback uses state while the stream lives. It starts from the same value for
        // each format, so the bytes are the same from run to run.
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        {
            auto stream = build_output_stream(
                Device{"tape"}, StreamConfig{256, 48000, 2}, format,
                [&](DeviceBuffer buffer) {
                    std::visit(
                        [&](auto span) {
                            auto* bytes = reinterpret_cast<std::byte*>(span.data());
                            const std::size_t n = span.size_bytes();
                            for (std::size_t i = 0; i < n; ++i) {
                                // A linear congruential step in wrapping 64-bit arithmetic; the
                                // byte comes from the top because the low bits of such a generator
                                // repeat soon. Bytes without a plain pattern make a lost, doubled
                                // or shifted piece visible.
                                state = state * 6364136223846793005ull + 1442695040888963407ull;
                                bytes[i] = static_cast<std::byte>(state >> 56);
                            }
                            // The bytes are noted before the device gets them. A piece beyond the
                            // reserved room is left out, so that the vector does not grow.
                            if (sent.size() + n <= sent.capacity())
                                sent.insert(sent.end(), bytes, bytes + n);
                        },
                        buffer);
                    if (calls.fetch_add(1) + 1 >= kPeriods) enough.store(true);
                },
                [](const StreamError& e) { ADD_FAILURE() << e.text; });
            ASSERT_TRUE(stream) << stream.error();
            EXPECT_EQ(stream->period_frames(), 256u);
            ASSERT_TRUE(stream->play());
            ASSERT_TRUE(eventually([&] { return enough.load(); }));
        }
        // The block above has destroyed the stream, so its thread no longer touches sent, and the
        // file no longer grows.
        const auto written = read_file(path);
        // For i16 this is 12 * 256 * 2 * 2 = 12288 bytes. The file may be shorter than sent, since
        // the last pieces need not reach the device, but must not be longer; std::equal below
        // relies on that, as it reads sent up to the file's length.
        ASSERT_GE(written.size(), kPeriods * 256 * 2 * sample_width(format));
        ASSERT_LE(written.size(), sent.size());
        EXPECT_TRUE(std::equal(written.begin(), written.end(), sent.begin()));
    }
}

TEST(AlsaStream, CallbacksRunOnTheAudioDeviceThread) {
    AlsaConfig config;
    config.null_device("quiet");
    auto scoped = install(config);
    std::atomic<bool> named{false}, called{false};
    auto stream = build_output_stream(
        Device{"quiet"}, StreamConfig{256, 48000, 2}, SampleFormat::i16,
        [&](DeviceBuffer buffer) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            // Stored before called, so that the wait on called is enough to read named.
            named.store(std::string_view(name) == "audio-device");
            EXPECT_TRUE(std::holds_alternative<std::span<std::int16_t>>(buffer));
            called.store(true);
        },
        {});
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE(stream->play());
    ASSERT_TRUE(eventually([&] { return called.load(); }));
    EXPECT_TRUE(named.load());
}

TEST(AlsaStream, NullDeviceCallsBackAtOnceButNeverBeforePlay) {
    AlsaConfig config;
    config.null_device("quiet");
    auto scoped = install(config);
    CallbackLog idle, playing;
    // Built first and not started: its count must still be 0 after the second stream has made a
    // thousand calls.
    auto first = build_output_stream(Device{"quiet"}, StreamConfig{256, 48000, 2},
                                     SampleFormat::f32, idle.callback(2), {});
    ASSERT_TRUE(first) << first.error();
    auto second = build_output_stream(Device{"quiet"}, StreamConfig{256, 48000, 2},
                                      SampleFormat::f32, playing.callback(2), {});
    ASSERT_TRUE(second) << second.error();
    const auto start = Clock::now();
    ASSERT_TRUE(second->play());
    // A null device takes samples as fast as they come: far more than real time.
    ASSERT_TRUE(eventually([&] { return playing.calls.load() >= 1000; }));
    // A thousand periods of 256 frames at 48 kHz last 5333 ms, the limit computed here.
    EXPECT_LT(Clock::now() - start, 256ms * 1000 / 48);
    EXPECT_EQ(playing.last_size.load(), 512u);
    EXPECT_EQ(idle.calls.load(), 0u);
    // Shows that the zero count came from not playing, not from a stream that cannot run.
    ASSERT_TRUE(first->play());
    EXPECT_TRUE(eventually([&] { return idle.calls.load() >= 10; }));
}

struct RealTimeRun {
    std::chrono::nanoseconds elapsed{};
    std::size_t bad_sizes = 0;
    std::uint64_t underruns = 0;
};

// Fixed periods of 20 ms: two seconds are a whole number of them, and a
// 40 ms buffer at normal priority rarely runs dry on a loaded machine.
constexpr std::uint64_t kPacePeriod = 960;

// Plays 2 s on the clocked device at fixed periods of kPacePeriod frames.
RealTimeRun play_two_seconds() {
    RealTimeRun run;
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::size_t> bad_sizes{0};
    // -1 means not yet set; the wait below ends when done_ns is no longer negative.
    std::atomic<std::int64_t> first_ns{-1}, done_ns{-1};
    // 96000 frames plus the buffer of 1920 make 97920, which is reached in call 102. Both are
    // multiples of the period, which the test for equality in the callback needs.
    constexpr std::uint64_t kTwoSeconds = 96000, kBuffer = 2 * kPacePeriod;
    auto stream = build_output_stream(
        Device{"clocked"}, StreamConfig{kPacePeriod, 48000, 2}, SampleFormat::f32,
        [&](DeviceBuffer buffer) {
            const auto span = std::get<std::span<float>>(buffer);
            if (span.size() != 2 * kPacePeriod) bad_sizes.fetch_add(1);
            std::fill(span.begin(), span.end(), 0.0f);
            const auto now = Clock::now().time_since_epoch().count();
            if (frames.load() == 0) first_ns.store(now);
            // The buffer is full before the device starts: 2 s have played
            // when 2 s beyond it were handed over.
            const auto total = frames.fetch_add(kPacePeriod) + kPacePeriod;
            if (total == kTwoSeconds + kBuffer) done_ns.store(now);
        },
        [](const StreamError& e) { ADD_FAILURE() << e.text; });
    EXPECT_TRUE(stream) << stream.error();
    // An ASSERT cannot be used in a function that returns a value, so a failed build is reported
    // above and the empty run goes back.
    if (!stream) return run;
    EXPECT_EQ(stream->period_frames(), kPacePeriod);
    EXPECT_EQ(stream->buffer_frames(), kBuffer);
    EXPECT_TRUE(stream->play());
    EXPECT_TRUE(eventually([&] { return done_ns.load() >= 0; }));
    run.elapsed = std::chrono::nanoseconds(done_ns.load() - first_ns.load());
    run.bad_sizes = bad_sizes.load();
    // Asked while the stream still exists; it is destroyed on return, before the atomics its
    // callback refers to.
    run.underruns = stream->underruns();
    return run;
}

TEST(AlsaStream, FixedPeriodsOnTheClockedDevicePlayInRealTime) {
    AlsaConfig config;
    config.clocked_device("clocked", ClockedDevice{});
    auto scoped = install(config);
    // A buffer at normal priority can still run dry, and a callback can run
    // late, on a loaded machine: such a run says nothing about the pace and
    // is repeated. A stream that keeps the wrong pace fails every run.
    const auto period = std::chrono::microseconds(kPacePeriod * 1000000 / 48000);
    // The limits are one period of 20 ms on each side of 2 s: 1.98 s to 2.02 s, both excluded.
    const auto on_pace = [&](const RealTimeRun& r) {
        return r.underruns == 0 && r.elapsed > 2s - period && r.elapsed < 2s + period;
    };
    RealTimeRun run;
    // At most five runs; the first on pace ends the loop. The checks below judge the run kept
    // last.
    for (int attempt = 0; attempt < 5; ++attempt) {
        run = play_two_seconds();
        if (on_pace(run)) break;
    }
    // The sanitizers slow the stream's thread too much for a pace at
    // normal priority: there every period must still arrive whole.
#if !defined(VANTORELLE_SANITIZED)
    EXPECT_EQ(run.underruns, 0u);
    EXPECT_GT(run.elapsed, 2s - period);
    EXPECT_LT(run.elapsed, 2s + period);
#endif
    EXPECT_EQ(run.bad_sizes, 0u);
}

TEST(AlsaStream, RefusedPeriodFailsAndTheDevicesDefaultPlays) {
    ClockedDevice device;
    // The device takes 512 to 1024 frames, so the fixed period of 256 below is refused.
    device.period_frames_min = 512;
    device.period_frames_max = 1024;
    AlsaConfig config;
    config.clocked_device("clocked", device);
    auto scoped = install(config);
    CallbackLog log;
    auto fixed = build_output_stream(Device{"clocked"}, StreamConfig{256, 48000, 2},
                                     SampleFormat::f32, log.callback(2), {});
    ASSERT_FALSE(fixed);
    EXPECT_EQ(fixed.error(),
              "snd_pcm_hw_params_set_period_size failed for clocked: Invalid argument");
    // Without a period the choice is the device's own. The log can be reused because the failed
    // build left no stream to write to it.
    auto fallback = build_output_stream(Device{"clocked"}, StreamConfig{std::nullopt, 48000, 2},
                                        SampleFormat::f32, log.callback(2), {});
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_GE(fallback->period_frames(), 512u);
    EXPECT_LE(fallback->period_frames(), 1024u);
    ASSERT_TRUE(fallback->play());
    EXPECT_TRUE(eventually([&] { return log.calls.load() >= 4; }));
}

struct FailureCase {
    const char* label;
    int fail_errno;
    StreamErrorKind kind;
};

// Found by googletest through the argument's namespace; without it a failing parameter is printed
// as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class AlsaStreamFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AlsaStreamFailure, OneErrorThenNoMoreCallbacks) {
    ClockedDevice device;
    device.fail_after = 4800;
    device.fail_errno = GetParam().fail_errno;
    AlsaConfig config;
    config.clocked_device("clocked", device);
    auto scoped = install(config);
    CallbackLog log;
    ErrorLog errors;
    std::atomic<std::uint64_t> calls_at_error{0};
    auto stream =
        build_output_stream(Device{"clocked"}, StreamConfig{256, 48000, 2}, SampleFormat::f32,
                            log.callback(2), [&](const StreamError& e) {
                                // Noted before the error is logged: once wait_for_one returns, the
                                // number is there to compare with.
                                calls_at_error.store(log.calls.load());
                                errors.callback()(e);
                            });
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE(stream->play());
    ASSERT_TRUE(errors.wait_for_one());
    // Another 100 ms of a running device would bring about 19 callbacks.
    std::unique_lock lock(errors.mutex);
    // wait_for releases the mutex while it waits, so a second error could still be logged. False
    // means that none came in 100 ms.
    EXPECT_FALSE(errors.changed.wait_for(lock, 100ms, [&] { return errors.errors.size() > 1; }));
    lock.unlock();
    const auto got = errors.snapshot();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, GetParam().kind);
    EXPECT_EQ(got[0].text, std::string("snd_pcm_writei failed for clocked: ") +
                               std::strerror(GetParam().fail_errno));
    EXPECT_EQ(log.calls.load(), calls_at_error.load());
    EXPECT_FALSE(stream->play());
}

// ENODEV has to arrive as device_not_available and EIO as a general backend error.
INSTANTIATE_TEST_SUITE_P(Kinds, AlsaStreamFailure,
                         ::testing::Values(FailureCase{"device_gone", ENODEV,
                                                       StreamErrorKind::device_not_available},
                                           FailureCase{"io_error", EIO, StreamErrorKind::backend}),
                         [](const auto& info) { return std::string(info.param.label); });

// Underruns counted while a callback sleeps three periods once and the
// stream then plays 20 more periods.
std::uint64_t underruns_around_one_slow_callback() {
    // Counts from 0, so the test for 10 in the callback hits the eleventh call, once. Sleeping 16
    // ms covers three periods of 5.33 ms.
    std::atomic<std::uint64_t> calls{0};
    auto stream = build_output_stream(
        Device{"clocked"}, StreamConfig{256, 48000, 2}, SampleFormat::f32,
        [&](DeviceBuffer buffer) {
            auto span = std::get<std::span<float>>(buffer);
            std::fill(span.begin(), span.end(), 0.0f);
            // Three periods late once the device runs.
            if (calls.fetch_add(1) == 10) std::this_thread::sleep_for(16ms);
        },
        [](const StreamError& e) { ADD_FAILURE() << e.text; });
    EXPECT_TRUE(stream) << stream.error();
    if (!stream) return 0;
    EXPECT_TRUE(stream->play());
    EXPECT_TRUE(eventually([&] { return stream->underruns() >= 1; }));
    // Read after the underrun was seen, so the 20 further calls prove that the stream went on.
    const auto after = calls.load();
    EXPECT_TRUE(eventually([&] { return calls.load() >= after + 20; }));  // recovered
    // Asked last, so an underrun during those 20 periods counts too.
    return stream->underruns();
}

TEST(AlsaStream, SlowCallbackUnderrunsOnceAndIsRecovered) {
    AlsaConfig config;
    config.clocked_device("clocked", ClockedDevice{});
    auto scoped = install(config);
    // A loaded machine may add an underrun of its own: such a run is repeated.
    std::uint64_t underruns = 0;
    // Stops as soon as a run has exactly one underrun, after three runs at the latest. A failed
    // build returns 0 and leads to another run.
    for (int attempt = 0; attempt < 3 && underruns != 1; ++attempt)
        underruns = underruns_around_one_slow_callback();
    EXPECT_EQ(underruns, 1u);
}

TEST(AlsaStreamThreads, DroppingMidCallbackJoinsWithinAPeriodAndTheThreadNeverAllocates) {
    AlsaConfig config;
    config.clocked_device("clocked", ClockedDevice{});
    auto scoped = install(config);
    std::atomic<std::uint64_t> calls{0};
    std::atomic<bool> in_callback{false}, drop_started{false}, called_after_drop{false};
    std::atomic<std::size_t> allocations{0}, frees{0};
    std::optional<alloc_testing::AllocationTrap> trap;  // lives on the callback thread
    // Periods of 85 ms: a join "within a period" holds on a loaded machine too.
    constexpr std::uint32_t kPeriod = 4096;
    // Held by pointer so that another thread can destroy it with reset() while a callback is
    // running.
    auto stream = std::make_unique<std::expected<OutputStream, std::string>>(build_output_stream(
        Device{"clocked"}, StreamConfig{kPeriod, 48000, 2}, SampleFormat::f32,
        [&](DeviceBuffer buffer) {
            // The call that waits below read the flag before the drop; only a call begun later can
            // set this.
            if (drop_started.load()) called_after_drop.store(true);
            // Set up in the first callback and reset in the thirteenth, so it covers the thread's
            // own work between callbacks as well, not only the callback.
            if (!trap) trap.emplace();
            auto span = std::get<std::span<float>>(buffer);
            std::fill(span.begin(), span.end(), 0.0f);
            allocations.store(trap->allocations());
            frees.store(trap->frees());
            // The old count 12 marks the thirteenth call. The trap is removed here on its own
            // thread, then the callback holds still until the drop begins.
            if (calls.fetch_add(1) == 12) {
                trap.reset();
                in_callback.store(true);
                while (!drop_started.load()) std::this_thread::yield();
            }
        },
        [](const StreamError& e) { ADD_FAILURE() << e.text; }));
    ASSERT_TRUE(*stream) << stream->error();
    ASSERT_TRUE((*stream)->play());
    ASSERT_TRUE(eventually([&] { return in_callback.load(); }));
    Clock::duration took{};
    std::thread dropper([&] {
        const auto start = Clock::now();
        // Set before reset(), which waits for the stream's thread: the callback spins on this
        // flag, so the other order would never end.
        drop_started.store(true);
        stream.reset();
        took = Clock::now() - start;
    });
    dropper.join();
    // 4096 * 1000000 is 4096000000, which just fits the unsigned 32-bit product; a kPeriod above
    // 4294 would overflow. The limit is 85333 microseconds.
    EXPECT_LT(took, std::chrono::microseconds(kPeriod * 1000000 / 48000));
    EXPECT_FALSE(called_after_drop.load());
    if (alloc_testing::AllocationTrap::available()) {
        EXPECT_EQ(allocations.load(), 0u);
        EXPECT_EQ(frees.load(), 0u);
    }
}

TEST(AlsaPulse, DefaultDevicePlaysIntoTheNullSink) {
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    AlsaConfig config;
    config.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    auto scoped = install(config);
    auto dir = audio_testing::TempDir::create().value();
    const auto capture_path = dir.path() / "capture.raw";
    // The capture runs before the stream starts and goes on until stopped at the end.
    auto capture = server->start_capture(capture_path);
    ASSERT_TRUE(capture) << capture.error();
    auto device = default_output_device();
    ASSERT_TRUE(device);
    auto format = default_output_config(*device);
    ASSERT_TRUE(format) << format.error();
    ASSERT_EQ(format->format, SampleFormat::f32);
    // Kept outside the callback, so the wave continues across buffers without a jump, whatever
    // their length.
    std::uint64_t phase = 0;
    auto stream = build_output_stream(
        *device, StreamConfig{std::nullopt, 48000, 2}, SampleFormat::f32,
        [&](DeviceBuffer buffer) {
            auto span = std::get<std::span<float>>(buffer);
            // A square wave of 0.5 at 375 Hz: 64 frames high, 64 low.
            for (std::size_t i = 0; i + 1 < span.size(); i += 2, ++phase)
                span[i] = span[i + 1] = (phase / 64) % 2 == 0 ? 0.5f : -0.5f;
        },
        [](const StreamError& e) { ADD_FAILURE() << e.text; });
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE(stream->play());
    // Half a second of loud capture (48 kHz stereo float).
    constexpr std::size_t kWindow = 24000 * 2;
    double loud = 0;
    ASSERT_TRUE(eventually([&] {
        // The file grows while it is read, so each poll reads it anew and looks at its last half
        // second; what was captured before the stream began drops out.
        const auto bytes = read_file(capture_path);
        const std::size_t samples = bytes.size() / sizeof(float);
        if (samples < kWindow) return false;
        std::vector<float> tail(kWindow);
        std::memcpy(tail.data(), bytes.data() + (samples - kWindow) * sizeof(float),
                    kWindow * sizeof(float));
        std::size_t high = 0;
        // The absolute value counts both halves of the wave; the window may begin on either
        // channel, as both hold the same value.
        for (float v : tail) high += std::abs(std::abs(v) - 0.5f) < 0.01f ? 1 : 0;
        loud = static_cast<double>(high) / kWindow;
        return loud > 0.9;
    })) << "share of samples at 0.5: "
        << loud;
    x11_testing::stop_process(*capture);
}

TEST(AlsaPulse, AFixedPeriodKeepsAShortBufferWhereTwoPeriodsAreRefused) {
    // The pulse plug-in wants three periods at least: the buffer is the
    // size nearest to two periods, not its default of about ten seconds.
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    AlsaConfig config;
    config.pulse_device("pulse_out", server->server());
    auto scoped = install(config);
    CallbackLog log;
    auto stream = build_output_stream(Device{"pulse_out"}, StreamConfig{512, 48000, 2},
                                      SampleFormat::f32, log.callback(2), {});
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->period_frames(), 512u);
    // More than two periods, which are 1024 frames, and at most four.
    EXPECT_GT(stream->buffer_frames(), 1024u);
    EXPECT_LE(stream->buffer_frames(), 2048u);
    ASSERT_TRUE(stream->play());
    EXPECT_TRUE(eventually([&] { return log.calls.load() >= 4; }));
}

TEST(AlsaPulse, KillingTheServerMidStreamReportsOneError) {
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    AlsaConfig config;
    config.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    auto scoped = install(config);
    auto device = default_output_device();
    ASSERT_TRUE(device);
    CallbackLog log;
    ErrorLog errors;
    auto stream = build_output_stream(*device, StreamConfig{std::nullopt, 48000, 2},
                                      SampleFormat::f32, log.callback(2), errors.callback());
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE(stream->play());
    ASSERT_TRUE(eventually([&] { return log.calls.load() >= 10; }));
    server->kill_now();
    ASSERT_TRUE(errors.wait_for_one());
    std::unique_lock lock(errors.mutex);
    EXPECT_FALSE(errors.changed.wait_for(lock, 200ms, [&] { return errors.errors.size() > 1; }));
    // The lock is still held, so the list is read directly. It is released before the stream is
    // destroyed, being declared later.
    ASSERT_EQ(errors.errors.size(), 1u);
    // The wording is recorded in the test report and not checked, unlike the error count.
    RecordProperty("error", errors.errors[0].text);
}

}  // namespace
}  // namespace cpal
