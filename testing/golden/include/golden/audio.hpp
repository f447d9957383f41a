#pragma once
// Golden text of rendered stereo audio: the frame count, a SHA-256 of each
// channel's samples as little-endian IEEE-754 binary32 bytes, and the exact
// values (shortest round-trip decimals) of the channels at a few frames.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>

namespace golden {

// SHA-256 of the samples' little-endian bytes, whatever the host's byte order.
std::string sample_digest(std::span<const float> samples);

// "frames N\nleft sha256 ...\nright sha256 ...\n" then "frame F left L right R"
// per probe. Probes past the end are listed as "frame F past the end".
std::string stereo_text(std::span<const float> left, std::span<const float> right,
                        std::initializer_list<std::size_t> probes);

}  // namespace golden
