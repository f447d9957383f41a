// The modal piano's sound, pinned: a fixed phrase rendered at 48 kHz and at
// 44.1 kHz must give the same samples, bit for bit, on every machine and in
// every build. A change to the sound regenerates the goldens on purpose
// (VANTORELLE_GOLDEN=1) and shows in review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "golden/audio.hpp"
#include "golden/golden.hpp"
#include "synth/synth.hpp"

namespace {

// One step of the phrase, at a time in milliseconds from its start.
struct Step {
    int at_ms;
    enum Kind { Pedal, Strike, Release } kind;
    std::uint8_t key = 0;
    float velocity = 0.0f;  // Strike: velocity; Pedal: 1 down, 0 up
};

// A chord held with the pedal, a staccato note once the pedal is up, a key
// struck again while it still sounds, and a high and a low key together.
const std::vector<Step>& phrase() {
    static const std::vector<Step> steps = {
        {0, Step::Pedal, 0, 1.0f},       {0, Step::Strike, 60, 0.70f},
        {0, Step::Strike, 64, 0.55f},    {0, Step::Strike, 67, 0.62f},
        {250, Step::Release, 60},        {250, Step::Release, 64},
        {250, Step::Release, 67},        {500, Step::Pedal, 0, 0.0f},
        {600, Step::Strike, 72, 0.90f},  {640, Step::Release, 72},
        {800, Step::Strike, 62, 0.50f},  {900, Step::Strike, 62, 0.80f},
        {1100, Step::Release, 62},       {1000, Step::Strike, 103, 0.75f},
        {1000, Step::Strike, 21, 0.85f}, {1300, Step::Release, 103},
        {1300, Step::Release, 21},
    };
    return steps;
}

constexpr int kLengthMs = 1500;

// Renders the phrase in blocks that end on its steps (a step takes effect at
// the first frame at or after its time).
std::string render_phrase(float sample_rate) {
    synth::PianoRuntime piano = synth::create_piano_runtime(16, sample_rate);
    std::vector<Step> steps = phrase();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.at_ms < b.at_ms; });
    const auto frame_at = [&](int ms) {
        return static_cast<std::size_t>(static_cast<std::int64_t>(ms) *
                                        static_cast<std::int64_t>(sample_rate) / 1000);
    };
    const std::size_t frames = frame_at(kLengthMs);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    std::size_t done = 0;
    const auto render_to = [&](std::size_t end) {
        while (done < end) {
            const std::size_t n = std::min<std::size_t>(end - done, 300);
            synth::render_piano(piano, std::span(left).subspan(done, n),
                                std::span(right).subspan(done, n));
            done += n;
        }
    };
    for (const Step& step : steps) {
        render_to(frame_at(step.at_ms));
        switch (step.kind) {
            case Step::Pedal:
                synth::set_sustain_pedal(piano, step.velocity > 0.5f);
                break;
            case Step::Strike:
                synth::piano_note(piano, step.key, 0.0f, step.velocity);
                break;
            case Step::Release:
                synth::release_piano_key(piano, step.key);
                break;
        }
    }
    render_to(frames);
    const std::size_t ms = static_cast<std::size_t>(sample_rate) / 1000;
    return golden::stereo_text(
        left, right, {1, 5 * ms, 120 * ms, 450 * ms, 610 * ms, 905 * ms, 1010 * ms, 1499 * ms});
}

TEST(PianoGolden, PhraseAtFortyEightKilohertz) {
    EXPECT_GOLDEN("c/synth-core/tests/golden/piano-phrase-48000.txt", render_phrase(48000.0f));
}

TEST(PianoGolden, PhraseAtFortyFourPointOneKilohertz) {
    EXPECT_GOLDEN("c/synth-core/tests/golden/piano-phrase-44100.txt", render_phrase(44100.0f));
}

}  // namespace
