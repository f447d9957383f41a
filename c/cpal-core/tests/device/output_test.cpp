// Opening the player's output on the test devices: the device choice, the
// buffer size, the stream fallbacks, the captured bytes and the watchdog.
#include "cpal/device/output.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "../../../player-core/tests/stream/cursor_fixtures.hpp"
#include "../../../player-core/tests/stream/stream_fixtures.hpp"
#include "alsa_fixture.hpp"
#include "layout_check.hpp"
#include "player/stream/device.hpp"

namespace cpal {
namespace {

using audio_testing::AlsaConfig;
using audio_testing::ClockedDevice;
using namespace cpal::testing;
using Clock = std::chrono::steady_clock;

TEST(OutputBufferFrames, RequestedThenTheDevicesRange) {
    struct Case {
        std::uint32_t requested;
        SupportedBufferSize range;
        std::uint32_t frames;
    };
    // The rows fit three steps: 0 becomes 512, other requests are held to 16..16384, and the
    // result is then held to the device's range. A range with its ends swapped works like the
    // ordered one: 256 with 1024..512 gives 512, and 0 with 600..0 gives 512, which lies in
    // 0..600. The range 0..0 counts as no range at all.
    const std::vector<Case> cases = {
        {256, BufferSizeRange{512, 1024}, 512},
        {256, BufferSizeRange{64, 128}, 128},
        {256, BufferSizeRange{0, 0}, 256},
        {256, std::nullopt, 256},
        {8, std::nullopt, 16},
        {20000, std::nullopt, 16384},
        {0, std::nullopt, 512},
        {256, BufferSizeRange{1024, 512}, 512},
        {256, BufferSizeRange{0, 100}, 100},
        {0, BufferSizeRange{600, 0}, 512},
        {16, BufferSizeRange{0, 4096}, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_buffer_frames(c.requested, c.range), c.frames)
            << c.requested << " " << (c.range ? c.range->min : 0) << ".."
            << (c.range ? c.range->max : 0);
    }
}

TEST(OutputDevices, TheDefaultOrTheFirstOfferedDeviceOfThatName) {
    AlsaConfig config;
    for (const char* name : {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}) {
        config.null_device(name);
    }
    config.default_device("d3");
    // The returned object is kept in a variable to the end of the test; as a temporary it would be
    // destroyed at once, before the lookups.
    auto scoped = install(config);
    const auto fallback = enumerate_output_devices(std::nullopt);
    ASSERT_TRUE(fallback) << fallback.error().to_string();
    // Without a name the lookup returns the device called default, not the d3 behind it.
    EXPECT_EQ(fallback->name, "default");
    const auto named = enumerate_output_devices(std::string("d7"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "d7");
    // d is a prefix of all ten names, so this fails only if names are compared whole. The error
    // then lists the first eight of the ten.
    const auto missing = enumerate_output_devices(std::string("d"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(),
              "audio device error: output device not found: d; available output devices: "
              "d0, d1, d2, d3, d4, d5, d6, d7");
}

TEST(OutputDevices, NoneOfferedAndNoDefault) {
    AlsaConfig config;
    config.hw_definition("card9", 9, 0);  // no such card: it offers nothing
    auto scoped = install(config);
    const auto missing = enumerate_output_devices(std::string("speakers"));
    ASSERT_FALSE(missing);
    // With no device offered, the text ends after the name and has no list of available ones.
    EXPECT_EQ(missing.error().to_string(), "audio device error: output device not found: speakers");
    const auto fallback = enumerate_output_devices(std::nullopt);
    ASSERT_FALSE(fallback);
    EXPECT_EQ(fallback.error().to_string(),
              "audio device error: no default output device available");
}

TEST(OutputDevices, DirectHardwareByDefinition) {
    AlsaConfig config;
    config.hw_definition("card0", 0, 0);
    // A plug whose slave is hardware defined in place counts as direct, while plugnamed, which
    // reaches card0 by name, does not.
    config.raw("pcm.plughw0 {\n\ttype plug\n\tslave.pcm {\n\t\ttype hw\n\t\tcard 0\n\t}\n}\n");
    config.plug_device("plugnamed", "card0", "S16_LE");
    config.file_device("tape", "/tmp/never-written.raw");
    auto scoped = install(config);
    struct Case {
        std::string name;
        bool direct;
    };
    // The length of 7 keeps the zero byte and the x in the string. Code that treated the name as a
    // C string would read card0 and answer true.
    const std::vector<Case> cases = {
        {"card0", true}, {"plughw0", true},    {"plugnamed", false},
        {"tape", false}, {"undefined", false}, {std::string("card0\0x", 7), false},
        {"null", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_direct_hardware_device(c.name), c.direct) << c.name;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, since the iterator starts at the end.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs open_output_stream on a worker-like thread while this thread plays
// the starter: takes the deadline messages and the link, and publishes a
// panned drum take into the new stream before the stream is built.
struct Opening {
    // Empty until the worker stores what open_output_stream returned; after the constructor it
    // holds either the open output or its error.
    std::optional<std::expected<OpenedOutput, OutputError>> result;
    // Stays empty if no deadline message arrives or the link channel yields nothing, so
    // publish_take may run only after it is set.
    std::optional<player::OutputLink> link;
    std::shared_ptr<StreamStatus> status;
    std::shared_ptr<player::SharedOutputState> control = player::new_shared_output_state();
    sync_core::MailboxProducer<player::InsertOffer> inserts;

    // Creates the mailbox first and delegates, so that its producer can initialise a member while
    // its consumer goes into the context for the worker.
    explicit Opening(const OutputConfig& config, bool publish = true)
        : Opening(config, publish, sync_core::new_owned_mailbox<player::InsertOffer>(4)) {}

  private:
    Opening(const OutputConfig& config, bool publish,
            std::pair<sync_core::MailboxProducer<player::InsertOffer>,
                      sync_core::MailboxConsumer<player::InsertOffer>>
                mailbox)
        : inserts(std::move(mailbox.first)) {
        control->playing.store(1);
        status = new_stream_status(config.clock_watchdog);
        auto [ready_tx, ready_rx] = sync_core::new_bounded_channel<ReadyMessage>(0);
        auto [link_tx, link_rx] = sync_core::new_bounded_channel<player::OutputLink>(1);
        RenderContext context{std::move(link_tx), std::move(mailbox.second), control, nullptr,
                              player::Role::drums};
        // The thread refers to config and to this object's result and status, which holds because
        // the constructor joins before it returns. ready is moved into the lambda, so the sending
        // end goes away with the thread and ends the receive loop below.
        std::thread worker(
            [&, ready = std::move(ready_tx), context = std::move(context)]() mutable {
                result = open_output_stream(config, std::move(context), status, ready);
            });
        // Receives until the channel closes, so the worker is not left waiting to send. Messages
        // other than SuspendDeadline are taken and dropped. After a SuspendDeadline a link is
        // expected; a later one replaces the link and publishes again.
        while (auto message = ready_rx.recv()) {
            if (std::holds_alternative<ready::SuspendDeadline>(*message)) {
                auto received = link_rx.recv();
                if (received) {
                    link = std::move(*received);
                    if (publish) publish_take();
                }
            }
        }
        // Only after the join may this thread read result.
        worker.join();
    }

    void publish_take() {
        player::KitMix kit;
        for (auto& channel : kit.channels) channel.pan = -60;
        using cursor_test::ev;
        auto score = std::make_shared<const player::Score>(cursor_test::make_score(
            player::Role::drums, 3840,
            {ev(0, 480, 36, 120), ev(0, 3840, 49, 110), ev(960, 1200, 38, 115, 0, 1)}));
        // The instrument is made at the rate carried by the link, since the caller may have asked
        // for another than 48000.
        stream_test::publish(*link, stream_test::instrument(player::Role::drums, link->sample_rate),
                             stream_test::frame(score, 1, kit));
    }
};

// The same take rendered straight into planar buffers, period by period.
std::pair<std::vector<float>, std::vector<float>> planar_take(std::uint32_t rate,
                                                              std::size_t frames,
                                                              std::size_t period) {
    // Score, kit and pan repeat those of publish_take and must change together with them, or the
    // captured bytes no longer match. link and producer live until the rendering is done.
    auto [link, render] = player::new_render_stream(player::Role::drums, rate);
    auto [producer, consumer] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    player::KitMix kit;
    for (auto& channel : kit.channels) channel.pan = -60;
    using cursor_test::ev;
    auto score = std::make_shared<const player::Score>(cursor_test::make_score(
        player::Role::drums, 3840,
        {ev(0, 480, 36, 120), ev(0, 3840, 49, 110), ev(960, 1200, 38, 115, 0, 1)}));
    stream_test::publish(link, stream_test::instrument(player::Role::drums, rate),
                         stream_test::frame(score, 1, kit));
    auto control = player::new_shared_output_state();
    control->playing.store(1);
    auto device = player::new_device_render_stream(std::move(render), std::move(consumer), control,
                                                   nullptr, rate);
    std::vector<float> left, right;
    // Renders whole periods only: frames that are no multiple of period are rounded up, 3000 with
    // 1024 giving 3072. Callers pass multiples.
    for (std::size_t at = 0; at < frames; at += period) {
        std::vector<float> l(period), r(period);
        player::render_device_block(*device, l, r);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    return {left, right};
}

// The conversion rule itself is taken from convert_sample; the comparison is about order, width
// and lost samples. For int16_t, frame 2 takes bytes 8 to 11, left first. Bytes are in host order,
// which equals S16_LE only on a little-endian machine.
template <class T>
std::vector<std::uint8_t> expected_bytes(const std::vector<float>& left,
                                         const std::vector<float>& right, std::size_t frames) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < frames; ++i) {
        for (const float v : {left[i], right[i]}) {
            const T sample = convert_sample<T>(v);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sample);
            out.insert(out.end(), bytes, bytes + sizeof(T));
        }
    }
    return out;
}

TEST(OutputStreamOpening, DevicesReceiveExactlyTheConvertedTake) {
    auto dir = audio_testing::TempDir::create().value();
    struct Case {
        const char* label;
        std::string device;
        std::size_t width;
    };
    AlsaConfig config;
    ClockedDevice s16;
    // Each clocked device offers one format only, so the opening has to choose it and convert to
    // it.
    s16.formats = {"S16_LE"};
    s16.record = dir.path() / "s16.raw";
    ClockedDevice u8;
    u8.formats = {"U8"};
    u8.record = dir.path() / "u8.raw";
    config.clocked_device("s16", s16)
        .clocked_device("u8", u8)
        .file_device("tape", dir.path() / "f32.raw");
    auto scoped = install(config);
    // Periods of 1024 frames, as below: a clocked device that runs dry drops
    // what it held.
    constexpr std::size_t kPeriod = 1024;
    constexpr std::size_t kFrames = kPeriod * 6;
    // One planar take serves all three devices, because each Opening starts a new stream at the
    // take's beginning.
    const auto [left, right] = planar_take(48000, kFrames, kPeriod);
    for (const auto& [name, path, width] :
         {std::tuple{"s16", dir.path() / "s16.raw", std::size_t{2}},
          std::tuple{"u8", dir.path() / "u8.raw", std::size_t{1}},
          std::tuple{"tape", dir.path() / "f32.raw", std::size_t{4}}}) {
        SCOPED_TRACE(name);
        // No rate is asked for; the check of info below expects 48000. The last value leaves the
        // clock watchdog off.
        OutputConfig request{std::string(name), std::nullopt, kPeriod, false};
        Opening opening(request);
        ASSERT_TRUE(opening.result && *opening.result) << opening.result->error().to_string();
        EXPECT_EQ((*opening.result)->info, (StreamInfo{name, 48000, kPeriod, 2}));
        // Existence is asked first because file_size throws for a missing path. For s16 the target
        // is 6144 frames of 2 channels and 2 bytes, 24576 bytes.
        EXPECT_TRUE(eventually([&] {
            return std::filesystem::exists(path) &&
                   std::filesystem::file_size(path) >= kFrames * 2 * width;
        }));
        opening.result.reset();  // closes the stream
        auto bytes = read_file(path);
        ASSERT_GE(bytes.size(), kFrames * 2 * width);
        // The stream plays on past six periods until it is closed, so the surplus is cut off
        // before the comparison.
        bytes.resize(kFrames * 2 * width);
        std::vector<std::uint8_t> expected;
        if (width == 2) expected = expected_bytes<std::int16_t>(left, right, kFrames);
        if (width == 1) expected = expected_bytes<std::uint8_t>(left, right, kFrames);
        if (width == 4) expected = expected_bytes<float>(left, right, kFrames);
        EXPECT_TRUE(bytes == expected);
    }
}

TEST(OutputStreamOpening, MonoAndSixChannelDevicesHearTheirLayouts) {
    auto dir = audio_testing::TempDir::create().value();
    AlsaConfig config;
    ClockedDevice mono;
    // Equal limits leave the opening no choice but one channel, and six below.
    mono.channels_min = mono.channels_max = 1;
    mono.record = dir.path() / "mono.raw";
    ClockedDevice six;
    six.channels_min = six.channels_max = 6;
    six.record = dir.path() / "six.raw";
    config.clocked_device("mono", mono).clocked_device("six", six);
    auto scoped = install(config);
    // Periods of 1024 frames: a clocked device that runs dry drops what it
    // held, and a short buffer runs dry on a loaded machine.
    constexpr std::size_t kPeriod = 1024;
    constexpr std::size_t kFrames = kPeriod * 3;
    const auto [left, right] = planar_take(48000, kFrames, kPeriod);
    for (const auto& [name, channels] :
         {std::pair{"mono", std::size_t{1}}, std::pair{"six", std::size_t{6}}}) {
        SCOPED_TRACE(name);
        const auto path = dir.path() / (std::string(name) + ".raw");
        Opening opening(OutputConfig{std::string(name), std::nullopt, kPeriod, false});
        ASSERT_TRUE(opening.result && *opening.result) << opening.result->error().to_string();
        EXPECT_EQ((*opening.result)->info.channels, channels);
        // The captures are read as float: mono needs 3072 * 1 * 4 = 12288 bytes, six channels
        // 73728.
        const std::size_t bytes_wanted = kFrames * channels * sizeof(float);
        EXPECT_TRUE(eventually([&] {
            return std::filesystem::exists(path) &&
                   std::filesystem::file_size(path) >= bytes_wanted;
        }));
        opening.result.reset();
        const auto bytes = read_file(path);
        ASSERT_GE(bytes.size(), bytes_wanted);
        // Copied into floats rather than cast in place, because reading floats through the byte
        // vector's storage would break the aliasing rules.
        std::vector<float> samples(kFrames * channels);
        std::memcpy(samples.data(), bytes.data(), bytes_wanted);
        ASSERT_NO_FATAL_FAILURE(
            cpal::testing::expect_channel_layout(samples, channels, left, right, kFrames));
    }
}

TEST(OutputStreamOpening, ADeviceRefusingBothBuildsReportsBothTexts) {
    // Two rates, which the supported ranges show as 44,100..48,000 Hz: a
    // preferred 46,000 Hz is taken from the range and refused by both builds.
    ClockedDevice device;
    device.rates = {44100, 48000};
    AlsaConfig config;
    config.clocked_device("clocked", device);
    auto scoped = install(config);
    // publish is false because the stream never plays; only the link and the error matter.
    Opening opening(OutputConfig{std::string("clocked"), 46000, 256, false}, false);
    ASSERT_TRUE(opening.result);
    // The optional is filled but the expected in it is an error: the worker finished without a
    // stream.
    ASSERT_FALSE(*opening.result);
    EXPECT_EQ(opening.result->error().to_string(),
              "audio stream error: output stream failed with fixed buffer (audio stream error: "
              "snd_pcm_hw_params_set_rate failed for clocked: Invalid argument); default buffer "
              "also failed: audio stream error: snd_pcm_hw_params_set_rate failed for clocked: "
              "Invalid argument");
    // The link was handed over before the builds failed and already carries the preferred rate.
    EXPECT_EQ(opening.link->sample_rate, 46000u);
}

// Waits (30 s at most) for the watchdog's decision in the worker's slot.
PromotionMessage decision(const WorkerPromotion& promotion) {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(30)) {
        // kPromotionEmpty means no decision yet, so the slot is asked again after 2 ms. When 30 s
        // pass, a value-initialised message goes back and the caller's check of kind has to judge
        // it.
        const auto message = take_promotion(*promotion.slot);
        if (message.kind != kPromotionEmpty) return message;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

TEST(OutputWatchdog, ANullSinkHasNoClockAndTheClockedDeviceHasOne) {
    AlsaConfig config;
    config.null_device("quiet").clocked_device("clocked", ClockedDevice{});
    auto scoped = install(config);
    {
        // Taken before the opening, so the 200 ms checked at the end include the time to open.
        const auto start = Clock::now();
        Opening opening(OutputConfig{std::string("quiet"), std::nullopt, 256, true}, false);
        ASSERT_TRUE(opening.result && *opening.result);
        EXPECT_EQ(opening.status->failure_kind.load(), kStreamClockUnverified);
        const auto& promotion = (*opening.result)->promotion;
        ASSERT_TRUE(promotion);
        EXPECT_FALSE(promotion->direct_hardware);
        EXPECT_EQ(promotion->buffer_frames, 256u);
        // A null device takes samples as fast as they are offered, so no clock is found.
        EXPECT_EQ(decision(*promotion).kind, kPromotionNoClock);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    }
    {
        // A block of its own: the opening on the null device has been destroyed before this one
        // starts.
        Opening opening(OutputConfig{std::string("clocked"), std::nullopt, 256, true}, false);
        ASSERT_TRUE(opening.result && *opening.result);
        const auto message = decision(*(*opening.result)->promotion);
        EXPECT_EQ(message.kind, kPromotionClock);
        EXPECT_GT(message.thread.tid, 0);
    }
}

TEST(OutputWatchdog, PulseAudiosNullSinkPlaysOnItsClock) {
    // Declared first and so destroyed last: the stream in opening is closed while the server
    // object still exists.
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server) << server.error();
    AlsaConfig config;
    config.pulse_device("pulse", server->server());
    auto scoped = install(config);
    Opening opening(OutputConfig{std::string("pulse"), std::nullopt, 256, true}, false);
    ASSERT_TRUE(opening.result && *opening.result) << opening.result->error().to_string();
    // The pulse plug-in takes no buffer of two periods; the stream runs on
    // the nearest it takes (three), so the sink's clock paces it from the
    // first window on.
    const auto message = decision(*(*opening.result)->promotion);
    EXPECT_EQ(message.kind, kPromotionClock);
}

}  // namespace
}  // namespace cpal
