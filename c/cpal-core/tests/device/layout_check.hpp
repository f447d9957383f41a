#pragma once
// The device's interleaved frames against the planar take they came from:
// mono carries the mean of left and right; wider layouts carry left and
// right in their first two channels and silence in every further one.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>

namespace cpal::testing {

inline void expect_channel_layout(std::span<const float> device, std::size_t channels,
                                  std::span<const float> left, std::span<const float> right,
                                  std::size_t frames) {
    ASSERT_GE(device.size(), frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = device.data() + i * channels;
        if (channels == 1) {
            ASSERT_EQ(frame[0], (left[i] + right[i]) * 0.5f) << i;
            continue;
        }
        ASSERT_EQ(frame[0], left[i]) << i;
        ASSERT_EQ(frame[1], right[i]) << i;
        for (std::size_t c = 2; c < channels; ++c) ASSERT_EQ(frame[c], 0.0f) << i;
    }
}

}  // namespace cpal::testing
