#pragma once
#include <array>
#include <cstdint>

#include "synth/instruments/piano/parameters.hpp"

namespace synth {

// One piano string as a bank of up to 20 partials. Each partial is a pair of
// slightly detuned oscillators (unit phasors stepped by a fixed rotation) with
// a fast "prompt" decay and a slow aftersound, struck with a velocity-shaped
// spectrum, plus a short band-passed hammer noise. Rendering uses no memory
// beyond this record and calls no trigonometry except for the noise window.
class ModalString {
  public:
    static constexpr int kMaxPartials = 20;

    // `sample_rate` must already be finite and at least 8000 (the runtime sees to it).
    ModalString(float sample_rate, const PianoParameters& parameters) noexcept;

    // Excites the string for a key; pitch offset in cents, velocity 0..1.
    // Energy adds to what is already sounding, up to per-partial caps.
    void strike(std::uint8_t key, float pitch_offset_cents, float velocity) noexcept;

    // Switches to the release decays.
    void release() noexcept { releasing_ = 1; }

    // Back to silence: flags, partial states, noise and output states.
    void clear() noexcept;

    // Renders one frame; clears itself once everything has decayed.
    void frame(float& left, float& right) noexcept;

    void set_parameters(const PianoParameters& parameters) noexcept { parameters_ = parameters; }

    [[nodiscard]] bool active() const noexcept { return active_ != 0; }
    [[nodiscard]] bool releasing() const noexcept { return releasing_ != 0; }
    [[nodiscard]] std::uint8_t key() const noexcept { return key_; }
    [[nodiscard]] int live_partials() const noexcept { return partials_; }

  private:
    template <typename T>
    using PerPartial = std::array<T, kMaxPartials>;

    float sample_rate_;
    PianoParameters parameters_;

    std::uint8_t active_ = 0;
    std::uint8_t releasing_ = 0;
    std::uint8_t key_ = 0;
    float pitch_offset_ = 0.0f;
    float level_ = 0.0f;  // velocity squared
    float velocity_ = 0.0f;
    int partials_ = 0;

    // Oscillators as unit phasors (sine, cosine) and their per-frame rotations.
    PerPartial<double> sin1_{}, cos1_{}, rot_sin1_{}, rot_cos1_{};
    PerPartial<double> sin2_{}, cos2_{}, rot_sin2_{}, rot_cos2_{};
    PerPartial<float> prompt_{}, after_{}, envelope_{};
    PerPartial<float> prompt_decay_{}, after_decay_{}, release_decay_{};

    float envelope_coefficient_ = 0.0f;
    float output_coefficient_ = 0.0f;
    float out_left_ = 0.0f;
    float out_right_ = 0.0f;
    float gain_left_ = 1.0f;
    float gain_right_ = 1.0f;

    std::uint32_t noise_seed_ = 0;
    std::uint32_t noise_position_ = 0;
    std::uint32_t noise_length_ = 0;
    float noise_lp1_ = 0.0f;
    float noise_lp2_ = 0.0f;
    float noise_hp_ = 0.0f;
    float a420_;
    float a75_;

    std::uint32_t strike_counter_ = 0;
};

}  // namespace synth
