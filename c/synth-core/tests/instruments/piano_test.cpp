/*
 * Drives the piano runtime through its public functions and checks limits, note handling, voice
 * stealing, the pedal, damping, silencing and the rendered samples. A typical test creates its own
 * runtime, sends notes, lets time pass by rendering, then reads the voices' state or the samples.
 * Time moves with rendered frames, so the number of frames between two events is part of what is
 * tested. At 48 kHz, 480 frames are 10 ms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth/synth.hpp"

namespace {

using synth::PianoParameters;
using synth::PianoRuntime;

// One vector per channel. Code that walks both channels uses the length of `left`, so the two must
// be equally long.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Renders `frames` frames in calls of at most `block` frames into zeroed buffers.
Stereo render(PianoRuntime& piano, std::size_t frames, std::size_t block = 256) {
    // The buffers start at zero because the piano adds into its output; what comes back is then
    // the piano's signal alone.
    Stereo out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    // The block size must not be zero, or the loop would not advance. With 600 frames and the
    // default block the calls are 256, 256 and 88 frames.
    for (std::size_t start = 0; start < frames; start += block) {
        const std::size_t n = std::min(block, frames - start);
        synth::render_piano(piano, std::span(out.left).subspan(start, n),
                            std::span(out.right).subspan(start, n));
    }
    return out;
}

// Sums the squares of both channels in double, where even the square of the smallest float is not
// lost. A result of exactly 0.0 therefore means that every sample is zero, which the silence tests
// rely on.
double energy(const Stereo& s) {
    double sum = 0.0;
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        sum += static_cast<double>(s.left[i]) * s.left[i] +
               static_cast<double>(s.right[i]) * s.right[i];
    }
    return sum;
}

int sounding_voices(const PianoRuntime& piano) {
    return static_cast<int>(std::count_if(piano.voices().begin(), piano.voices().end(),
                                          [](const synth::PianoVoice& v) { return v.sounding(); }));
}

// Index of the sounding voice playing `key`, or -1.
int voice_of(const PianoRuntime& piano, std::uint8_t key) {
    const auto voices = piano.voices();
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (voices[i].sounding() && voices[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

const synth::PianoVoice& voice_for(const PianoRuntime& piano, std::uint8_t key) {
    const int i = voice_of(piano, key);
    // A missing voice is recorded as a failure, but the test goes on; the max below then picks
    // voice 0 instead of indexing with -1. The returned reference points into the runtime, and a
    // later steal can give that voice another key.
    EXPECT_GE(i, 0) << "no voice sounds key " << int{key};
    return piano.voices()[static_cast<std::size_t>(std::max(i, 0))];
}

TEST(PianoRuntime, VoiceCountIsClampedToOneToSixtyFour) {
    const struct {
        std::size_t requested;
        std::size_t expected;
    } cases[] = {{0, 1}, {1, 1}, {24, 24}, {64, 64}, {65, 64}, {100, 64}};
    for (const auto& c : cases) {
        EXPECT_EQ(synth::create_piano_runtime(c.requested, 48000.0f).voices().size(), c.expected)
            << c.requested;
    }
}

// Non-finite rates take the 48000 default, while finite ones below the floor, negative ones
// included, rise to 8000.
TEST(PianoRuntime, SampleRateFallsBackOrRisesToTheFloor) {
    const struct {
        float requested;
        float expected;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 48000.0f},
                 {std::numeric_limits<float>::infinity(), 48000.0f},
                 {-44100.0f, 8000.0f},
                 {4000.0f, 8000.0f},
                 {44100.0f, 44100.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(synth::create_piano_runtime(4, c.requested).sample_rate(), c.expected)
            << c.requested;
    }
}

TEST(PianoParameters, NonFiniteTakesTheDefaultAndEverythingIsClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative infinity takes the field's default and is not clamped to its lower bound: the
    // second field becomes 0.52, not 0. The finite fields are clamped, so 1.5 gives 1, -0.5 gives
    // 0, 1 gives 20, 250 gives 100 and 9 gives 4.
    const float inf = std::numeric_limits<float>::infinity();
    const PianoParameters p =
        PianoParameters{nan, -inf, 1.5f, -0.5f, 1.0f, 250.0f, 9.0f}.sanitized();
    EXPECT_EQ(p, (PianoParameters{0.62f, 0.52f, 1.0f, 0.0f, 20.0f, 100.0f, 4.0f}));
    // The last three fields now leave their ranges at the opposite ends: 9000 gives 5000, -250
    // gives -100 and -1 gives 0. The first four are in range and must pass unchanged.
    const PianoParameters q =
        PianoParameters{0.3f, 0.4f, 0.5f, 0.6f, 9000.0f, -250.0f, -1.0f}.sanitized();
    EXPECT_EQ(q, (PianoParameters{0.3f, 0.4f, 0.5f, 0.6f, 5000.0f, -100.0f, 0.0f}));
    EXPECT_EQ(PianoParameters{}.sanitized(), PianoParameters{});
}

TEST(PianoNote, VelocityThatRoundsToZeroIsANoteOff) {
    PianoRuntime piano = synth::create_piano_runtime(4, 48000.0f);
    synth::piano_note(piano, 60, 0.0f, 0.003f);  // round(0.381) = 0
    EXPECT_EQ(sounding_voices(piano), 0);
    EXPECT_FALSE(piano.key_held(60));

    synth::piano_note(piano, 60, 0.0f, 0.8f);
    EXPECT_TRUE(piano.key_held(60));
    render(piano, 480);
    // The same tiny velocity now meets a held key and acts as its key-up: the voice goes on
    // sounding, but its string is releasing and its gate is 0.
    synth::piano_note(piano, 60, 0.0f, 0.003f);
    EXPECT_FALSE(piano.key_held(60));
    EXPECT_TRUE(voice_for(piano, 60).string->releasing());
    EXPECT_EQ(voice_for(piano, 60).gate, 0);

    // Velocity 0.004 rounds to 1: a very soft note, not a note-off.
    synth::piano_note(piano, 64, 0.0f, 0.004f);
    // 0.004 x 127 = 0.508, which rounds up to 1.
    EXPECT_TRUE(piano.key_held(64));
    EXPECT_GE(voice_of(piano, 64), 0);
}

TEST(PianoNote, KeysAboveTheRangeTakeTheTopKey) {
    PianoRuntime piano = synth::create_piano_runtime(2, 48000.0f);
    synth::piano_note(piano, 200, 0.0f, 0.5f);
    // The query clamps just as the strike does, so 200 and 127 name the same key. Key 72 must stay
    // up: it is what 200 would become if the high bit were dropped instead.
    EXPECT_TRUE(piano.key_held(127));
    EXPECT_TRUE(piano.key_held(200));
    EXPECT_FALSE(piano.key_held(200 - 128));
    EXPECT_GE(voice_of(piano, 127), 0);
}

TEST(PianoVoices, StrikingAKeyAgainReusesItsVoice) {
    PianoRuntime piano = synth::create_piano_runtime(8, 48000.0f);
    synth::piano_note(piano, 60, 0.0f, 0.7f);
    const int first = voice_of(piano, 60);
    const std::uint64_t first_stamp = piano.voices()[static_cast<std::size_t>(first)].stamp;
    render(piano, 2400);
    synth::piano_note(piano, 60, 0.0f, 0.0f);  // released, still sounding
    synth::piano_note(piano, 60, 0.0f, 0.9f);
    render(piano, 2400);
    synth::piano_note(piano, 60, 0.0f, 0.9f);
    EXPECT_EQ(sounding_voices(piano), 1);
    EXPECT_EQ(voice_of(piano, 60), first);
    const synth::PianoVoice& voice = piano.voices()[static_cast<std::size_t>(first)];
    // Each strike gives the voice a newer stamp, so a key struck again no longer counts as old
    // when a voice has to be stolen. It also undoes the earlier key-up: the string stops releasing
    // and the gate returns to 1.
    EXPECT_GT(voice.stamp, first_stamp);
    EXPECT_FALSE(voice.string->releasing());
    EXPECT_EQ(voice.gate, 1);
}

TEST(PianoVoices, StealingPrefersSilentThenFadingOrReleasingThenOldest) {
    PianoRuntime piano = synth::create_piano_runtime(3, 48000.0f);
    synth::piano_note(piano, 60, 0.0f, 0.7f);
    synth::piano_note(piano, 62, 0.0f, 0.7f);
    synth::piano_note(piano, 64, 0.0f, 0.7f);
    EXPECT_EQ(voice_of(piano, 60), 0);
    EXPECT_EQ(voice_of(piano, 62), 1);
    EXPECT_EQ(voice_of(piano, 64), 2);
    render(piano, 256);

    // All sounding, none releasing: the oldest voice (key 60) is taken.
    synth::piano_note(piano, 65, 0.0f, 0.7f);
    EXPECT_EQ(voice_of(piano, 65), 0);
    EXPECT_EQ(voice_of(piano, 60), -1);

    // A releasing voice goes before an older held one.
    synth::piano_note(piano, 64, 0.0f, 0.0f);
    // Key 64 has the newer stamp of the two candidates, yet its voice 2 is taken because it is
    // releasing; key 62 in voice 1 is older but still held. Choosing by age alone would fail here.
    synth::piano_note(piano, 67, 0.0f, 0.7f);
    EXPECT_EQ(voice_of(piano, 67), 2);
    EXPECT_EQ(voice_of(piano, 62), 1);

    // A stolen voice plays its new key straight away, not released.
    EXPECT_FALSE(piano.voices()[2].string->releasing());
    EXPECT_EQ(piano.voices()[2].gate, 1);
    EXPECT_EQ(sounding_voices(piano), 3);
}

TEST(PianoVoices, SilentVoicesAreReusedOldestFirst) {
    PianoRuntime piano = synth::create_piano_runtime(3, 48000.0f);
    synth::piano_note(piano, 60, 0.0f, 0.7f);
    synth::piano_note(piano, 62, 0.0f, 0.7f);
    synth::piano_hard_reset(piano);
    // 10 ms of rendering outlasts the 3 ms reset fade. Without it the voices would still be
    // sounding, and the test would exercise the stealing of fading voices instead.
    render(piano, 480);
    ASSERT_EQ(sounding_voices(piano), 0);
    // Voice 2 was never used (stamp 0), so it goes first; then voice 0.
    synth::piano_note(piano, 70, 0.0f, 0.7f);
    synth::piano_note(piano, 71, 0.0f, 0.7f);
    EXPECT_EQ(voice_of(piano, 70), 2);
    // Voice 0 comes before voice 1 because key 60 was struck before key 62; falling silent does
    // not clear that order.
    EXPECT_EQ(voice_of(piano, 71), 0);
}

TEST(PianoPedal, KeyUpUnderThePedalRingsUntilThePedalGoesUp) {
    PianoRuntime piano = synth::create_piano_runtime(4, 48000.0f);
    synth::set_sustain_pedal(piano, true);
    EXPECT_TRUE(piano.sustain_pedal_down());
    synth::piano_note(piano, 60, 0.0f, 0.7f);
    synth::piano_note(piano, 64, 0.0f, 0.7f);
    render(piano, 4800);
    synth::piano_note(piano, 60, 0.0f, 0.0f);  // key up, pedal down
    EXPECT_FALSE(piano.key_held(60));
    // The key is up, but the pedal holds the voice: the gate stays 1 and the string does not start
    // its release until the pedal rises.
    EXPECT_FALSE(voice_for(piano, 60).string->releasing());
    EXPECT_EQ(voice_for(piano, 60).gate, 1);
    render(piano, 4800);
    EXPECT_GE(voice_of(piano, 60), 0);

    synth::set_sustain_pedal(piano, true);  // no change: nothing happens
    EXPECT_FALSE(voice_for(piano, 60).string->releasing());

    synth::set_sustain_pedal(piano, false);
    EXPECT_FALSE(piano.sustain_pedal_down());
    EXPECT_TRUE(voice_for(piano, 60).string->releasing());
    // Key 64 is still held down: it keeps sounding.
    EXPECT_FALSE(voice_for(piano, 64).string->releasing());
    EXPECT_EQ(voice_for(piano, 64).gate, 1);
}

// Energy of one note over `frames` after its start, with the key released
// (pedal up), released under the pedal, or held.
double note_energy(bool release, bool pedal, std::size_t frames) {
    // The three cases render the same number of frames before the measured window, which opens
    // 26400 frames (0.55 s) after the strike. Their energies can therefore be compared directly,
    // even for exact equality.
    PianoRuntime piano = synth::create_piano_runtime(2, 48000.0f);
    synth::set_sustain_pedal(piano, pedal);
    synth::piano_note(piano, 48, 0.0f, 0.8f);
    render(piano, 2400);
    if (release) synth::piano_note(piano, 48, 0.0f, 0.0f);
    render(piano, 24000);  // the first half second after the key-up
    return energy(render(piano, frames));
}

TEST(PianoDamping, ReleaseDampsAndThePedalKeepsTheNormalDecay) {
    const double held = note_energy(false, false, 4800);
    const double released = note_energy(true, false, 4800);
    const double pedalled = note_energy(true, true, 4800);
    EXPECT_GT(held, 0.0);
    // Exact equality on purpose: under the pedal a key-up must not alter the signal at all, not
    // even slightly.
    EXPECT_EQ(pedalled, held);
    // 650 ms release base: over 40 dB down half a second after the key-up.
    EXPECT_LT(released, held * 1e-4);
}

TEST(PianoDamping, AReleasedNoteFallsSilentAndStopsCosting) {
    PianoRuntime piano = synth::create_piano_runtime(2, 48000.0f);
    synth::piano_note(piano, 40, 0.0f, 1.0f);
    render(piano, 4800);
    synth::piano_note(piano, 40, 0.0f, 0.0f);
    render(piano, 48000 * 3);
    EXPECT_EQ(sounding_voices(piano), 0);
    const Stereo after = render(piano, 256);
    // Exactly zero, not merely small: a voice that has stopped sounding adds nothing to the zeroed
    // buffers.
    EXPECT_EQ(energy(after), 0.0);
}

TEST(PianoSilencing, AllNotesOffReleasesAndHardResetFadesInThreeMilliseconds) {
    PianoRuntime piano = synth::create_piano_runtime(4, 48000.0f);
    synth::piano_note(piano, 50, 0.0f, 0.9f);
    synth::piano_note(piano, 57, 0.0f, 0.9f);
    render(piano, 960);
    synth::piano_all_notes_off(piano);
    // The gate must be 0 on all four voices, including the two that were not struck; the string is
    // checked just on those that sound.
    for (const synth::PianoVoice& v : piano.voices()) {
        EXPECT_EQ(v.gate, 0);
        if (v.sounding()) {
            EXPECT_TRUE(v.string->releasing());
        }
    }
    EXPECT_EQ(sounding_voices(piano), 2);

    synth::piano_hard_reset(piano);
    EXPECT_EQ(voice_for(piano, 50).fading, 1);
    // One frame short of the 144-frame fade, so both voices must still be there. The two frames
    // rendered next bring the total to 145, just past its end.
    render(piano, 143);
    EXPECT_EQ(sounding_voices(piano), 2);
    // 3 ms at 48 kHz is 144 frames; the gain then falls below 0.001.
    render(piano, 2);
    EXPECT_EQ(sounding_voices(piano), 0);
    for (const synth::PianoVoice& v : piano.voices()) {
        // A finished fade puts its state back, so that the next strike on the voice starts at full
        // gain and not at the faded level.
        EXPECT_EQ(v.fading, 0);
        EXPECT_EQ(v.fade_gain, 1.0f);
    }
}

TEST(PianoSilencing, StrikingAFadingVoiceStartsItClean) {
    PianoRuntime piano = synth::create_piano_runtime(1, 48000.0f);
    synth::piano_note(piano, 60, 0.0f, 0.9f);
    render(piano, 960);
    synth::piano_hard_reset(piano);
    // 48 frames are 1 ms, a third of the fade, so the strike that follows hits a voice that is
    // still fading.
    render(piano, 48);
    synth::piano_note(piano, 60, 0.0f, 0.5f);
    const synth::PianoVoice& v = piano.voices()[0];
    EXPECT_EQ(v.fading, 0);
    EXPECT_EQ(v.fade_gain, 1.0f);

    // Once the hammer noise (seeded per strike) is over, it sounds like a fresh
    // piano striking once.
    PianoRuntime fresh = synth::create_piano_runtime(1, 48000.0f);
    synth::piano_note(fresh, 60, 0.0f, 0.5f);
    const Stereo a = render(piano, 4800);
    const Stereo b = render(fresh, 4800);
    // The noise differs because this is the second strike of one piano and the first of the other.
    // By the length formula in the 16 kHz test below, with F between 0 and 1, the noise lasts at
    // most 0.013 s, or 624 frames at 48 kHz, so from frame 1000 on the samples must match exactly.
    EXPECT_NE(a.left, b.left);
    EXPECT_TRUE(std::equal(a.left.begin() + 1000, a.left.end(), b.left.begin() + 1000));
    EXPECT_TRUE(std::equal(a.right.begin() + 1000, a.right.end(), b.right.begin() + 1000));
}

TEST(PianoEdges, TopKeyAtSixteenKilohertzIsOnlyHammerNoise) {
    PianoRuntime piano = synth::create_piano_runtime(1, 16000.0f);
    synth::piano_note(piano, 127, 0.0f, 1.0f);
    const synth::PianoVoice& v = piano.voices()[0];
    // Key 127 has its fundamental near 12544 Hz, above the limit of 0.45 x 16000 = 7200 Hz, so not
    // even the first partial is kept.
    EXPECT_EQ(v.string->live_partials(), 0);
    // hardness F = 0.52 x 0.52 + 0.48 = 0.7504: round((0.2496 x 0.0045 + 0.0085) x 16000) = 154.
    const Stereo noise = render(piano, 154);
    EXPECT_GT(energy(noise), 0.0);
    // With no partials the voice ends together with its noise: after exactly 154 frames it is free
    // again.
    EXPECT_FALSE(v.sounding());
    EXPECT_EQ(energy(render(piano, 64)), 0.0);
}

TEST(PianoEdges, PartialsAtOrAboveTheLimitAreDropped) {
    // Key 108 at 48 kHz: f0 = 4186 Hz, B = 4.6e-4 x (108/127)^2.2 + 4.2e-5; partial 5 is
    // near 21.5 kHz (below 21.6 kHz), partial 6 above.
    PianoRuntime piano = synth::create_piano_runtime(1, 48000.0f);
    synth::piano_note(piano, 108, 0.0f, 0.6f);
    const double f0 = 440.0 * std::exp2((108.0 - 69.0) / 12.0);
    const double b = 4.6e-4 * std::pow(108.0 / 127.0, 2.2) + 4.2e-5;
    int expected = 0;
    for (int k = 1; k <= 20; ++k) {
        // Partial frequencies rise with k, so the highest k below the limit is also the number of
        // partials kept.
        if (k * f0 * std::sqrt(1.0 + b * k * k) < 0.45 * 48000.0) expected = k;
    }
    EXPECT_EQ(piano.voices()[0].string->live_partials(), expected);
    // Pins the number itself, so that the formula above cannot drift together with the code it
    // checks.
    EXPECT_EQ(expected, 5);

    synth::piano_note(piano, 21, 0.0f, 0.6f);  // the same voice, stolen: all 20 fit
    // The twentieth partial of key 21 lies near 556 Hz, far below the 21600 Hz limit. The count
    // must be worked out afresh for the new key, not carried over from key 108.
    EXPECT_EQ(piano.voices()[0].string->live_partials(), 20);
}

TEST(PianoRender, SilentRenderWritesNothingButMovesTheGain) {
    PianoRuntime piano = synth::create_piano_runtime(2, 48000.0f);
    EXPECT_EQ(piano.output_gain(), 0.9f);
    PianoParameters p;
    p.level = 0.1f;
    synth::set_piano_parameters(piano, p);
    // Setting the level changes the target; the gain itself moves as frames are rendered.
    EXPECT_EQ(piano.output_gain(), 0.9f);

    // Non-zero contents show that a silent piano neither clears nor overwrites the buffers. The
    // lengths differ so that the gain check below also proves that the shorter one counts: 500
    // frames would leave the gain near 0.50, outside the tolerance.
    std::vector<float> left(480, 0.25f);
    std::vector<float> right(500, -0.5f);
    synth::render_piano(piano, left, right);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.25f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == -0.5f; }));

    // 480 frames = 10 ms of a 15 ms smoother: 0.1 + 0.8 x exp(-10/15), about 0.51.
    EXPECT_NEAR(piano.output_gain(), 0.1 + 0.8 * std::exp(-10.0 / 15.0), 1e-4);
    // Zero frames are zero time, so the gain must stay where it was.
    synth::render_piano(piano, std::span(left).first(0), right);
    EXPECT_NEAR(piano.output_gain(), 0.1 + 0.8 * std::exp(-10.0 / 15.0), 1e-4);
}

TEST(PianoRender, AddsIntoTheOutputForTheShorterLength) {
    PianoRuntime a = synth::create_piano_runtime(2, 48000.0f);
    PianoRuntime b = synth::create_piano_runtime(2, 48000.0f);
    synth::piano_note(a, 60, 0.0f, 0.8f);
    synth::piano_note(b, 60, 0.0f, 0.8f);
    std::vector<float> left(700, 1.0f);
    std::vector<float> right(600, 0.0f);
    synth::render_piano(a, left, right);
    const Stereo plain = render(b, 600, 600);
    for (std::size_t i = 0; i < 600; ++i) {
        // Exact equality holds if the finished sample is added to the buffer in one step. Adding
        // voices or partials to the 1.0 one after another would round differently.
        ASSERT_EQ(left[i], 1.0f + plain.left[i]) << i;
        ASSERT_EQ(right[i], plain.right[i]) << i;
    }
    EXPECT_TRUE(std::all_of(left.begin() + 600, left.end(), [](float x) { return x == 1.0f; }));
}

// A short performance: chord, pedal, re-strike, releases, all-notes-off.
Stereo perform(float rate, std::size_t block) {
    PianoRuntime piano = synth::create_piano_runtime(6, rate);
    // Event times become frame counts from the rate alone, so every block size puts each event on
    // the same sample. Inside a stretch, `render` cuts the last call short to end on the event.
    const auto frames = [rate](double seconds) {
        return static_cast<std::size_t>(std::lround(seconds * rate));
    };
    Stereo out;
    const auto play = [&](std::size_t n) {
        const Stereo s = render(piano, n, block);
        out.left.insert(out.left.end(), s.left.begin(), s.left.end());
        out.right.insert(out.right.end(), s.right.begin(), s.right.end());
    };
    synth::piano_note(piano, 48, 0.0f, 0.9f);
    synth::piano_note(piano, 55, 12.5f, 0.6f);
    synth::piano_note(piano, 64, -7.0f, 0.75f);
    play(frames(0.21));
    synth::set_sustain_pedal(piano, true);
    synth::piano_note(piano, 55, 0.0f, 0.0f);
    synth::piano_note(piano, 64, 0.0f, 1.0f);
    synth::piano_note(piano, 79, 0.0f, 0.5f);
    synth::piano_note(piano, 91, 0.0f, 0.5f);
    synth::piano_note(piano, 103, 0.0f, 0.5f);
    // Keys 48, 55, 64, 79, 91 and 103 have taken the six voices, so this strike needs a stolen one
    // as well.
    synth::piano_note(piano, 36, 0.0f, 0.5f);
    synth::piano_note(piano, 100, 0.0f, 0.5f);  // steals
    play(frames(0.33));
    synth::set_sustain_pedal(piano, false);
    synth::piano_note(piano, 64, 0.0f, 0.0f);
    play(frames(0.2));
    synth::piano_all_notes_off(piano);
    play(frames(0.1));
    synth::piano_note(piano, 72, 0.0f, 0.8f);
    play(frames(0.05));
    synth::piano_hard_reset(piano);
    // 10 ms covers the whole reset fade and some silence after it, so the end of the fade is
    // compared too.
    play(frames(0.01));
    return out;
}

// The sanitizer build renders about ten times slower: it checks fewer rates
// and block sizes.
#ifdef VANTORELLE_SANITIZED
constexpr float kRates[] = {16000.0f, 44100.0f, 192000.0f};
constexpr std::size_t kBlocks[] = {1, 333};
#else
constexpr float kRates[] = {16000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
// From one frame per call, through a size that is not a power of two, to one longer than some
// whole stretches: at 16 kHz the first stretch is 3360 frames.
constexpr std::size_t kBlocks[] = {1, 64, 333, 4096};
#endif

TEST(PianoDeterminism, SameNotesGiveTheSameSamplesAtEveryBlockSize) {
    for (const float rate : kRates) {
        SCOPED_TRACE(rate);
        const Stereo reference = perform(rate, 256);
        double peak = 0.0;
        for (std::size_t i = 0; i < reference.left.size(); ++i) {
            // Checked before the comparisons, since a NaN is not equal even to itself and would
            // look like a block-size difference.
            ASSERT_TRUE(std::isfinite(reference.left[i]) && std::isfinite(reference.right[i]));
            peak = std::max(
                {peak, std::abs(double{reference.left[i]}), std::abs(double{reference.right[i]})});
        }
        // The lower bound makes sure the comparison is not between silent buffers; the upper one
        // catches a sum that runs away.
        EXPECT_GT(peak, 0.05);
        EXPECT_LT(peak, 4.0);
        for (const std::size_t block : kBlocks) {
            const Stereo again = perform(rate, block);
            EXPECT_TRUE(again.left == reference.left && again.right == reference.right)
                << "block " << block;
        }
    }
}

TEST(PianoStereo, BassLeansLeftAndTrebleRight) {
    for (const auto& [key, left_louder] : {std::pair{30, true}, std::pair{100, false}}) {
        PianoRuntime piano = synth::create_piano_runtime(1, 48000.0f);
        synth::piano_note(piano, static_cast<std::uint8_t>(key), 0.0f, 0.8f);
        // 0.2 s of a single voice, so the balance between the channels comes from this key alone.
        const Stereo s = render(piano, 9600);
        double l = 0.0;
        double r = 0.0;
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            l += double{s.left[i]} * s.left[i];
            r += double{s.right[i]} * s.right[i];
        }
        EXPECT_EQ(l > r, left_louder) << key;
    }
}

}  // namespace
