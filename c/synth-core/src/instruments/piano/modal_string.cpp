/*
 * Models one struck string as a set of decaying sine partials, delivered one stereo sample at a
 * time. strike() turns key, pitch offset and velocity into per-partial rotations, decay factors
 * and amplitudes, and sets up a short noise burst. frame() works on that state: it decays the
 * amplitudes, turns the oscillators, filters their sum and mixes the noise in. Once the partials
 * and the output are silent and the noise has run out, frame() calls clear() and gives zeros until
 * the next strike().
 */
#include "synth/instruments/piano/modal_string.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/fmath.hpp"
#include "base/numeric.hpp"

// Set-up values (frequencies, decay factors, strike spectrum) are computed in
// double from the stored 32-bit inputs and stored at the widths of the
// record; the per-frame path keeps the phasors in double and the rest in float.

namespace synth {

namespace {

constexpr double kPi = std::numbers::pi;
// This is -100 dB, the same drop that decay_factor() spreads over its time span.
constexpr float kSilence = 1e-5f;

// Per-frame factor that falls by 100 dB in `seconds`.
float decay_factor(double seconds, double rate) noexcept {
    // The constant is ln(1e-5). For 1 s at 48000 Hz the factor is exp(-11.512925 / 48000), about
    // 0.99976. The 1 ms floor keeps a zero time from dividing by zero.
    return static_cast<float>(base::exp_f64(-11.512925 / (std::max(seconds, 0.001) * rate)));
}

// Frequency ratio to 440 Hz of a (fractional) MIDI pitch.
double pitch_ratio(double pitch) noexcept {
    // std::clamp would pass NaN through, so a non-finite pitch first becomes 69, which gives ratio
    // 1. Pitch 81 gives 2.
    if (!std::isfinite(pitch)) pitch = 69.0;
    return base::exp2_f64((std::clamp(pitch, -150.0, 150.0) - 69.0) / 12.0);
}

double cents_factor(double cents) noexcept {
    return base::exp2_f64(std::clamp(cents, -9600.0, 9600.0) / 1200.0);
}

}  // namespace

// Both coefficients are one-pole low-pass steps, 1 - exp(-2 pi f / rate), with f at 420 Hz and 75
// Hz. They depend on the rate alone, so clear() leaves them as they are.
ModalString::ModalString(float sample_rate, const PianoParameters& parameters) noexcept
    : sample_rate_(sample_rate),
      parameters_(parameters),
      a420_(static_cast<float>(1.0 - base::exp_f64(-2638.938 / static_cast<double>(sample_rate)))),
      a75_(static_cast<float>(1.0 - base::exp_f64(-471.23892 / static_cast<double>(sample_rate)))) {
    clear();
}

// Puts each oscillator at phase zero with an identity rotation. The strike counter is kept, so the
// next strike still gets a new noise seed.
void ModalString::clear() noexcept {
    active_ = 0;
    releasing_ = 0;
    partials_ = 0;
    sin1_.fill(0.0);
    cos1_.fill(1.0);
    sin2_.fill(0.0);
    cos2_.fill(1.0);
    rot_sin1_.fill(0.0);
    rot_cos1_.fill(1.0);
    rot_sin2_.fill(0.0);
    rot_cos2_.fill(1.0);
    prompt_.fill(0.0f);
    after_.fill(0.0f);
    envelope_.fill(0.0f);
    out_left_ = 0.0f;
    out_right_ = 0.0f;
    noise_position_ = 0;
    noise_length_ = 0;
    noise_lp1_ = 0.0f;
    noise_lp2_ = 0.0f;
    noise_hp_ = 0.0f;
}

void ModalString::strike(std::uint8_t key, float pitch_offset_cents, float velocity) noexcept {
    const float v = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    // Amplitude follows the square of velocity: 0.5 gives a quarter of the full level.
    const float g = v * v;

    // Only an idle string starts from zero. On one still ringing, phases, amplitudes and envelopes
    // carry on and the new strike adds to them, so the partials do not jump.
    if (active_ == 0) {
        sin1_.fill(0.0);
        cos1_.fill(1.0);
        sin2_.fill(0.0);
        cos2_.fill(1.0);
        prompt_.fill(0.0f);
        after_.fill(0.0f);
        envelope_.fill(0.0f);
        out_left_ = 0.0f;
        out_right_ = 0.0f;
    }

    key_ = std::min<std::uint8_t>(key, 127);
    pitch_offset_ = std::isfinite(pitch_offset_cents)
                        ? std::clamp(pitch_offset_cents, -1200.0f, 1200.0f)
                        : 0.0f;
    level_ = g;
    velocity_ = v;
    active_ = 1;
    releasing_ = 0;

    const PianoParameters& p = parameters_;
    const double rate = sample_rate_;
    const double dv = v;
    const double f0 =
        440.0 * pitch_ratio(static_cast<double>(key_) + static_cast<double>(pitch_offset_) / 100.0 +
                            static_cast<double>(p.tuning_cents) / 100.0);
    const double x = std::min(static_cast<double>(key_) / 127.0, 1.0);
    const double a = base::pow_f64(x, 2.2);

    // Pan spread across the keyboard.
    const double u = ((static_cast<double>(key_) - 62.0) / 64.0) * 0.36 * p.stereo_width;
    // Key 62 is centred and higher keys lean right. At width 1, key 126 has u = 0.36, giving 0.8
    // left and about 1.17 right; above the floor the two squares add up to 2.
    gain_left_ = static_cast<float>(std::sqrt(std::max(1.0 - u, 0.1)));
    gain_right_ = static_cast<float>(std::sqrt(std::max(1.0 + u, 0.1)));

    // Harder strikes sound brighter: at brightness 1 the cutoff runs from 7540 Hz at velocity 0 to
    // 12600 Hz at velocity 1. The cap at 0.42 of the rate keeps it below Nyquist.
    const double cutoff = (0.55 * dv + 0.45) * (p.brightness * 9200.0) + 3400.0;
    output_coefficient_ =
        static_cast<float>(1.0 - base::exp_f64(-2.0 * kPi * std::min(cutoff, 0.42 * rate) / rate));

    // Decay time scales: prompt C, aftersound D, release R.
    const double t = p.sustain * 1.18 + 0.45;
    // These are seconds for the first partial. At key 0 with sustain 1, t is 1.63, so the prompt
    // part needs about 1.87 s to fall 100 dB and the aftersound about 15 s.
    const double c_scale = std::max(1.35 - 0.85 * x, 0.28) * (0.45 * t + 0.65);
    const double d_scale = std::max(9.2 - 6.3 * x, 1.4) * t;
    const double r_scale = 1.3 - 0.42 * x;

    // String stiffness sharpens high partials. Since fk grows with k, the partials under the limit
    // form an unbroken run from the first, and one count is enough to describe them.
    const double inharmonicity = 4.6e-4 * a + 4.2e-5;
    const double limit = 0.45 * rate;
    int live = 0;
    for (int i = 0; i < kMaxPartials; ++i) {
        const double k = i + 1;
        const double fk = k * f0 * std::sqrt(1.0 + inharmonicity * k * k);
        // The negated test also catches NaN. Amplitudes are zeroed here because a later, lower
        // strike on the still ringing string would otherwise add to stale values.
        if (!(fk < limit)) {
            rot_sin1_[i] = 0.0;
            rot_cos1_[i] = 1.0;
            rot_sin2_[i] = 0.0;
            rot_cos2_[i] = 1.0;
            prompt_[i] = 0.0f;
            after_[i] = 0.0f;
            envelope_[i] = 0.0f;
            continue;
        }
        live = i + 1;
        // Measured in cents. For partial 1 of key 0 at width 1 it is 0.272, so the oscillators sit
        // 0.272 below and about 0.313 above pitch and beat slowly. Width 0 makes them equal.
        const double detune = (0.032 * k + 0.24 + 0.28 * x) * p.stereo_width;
        const double step1 = 2.0 * kPi * fk * cents_factor(-detune) / rate;
        const double step2 = 2.0 * kPi * fk * cents_factor(1.15 * detune) / rate;
        rot_sin1_[i] = base::sin_f64(step1);
        rot_cos1_[i] = base::cos_f64(step1);
        rot_sin2_[i] = base::sin_f64(step2);
        rot_cos2_[i] = base::cos_f64(step2);
        // Higher partials die sooner: partial 10 gets about 1/4.8 of the prompt time.
        prompt_decay_[i] = decay_factor(c_scale / std::max(base::pow_f64(k, 0.68), 1.0), rate);
        after_decay_[i] = decay_factor(d_scale / std::max(base::pow_f64(k, 0.46), 1.0), rate);
        release_decay_[i] =
            decay_factor((p.release_ms / 1000.0) * r_scale / (1.0 + 0.06 * (k - 1.0)), rate);
    }
    partials_ = live;

    // Hammer hardness sets the attack and the noise.
    const double hardness = std::clamp(0.52 * p.hammer_hardness + 0.48 * dv, 0.0, 1.0);
    // The time constant runs from 3.4 ms at hardness 0 to 0.8 ms at hardness 1.
    const double attack = std::clamp(0.0034 - 0.0026 * hardness, 0.00065, 0.004);
    envelope_coefficient_ = static_cast<float>(1.0 - base::exp_f64(-1.0 / (attack * rate)));

    if (live > 0) {
        const double bright = std::clamp((0.58 * dv + 0.42) * p.brightness, 0.0, 1.0);
        const double width = std::max((0.55 * hardness + 0.45) * 12.5 * bright + 3.2, 2.0);
        const double slope = 1.48 - 0.52 * bright;
        const float prompt_share = static_cast<float>(0.16 * dv + 0.5);
        const double position = 0.13157895 - 0.026 * x;
        const double low_boost = f0 < 185.0 ? 1.18 : 1.0;
        for (int i = 0; i < live; ++i) {
            const double k = i + 1;
            double weight = 1.0;
            if (i == 0) {
                // The lowest fundamentals are weak on a real piano.
                weight = f0 < 135.0 ? 0.56 + 0.44 * f0 / 135.0 : 1.0;
            } else if (i <= 2) {
                weight = low_boost / base::pow_f64(k, slope);
            } else {
                weight = 1.0 / base::pow_f64(k, slope);
            }
            const double spread = (k - 1.0) / width;
            // The sine models the strike point: at key 0, partial 8 lies close to a node, and the
            // 0.24 term keeps it from vanishing.
            const float amount =
                static_cast<float>((0.76 * std::abs(base::sin_f64(k * kPi * position)) + 0.24) * g *
                                   base::exp_f64(-0.52 * (spread * spread)) * weight);
            const double cap_scale = base::pow_f64(k, 1.02);
            // The caps bound what repeated strikes can pile up on a ringing partial.
            const float prompt_cap = static_cast<float>(0.884 / cap_scale);
            const float after_cap = static_cast<float>(0.676 / cap_scale);
            const float prompt = prompt_[i] + prompt_share * amount;
            const float after = after_[i] + (1.0f - prompt_share) * amount;
            prompt_[i] = prompt < prompt_cap ? prompt : prompt_cap;  // NaN takes the cap
            after_[i] = after < after_cap ? after : after_cap;
        }
    }

    const std::uint32_t counter = strike_counter_;
    // The counter's multiplier is odd, so strikes of one key get different seeds until the 32-bit
    // counter wraps.
    noise_seed_ = (static_cast<std::uint32_t>(key_) * 0x85ebca6bu) ^
                  (1028477387u * counter + 1028477386u) ^ 0x61c88646u;
    strike_counter_ = counter + 1u;
    noise_position_ = 0;
    // Softer hammers give longer bursts: at 48000 Hz, 624 samples at hardness 0 and 408 at
    // hardness 1.
    noise_length_ = std::max<std::uint32_t>(
        base::round_sat<std::uint32_t>(((1.0 - hardness) * 0.0045 + 0.0085) * rate), 1u);
    noise_lp1_ = 0.0f;
    noise_lp2_ = 0.0f;
    noise_hp_ = 0.0f;
}

void ModalString::frame(float& left, float& right) noexcept {
    const int n = partials_;
    // On release both parts share one factor instead of their separate rates.
    const float* const d1 = releasing_ != 0 ? release_decay_.data() : prompt_decay_.data();
    const float* const d2 = releasing_ != 0 ? release_decay_.data() : after_decay_.data();
    const float smoothing = envelope_coefficient_;

    // Element-wise passes over the partials (free to vectorise: envelopes in
    // float, oscillators in double), then the sums in partial order.
    PerPartial<float> magnitude;
    PerPartial<double> envelope;
    for (int i = 0; i < n; ++i) {
        const float a1 = prompt_[i] * d1[i];
        const float a2 = after_[i] * d2[i];
        prompt_[i] = a1;
        after_[i] = a2;
        const float e = envelope_[i] + (a1 + a2 - envelope_[i]) * smoothing;
        envelope_[i] = e;
        // The target counts as well as the envelope, which is still near zero just after a strike
        // and would pass for silence.
        magnitude[i] = std::max(std::abs(a1 + a2), std::abs(e));
    }
    for (int i = 0; i < n; ++i) envelope[i] = envelope_[i];

    PerPartial<double> contribution_left;
    PerPartial<double> contribution_right;
    for (int i = 0; i < n; ++i) {
        const double s1 = sin1_[i];
        const double c1 = cos1_[i];
        const double s2 = sin2_[i];
        const double c2 = cos2_[i];
        contribution_left[i] = (0.64 * s1 + 0.36 * s2) * envelope[i];
        contribution_right[i] = (0.36 * s1 + 0.64 * s2) * envelope[i];

        const double ns1 = s1 * rot_cos1_[i] + c1 * rot_sin1_[i];
        const double nc1 = c1 * rot_cos1_[i] - s1 * rot_sin1_[i];
        // One Newton step towards 1 / length holds the phasor on the unit circle without a square
        // root: a squared length of 1.0002 gives 0.9999. Without it, rounding errors would build
        // up in the amplitude.
        const double m1 = (3.0 - (ns1 * ns1 + nc1 * nc1)) * 0.5;
        sin1_[i] = ns1 * m1;
        cos1_[i] = nc1 * m1;
        const double ns2 = s2 * rot_cos2_[i] + c2 * rot_sin2_[i];
        const double nc2 = c2 * rot_cos2_[i] - s2 * rot_sin2_[i];
        const double m2 = (3.0 - (ns2 * ns2 + nc2 * nc2)) * 0.5;
        sin2_[i] = ns2 * m2;
        cos2_[i] = nc2 * m2;
    }
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) peak = std::max(peak, magnitude[i]);
    double sum_left = 0.0;
    double sum_right = 0.0;
    for (int i = 0; i < n; ++i) {
        sum_left += contribution_left[i];
        sum_right += contribution_right[i];
    }

    float noise = 0.0f;
    if (noise_position_ < noise_length_) {
        noise_seed_ = noise_seed_ * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to -1 through 1.
        const float w = static_cast<float>(noise_seed_ >> 8) / 8388607.5f - 1.0f;
        noise_lp1_ += (w - noise_lp1_) * a420_;
        noise_lp2_ += (noise_lp1_ - noise_lp2_) * a420_;
        noise_hp_ += (noise_lp2_ - noise_hp_) * a75_;
        // The half-sample offset centres the window, so a burst of one sample gets its peak.
        const double arc =
            kPi * (static_cast<double>(noise_position_) + 0.5) / static_cast<double>(noise_length_);
        const float window =
            static_cast<float>(base::pow_f64(std::max(base::sin_f64(arc), 0.0), 1.6));
        // Subtracting the 75 Hz low-pass from the 420 Hz one leaves a band of noise.
        noise = (0.14f + 0.16f * parameters_.hammer_hardness) * window * (noise_lp2_ - noise_hp_) *
                level_;
        noise_position_ += 1;
    }

    out_left_ += static_cast<float>((sum_left - out_left_) * output_coefficient_);
    out_right_ += static_cast<float>((sum_right - out_right_) * output_coefficient_);

    // The string stays alive while any one source can still be heard, including the tail of the
    // output filter.
    if (peak > kSilence || noise_position_ < noise_length_ || std::abs(out_left_) >= kSilence ||
        std::abs(out_right_) >= kSilence) {
        left = (0.58f * out_left_ + noise) * gain_left_;
        right = (0.58f * out_right_ + noise) * gain_right_;
    } else {
        clear();
        left = 0.0f;
        right = 0.0f;
    }
}

}  // namespace synth
