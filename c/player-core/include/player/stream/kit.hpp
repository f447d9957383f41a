#pragma once
// The drum kit of the instrument engine: six SoundFont synthesizers over the
// built-in drum bank, one per kit channel, each weighted with its channel's
// gains and gliding to new gains over 5 ms when the mix changes.
//
// `create_kit` runs off the audio thread (it may wait while the drum bank is
// built). The other operations run only on the audio thread that owns the
// kit: they never lock, block or allocate.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "player/error.hpp"
#include "player/session/document.hpp"
#include "synth/voice/pool.hpp"

namespace player {

// Member order: kick, snare, hi-hats, toms, ride, other cymbals.
inline constexpr std::size_t kKitMembers = kKitChannelCount;
inline constexpr std::size_t kKitMemberPolyphony = 16;
// Frames each member renders at a time into the kit's stack scratch.
inline constexpr std::size_t kKitSubBlock = 256;
// The General MIDI percussion channel, on which every member plays.
inline constexpr std::uint8_t kKitMidiChannel = 9;

// One kit member: its synthesizer and the gains its output is weighted with.
struct KitSynth {
    synth::SoundFontVoice voice;
    ChannelGain current;
    ChannelGain target;
    ChannelGain step;               // added per frame while a ramp runs
    std::uint64_t frames_left = 0;  // 0: no ramp
};

struct KitEngine {
    std::vector<KitSynth> members;  // exactly kKitMembers
    KitMix mix;                     // the mix last applied
    std::uint64_t ramp_frames = 1;  // sample rate / 200, at least 1
};

// The member that sounds a General MIDI drum note: kick 35-36, snare 37-40,
// hi-hats 42, 44, 46, toms 41, 43, 45, 47, 48, 50, ride 51, 53, 59; every
// other note goes to member 5.
std::size_t kit_member_for_note(std::uint8_t pitch) noexcept;

// Off the audio thread. Six members over the drum bank at `sample_rate`,
// starting at the gains of `mix`. Fails with the bank's or the synthesizer's
// text; members made before a failure are dropped.
std::expected<KitEngine, Error> create_kit(const KitMix& mix, std::uint32_t sample_rate);

// A changed mix starts a ramp on every member whose target gains change; an
// equal mix does nothing.
void set_kit_engine_mix(KitEngine& kit, const KitMix& mix) noexcept;

// Overwrites the first n = min(left, right) samples of both slices with the
// kit's mix of its members (the rest is left to the caller).
void render_kit(KitEngine& kit, std::span<float> left, std::span<float> right) noexcept;

// All notes off on every member; `hard` cuts voices at once and ends every
// ramp on its target.
void silence_kit(KitEngine& kit, bool hard) noexcept;

}  // namespace player
