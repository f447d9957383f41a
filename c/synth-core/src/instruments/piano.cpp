/*
 * Plays notes on a fixed pool of strings and mixes them into stereo output. A note-on picks a
 * voice and strikes its string; key, pedal and reset calls only change gates, releases or fade
 * marks, and the sound changes when rendering next steps the strings. Rendering sums the sounding
 * voices into scratch buffers, one sub-block at a time, then applies a gliding output gain. Held
 * marks are kept apart from voice gates, so a key let go under the pedal rings on until the pedal
 * lifts.
 */
#include "synth/instruments/piano.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fmath.hpp"
#include "base/numeric.hpp"

namespace synth {

namespace {

// Cannot clash with a real index, as the pool holds at most 64 voices.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Level at which a fade counts as finished. It matches the per-frame multiplier set at creation:
// at 48000 Hz that is about 0.953, which gets here after about 144 frames, or 3 ms.
constexpr float kFadeFloor = 0.001f;

}  // namespace

PianoRuntime create_piano_runtime(std::size_t voices, float sample_rate) {
    PianoRuntime runtime;
    const float rate = std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 48000.0f;
    runtime.sample_rate_ = rate;
    runtime.parameters_ = PianoParameters{};
    runtime.gain_current_ = runtime.parameters_.level;
    runtime.gain_target_ = runtime.parameters_.level;
    // One-pole smoothing with a 15 ms time constant: at 48000 Hz that is 720 frames and a
    // coefficient of about 0.00139, so about 63% of a level change is covered in 15 ms.
    runtime.gain_coefficient_ = static_cast<float>(
        1.0 - base::exp_f64(-1.0 / (std::max(static_cast<double>(rate), 1.0) * 0.015)));

    // 3 ms from 1 to 0.001.
    const float fade_multiplier = static_cast<float>(
        base::exp_f64(-6.9077554 / (std::max(static_cast<double>(rate), 8000.0) * 0.003)));
    const std::size_t count = std::clamp<std::size_t>(voices, 1, PianoRuntime::kMaxVoices);
    runtime.voices_.resize(count);
    // Each voice needs its string from the start, because `sounding()` dereferences the pointer
    // unchecked.
    for (PianoVoice& voice : runtime.voices_) {
        voice.string = std::make_unique<ModalString>(rate, runtime.parameters_);
        voice.fade_multiplier = fade_multiplier;
    }
    return runtime;
}

void set_piano_parameters(PianoRuntime& runtime, const PianoParameters& parameters) {
    runtime.parameters_ = parameters.sanitized();
    // Only the target moves here; rendering brings the current gain to it, which avoids a jump in
    // level.
    runtime.gain_target_ = runtime.parameters_.level;
    for (PianoVoice& voice : runtime.voices_) voice.string->set_parameters(runtime.parameters_);
}

std::size_t PianoRuntime::choose_voice(std::uint8_t key) const noexcept {
    // 1. The key's own most recent voice, so a re-struck key re-excites it.
    std::size_t best = kNone;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        const PianoVoice& v = voices_[i];
        if (v.sounding() && v.key == key && (best == kNone || v.stamp > voices_[best].stamp)) {
            best = i;
        }
    }
    if (best != kNone) return best;

    // The longest-started voice among those that pass `eligible`.
    const auto oldest = [this](auto eligible) {
        std::size_t found = kNone;
        for (std::size_t i = 0; i < voices_.size(); ++i) {
            const PianoVoice& v = voices_[i];
            // The strict comparison gives ties to the lowest index. Unused voices have stamp 0, so
            // they go before silent ones that have already played.
            if (eligible(v) && (found == kNone || v.stamp < voices_[found].stamp)) found = i;
        }
        return found;
    };
    // 2. A silent voice; 3. one already on its way out; 4. any.
    best = oldest([](const PianoVoice& v) { return !v.sounding(); });
    if (best != kNone) return best;
    best = oldest([](const PianoVoice& v) { return v.fading != 0 || v.string->releasing(); });
    if (best != kNone) return best;
    // Always finds a voice, since creation makes at least one; the caller indexes with the result
    // unchecked.
    return oldest([](const PianoVoice&) { return true; });
}

void piano_note(PianoRuntime& runtime, std::uint8_t key, float pitch_offset_cents,
                float velocity) noexcept {
    key = std::min<std::uint8_t>(key, 127);
    const float v = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    // The step decides between note-on and note-off: 0.003 gives 0.381 and rounds to 0, while
    // 0.004 gives 0.508 and rounds to 1. A velocity that is not finite became 0 above, so it also
    // ends the note.
    const std::uint8_t b = base::round_sat<std::uint8_t>(v * 127.0f);
    if (b == 0) {
        if (runtime.held_[key] != 0) {
            runtime.held_[key] = 0;
            // With the pedal down only the held mark goes; lifting the pedal later finds the key
            // unmarked and releases it.
            if (runtime.sustain_pedal_ == 0) release_piano_key(runtime, key);
        }
        return;
    }

    runtime.held_[key] = 1;
    PianoVoice& voice = runtime.voices_[runtime.choose_voice(key)];
    runtime.stamp_counter_ += 1;
    // Counting up first keeps stamp 0 for voices that have never played.
    voice.stamp = runtime.stamp_counter_;
    voice.key = key;
    voice.gate = 1;
    // A voice still fading is silenced first; otherwise the new strike would add to the old sound
    // and be faded out with it.
    if (voice.fading != 0) {
        voice.string->clear();
        voice.fading = 0;
        voice.fade_gain = 1.0f;
    }
    voice.string->strike(key, pitch_offset_cents, velocity);
}

void release_piano_key(PianoRuntime& runtime, std::uint8_t key) noexcept {
    for (PianoVoice& voice : runtime.voices_) {
        // The gate alone is not enough: a string that decays by itself goes silent with its gate
        // still set. The pedal is not checked here, so callers must do that.
        if (voice.key == key && voice.gate != 0 && voice.sounding() && voice.fading == 0 &&
            !voice.string->releasing()) {
            voice.gate = 0;
            voice.string->release();
        }
    }
}

void set_sustain_pedal(PianoRuntime& runtime, bool down) noexcept {
    const std::uint8_t wanted = down ? 1 : 0;
    if (runtime.sustain_pedal_ == wanted) return;
    runtime.sustain_pedal_ = wanted;
    if (!down) {
        for (std::uint8_t key = 0; key < 128; ++key) {
            if (runtime.held_[key] == 0) release_piano_key(runtime, key);
        }
    }
}

// Leaves the held marks and the pedal state as they are and releases voices even while the pedal
// is down.
void piano_all_notes_off(PianoRuntime& runtime) noexcept {
    for (PianoVoice& voice : runtime.voices_) {
        voice.gate = 0;
        if (voice.sounding() && voice.fading == 0 && !voice.string->releasing()) {
            voice.string->release();
        }
    }
}

void piano_hard_reset(PianoRuntime& runtime) noexcept {
    for (PianoVoice& voice : runtime.voices_) {
        voice.gate = 0;
        if (voice.sounding()) {
            // Only marks the voice; the fade advances in `render_voice`, so the voice counts as
            // sounding until enough frames are rendered.
            voice.fading = 1;
            voice.fade_gain = 1.0f;
        }
    }
}

// Adds to the scratch buffers, so the caller must zero them first and pass at most kBlock frames.
void PianoRuntime::render_voice(PianoVoice& voice, std::size_t frames) noexcept {
    ModalString& string = *voice.string;
    for (std::size_t i = 0; i < frames && string.active(); ++i) {
        float l = 0.0f;
        float r = 0.0f;
        string.frame(l, r);
        if (voice.fading != 0) {
            l *= voice.fade_gain;
            r *= voice.fade_gain;
            voice.fade_gain *= voice.fade_multiplier;
            if (voice.fade_gain < kFadeFloor) {
                // Clearing makes the string inactive, which ends the loop after this frame is
                // added. The fade state is reset so that the voice can be reused at full gain.
                string.clear();
                voice.fading = 0;
                voice.fade_gain = 1.0f;
            }
        }
        scratch_left_[i] += l;
        scratch_right_[i] += r;
    }
}

void render_piano(PianoRuntime& runtime, std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const bool any_sounding = std::any_of(runtime.voices_.begin(), runtime.voices_.end(),
                                          [](const PianoVoice& v) { return v.sounding(); });
    if (!any_sounding) {
        // Only the output gain moves, as it would have frame by frame.
        const double keep = base::pow_f64(1.0 - static_cast<double>(runtime.gain_coefficient_),
                                          static_cast<double>(n));
        // Each frame would shrink the distance to the target by the same factor, so n frames
        // shrink it by that factor to the power n. At 48000 Hz, going from 0.9 to 0.5 over 720
        // frames leaves about 0.647.
        runtime.gain_current_ = static_cast<float>(
            runtime.gain_target_ + (runtime.gain_current_ - runtime.gain_target_) * keep);
        return;
    }

    for (std::size_t start = 0; start < n; start += PianoRuntime::kBlock) {
        // The last sub-block may be short: 600 frames are rendered as 256, 256 and 88.
        const std::size_t frames = std::min(PianoRuntime::kBlock, n - start);
        runtime.scratch_left_.fill(0.0f);
        runtime.scratch_right_.fill(0.0f);
        for (PianoVoice& voice : runtime.voices_) {
            if (voice.sounding()) runtime.render_voice(voice, frames);
        }
        // The gain steps once per frame after all voices are summed; inside the voice loop, its
        // speed would depend on how many voices sound.
        for (std::size_t i = 0; i < frames; ++i) {
            runtime.gain_current_ +=
                (runtime.gain_target_ - runtime.gain_current_) * runtime.gain_coefficient_;
            left[start + i] += runtime.scratch_left_[i] * runtime.gain_current_;
            right[start + i] += runtime.scratch_right_[i] * runtime.gain_current_;
        }
    }
}

}  // namespace synth
