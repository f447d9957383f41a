/*
 * Pins the exact display text of the errors built by the `SynthError` and `AudioError` factories.
 * Each table row pairs an error with its text, and the loops compare that text with both
 * `to_string` and the formatter that writes into a caller's string, so the two routes must agree.
 */
#include "synth/voice/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace {

using synth::AudioError;
using synth::SynthError;

// The allocation row uses the largest 64-bit unsigned value, which a signed or narrower conversion
// would print wrongly. The I/O row's wording after the prefix is the standard library's message
// for that error code.
TEST(SynthError, DisplayTexts) {
    const struct {
        SynthError error;
        const char* text;
    } cases[] = {
        {SynthError::io_error(std::make_error_code(std::errc::no_such_file_or_directory)),
         "io error: No such file or directory"},
        {SynthError::decode_error("SoundFont: bad"), "decode failed: SoundFont: bad"},
        {SynthError::encode_error("x"), "encode failed: x"},
        {SynthError::unsupported_sample_rate(7), "unsupported sample rate: 7"},
        {SynthError::invalid_input("SoundFont bank must contain 12 bytes to 64 MiB"),
         "invalid input: SoundFont bank must contain 12 bytes to 64 MiB"},
        {SynthError::allocation_failed("voices", 18446744073709551615ULL),
         "audio allocation failed for voices (18446744073709551615 bytes requested)"},
        {SynthError::backend_unavailable("none"), "backend unavailable: none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.text);
        // The sink starts non-empty so that a formatter which overwrote it would lose the ">" and
        // fail.
        std::string sink = ">";
        synth::fmt_synth_error(c.error, sink);  // appends
        EXPECT_EQ(sink, std::string(">") + c.text);
    }
}

// The limit row shows the argument order: the requested amount 10 comes first, then the limit 9,
// printed as "10 > 9".
TEST(AudioError, DisplayTexts) {
    const struct {
        AudioError error;
        const char* text;
    } cases[] = {
        {AudioError::io_error(std::make_error_code(std::errc::permission_denied)),
         "io error: Permission denied"},
        {AudioError::decode("d"), "decode failed: d"},
        {AudioError::encode("e"), "encode failed: e"},
        {AudioError::unsupported_channel_layout("5.1"), "unsupported channel layout: 5.1"},
        {AudioError::invalid_input("i"), "invalid input: i"},
        {AudioError::limit_exceeded("frames", 10, 9), "audio frames exceeds its limit (10 > 9)"},
        {AudioError::allocation_failed("WAV buffer", 42),
         "audio allocation failed for WAV buffer (42 bytes requested)"},
        {AudioError::backend_unavailable("b"), "backend unavailable: b"},
    };
    for (const auto& c : cases) {
        std::string sink;
        synth::fmt_audio_error(c.error, sink);
        EXPECT_EQ(sink, c.text);
        EXPECT_EQ(c.error.to_string(), c.text);
    }
}

}  // namespace
