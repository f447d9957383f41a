#pragma once
// The modal piano of the keys part: a fixed pool of modal-string voices with
// key and sustain-pedal state, rendered in blocks for the instrument engine.
//
// Real-time contract: `create_piano_runtime` (and `set_piano_parameters`)
// allocate and run off the audio thread. Every other operation runs only on
// the audio thread that owns the runtime, takes no lock and allocates nothing:
// voices, strings and scratch buffers all exist from creation on.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "synth/instruments/piano/modal_string.hpp"
#include "synth/instruments/piano/parameters.hpp"

namespace synth {

// One voice of the pool: its string, what the pool knows of it, and the short
// fade of a hard reset.
struct PianoVoice {
    std::unique_ptr<ModalString> string;
    std::uint8_t key = 0;
    std::uint64_t stamp = 0;  // stamp counter at its last note-on; 0 = never used
    std::uint8_t gate = 0;    // 1 from note-on until its key is released
    std::uint8_t fading = 0;
    float fade_gain = 1.0f;
    float fade_multiplier = 1.0f;

    [[nodiscard]] bool sounding() const noexcept { return string->active(); }
};

class PianoRuntime;

// Off the audio thread. `voices` 0 gives 1, more than 64 gives 64; a sample
// rate that is not finite becomes 48000, a lower one than 8000 becomes 8000.
// Parameters start at their defaults.
PianoRuntime create_piano_runtime(std::size_t voices, float sample_rate);

// Off the audio thread, while no other thread uses the runtime. Takes the
// sanitized parameters; strings use them from their next strike, the output
// gain glides to the new level over 15 ms.
void set_piano_parameters(PianoRuntime& runtime, const PianoParameters& parameters);

// Audio thread. Note-on for `key` (above 127 counts as 127), with a pitch
// offset in cents and a velocity 0..1; a velocity that rounds to 0 in 1/127
// steps is a note-off.
void piano_note(PianoRuntime& runtime, std::uint8_t key, float pitch_offset_cents,
                float velocity) noexcept;

// Audio thread. Starts the release of every gated, sounding voice of `key`.
void release_piano_key(PianoRuntime& runtime, std::uint8_t key) noexcept;

// Audio thread. Lifting the pedal releases every key that is not held down.
void set_sustain_pedal(PianoRuntime& runtime, bool down) noexcept;

// Audio thread. Adds min(left.size(), right.size()) frames into both slices.
void render_piano(PianoRuntime& runtime, std::span<float> left, std::span<float> right) noexcept;

// Audio thread. Clears every gate and lets every sounding voice take its release.
void piano_all_notes_off(PianoRuntime& runtime) noexcept;

// Audio thread. Clears every gate and fades every sounding voice out in 3 ms.
void piano_hard_reset(PianoRuntime& runtime) noexcept;

class PianoRuntime {
  public:
    static constexpr std::size_t kMaxVoices = 64;
    static constexpr std::size_t kBlock = 256;  // frames per internal sub-block

    PianoRuntime(PianoRuntime&&) noexcept = default;
    PianoRuntime& operator=(PianoRuntime&&) noexcept = default;

    [[nodiscard]] float sample_rate() const noexcept { return sample_rate_; }
    [[nodiscard]] const PianoParameters& parameters() const noexcept { return parameters_; }
    [[nodiscard]] std::span<const PianoVoice> voices() const noexcept { return voices_; }
    [[nodiscard]] float output_gain() const noexcept { return gain_current_; }

    // Key and pedal state, read and cleared by the instrument engine.
    [[nodiscard]] bool key_held(std::uint8_t key) const noexcept {
        return held_[std::min<std::uint8_t>(key, 127)] != 0;
    }
    void clear_held_mark(std::uint8_t key) noexcept { held_[std::min<std::uint8_t>(key, 127)] = 0; }
    void clear_held_marks() noexcept { held_.fill(0); }
    [[nodiscard]] bool sustain_pedal_down() const noexcept { return sustain_pedal_ != 0; }

  private:
    PianoRuntime() = default;

    std::size_t choose_voice(std::uint8_t key) const noexcept;
    void render_voice(PianoVoice& voice, std::size_t frames) noexcept;

    friend PianoRuntime create_piano_runtime(std::size_t, float);
    friend void set_piano_parameters(PianoRuntime&, const PianoParameters&);
    friend void piano_note(PianoRuntime&, std::uint8_t, float, float) noexcept;
    friend void release_piano_key(PianoRuntime&, std::uint8_t) noexcept;
    friend void set_sustain_pedal(PianoRuntime&, bool) noexcept;
    friend void render_piano(PianoRuntime&, std::span<float>, std::span<float>) noexcept;
    friend void piano_all_notes_off(PianoRuntime&) noexcept;
    friend void piano_hard_reset(PianoRuntime&) noexcept;

    float sample_rate_ = 48000.0f;
    std::vector<PianoVoice> voices_;
    std::uint64_t stamp_counter_ = 0;
    std::array<std::uint8_t, 128> held_{};
    std::array<float, kBlock> scratch_left_{};
    std::array<float, kBlock> scratch_right_{};
    PianoParameters parameters_;
    float gain_current_ = 0.9f;
    float gain_target_ = 0.9f;
    float gain_coefficient_ = 0.0f;
    std::uint8_t sustain_pedal_ = 0;
};

}  // namespace synth
