// The device layer against private ALSA configurations: name hints, default
// and supported configurations, and streams on the null, file and clocked
// test devices.
#include "cpal/device/alsa.hpp"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "alsa_fixture.hpp"
#include "cpal/device/silence.hpp"

namespace cpal {

// alsa/error.h declares snd_lib_error_set_local outside its extern "C"
// block; this binds the C symbol under another name.
snd_local_error_handler_t set_local_error_handler(snd_local_error_handler_t func) __asm__(
    "snd_lib_error_set_local");

namespace {

using audio_testing::AlsaConfig;
using audio_testing::ClockedDevice;
using namespace cpal::testing;

std::vector<std::string> names(const std::vector<Device>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.name);
    return out;
}

// Of the twelve definitions, the two hinted as Input, mic and line_in, must be missing. Those
// hinted as Output and those without a direction stay. The names are deliberately out of
// alphabetical order, zeta before alpha, so a sorted list would fail.
TEST(AlsaDevices, HintedOutputDevicesInHintOrderWithoutInputOnlyOnes) {
    auto dir = audio_testing::TempDir::create().value();
    AlsaConfig config;
    config.null_device("zeta")
        .null_device("mic", "Input")
        .file_device("alpha", dir.path() / "alpha.raw")
        .plug_device("plugged", "alpha", "S16_LE")
        .null_device("speaker", "Output")
        .null_device("delta")
        .null_device("line_in", "Input")
        .clocked_device("clocked", ClockedDevice{})
        .null_device("beta")
        .null_device("kappa")
        .null_device("gamma")
        .null_device("omega");
    auto scoped = install(config);
    auto devices = output_devices();
    ASSERT_TRUE(devices) << devices.error();
    EXPECT_EQ(names(*devices),
              (std::vector<std::string>{"zeta", "alpha", "plugged", "speaker", "delta", "clocked",
                                        "beta", "kappa", "gamma", "omega"}));
    EXPECT_FALSE(default_output_device()) << "no pcm.default in the configuration";
}

// The device is expected under the name "default", not under "quiet", the name it points to.
TEST(AlsaDevices, DefaultDeviceIsTheDefaultPcmWhenItOpens) {
    AlsaConfig config;
    config.null_device("quiet").default_device("quiet");
    auto scoped = install(config);
    EXPECT_EQ(default_output_device(), Device{"default"});
}

TEST(AlsaDevices, OpeningAnUnknownDeviceNamesTheCallAndTheDevice) {
    AlsaConfig config;
    config.null_device("quiet");
    auto scoped = install(config);
    // Keeps ALSA's own report of the failed open out of the test output; the returned error is
    // still checked word for word.
    SilenceAlsaErrors quiet;
    auto got = default_output_config(Device{"nowhere"});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "snd_pcm_open failed for nowhere: No such file or directory");
}

// One device definition and the configuration that has to be chosen for it.
struct DefaultCase {
    const char* label;
    ClockedDevice device;
    SupportedStreamConfig expected;
};

// GoogleTest finds this by its name and prints the label instead of the raw bytes of the case.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.label;
}

class AlsaDefaultConfig : public ::testing::TestWithParam<DefaultCase> {};

// Installs the case's device as the only one under the name "dev" and compares the whole chosen
// configuration, so channels, rate, format and buffer range are checked together.
TEST_P(AlsaDefaultConfig, FollowsTheDevicesDefinition) {
    AlsaConfig config;
    config.clocked_device("dev", GetParam().device);
    auto scoped = install(config);
    auto got = default_output_config(Device{"dev"});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, GetParam().expected);
}

// Describes a clocked device by its formats, channel range, rates and period range in frames.
// Cases that leave out the period get 64 to 4096, which is the range most expectations repeat.
ClockedDevice clocked(std::vector<std::string> formats, unsigned ch_min, unsigned ch_max,
                      std::vector<unsigned> rates, unsigned pmin = 64, unsigned pmax = 4096) {
    ClockedDevice d;
    d.formats = std::move(formats);
    d.channels_min = ch_min;
    d.channels_max = ch_max;
    d.rates = std::move(rates);
    d.period_frames_min = pmin;
    d.period_frames_max = pmax;
    return d;
}

// Each case varies one property to pin down one rule. Two channels are taken when the device
// offers them, otherwise its only count. 48000 Hz wins over 44100 and 96000, and without either
// usual rate the highest is taken, 32000 over 22050. In two_channels_of_many the mono limits of 64
// and 4096 four-byte frames are 256 and 16384 bytes; a stereo frame has 8 bytes, which leaves 32
// and 2048 frames. The lambda names each case by its label, so labels must be unique and contain
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, AlsaDefaultConfig,
    ::testing::Values(DefaultCase{"mono_only",
                                  clocked({"FLOAT_LE"}, 1, 1, {48000}),
                                  {1, 48000, SampleFormat::f32, BufferSizeRange{64, 4096}}},
                      DefaultCase{"six_only",
                                  clocked({"FLOAT_LE"}, 6, 6, {48000}),
                                  {6, 48000, SampleFormat::f32, BufferSizeRange{64, 4096}}},
                      DefaultCase{"cd_rate_only",
                                  clocked({"FLOAT_LE"}, 2, 2, {44100}),
                                  {2, 44100, SampleFormat::f32, BufferSizeRange{64, 4096}}},
                      DefaultCase{"periods_512_to_1024",
                                  clocked({"FLOAT_LE"}, 2, 2, {48000}, 512, 1024),
                                  {2, 48000, SampleFormat::f32, BufferSizeRange{512, 1024}}},
                      DefaultCase{"rate_48k_before_44k",
                                  clocked({"FLOAT_LE"}, 2, 2, {44100, 48000, 96000}),
                                  {2, 48000, SampleFormat::f32, BufferSizeRange{64, 4096}}},
                      DefaultCase{"highest_rate_otherwise",
                                  clocked({"FLOAT_LE"}, 2, 2, {22050, 32000}),
                                  {2, 32000, SampleFormat::f32, BufferSizeRange{64, 4096}}},
                      // Period-byte limits set for one channel: halved in frames at two.
                      DefaultCase{"two_channels_of_many",
                                  clocked({"FLOAT_LE"}, 1, 8, {48000}),
                                  {2, 48000, SampleFormat::f32, BufferSizeRange{32, 2048}}},
                      DefaultCase{"i32_before_i16",
                                  clocked({"S32_LE", "S16_LE"}, 2, 2, {48000}),
                                  {2, 48000, SampleFormat::i32, BufferSizeRange{64, 4096}}},
                      DefaultCase{"i16_before_u8",
                                  clocked({"S16_LE", "U8"}, 2, 2, {48000}),
                                  {2, 48000, SampleFormat::i16, BufferSizeRange{64, 4096}}},
                      DefaultCase{"layer_order_last",
                                  clocked({"U16_LE", "FLOAT64_LE"}, 2, 2, {48000}),
                                  {2, 48000, SampleFormat::u16, BufferSizeRange{64, 4096}}}),
    [](const auto& info) { return std::string(info.param.label); });

// The device lists FLOAT_LE first, yet i16 has to come first in the result, as it does in
// kSampleFormats. The two rates become one range. In bytes the period runs from 256 x 4 = 1024 to
// 1024 x 4 = 4096, based on mono f32. Mono i16 has 2 bytes per frame and gets 512 to 2048, stereo
// i16 has 4 and gets 256 to 1024, and stereo f32 has 8 and gets 128 to 512.
TEST(AlsaSupportedConfigs, PerFormatInLayerOrderAndPerChannelCount) {
    AlsaConfig config;
    config.clocked_device("dev", clocked({"FLOAT_LE", "S16_LE"}, 1, 2, {44100, 48000}, 256, 1024));
    auto scoped = install(config);
    auto got = supported_output_configs(Device{"dev"});
    ASSERT_TRUE(got) << got.error();
    // Period bytes bound the frames: the range is exact for the first format
    // at the lowest count and scales for the others.
    EXPECT_EQ(*got, (std::vector<SupportedStreamConfigRange>{
                        {1, 44100, 48000, SampleFormat::i16, BufferSizeRange{512, 2048}},
                        {2, 44100, 48000, SampleFormat::i16, BufferSizeRange{256, 1024}},
                        {1, 44100, 48000, SampleFormat::f32, BufferSizeRange{256, 1024}},
                        {2, 44100, 48000, SampleFormat::f32, BufferSizeRange{128, 512}},
                    }));
}

TEST(AlsaSampleFormats, WidthSilenceAndReach) {
    struct Row {
        SampleFormat format;
        std::size_t width;
        std::uint64_t silence;
        bool alsa;
    };
    // The rows must stand in the order of kSampleFormats, because the loop pairs them by index.
    // Silence is zero for signed and floating formats and the midpoint for unsigned ones, such as
    // 0x80 for u8. Both 64-bit integer formats are expected to be out of ALSA's reach.
    const Row rows[] = {
        {SampleFormat::i8, 1, 0, true},
        {SampleFormat::i16, 2, 0, true},
        {SampleFormat::i32, 4, 0, true},
        {SampleFormat::i64, 8, 0, false},
        {SampleFormat::u8, 1, 0x80, true},
        {SampleFormat::u16, 2, 0x8000, true},
        {SampleFormat::u32, 4, 0x80000000u, true},
        {SampleFormat::u64, 8, 0x8000000000000000ull, false},
        {SampleFormat::f32, 4, 0, true},
        {SampleFormat::f64, 8, 0, true},
    };
    // Stops the test on a length mismatch, before the loop could index past the end of the table.
    ASSERT_EQ(std::size(rows), kSampleFormats.size());
    for (std::size_t i = 0; i < kSampleFormats.size(); ++i) {
        // Names the format in a failure message, since the checks below share the same lines for
        // each row.
        SCOPED_TRACE(to_string(rows[i].format));
        EXPECT_EQ(kSampleFormats[i], rows[i].format);
        EXPECT_EQ(sample_width(rows[i].format), rows[i].width);
        EXPECT_EQ(silence_bits(rows[i].format), rows[i].silence);
        EXPECT_EQ(alsa_supports(rows[i].format), rows[i].alsa);
    }
}

// The handler is a plain function without a user pointer, so its count has to live outside the
// test.
int silenced_messages = 0;
void count_message(const char*, int, const char*, int, const char*, va_list) {
    ++silenced_messages;
}

// Opens the same unknown device three times: the counting handler must hear the first, miss the
// second while the silencer lives, and hear the third again. The opens have to fail, as the
// failure is what makes ALSA report something; they also leave no handle to close.
TEST(AlsaSilence, IgnoresMessagesInScopeAndRestoresThePreviousHandler) {
    AlsaConfig config;
    config.null_device("quiet");
    auto scoped = install(config);
    const auto before = set_local_error_handler(&count_message);
    snd_pcm_t* pcm = nullptr;
    ASSERT_LT(snd_pcm_open(&pcm, "nowhere", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    const int loud = silenced_messages;
    // Without this check, the unchanged count in the silenced scope would also pass if the handler
    // were never called.
    ASSERT_GT(loud, 0);
    {
        // Lives only to the end of this block; the third open relies on the counting handler being
        // back by then.
        SilenceAlsaErrors quiet;
        ASSERT_LT(snd_pcm_open(&pcm, "nowhere", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
        EXPECT_EQ(silenced_messages, loud);
    }
    ASSERT_LT(snd_pcm_open(&pcm, "nowhere", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    EXPECT_GT(silenced_messages, loud);
    // Puts back the handler found at the start, so later tests do not count into this one.
    set_local_error_handler(before);
}

}  // namespace
}  // namespace cpal
