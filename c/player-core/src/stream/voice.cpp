/*
 * Gives the piano, the soundfont instruments, the drum kit and hosted instruments one common set
 * of calls, chosen by what the engine's variant holds. Creation checks the rate and sound before
 * it builds any voice. Score events for the soundfont and kit engines first become a short list of
 * synth messages, while the piano is driven directly. Rendering then applies a gain per role and a
 * soft limit. A hosted engine ignores events here and renders silence.
 */
#include "player/stream/voice.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/fmath.hpp"
#include "player/library/packed.hpp"
#include "player/library/programs.hpp"

namespace player {
namespace {

// Channels of the release sounds of strings 0..5; 9 is the percussion channel.
constexpr std::array<std::uint8_t, 6> kReleaseChannels = {6, 7, 8, 10, 11, 12};

std::expected<InstrumentEngine, Error> soundfont_engine(Role role, std::uint8_t bank_index,
                                                        std::uint32_t sample_rate,
                                                        std::size_t polyphony) {
    auto bank = get_sound_bank(bank_index);
    if (!bank) return std::unexpected(bank.error());
    auto voice = synth::create_soundfont_voice(*bank, sample_rate, polyphony);
    if (!voice) {
        std::string text;
        synth::fmt_synth_error(voice.error(), text);
        return std::unexpected(Error::synth(std::move(text)));
    }
    return InstrumentEngine{
        InstrumentEngine::SoundFont{std::make_unique<synth::SoundFontVoice>(std::move(*voice))},
        sample_rate, role};
}

// A note-off is matched by channel and key alone; the program matters only when a note starts.
void send(synth::SoundFontVoice& voice, const SynthMessage& message) noexcept {
    if (message.note_on) {
        synth::program_note_on(voice, message.channel, message.program, message.key,
                               message.velocity);
    } else {
        synth::soundfont_note_off(voice, message.channel, message.key);
    }
}

void send_all(synth::SoundFontVoice& voice, const RoutedEvent& routed) noexcept {
    for (std::size_t i = 0; i < routed.count; ++i) send(voice, routed.messages[i]);
}

// The gain comes before the limiter, so even the large role gains cannot push a sample past the
// limiter's ceiling of 0.98.
void limit(std::span<float> samples, float gain) noexcept {
    for (float& sample : samples) sample = soft_limit(sample * gain);
}

}  // namespace

std::expected<InstrumentEngine, Error> create_instrument_engine(Role role,
                                                                std::uint32_t sample_rate,
                                                                const Sound& sound) {
    if (sample_rate < kMinEngineRate || sample_rate > kMaxEngineRate ||
        !sound_is_valid(sound, role)) {
        return std::unexpected(Error::of(Error::Kind::UnsupportedAudioClock));
    }
    if (role != Role::drums) {
        const std::optional<ProductKind> kind = product_kind_for_role(role);
        if (!kind) return std::unexpected(Error::of(Error::Kind::UnsupportedAudioClock));
        const ProgramDescriptor descriptor =
            sound.bypass ? ProgramDescriptor::direct() : sound.patch;
        // The resolved program is not kept. The call is a check, so that a descriptor which cannot
        // be resolved fails here, before a bank is fetched or a voice is built.
        if (auto resolved = resolve_program(*kind, descriptor, sample_rate); !resolved) {
            return std::unexpected(resolved.error());
        }
    }
    switch (role) {
        case Role::keys:
            return InstrumentEngine{
                InstrumentEngine::Piano{std::make_unique<synth::PianoRuntime>(
                    synth::create_piano_runtime(kPianoVoices, static_cast<float>(sample_rate)))},
                sample_rate, role};
        case Role::bass:
            return soundfont_engine(role, kBassBank, sample_rate, kBassPolyphony);
        case Role::guitar:
            return soundfont_engine(role, kGuitarBank, sample_rate, kGuitarPolyphony);
        case Role::drums: {
            // Bypass plays the kit with a default mix and leaves the one in the sound unused.
            auto kit = create_kit(sound.bypass ? KitMix{} : sound.kit, sample_rate);
            if (!kit) return std::unexpected(kit.error());
            return InstrumentEngine{std::move(*kit), sample_rate, role};
        }
    }
    return std::unexpected(Error::of(Error::Kind::UnsupportedAudioClock));
}

InstrumentEngine hosted_instrument_engine(Role role, std::uint32_t sample_rate) noexcept {
    return InstrumentEngine{InstrumentEngine::Hosted{}, sample_rate, role};
}

// Works out the messages without touching an engine. Keys get an empty list, since the piano takes
// its events elsewhere. A drum event also names the kit member that must receive it.
RoutedEvent route_synth_event(Role role, const ScoreEvent& event, bool note_on) noexcept {
    RoutedEvent routed;
    if (role == Role::drums) {
        routed.member = kit_member_for_note(event.pitch);
        // A drum note-on with velocity 0 takes the same path as a note-off.
        const std::uint8_t velocity = note_on ? event.velocity : 0;
        if (velocity > 0) {
            routed.messages[routed.count++] =
                SynthMessage{true, kKitMidiChannel, event.take, event.pitch, velocity};
        } else if (event.pitch < 128) {
            routed.messages[routed.count++] =
                SynthMessage{false, kKitMidiChannel, 0, event.pitch, 0};
        }
        return routed;
    }
    if (role != Role::bass && role != Role::guitar) return routed;
    // Each guitar string has its own channel, so the same pitch on two strings can be stopped
    // separately. The bass plays everything on channel 0.
    const std::uint8_t channel = role == Role::guitar ? event.lane : 0;
    if (note_on) {
        routed.messages[routed.count++] =
            SynthMessage{true, channel, event.take, event.pitch, event.velocity};
        return routed;
    }
    if (channel <= 15 && event.pitch < 128) {
        routed.messages[routed.count++] = SynthMessage{false, channel, 0, event.pitch, 0};
    }
    // A string index above 5 has no release channel; the score never holds one.
    if (event.lift && event.lane < kReleaseChannels.size()) {
        // The velocity is held to 24..94 and then halved, which gives 12..47: 100 becomes 94 and
        // then 47, while 10 becomes 24 and then 12.
        const auto velocity =
            static_cast<std::uint8_t>(std::clamp<std::uint8_t>(event.velocity, 24, 94) / 2);
        // The release sound takes its program from `lift` and starts after the string's note-off.
        // Its channel is outside 0..5, so the note-offs of the six strings do not reach it.
        routed.messages[routed.count++] =
            SynthMessage{true, kReleaseChannels[event.lane], *event.lift, event.pitch, velocity};
    }
    return routed;
}

void play_instrument_event(InstrumentEngine& engine, const ScoreEvent& event,
                           bool note_on) noexcept {
    if (auto* kit = std::get_if<KitEngine>(&engine.variant)) {
        const RoutedEvent routed = route_synth_event(Role::drums, event, note_on);
        if (routed.member < kit->members.size())
            send_all(kit->members[routed.member].voice, routed);
    } else if (auto* soundfont = std::get_if<InstrumentEngine::SoundFont>(&engine.variant)) {
        send_all(*soundfont->voice, route_synth_event(engine.role, event, note_on));
    } else if (auto* piano = std::get_if<InstrumentEngine::Piano>(&engine.variant)) {
        synth::PianoRuntime& runtime = *piano->runtime;
        if (note_on) {
            // MIDI velocity is scaled to 0..1, so 127 gives 1.0 and 64 about 0.504.
            synth::piano_note(runtime, event.pitch, 0.0f,
                              static_cast<float>(event.velocity) / 127.0f);
            return;
        }
        const std::uint8_t key = std::min<std::uint8_t>(event.pitch, 127);
        // Only a key still marked as held is released, so a repeated note-off does nothing. With
        // the pedal down the key merely loses its mark and sounds on until the pedal is lifted.
        if (runtime.key_held(key)) {
            runtime.clear_held_mark(key);
            if (!runtime.sustain_pedal_down()) synth::release_piano_key(runtime, key);
        }
    }
}

void set_kit_mix(InstrumentEngine& engine, const KitMix& mix) noexcept {
    if (auto* kit = std::get_if<KitEngine>(&engine.variant)) set_kit_engine_mix(*kit, mix);
}

void render_instrument(InstrumentEngine& engine, std::span<float> left,
                       std::span<float> right) noexcept {
    // Both channels are rendered to the shorter length, because the engines below fill them in
    // pairs.
    const std::size_t n = std::min(left.size(), right.size());
    const std::span<float> l = left.first(n);
    const std::span<float> r = right.first(n);
    if (auto* kit = std::get_if<KitEngine>(&engine.variant)) {
        render_kit(*kit, l, r);
    } else if (auto* soundfont = std::get_if<InstrumentEngine::SoundFont>(&engine.variant)) {
        synth::render_soundfont_voice(*soundfont->voice, l, r);
    } else if (auto* piano = std::get_if<InstrumentEngine::Piano>(&engine.variant)) {
        synth::render_piano(*piano->runtime, l, r);
    } else {
        // The buffers may hold old samples, and the gain and limiter below would otherwise pass
        // them on.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
    }
    const float gain = instrument_output_gain(engine.role);
    limit(l, gain);
    limit(r, gain);
    // The rest of the longer channel is cleared: with 512 frames on the left and 480 on the right,
    // the last 32 on the left become zero.
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
}

void silence_instrument(InstrumentEngine& engine, bool hard) noexcept {
    if (auto* kit = std::get_if<KitEngine>(&engine.variant)) {
        silence_kit(*kit, hard);
    } else if (auto* soundfont = std::get_if<InstrumentEngine::SoundFont>(&engine.variant)) {
        synth::soundfont_all_notes_off(*soundfont->voice, hard);
    } else if (auto* piano = std::get_if<InstrumentEngine::Piano>(&engine.variant)) {
        synth::PianoRuntime& runtime = *piano->runtime;
        // Lifting the pedal releases every key that is not held down.
        if (runtime.sustain_pedal_down()) synth::set_sustain_pedal(runtime, false);
        // The pedal goes up first, while the marks still tell held keys from sustained ones.
        // Clearing the marks afterwards means that a late note-off for a key silenced here finds
        // nothing to release.
        runtime.clear_held_marks();
        if (hard) {
            synth::piano_hard_reset(runtime);
        } else {
            synth::piano_all_notes_off(runtime);
        }
    }
}

float instrument_output_gain(Role role) noexcept {
    switch (role) {
        case Role::keys:
            return 1.48f;
        case Role::bass:
            return 6.5f;
        case Role::drums:
            return 6.0f;
        case Role::guitar:
            return 1.8f;
    }
    // Reached only by a value outside the four roles; unity gain leaves the level as it is.
    return 1.0f;
}

float soft_limit(float x) noexcept {
    const float magnitude = std::fabs(x);
    if (magnitude <= 0.82f) return x;
    // NaN fails the comparison above and arrives here together with infinity. Both become silence,
    // so neither reaches the output.
    if (!std::isfinite(magnitude)) return 0.0f;
    // tanh(y) = (1 - e^-2y) / (1 + e^-2y) for y >= 0, from the project's own exp.
    const float y = (magnitude - 0.82f) / 0.16f;
    const double e = base::exp_f64(-2.0 * static_cast<double>(y));
    const auto tanh_y = static_cast<float>((1.0 - e) / (1.0 + e));
    const float bent = 0.82f + 0.16f * tanh_y;
    return x < 0.0f ? -bent : bent;
}

}  // namespace player
