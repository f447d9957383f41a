#pragma once
// SoundFont voices: one SoundFont 2 synthesizer over a shared bank, as the
// instrument engine creates, plays, silences and renders it.
//
// create_soundfont_voice runs off the audio thread; every other operation runs
// only on the thread that owns the voice (the audio thread), never locks and
// never allocates.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "synth/voice/bank.hpp"
#include "synth/voice/error.hpp"

namespace synth {

inline constexpr std::uint32_t kMinSoundFontRate = 16000;
inline constexpr std::uint32_t kMaxSoundFontRate = 192000;

class SoundFontVoice {
  public:
    struct Impl;
    explicit SoundFontVoice(std::unique_ptr<Impl> impl);
    SoundFontVoice(SoundFontVoice&&) noexcept;
    SoundFontVoice& operator=(SoundFontVoice&&) noexcept;
    ~SoundFontVoice();

    const std::shared_ptr<const SoundBank>& bank() const;
    std::uint32_t sample_rate() const;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// A synthesizer over `bank` at the engine's rate (16000..=192000 Hz) with the
// given maximum polyphony, reverb and chorus off and master volume 1.0.
// Channel 9 is the percussion channel (its programs select preset bank 128).
std::expected<SoundFontVoice, SynthError> create_soundfont_voice(
    std::shared_ptr<const SoundBank> bank, std::uint32_t sample_rate, std::size_t polyphony);

// Program change, then note-on; does nothing unless channel <= 15 and
// program, key and velocity are <= 127. Velocity 0 is passed on (a note-off).
void program_note_on(SoundFontVoice& voice, std::uint8_t channel, std::uint8_t program,
                     std::uint8_t key, std::uint8_t velocity);

// The synthesizer's note-off; out-of-range channels and keys are skipped.
void soundfont_note_off(SoundFontVoice& voice, std::uint8_t channel, std::uint8_t key);

// hard: every voice stops at once and every channel returns to its default
// controllers and program. soft: every unreleased voice takes its release.
void soundfont_all_notes_off(SoundFontVoice& voice, bool hard);

// Writes n = min(left, right) frames over the first n samples of both slices
// and clears the rest of the longer one.
void render_soundfont_voice(SoundFontVoice& voice, std::span<float> left, std::span<float> right);

}  // namespace synth
