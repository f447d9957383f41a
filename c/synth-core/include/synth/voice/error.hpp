#pragma once
// Error values of the audio side: SynthError of the synthesizer layer and
// AudioError of the audio codec and export layer.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace synth {

struct SynthError {
    enum class Kind : std::uint8_t {
        IoError,
        DecodeError,
        EncodeError,
        UnsupportedSampleRate,
        InvalidInput,
        AllocationFailed,
        BackendUnavailable,
    };

    Kind kind = Kind::InvalidInput;
    std::string text;             // DecodeError, EncodeError, InvalidInput, BackendUnavailable;
                                  // the context of AllocationFailed
    std::error_code io;           // IoError
    std::uint32_t rate = 0;       // UnsupportedSampleRate
    std::uint64_t requested = 0;  // AllocationFailed: bytes requested

    static SynthError io_error(std::error_code error);
    static SynthError decode_error(std::string text);
    static SynthError encode_error(std::string text);
    static SynthError unsupported_sample_rate(std::uint32_t rate);
    static SynthError invalid_input(std::string text);
    static SynthError allocation_failed(std::string context, std::uint64_t requested_bytes);
    static SynthError backend_unavailable(std::string text);

    std::string to_string() const;
    bool operator==(const SynthError&) const = default;
};

// Appends the display text of the error to `sink`.
void fmt_synth_error(const SynthError& error, std::string& sink);

struct AudioError {
    enum class Kind : std::uint8_t {
        Io,
        Decode,
        Encode,
        UnsupportedChannelLayout,
        InvalidInput,
        LimitExceeded,
        AllocationFailed,
        BackendUnavailable,
    };

    Kind kind = Kind::InvalidInput;
    std::string text;         // Decode, Encode, UnsupportedChannelLayout, InvalidInput,
                              // BackendUnavailable; what was allocated for AllocationFailed
    std::error_code io;       // Io
    std::string_view what;    // LimitExceeded: a static text naming the quantity
    std::uint64_t value = 0;  // LimitExceeded; bytes requested for AllocationFailed
    std::uint64_t limit = 0;  // LimitExceeded

    static AudioError io_error(std::error_code error);
    static AudioError decode(std::string text);
    static AudioError encode(std::string text);
    static AudioError unsupported_channel_layout(std::string text);
    static AudioError invalid_input(std::string text);
    static AudioError limit_exceeded(std::string_view what, std::uint64_t value,
                                     std::uint64_t limit);
    static AudioError allocation_failed(std::string what, std::uint64_t requested_bytes);
    static AudioError backend_unavailable(std::string text);

    std::string to_string() const;
    bool operator==(const AudioError&) const = default;
};

// Appends the display text of the error to `sink`.
void fmt_audio_error(const AudioError& error, std::string& sink);

}  // namespace synth
