/*
 * Pins down the gain ramp and the peak meter that apply_output_gain runs over a pair of channel
 * buffers, and the values a new shared state starts with. The target gain and the held peak live
 * in SharedOutputState, while the current gain is the caller's own variable, passed by reference
 * and carried from one call to the next. Most expectations follow from two numbers: a gain step of
 * 200 / rate per frame and a peak that decays by a factor of e in 0.18 s.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "player/stream.hpp"

namespace player {
namespace {

TEST(SharedOutputState, StartsAtGainPoint85AndStopped) {
    const auto state = new_shared_output_state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->target_gain.load(), 0.85f);
    EXPECT_EQ(state->meter_level.load(), 0.0f);
    EXPECT_EQ(state->host_tempo.load(), 0.0f);
    EXPECT_EQ(state->playing.load(), 0u);
}

// Ones in, so every sample shows the gain of its frame. In 32-bit steps of
// 200/48000 the 240th frame ends a rounding error short of 1; the next one
// lands on it exactly.
TEST(OutputGain, ZeroToOneAt48kHzTakes240Frames) {
    SharedOutputState control;
    control.target_gain = 1.0f;
    std::vector<float> left(300, 1.0f), right(300, 1.0f);
    float gain = 0.0f;
    apply_output_gain(control, left, right, gain, 48000);
    EXPECT_EQ(gain, 1.0f);
    // The step is added before the sample is scaled, so index n shows (n + 1) / 240: index 238
    // gives 239 / 240, about 0.9958.
    EXPECT_LT(left[238], 0.996f);
    EXPECT_NEAR(left[239], 1.0f, 2e-6f);
    EXPECT_LT(left[239], 1.0f);
    EXPECT_EQ(left[240], 1.0f);
    EXPECT_EQ(right[240], 1.0f);
    EXPECT_EQ(left[299], 1.0f);
    EXPECT_EQ(left[0], 200.0f / 48000.0f);
    EXPECT_EQ(control.meter_level.load(), 1.0f);
}

TEST(OutputGain, StepsAreCappedAtOneAndRatesBelowOneCountAsOne) {
    struct Case {
        std::uint32_t rate;
        float first_gain;
    };
    // At rate 100 the step would be 200 / 100 = 2 and is capped at 1; rate 0 counts as 1, giving
    // 200, capped as well; rate 400 gives 0.5.
    for (const Case c : {Case{100, 1.0f}, Case{0, 1.0f}, Case{400, 0.5f}}) {
        SharedOutputState control;
        control.target_gain = 1.0f;
        std::vector<float> left(2, 1.0f), right(2, 1.0f);
        float gain = 0.0f;
        apply_output_gain(control, left, right, gain, c.rate);
        EXPECT_EQ(left[0], c.first_gain) << c.rate;
    }
}

TEST(OutputGain, ZeroFramesMoveNoGainButDecayTheHeldPeakByTheLeftLength) {
    SharedOutputState control;
    control.target_gain = 1.0f;
    control.meter_level = 0.5f;
    std::vector<float> left(8640, 1.0f), right;  // 0.18 s at 48 kHz
    float gain = 0.25f;
    // The empty right buffer leaves no frame to scale, yet the meter still decays over the 8640
    // frames of the left one.
    apply_output_gain(control, left, right, gain, 48000);
    EXPECT_EQ(gain, 0.25f);
    EXPECT_EQ(left[0], 1.0f) << "no frame is touched";
    EXPECT_FLOAT_EQ(control.meter_level.load(), 0.5f / 2.718281828f);
}

TEST(OutputGain, TheHeldPeakFollowsLouderBlocksAndIgnoresNaN) {
    SharedOutputState control;
    control.target_gain = 0.5f;
    control.meter_level = 0.1f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> left = {nan, 0.2f, -1.6f, nan}, right = {nan, nan, 0.4f, 0.0f};
    float gain = 0.5f;
    apply_output_gain(control, left, right, gain, 48000);
    // The loudest output is 1.6 * 0.5 = 0.8, measured after the gain and without its sign; it
    // replaces the held 0.1 at once.
    EXPECT_EQ(control.meter_level.load(), 0.8f);
    EXPECT_TRUE(std::isnan(left[0]));
    EXPECT_EQ(left[2], -0.8f);

    // A NaN block keeps the decayed peak.
    std::vector<float> nans(4, nan);
    std::vector<float> nans_right(4, nan);
    apply_output_gain(control, nans, nans_right, gain, 48000);
    EXPECT_FALSE(std::isnan(control.meter_level.load()));
    // Four frames of decay take 0.8 only to about 0.7996.
    EXPECT_GT(control.meter_level.load(), 0.79f);
    EXPECT_LT(control.meter_level.load(), 0.8f);
}

TEST(OutputGain, TheGainLoopCoversTheShorterBuffer) {
    SharedOutputState control;
    control.target_gain = 0.5f;
    std::vector<float> left(4, 1.0f), right(2, 1.0f);
    float gain = 0.5f;
    apply_output_gain(control, left, right, gain, 48000);
    // Frames 2 and 3 of the left buffer have no right partner and keep their ones.
    EXPECT_EQ(left, (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.5f, 0.5f}));
}

}  // namespace
}  // namespace player
