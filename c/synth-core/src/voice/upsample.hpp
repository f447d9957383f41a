#pragma once
// Doubles the sample rate of a stream with a fixed half-band interpolator:
// each input sample gives itself (delayed) and the point halfway to the next
// one, from a 32-tap Kaiser-windowed sinc (beta 7, flat within 0.02 % up to
// 80 % of the input's Nyquist frequency). Deterministic and allocation-free;
// the delay is 16 input samples.
#include <array>
#include <cstddef>

namespace synth {

class HalfBandUpsampler {
  public:
    static constexpr std::size_t kTaps = 32;

    // Takes the next input sample; gives the two output samples it completes.
    void push(float x, float& first, float& second) {
        at_ = (at_ + 1) % kTaps;
        history_[at_] = x;
        history_[at_ + kTaps] = x;
        // The window is the last kTaps inputs, oldest first.
        const float* w = &history_[at_ + 1];
        first = w[kTaps / 2 - 1];
        float sum = 0.0f;
        for (std::size_t j = 0; j < kTaps; ++j) sum += kCoefficients[j] * w[j];
        second = sum;
    }

    void reset() {
        history_.fill(0.0f);
        at_ = 0;
    }

  private:
    static constexpr std::array<float, kTaps> kCoefficients = {
        -0.0002324493f,  0.000614959876f, -0.00128325744f, 0.00235472679f, -0.00397191907f,
        0.00630650741f,  -0.00956752067f, 0.0140185999f,   -0.0200137538f, 0.0280721819f,
        -0.0390418231f,  0.0544885063f,   -0.077759176f,   0.117601416f,   -0.206258713f,
        0.634671714f,    0.634671714f,    -0.206258713f,   0.117601416f,   -0.077759176f,
        0.0544885063f,   -0.0390418231f,  0.0280721819f,   -0.0200137538f, 0.0140185999f,
        -0.00956752067f, 0.00630650741f,  -0.00397191907f, 0.00235472679f, -0.00128325744f,
        0.000614959876f, -0.0002324493f};

    // Each input is stored twice so that the window is always contiguous.
    std::array<float, 2 * kTaps> history_{};
    std::size_t at_ = 0;
};

}  // namespace synth
