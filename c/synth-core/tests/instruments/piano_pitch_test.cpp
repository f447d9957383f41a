// Pitch of the modal piano, measured on its rendered output: a Hann-windowed
// spectrum (radix-2 FFT written here, two real signals per transform) and a
// parabolic peak on the log magnitudes around each expected partial.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "synth/synth.hpp"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// In-place iterative radix-2 FFT; size a power of two.
void fft(std::vector<Complex>& data) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    std::vector<Complex> twiddle(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        twiddle[k] = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t stride = n / len;
        for (std::size_t start = 0; start < n; start += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex t = twiddle[k * stride] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}

// Magnitude spectra (bins 0..size/2) of two real signals of equal length,
// Hann-windowed and zero-padded to `size`.
struct SpectrumPair {
    std::vector<double> first;
    std::vector<double> second;
};

SpectrumPair spectra(const std::vector<float>& a, const std::vector<float>& b, std::size_t size) {
    const std::size_t length = a.size();
    std::vector<Complex> z(size);
    for (std::size_t i = 0; i < length; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length));
        z[i] = Complex(w * a[i], w * b[i]);
    }
    fft(z);
    SpectrumPair out{std::vector<double>(size / 2 + 1), std::vector<double>(size / 2 + 1)};
    for (std::size_t k = 0; k <= size / 2; ++k) {
        const Complex zk = z[k];
        const Complex zm = std::conj(z[(size - k) % size]);
        out.first[k] = std::abs(zk + zm) * 0.5;
        out.second[k] = std::abs(zk - zm) * 0.5;
    }
    return out;
}

// Frequency of the strongest bin within +-60 cents of `target`, refined by a
// parabola through the log magnitudes of it and its neighbours.
double peak_near(const std::vector<double>& magnitude, double target, double rate) {
    const double bin_hz = rate / (2.0 * static_cast<double>(magnitude.size() - 1));
    const auto lo = static_cast<std::size_t>(std::floor(target * std::exp2(-60.0 / 1200) / bin_hz));
    const auto hi =
        std::min(static_cast<std::size_t>(std::ceil(target * std::exp2(60.0 / 1200) / bin_hz)),
                 magnitude.size() - 2);
    std::size_t best = std::max<std::size_t>(lo, 1);
    for (std::size_t k = best; k <= hi; ++k) {
        if (magnitude[k] > magnitude[best]) best = k;
    }
    const double a = std::log(magnitude[best - 1]);
    const double b = std::log(magnitude[best]);
    const double c = std::log(magnitude[best + 1]);
    const double denominator = a - 2.0 * b + c;
    const double delta = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + delta) * bin_hz;
}

double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

// Left channel of one note held for `frames` frames.
std::vector<float> render_note(float rate, std::uint8_t key, float offset_cents, float tuning_cents,
                               std::size_t frames) {
    synth::PianoRuntime piano = synth::create_piano_runtime(1, rate);
    synth::PianoParameters parameters;
    parameters.tuning_cents = tuning_cents;
    synth::set_piano_parameters(piano, parameters);
    synth::piano_note(piano, key, offset_cents, 0.8f);
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    synth::render_piano(piano, left, right);
    return left;
}

// Partial k as the string model defines it, worked out here independently.
double expected_partial(int key, double offset_cents, double tuning_cents, int k) {
    const double f0 =
        440.0 * std::exp2((key + offset_cents / 100.0 + tuning_cents / 100.0 - 69.0) / 12.0);
    const double b = 4.6e-4 * std::pow(key / 127.0, 2.2) + 4.2e-5;
    return k * f0 * std::sqrt(1.0 + b * k * k);
}

// Rendering 88 notes of 4 s is about ten times slower under the sanitizers;
// there the sweep takes every eighth key and the top key instead.
#ifdef VANTORELLE_SANITIZED
constexpr int kKeyStep = 8;
#else
constexpr int kKeyStep = 1;
#endif

// Every key of the 88, 4 s at 48 kHz: the first partial f0 sqrt(1 + B) within
// 5 cents. Low fundamentals are deliberately weak, so the peak is looked for
// near the first partial rather than taken as the loudest.
TEST(PianoPitch, FirstPartialOfEveryKeyAtFortyEightKilohertz) {
    constexpr float kRate = 48000.0f;
    constexpr std::size_t kFrames = 4 * 48000;
    constexpr std::size_t kSize = std::bit_ceil(kFrames);
    std::vector<int> keys;
    for (int key = 21; key <= 108; key += kKeyStep) keys.push_back(key);
    if (keys.back() != 108) keys.push_back(108);
    if (keys.size() % 2 != 0) keys.push_back(keys.back());

    for (std::size_t i = 0; i < keys.size(); i += 2) {
        const int first = keys[i];
        const int second = keys[i + 1];
        const SpectrumPair s = spectra(
            render_note(kRate, static_cast<std::uint8_t>(first), 0.0f, 0.0f, kFrames),
            render_note(kRate, static_cast<std::uint8_t>(second), 0.0f, 0.0f, kFrames), kSize);
        const double f1 = expected_partial(first, 0, 0, 1);
        const double f2 = expected_partial(second, 0, 0, 1);
        EXPECT_LT(std::abs(cents(peak_near(s.first, f1, kRate), f1)), 5.0) << "key " << first;
        EXPECT_LT(std::abs(cents(peak_near(s.second, f2, kRate), f2)), 5.0) << "key " << second;
    }
}

// Other rates, offsets and the global tuning: the first partials follow the
// stiff-string series.
TEST(PianoPitch, PartialsFollowTheStiffStringSeriesAtOtherRates) {
    const struct {
        float rate;
        int key;
        float offset;
        float tuning;
    } cases[] = {{16000.0f, 33, 0.0f, 0.0f},     {16000.0f, 90, 40.0f, -25.0f},
                 {22050.0f, 60, -50.0f, 0.0f},   {44100.0f, 45, 0.0f, 100.0f},
                 {44100.0f, 100, 0.0f, 0.0f},    {96000.0f, 72, 17.0f, 3.0f},
                 {192000.0f, 21, -1200.0f, 0.0f}};
    for (const auto& c : cases) {
        const auto frames = static_cast<std::size_t>(2.0f * c.rate);
        const std::size_t size = std::bit_ceil(frames);
        const std::vector<float> note =
            render_note(c.rate, static_cast<std::uint8_t>(c.key), c.offset, c.tuning, frames);
        const SpectrumPair s = spectra(note, note, size);
        for (int k = 1; k <= 6; ++k) {
            const double f = expected_partial(c.key, c.offset, c.tuning, k);
            if (f >= 0.45 * c.rate) break;
            const double error = cents(peak_near(s.first, f, c.rate), f);
            EXPECT_LT(std::abs(error), 1.0)
                << "rate " << c.rate << " key " << c.key << " partial " << k << " error " << error;
        }
    }
}

}  // namespace
