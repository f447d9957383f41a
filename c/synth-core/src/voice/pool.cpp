#include "synth/voice/pool.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "bank_impl.hpp"
#include "fluid_support.hpp"
#include "upsample.hpp"

namespace synth {
namespace {

// The library's own rate range stops at 96 kHz; above it the synthesizer runs
// at half the engine rate and its output is upsampled by 2, so content above
// about 38 kHz (80 % of the half rate's Nyquist frequency) is not produced.
constexpr std::uint32_t kMaxNativeRate = 96000;

// Half-rate frames rendered per pull when upsampling.
constexpr std::size_t kHalfChunk = 128;

}  // namespace

struct SoundFontVoice::Impl {
    std::shared_ptr<const SoundBank> bank;
    std::uint32_t sample_rate = 0;
    fluid::Instance instance;

    // Upsampling state (used only above kMaxNativeRate).
    bool upsample = false;
    HalfBandUpsampler up_left, up_right;
    std::array<float, kHalfChunk> half_left{}, half_right{};
    std::size_t half_at = 0, half_count = 0;
    bool pending = false;  // the second output of the last half-rate frame is still due
    float pending_left = 0.0f, pending_right = 0.0f;
};

SoundFontVoice::SoundFontVoice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundFontVoice::SoundFontVoice(SoundFontVoice&&) noexcept = default;
SoundFontVoice& SoundFontVoice::operator=(SoundFontVoice&&) noexcept = default;
SoundFontVoice::~SoundFontVoice() = default;

const std::shared_ptr<const SoundBank>& SoundFontVoice::bank() const {
    return impl_->bank;
}
std::uint32_t SoundFontVoice::sample_rate() const {
    return impl_->sample_rate;
}

std::expected<SoundFontVoice, SynthError> create_soundfont_voice(
    std::shared_ptr<const SoundBank> bank, std::uint32_t sample_rate, std::size_t polyphony) {
    if (!bank) return std::unexpected(SynthError::invalid_input("no SoundFont bank"));
    if (sample_rate < kMinSoundFontRate || sample_rate > kMaxSoundFontRate) {
        return std::unexpected(SynthError::unsupported_sample_rate(sample_rate));
    }
    if (polyphony == 0 || polyphony > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::unexpected(SynthError::invalid_input("polyphony " + std::to_string(polyphony) +
                                                         " is not accepted by the synthesizer"));
    }
    auto impl = std::make_unique<SoundFontVoice::Impl>();
    impl->sample_rate = sample_rate;
    impl->upsample = sample_rate > kMaxNativeRate;
    const double rate = impl->upsample ? sample_rate / 2.0 : static_cast<double>(sample_rate);
    // The library renders in fixed blocks of 64 frames (not configurable): an
    // event sent between two renders starts at the next 64-frame boundary of
    // the synthesizer's own stream, whatever the caller's block sizes are.
    auto instance =
        fluid::make_instance(rate, static_cast<int>(polyphony), std::string(bank->cache_name()));
    if (!instance) return std::unexpected(SynthError::invalid_input(instance.error()));
    impl->instance = std::move(*instance);
    // The synthesizer starts at a lower master volume.
    fluid_synth_set_gain(impl->instance.synth.get(), 1.0f);
    impl->bank = std::move(bank);
    return SoundFontVoice(std::move(impl));
}

void program_note_on(SoundFontVoice& voice, std::uint8_t channel, std::uint8_t program,
                     std::uint8_t key, std::uint8_t velocity) {
    if (channel > 15 || program > 127 || key > 127 || velocity > 127) return;
    fluid_synth_t* synth = voice.impl().instance.synth.get();
    fluid_synth_program_change(synth, channel, program);
    fluid_synth_noteon(synth, channel, key, velocity);
}

void soundfont_note_off(SoundFontVoice& voice, std::uint8_t channel, std::uint8_t key) {
    if (channel > 15 || key > 127) return;
    fluid_synth_noteoff(voice.impl().instance.synth.get(), channel, key);
}

void soundfont_all_notes_off(SoundFontVoice& voice, bool hard) {
    fluid_synth_t* synth = voice.impl().instance.synth.get();
    if (hard) {
        // The reset returns every channel to its defaults, but on its own it
        // lets the voices take their release (seconds for a cymbal of the
        // drum bank). Sounds-off after it cuts them, with the library's
        // shortest anti-click fade (about 10 ms), not within one sample.
        fluid_synth_system_reset(synth);
        fluid_synth_all_sounds_off(synth, -1);
    } else {
        fluid_synth_all_notes_off(synth, -1);  // -1: every channel
    }
}

namespace {

void render_native(fluid_synth_t* synth, float* left, float* right, std::size_t n) {
    constexpr std::size_t kMaxPiece = 1 << 16;
    for (std::size_t done = 0; done < n;) {
        const std::size_t piece = std::min(kMaxPiece, n - done);
        fluid_synth_write_float(synth, static_cast<int>(piece), left + done, 0, 1, right + done, 0,
                                1);
        done += piece;
    }
}

// Renders only as many half-rate frames as the requested output needs, so the
// synthesizer's position depends on the output position alone.
void render_upsampled(SoundFontVoice::Impl& v, float* left, float* right, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (v.pending) {
            left[i] = v.pending_left;
            right[i] = v.pending_right;
            v.pending = false;
            continue;
        }
        if (v.half_at == v.half_count) {
            const std::size_t needed = (n - i + 1) / 2;
            v.half_count = std::min(needed, kHalfChunk);
            v.half_at = 0;
            fluid_synth_write_float(v.instance.synth.get(), static_cast<int>(v.half_count),
                                    v.half_left.data(), 0, 1, v.half_right.data(), 0, 1);
        }
        v.up_left.push(v.half_left[v.half_at], left[i], v.pending_left);
        v.up_right.push(v.half_right[v.half_at], right[i], v.pending_right);
        ++v.half_at;
        v.pending = true;
    }
}

}  // namespace

void render_soundfont_voice(SoundFontVoice& voice, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    SoundFontVoice::Impl& v = voice.impl();
    if (n > 0) {
        if (v.upsample) {
            render_upsampled(v, left.data(), right.data(), n);
        } else {
            render_native(v.instance.synth.get(), left.data(), right.data(), n);
        }
    }
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
}

}  // namespace synth
