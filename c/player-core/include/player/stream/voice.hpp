#pragma once
// The instrument engine: the built-in sound of one part. Keys play the modal
// piano, bass and guitar one SoundFont synthesizer, drums the six-member kit;
// a hosted part makes no sound of its own.
//
// `create_instrument_engine` runs off the audio thread and may block while a
// sound bank is built. `play_instrument_event`, `set_kit_mix`,
// `render_instrument` and `silence_instrument` run only on the audio thread
// that owns the engine at that moment: they never lock, block or allocate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <variant>

#include "player/error.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player/stream/kit.hpp"
#include "synth/instruments/piano.hpp"
#include "synth/voice/pool.hpp"

namespace player {

inline constexpr std::uint32_t kMinEngineRate = 16000;
inline constexpr std::uint32_t kMaxEngineRate = 192000;
inline constexpr std::size_t kPianoVoices = 24;
inline constexpr std::size_t kBassPolyphony = 12;
inline constexpr std::size_t kGuitarPolyphony = 48;

struct InstrumentEngine {
    struct Piano {
        std::unique_ptr<synth::PianoRuntime> runtime;
    };
    struct SoundFont {
        std::unique_ptr<synth::SoundFontVoice> voice;
    };
    // Notes go to a hosted plug-in instead.
    struct Hosted {};

    std::variant<Piano, SoundFont, KitEngine, Hosted> variant;
    std::uint32_t sample_rate = 0;
    Role role = Role::drums;
};

// Off the audio thread. Fails with "Unsupported audio clock" for a rate
// outside 16000..=192000 Hz or a sound that is not valid for the role, with
// "Invalid program" when the sound's program does not resolve (a bypassed
// sound resolves no program and plays the neutral kit), and with the bank's
// or the synthesizer's own text ("Recordings unavailable for Bass").
std::expected<InstrumentEngine, Error> create_instrument_engine(Role role,
                                                                std::uint32_t sample_rate,
                                                                const Sound& sound);

// The engine of a part that a hosted plug-in plays.
InstrumentEngine hosted_instrument_engine(Role role, std::uint32_t sample_rate) noexcept;

// One message to a SoundFont synthesizer: a program change with a note-on, or
// a note-off. The synthesizer skips bytes out of the MIDI range.
struct SynthMessage {
    bool note_on = false;
    std::uint8_t channel = 0;
    std::uint8_t program = 0;  // note-on only
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;  // note-on only
    bool operator==(const SynthMessage&) const = default;
};

// What a note start or end of a bass, drums or guitar part sends, and to
// which kit member (0 for the single synthesizer); keys send nothing here.
struct RoutedEvent {
    std::size_t member = 0;
    std::array<SynthMessage, 2> messages{};
    std::size_t count = 0;
};

// Drums: channel 9 of the member of the pitch, velocity 0 (or note-on false)
// as a note-off. Bass: channel 0; guitar: the string's channel; a guitar note
// that ends with a lift also starts its release sound on the string's release
// channel (6, 7, 8, 10, 11, 12) at half its velocity clamped to 24..=94.
RoutedEvent route_synth_event(Role role, const ScoreEvent& event, bool note_on) noexcept;

// Starts (note_on) or ends the note of a score event.
void play_instrument_event(InstrumentEngine& engine, const ScoreEvent& event,
                           bool note_on) noexcept;

// On a kit whose mix differs from `mix`: stores it and ramps the members
// whose gains change. Every other engine ignores it.
void set_kit_mix(InstrumentEngine& engine, const KitMix& mix) noexcept;

// Renders n = min(left, right) frames over the first n samples, through the
// part's output gain and the soft limiter, and clears the rest of each slice.
void render_instrument(InstrumentEngine& engine, std::span<float> left,
                       std::span<float> right) noexcept;

// All notes off; `hard` cuts voices at once, otherwise they take their release.
void silence_instrument(InstrumentEngine& engine, bool hard) noexcept;

// The gain applied before the limiter: keys 1.48, bass 6.5, drums 6.0, guitar 1.8.
float instrument_output_gain(Role role) noexcept;

// The limiter on one sample after the output gain: unchanged up to 0.82 in
// magnitude, above it bent smoothly toward 0.98; infinite or NaN gives 0.
float soft_limit(float x) noexcept;

}  // namespace player
