/*
 * Tests SoundFont voices by the samples they produce. Helpers create a voice on the shared small
 * bank, render it in blocks and reduce the result to an energy or a distance. Rendering advances
 * the voice, so the order and length of the `render` calls decide which stretch of sound a test
 * examines; several calls discard their result just to move time forward.
 */
#include "synth/voice/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace {

using synth::SoundFontVoice;

struct Stereo {
    std::vector<float> left, right;
    // Compares the samples exactly, with no tolerance.
    bool operator==(const Stereo&) const = default;
};

SoundFontVoice make_voice(std::uint32_t rate = 48000, std::size_t polyphony = 16) {
    auto voice = synth::create_soundfont_voice(voice_test::small_bank(), rate, polyphony);
    if (!voice) ADD_FAILURE() << voice.error().to_string();
    return std::move(*voice);
}

// Continues from wherever the voice stands. The last block may be shorter: 1000 frames are
// rendered as 256, 256, 256 and 232.
Stereo render(SoundFontVoice& voice, std::size_t frames, std::size_t block = 256) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        synth::render_soundfont_voice(voice, std::span(out.left).subspan(at, n),
                                      std::span(out.right).subspan(at, n));
    }
    return out;
}

// Sums the squares of both channels. In double precision even the smallest float has a non-zero
// square, so a result of exactly 0.0 means that every sample is zero.
double energy(const Stereo& s) {
    double sum = 0;
    for (float v : s.left) sum += static_cast<double>(v) * v;
    for (float v : s.right) sum += static_cast<double>(v) * v;
    return sum;
}

// Note on at frame 0 and 700, note off at 2500, rendered in blocks of `block`
// frames that are split at the events.
Stereo play_pattern(std::uint32_t rate, std::size_t block) {
    SoundFontVoice voice = make_voice(rate);
    struct Event {
        std::size_t frame;
        int kind;  // 0 on, 1 off
        std::uint8_t key;
    };
    // Must stay sorted by frame, because the loop below looks only at the next event. Key 67 is
    // never released and sounds on after key 60 ends.
    const Event events[] = {{0, 0, 60}, {700, 0, 67}, {2500, 1, 60}};
    constexpr std::size_t kFrames = 6000;
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::size_t at = 0, next = 0;
    while (at < kFrames) {
        // Applies every event due at this frame before rendering it. This also leaves the next
        // event strictly ahead, so the block length below can't become zero and stall the loop.
        while (next < std::size(events) && events[next].frame == at) {
            if (events[next].kind == 0) {
                synth::program_note_on(voice, 0, 1, events[next].key, 100);
            } else {
                synth::soundfont_note_off(voice, 0, events[next].key);
            }
            ++next;
        }
        std::size_t n = std::min(block, kFrames - at);
        // Cuts the block short at the next event. With blocks of 333, the one starting at frame
        // 666 is cut to 34 frames, so the note at 700 starts on its exact frame.
        if (next < std::size(events)) n = std::min(n, events[next].frame - at);
        synth::render_soundfont_voice(voice, std::span(out.left).subspan(at, n),
                                      std::span(out.right).subspan(at, n));
        at += n;
    }
    return out;
}

TEST(SoundFontVoice, OutputIsTheSameAtEveryBlockSize) {
    for (std::uint32_t rate : {48000u, 192000u, 96001u}) {
        const Stereo reference = play_pattern(rate, 4096);
        // Rules out silence, which would make the comparisons below pass trivially.
        EXPECT_GT(energy(reference), 1.0) << rate;
        for (std::size_t block : {1u, 64u, 333u}) {
            EXPECT_TRUE(play_pattern(rate, block) == reference) << rate << " Hz, block " << block;
        }
    }
}

// The rejected rates lie one step outside the accepted ends, 16000 and 192000. A null `error`
// marks a row whose voice must be created, report the requested rate and make sound.
TEST(SoundFontVoice, AcceptsTheEngineRatesOnly) {
    const struct {
        std::uint32_t rate;
        std::size_t polyphony;
        const char* error;
    } cases[] = {
        {15999, 16, "unsupported sample rate: 15999"},
        {192001, 16, "unsupported sample rate: 192001"},
        {16000, 12, nullptr},
        {44100, 48, nullptr},
        {96000, 16, nullptr},
        {192000, 16, nullptr},
        {48000, 0, "invalid input: polyphony 0 is not accepted by the synthesizer"},
    };
    for (const auto& c : cases) {
        auto voice = synth::create_soundfont_voice(voice_test::small_bank(), c.rate, c.polyphony);
        if (c.error) {
            ASSERT_FALSE(voice) << c.rate;
            EXPECT_EQ(voice.error().to_string(), c.error);
        } else {
            ASSERT_TRUE(voice) << c.rate << ": " << voice.error().to_string();
            EXPECT_EQ(voice->sample_rate(), c.rate);
            synth::program_note_on(*voice, 0, 0, 60, 100);
            EXPECT_GT(energy(render(*voice, 2048)), 1.0) << c.rate;
        }
    }
}

TEST(SoundFontVoice, OutOfRangeBytesDoNothing) {
    SoundFontVoice voice = make_voice();
    // Each note-on has one argument just past its range (channel 16, then program, key and
    // velocity 128) and the others valid, so no call can be ignored for another reason.
    synth::program_note_on(voice, 16, 0, 60, 100);
    synth::program_note_on(voice, 0, 128, 60, 100);
    synth::program_note_on(voice, 0, 0, 128, 100);
    synth::program_note_on(voice, 0, 0, 60, 128);
    synth::soundfont_note_off(voice, 16, 60);
    EXPECT_EQ(energy(render(voice, 1024)), 0.0);
}

TEST(SoundFontVoice, VelocityZeroIsANoteOff) {
    SoundFontVoice held = make_voice(), stopped = make_voice();
    synth::program_note_on(held, 0, 0, 60, 100);
    synth::program_note_on(stopped, 0, 0, 60, 100);
    render(held, 512);
    render(stopped, 512);
    synth::program_note_on(stopped, 0, 0, 60, 0);
    render(held, 1024);
    render(stopped, 1024);  // the release
    // The held voice got the same calls except the velocity-zero one, which shows that the silence
    // of the other comes from that call and not from the note dying away by itself.
    EXPECT_GT(energy(render(held, 1024)), 1.0);
    EXPECT_EQ(energy(render(stopped, 1024)), 0.0);
}

TEST(SoundFontVoice, PercussionChannelPlaysPresetBank128) {
    // Bank 0 and bank 128 hold different tones under the same program number.
    SoundFontVoice melodic = make_voice(), percussion = make_voice();
    synth::program_note_on(melodic, 0, 0, 60, 100);
    synth::program_note_on(percussion, 9, 0, 60, 100);
    const Stereo a = render(melodic, 2048), b = render(percussion, 2048);
    // Needed beside the inequality, since a silent percussion channel would also differ from the
    // melodic one.
    EXPECT_GT(energy(b), 1.0);
    EXPECT_FALSE(a == b);

    SoundFontVoice kit1 = make_voice();
    synth::program_note_on(kit1, 9, 1, 60, 100);
    EXPECT_FALSE(render(kit1, 2048) == b);
}

// Sum of squared differences over the left channel only; `b` must be at least as long as `a`.
double distance(const Stereo& a, const Stereo& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        const double d = static_cast<double>(a.left[i]) - b.left[i];
        sum += d * d;
    }
    return sum;
}

TEST(SoundFontVoice, HardAllNotesOffStopsNotesAndTheNextNoteKeepsItsProgram) {
    SoundFontVoice voice = make_voice();
    synth::program_note_on(voice, 0, 1, 60, 100);
    render(voice, 640);
    synth::soundfont_all_notes_off(voice, true);
    render(voice, 1024);  // the library's anti-click fade
    EXPECT_EQ(energy(render(voice, 1024)), 0.0);

    // The reset returned the channel to program 0; the note sets its own.
    synth::program_note_on(voice, 0, 1, 64, 90);
    const Stereo after_reset = render(voice, 2048);
    SoundFontVoice program0 = make_voice(), program1 = make_voice();
    synth::program_note_on(program0, 0, 0, 64, 90);
    synth::program_note_on(program1, 0, 1, 64, 90);
    const double to_program1 = distance(after_reset, render(program1, 2048));
    // A relative bound: the note must be over ten times closer, in squared difference, to a fresh
    // program 1 voice than to a fresh program 0 voice, whatever the loudness.
    EXPECT_LT(to_program1, 0.1 * distance(after_reset, render(program0, 2048)));
}

TEST(SoundFontVoice, SoftAllNotesOffLetsNotesRelease) {
    SoundFontVoice voice = make_voice();
    synth::program_note_on(voice, 0, 0, 60, 100);
    // A second channel is sounding too, so releasing channel 0 alone would not pass.
    synth::program_note_on(voice, 9, 0, 40, 100);
    render(voice, 512);
    synth::soundfont_all_notes_off(voice, false);
    render(voice, 2048);  // the fixture's release is short
    EXPECT_EQ(energy(render(voice, 1024)), 0.0);
}

TEST(SoundFontVoice, RenderFillsTheShorterLengthAndClearsTheRest) {
    SoundFontVoice voice = make_voice();
    synth::program_note_on(voice, 0, 0, 60, 127);
    // The 1.0 prefill reveals samples that were not written. The shorter buffer has 48 frames, so
    // left samples 0 to 47 must carry sound and 48 to 63 must be zero.
    std::vector<float> left(64, 1.0f), right(48, 1.0f);
    synth::render_soundfont_voice(voice, left, right);
    EXPECT_TRUE(std::all_of(left.begin() + 48, left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::any_of(left.begin(), left.begin() + 48, [](float v) { return v != 0.0f; }));
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + 48, [](float v) { return v != 1.0f; }));
}

}  // namespace
