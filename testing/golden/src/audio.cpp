/*
 * Turns two channels of samples into text that can be compared exactly. Both channels are cut to a
 * common length first, so the frame count, the digests and the probes all describe the same
 * frames.
 */
#include "golden/audio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "base/digest.hpp"
#include "base/display.hpp"

namespace golden {

std::string sample_digest(std::span<const float> samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 4);
    for (const float sample : samples) {
        const auto bits = std::bit_cast<std::uint32_t>(sample);
        // Lowest byte first: 1.0f has the bits 0x3F800000 and is appended as 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    }
    return base::sha256_hex(bytes);
}

std::string stereo_text(std::span<const float> left, std::span<const float> right,
                        std::initializer_list<std::size_t> probes) {
    // With 5 left and 4 right samples, 4 frames count: the fifth left sample is not hashed, and
    // probe 4 is past the end.
    const std::size_t frames = std::min(left.size(), right.size());
    std::string text = fmt::format("frames {}\n", frames);
    text += fmt::format("left sha256 {}\n", sample_digest(left.first(frames)));
    text += fmt::format("right sha256 {}\n", sample_digest(right.first(frames)));
    for (const std::size_t frame : probes) {
        if (frame >= frames) {
            text += fmt::format("frame {} past the end\n", frame);
        } else {
            text +=
                fmt::format("frame {} left {} right {}\n", frame, base::display_float(left[frame]),
                            base::display_float(right[frame]));
        }
    }
    return text;
}

}  // namespace golden
