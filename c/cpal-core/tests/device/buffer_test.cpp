// The device callback's conversion and interleaving, without a device.
#include "cpal/device/callback/buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "../../../player-core/tests/stream/cursor_fixtures.hpp"
#include "../../../player-core/tests/stream/stream_fixtures.hpp"
#include "layout_check.hpp"
#include "player/stream.hpp"
#include "player/stream/device.hpp"

namespace cpal {
namespace {

// NaN and the two infinities are expected to come out as silence in each format, unlike 2.5 and
// -7, which are clamped to full scale.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row per input: the expected value in each of the ten formats.
struct ConversionRow {
    float input;
    std::int8_t i8;
    std::int16_t i16;
    std::int32_t i32;
    std::int64_t i64;
    std::uint8_t u8;
    std::uint16_t u16;
    std::uint32_t u32;
    std::uint64_t u64;
    float f32;
    double f64;
};

TEST(DeviceSamples, EveryFormatConvertsByItsRule) {
    constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
    // Signed values are the input times half the type's range, clamped at the ends: 1.0 gives 128
    // for i8 and is held at 127. The unsigned value is the signed one plus half the range: -0.004
    // times 32768 is -131.07, cut to -131, and 32768 - 131 is 32637. Shifting before the cut would
    // give 32636 instead.
    const std::vector<ConversionRow> rows = {
        {1.0f, 127, 32767, 2147483647, i64_max, 255, 65535, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull,
         1.0f, 1.0},
        {-1.0f, -128, -32768, -2147483647 - 1, i64_min, 0, 0, 0, 0, -1.0f, -1.0},
        {2.5f, 127, 32767, 2147483647, i64_max, 255, 65535, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull,
         1.0f, 1.0},
        {-7.0f, -128, -32768, -2147483647 - 1, i64_min, 0, 0, 0, 0, -1.0f, -1.0},
        {0.0f, 0, 0, 0, 0, 128, 32768, 0x80000000u, 0x8000000000000000ull, 0.0f, 0.0},
        {kNaN, 0, 0, 0, 0, 128, 32768, 0x80000000u, 0x8000000000000000ull, 0.0f, 0.0},
        {kInf, 0, 0, 0, 0, 128, 32768, 0x80000000u, 0x8000000000000000ull, 0.0f, 0.0},
        {-kInf, 0, 0, 0, 0, 128, 32768, 0x80000000u, 0x8000000000000000ull, 0.0f, 0.0},
        // Truncation toward zero.
        {0.5f, 64, 16384, 1073741824, 4611686018427387904ll, 192, 49152, 0xC0000000u,
         0xC000000000000000ull, 0.5f, 0.5},
        {-0.004f, 0, -131, -8589935, -36893489899765760ll, 128, 32637, 0x7F7CED91u,
         0x7F7CED9100000000ull, -0.004f, static_cast<double>(-0.004f)},
        {0.999f, 127, 32735, 2145336192, 9214148783565176832ll, 255, 65503, 0xFFDF3B80u,
         0xFFDF3B8000000000ull, 0.999f, static_cast<double>(0.999f)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(convert_sample<std::int8_t>(r.input), r.i8);
        EXPECT_EQ(convert_sample<std::int16_t>(r.input), r.i16);
        EXPECT_EQ(convert_sample<std::int32_t>(r.input), r.i32);
        EXPECT_EQ(convert_sample<std::int64_t>(r.input), r.i64);
        EXPECT_EQ(convert_sample<std::uint8_t>(r.input), r.u8);
        EXPECT_EQ(convert_sample<std::uint16_t>(r.input), r.u16);
        EXPECT_EQ(convert_sample<std::uint32_t>(r.input), r.u32);
        EXPECT_EQ(convert_sample<std::uint64_t>(r.input), r.u64);
        EXPECT_EQ(convert_sample<float>(r.input), r.f32);
        // The double is the widened float, so the rows cast -0.004f and 0.999f; the literals
        // -0.004 and 0.999 have other bits and would fail this exact comparison.
        EXPECT_EQ(convert_sample<double>(r.input), r.f64);
    }
}

TEST(DeviceSamples, SilenceOfEveryFormatIsTheLayersSilence) {
    // Copies the sample's bytes into a zeroed 64-bit word, so a narrow type leaves the rest zero
    // and a float keeps its bit pattern instead of its value. On a little-endian host the u8
    // silence 128 becomes 0x80.
    const auto bits = [](auto v) {
        std::uint64_t out = 0;
        std::memcpy(&out, &v, sizeof v);
        return out;
    };
    EXPECT_EQ(bits(convert_sample<std::int8_t>(0.0f)), silence_bits(SampleFormat::i8));
    EXPECT_EQ(bits(convert_sample<std::int16_t>(0.0f)), silence_bits(SampleFormat::i16));
    EXPECT_EQ(bits(convert_sample<std::int32_t>(0.0f)), silence_bits(SampleFormat::i32));
    EXPECT_EQ(bits(convert_sample<std::int64_t>(0.0f)), silence_bits(SampleFormat::i64));
    EXPECT_EQ(bits(convert_sample<std::uint8_t>(0.0f)), silence_bits(SampleFormat::u8));
    EXPECT_EQ(bits(convert_sample<std::uint16_t>(0.0f)), silence_bits(SampleFormat::u16));
    EXPECT_EQ(bits(convert_sample<std::uint32_t>(0.0f)), silence_bits(SampleFormat::u32));
    EXPECT_EQ(bits(convert_sample<std::uint64_t>(0.0f)), silence_bits(SampleFormat::u64));
    EXPECT_EQ(bits(convert_sample<float>(0.0f)), silence_bits(SampleFormat::f32));
    EXPECT_EQ(bits(convert_sample<double>(0.0f)), silence_bits(SampleFormat::f64));
}

// Twin device streams on one drum take panned to the left: one renders
// through the callback, the other straight into planar buffers.
struct Twin {
    std::shared_ptr<DeviceCallbackState> state;
    std::unique_ptr<player::DeviceRenderStream> planar;
    // The sending ends stay here as long as the Twin does. stream() appends one to each vector per
    // call: the callback's at index 0, the planar twin's at index 1.
    std::vector<player::OutputLink> links;
    std::vector<sync_core::MailboxProducer<player::InsertOffer>> inserts;

    // Builds two streams instead of sharing one, because rendering moves a stream's cursor. The
    // scratch buffers left and right and buffer_frames are all set from frames, so their sizes
    // agree; 0 leaves both buffers empty.
    Twin(std::uint16_t channels, std::uint32_t frames) {
        state = std::make_shared<DeviceCallbackState>();
        state->render = stream();
        planar = stream();
        state->left.assign(frames, 0.0f);
        state->right.assign(frames, 0.0f);
        state->channels = channels;
        state->buffer_frames = frames;
        state->sample_rate = 48000;
    }

    // Publishes the take through the link and sets playing before the render side is wrapped, so
    // the first block rendered already has both. Both calls use the same values, without which the
    // two outputs could not be compared sample by sample.
    std::unique_ptr<player::DeviceRenderStream> stream() {
        auto [link, render] = player::new_render_stream(player::Role::drums, 48000);
        auto [producer, consumer] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
        player::KitMix kit;
        // The pan off centre makes left and right differ, so that swapped channels show up in the
        // comparisons.
        for (auto& channel : kit.channels) channel.pan = -60;
        stream_test::publish(link, stream_test::instrument(player::Role::drums, 48000),
                             stream_test::frame(drum_bar(), 1, kit));
        auto control = player::new_shared_output_state();
        control->playing.store(1);
        links.push_back(std::move(link));
        inserts.push_back(std::move(producer));
        return player::new_device_render_stream(std::move(render), std::move(consumer), control,
                                                nullptr, 48000);
    }

    static std::shared_ptr<const player::Score> drum_bar() {
        using cursor_test::ev;
        return std::make_shared<const player::Score>(cursor_test::make_score(
            player::Role::drums, 3840,
            {ev(0, 480, 36, 120), ev(0, 3840, 49, 110), ev(960, 1200, 38, 115, 0, 1)}));
    }

    // The planar twin's frames, in the same pieces as the callback's.
    std::pair<std::vector<float>, std::vector<float>> planar_frames(std::size_t frames,
                                                                    std::size_t piece) {
        std::vector<float> left, right;
        // The last piece is cut to what is left: 333 frames in pieces of 256 give blocks of 256
        // and 77. A piece of 0 would never end the loop. The stream keeps its position, so a
        // second call would go on where this one stopped.
        for (std::size_t at = 0; at < frames; at += piece) {
            std::vector<float> l(std::min(piece, frames - at)), r(l.size());
            player::render_device_block(*planar, l, r);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        return {left, right};
    }
};

TEST(DeviceBuffer, ChannelLayoutsFromMonoToSix) {
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{6}}) {
        SCOPED_TRACE(channels);
        Twin twin(channels, 256);
        // 9.0 marks samples nobody wrote: the layout check wants 0 in channels three to six. The
        // buffer is four times the 256 frames of the state, so it is filled in several pieces.
        std::vector<float> device(1024 * channels, 9.0f);
        fill_device_buffer(*twin.state, std::span(device));
        const auto [left, right] = twin.planar_frames(1024, 256);
        // A silent take would pass the layout check without proving anything, and equal channels
        // would hide a swap, so both are ruled out first.
        ASSERT_GT(*std::max_element(left.begin(), left.end()), 0.01f);
        ASSERT_NE(left, right);
        // An ASSERT in the helper returns only from the helper; this wrapper makes it end the test
        // too.
        ASSERT_NO_FATAL_FAILURE(
            cpal::testing::expect_channel_layout(device, channels, left, right, 1024));
    }
}

TEST(DeviceBuffer, PiecesOfTheBufferSizeWithATrailingPartialFrameSilent) {
    // 1000 samples at 3 channels: pieces of 256 x 3 and 232 samples (77
    // frames and one sample of silence): 333 frames rendered.
    Twin twin(3, 256);
    std::vector<std::int16_t> device(1000, 7);
    fill_device_buffer(*twin.state, std::span(device));
    // Index 999 is the one sample after 333 whole frames of 3; it must be overwritten with 0
    // rather than keep the 7.
    EXPECT_EQ(device[999], 0);
    // 256 and 77 frames make 333: the leftover sample does not use up a frame of the take.
    EXPECT_EQ(twin.state->render->stream.cursor.position, 333u);
    const auto [left, right] = twin.planar_frames(333, 256);
    for (std::size_t i = 0; i < 333; ++i) {
        ASSERT_EQ(device[i * 3], convert_sample<std::int16_t>(left[i])) << i;
        ASSERT_EQ(device[i * 3 + 1], convert_sample<std::int16_t>(right[i])) << i;
    }

    // No chunk: the whole buffer is the format's silence.
    Twin empty(2, 0);
    std::vector<std::uint8_t> u8(10, 3);
    fill_device_buffer(*empty.state, std::span(u8));
    // Silence for unsigned samples is the midpoint 128, not 0, and none of the initial 3s may
    // remain.
    EXPECT_EQ(u8, std::vector<std::uint8_t>(10, 128));
}

}  // namespace
}  // namespace cpal
