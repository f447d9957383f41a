/*
 * Builds the two error values of the audio code and renders them as text. Each factory
 * default-constructs an error, sets its kind and fills just the fields that go with that kind. The
 * two formatters switch on the kind and read those same fields, so a factory and its case must
 * change together. Both to_string() methods run their formatter on an empty string.
 */
#include "synth/voice/error.hpp"

#include <fmt/format.h>

#include <utility>

namespace synth {

// Stores the code itself; its message is looked up only when the error is formatted.
SynthError SynthError::io_error(std::error_code error) {
    SynthError e;
    e.kind = Kind::IoError;
    e.io = error;
    return e;
}
SynthError SynthError::decode_error(std::string text) {
    SynthError e;
    e.kind = Kind::DecodeError;
    e.text = std::move(text);
    return e;
}
SynthError SynthError::encode_error(std::string text) {
    SynthError e;
    e.kind = Kind::EncodeError;
    e.text = std::move(text);
    return e;
}
// Carries no text, as the formatter needs only the rate.
SynthError SynthError::unsupported_sample_rate(std::uint32_t rate) {
    SynthError e;
    e.kind = Kind::UnsupportedSampleRate;
    e.rate = rate;
    return e;
}
SynthError SynthError::invalid_input(std::string text) {
    SynthError e;
    e.kind = Kind::InvalidInput;
    e.text = std::move(text);
    return e;
}
// The context says what the memory was for and goes into the text field, which the formatter puts
// after "for".
SynthError SynthError::allocation_failed(std::string context, std::uint64_t requested_bytes) {
    SynthError e;
    e.kind = Kind::AllocationFailed;
    e.text = std::move(context);
    e.requested = requested_bytes;
    return e;
}
SynthError SynthError::backend_unavailable(std::string text) {
    SynthError e;
    e.kind = Kind::BackendUnavailable;
    e.text = std::move(text);
    return e;
}

// Appends to the sink and leaves its earlier content in place, so a caller can put a prefix there
// first.
void fmt_synth_error(const SynthError& error, std::string& sink) {
    auto out = std::back_inserter(sink);
    // There is no default case: a kind outside the listed ones would append nothing. A new kind
    // needs its own case here.
    switch (error.kind) {
        case SynthError::Kind::IoError:
            fmt::format_to(out, "io error: {}", error.io.message());
            return;
        case SynthError::Kind::DecodeError:
            fmt::format_to(out, "decode failed: {}", error.text);
            return;
        case SynthError::Kind::EncodeError:
            fmt::format_to(out, "encode failed: {}", error.text);
            return;
        case SynthError::Kind::UnsupportedSampleRate:
            fmt::format_to(out, "unsupported sample rate: {}", error.rate);
            return;
        case SynthError::Kind::InvalidInput:
            fmt::format_to(out, "invalid input: {}", error.text);
            return;
        // Context "mix" and 4096 bytes give "audio allocation failed for mix (4096 bytes
        // requested)".
        case SynthError::Kind::AllocationFailed:
            fmt::format_to(out, "audio allocation failed for {} ({} bytes requested)", error.text,
                           error.requested);
            return;
        case SynthError::Kind::BackendUnavailable:
            fmt::format_to(out, "backend unavailable: {}", error.text);
            return;
    }
}

std::string SynthError::to_string() const {
    std::string text;
    fmt_synth_error(*this, text);
    return text;
}

// AudioError has its own set of kinds, but the fields are filled in the same way as in SynthError.
AudioError AudioError::io_error(std::error_code error) {
    AudioError e;
    e.kind = Kind::Io;
    e.io = error;
    return e;
}
AudioError AudioError::decode(std::string text) {
    AudioError e;
    e.kind = Kind::Decode;
    e.text = std::move(text);
    return e;
}
AudioError AudioError::encode(std::string text) {
    AudioError e;
    e.kind = Kind::Encode;
    e.text = std::move(text);
    return e;
}
// The text should describe the layout, since the formatter adds only a fixed prefix.
AudioError AudioError::unsupported_channel_layout(std::string text) {
    AudioError e;
    e.kind = Kind::UnsupportedChannelLayout;
    e.text = std::move(text);
    return e;
}
AudioError AudioError::invalid_input(std::string text) {
    AudioError e;
    e.kind = Kind::InvalidInput;
    e.text = std::move(text);
    return e;
}
// Makes no comparison of its own: the caller has already found that value is above limit. Swapping
// the two numbers would compile and print a false statement.
AudioError AudioError::limit_exceeded(std::string_view what, std::uint64_t value,
                                      std::uint64_t limit) {
    AudioError e;
    e.kind = Kind::LimitExceeded;
    e.what = what;
    e.value = value;
    e.limit = limit;
    return e;
}
// The byte count shares the value field with limit_exceeded(), so value can be understood only
// together with kind.
AudioError AudioError::allocation_failed(std::string what, std::uint64_t requested_bytes) {
    AudioError e;
    e.kind = Kind::AllocationFailed;
    e.text = std::move(what);
    e.value = requested_bytes;
    return e;
}
AudioError AudioError::backend_unavailable(std::string text) {
    AudioError e;
    e.kind = Kind::BackendUnavailable;
    e.text = std::move(text);
    return e;
}

// Works like fmt_synth_error(), appending to the sink and writing nothing for an unlisted kind.
void fmt_audio_error(const AudioError& error, std::string& sink) {
    auto out = std::back_inserter(sink);
    switch (error.kind) {
        case AudioError::Kind::Io:
            fmt::format_to(out, "io error: {}", error.io.message());
            return;
        case AudioError::Kind::Decode:
            fmt::format_to(out, "decode failed: {}", error.text);
            return;
        case AudioError::Kind::Encode:
            fmt::format_to(out, "encode failed: {}", error.text);
            return;
        case AudioError::Kind::UnsupportedChannelLayout:
            fmt::format_to(out, "unsupported channel layout: {}", error.text);
            return;
        case AudioError::Kind::InvalidInput:
            fmt::format_to(out, "invalid input: {}", error.text);
            return;
        // With what "frames", value 10 and limit 8 this gives "audio frames exceeds its limit (10
        // > 8)".
        case AudioError::Kind::LimitExceeded:
            fmt::format_to(out, "audio {} exceeds its limit ({} > {})", error.what, error.value,
                           error.limit);
            return;
        case AudioError::Kind::AllocationFailed:
            fmt::format_to(out, "audio allocation failed for {} ({} bytes requested)", error.text,
                           error.value);
            return;
        case AudioError::Kind::BackendUnavailable:
            fmt::format_to(out, "backend unavailable: {}", error.text);
            return;
    }
}

// Formats afresh on each call; nothing is cached in the error.
std::string AudioError::to_string() const {
    std::string text;
    fmt_audio_error(*this, text);
    return text;
}

}  // namespace synth
