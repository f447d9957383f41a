#pragma once

namespace synth {

// Sound controls of the modal piano. Every value is taken through
// `sanitized()` before use: a value that is not finite falls back to its
// default, then each is clamped to its range.
struct PianoParameters {
    float brightness = 0.62f;       // 0..1: output low-pass and width of the struck spectrum
    float hammer_hardness = 0.52f;  // 0..1: attack time, hammer-noise length and level
    float sustain = 0.68f;          // 0..1: length of both decay stages
    float stereo_width = 0.72f;     // 0..1: pan spread and detune of a partial's two oscillators
    float release_ms = 650.0f;      // 20..5000: release time base in milliseconds
    float tuning_cents = 0.0f;      // -100..100: global tuning offset
    float level = 0.9f;             // 0..4: output gain

    [[nodiscard]] PianoParameters sanitized() const noexcept;

    bool operator==(const PianoParameters&) const = default;
};

}  // namespace synth
