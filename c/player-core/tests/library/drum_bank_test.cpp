// The built-in drum bank itself: a few tests, since each unpacks 11 MB.
#include <gtest/gtest.h>

#include <span>
#include <thread>
#include <vector>

#include "golden/audio.hpp"
#include "golden/golden.hpp"
#include "player/library/packed.hpp"
#include "synth/voice/pool.hpp"

namespace {

// Renders one hit on channel 9 for 12,000 frames, a quarter of a second, and returns the left
// samples followed by the right. Each call creates its own voice, so no earlier hit can colour the
// result.
std::vector<float> play(const player::SoundBankRef& bank, std::uint8_t key) {
    auto voice = synth::create_soundfont_voice(bank, 48000, 16);
    EXPECT_TRUE(voice) << voice.error().to_string();
    // An ASSERT cannot be used in a function that returns a value. The empty result has no energy,
    // so the caller's first check fails as well.
    if (!voice) return {};
    synth::program_note_on(*voice, 9, 0, key, 110);
    std::vector<float> left(12000), right(12000);
    synth::render_soundfont_voice(*voice, left, right);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST(DrumBank, UnpacksVerifiesAndPlaysKickSnareAndHiHat) {
    auto bank = player::get_sound_bank(player::kDrumsBank);
    ASSERT_TRUE(bank) << bank.error().to_string();
    for (std::uint16_t program = 0; program <= 3; ++program) {
        // Bank 128 is where SoundFont files keep their percussion presets.
        EXPECT_TRUE((*bank)->has_preset(128, program)) << program;
    }
    for (std::uint8_t key : {36, 38, 42}) {
        const std::vector<float> first = play(*bank, key);
        double energy = 0;
        // The squares are summed over both channels, so a silent or nearly silent hit fails the
        // check below.
        for (float v : first) energy += static_cast<double>(v) * v;
        EXPECT_GT(energy, 1.0) << "key " << int(key);
        // The second hit comes from a new voice and must match bit for bit, which shows that
        // playing leaves no trace in the shared bank.
        EXPECT_TRUE(first == play(*bank, key)) << "key " << int(key);
    }
}

// The SoundFont drum voice over the built-in bank, pinned sample for sample:
// kick, snare, closed and open hi-hat, each at a loud and a soft velocity, one
// hit every 125 ms, each let go after 50 ms.
TEST(DrumBank, PhraseMatchesItsGolden) {
    auto bank = player::get_sound_bank(player::kDrumsBank);
    ASSERT_TRUE(bank) << bank.error().to_string();
    auto voice = synth::create_soundfont_voice(*bank, 48000, 16);
    ASSERT_TRUE(voice) << voice.error().to_string();
    constexpr std::size_t kStep = 6000, kHold = 2400;
    const struct {
        std::uint8_t key, velocity;
    } hits[] = {{36, 120}, {38, 120}, {42, 120}, {46, 120}, {36, 50}, {38, 50}, {42, 50}, {46, 50}};
    // Eight hits of 6,000 frames and a tail of 12,000 make 60,000 frames.
    const std::size_t frames = std::size(hits) * kStep + 12000;
    std::vector<float> left(frames), right(frames);
    std::size_t done = 0;
    // Renders from the last position up to `end` and moves the position there. Calls must not go
    // backwards, since end - done is unsigned and would wrap.
    const auto render_to = [&](std::size_t end) {
        synth::render_soundfont_voice(*voice, std::span(left).subspan(done, end - done),
                                      std::span(right).subspan(done, end - done));
        done = end;
    };
    for (std::size_t i = 0; i < std::size(hits); ++i) {
        // The audio before a hit must be rendered first, because a note event takes effect where
        // rendering stands. Hit 1 starts at 6,000 and is let go at 8,400; for hit 0 this renders
        // nothing.
        render_to(i * kStep);
        synth::program_note_on(*voice, 9, 0, hits[i].key, hits[i].velocity);
        render_to(i * kStep + kHold);
        synth::soundfont_note_off(*voice, 9, hits[i].key);
    }
    render_to(frames);
    // The listed positions include one 10 frames into each of the eight hits, and the last,
    // 59,999, is the final frame.
    EXPECT_GOLDEN("c/player-core/tests/golden/drum-bank-phrase.txt",
                  golden::stereo_text(left, right,
                                      {10, 500, 6010, 12'010, 18'010, 18'500, 24'010, 30'010,
                                       36'010, 42'010, 42'500, 59'999}));
}

TEST(DrumBankThreads, FirstUseOnSeveralThreadsBuildsOneBank) {
    std::vector<player::SoundBankRef> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // Each thread writes only its own slot and the slots are read after the joins, so no lock
        // is needed. A failed lookup leaves its slot empty.
        threads.emplace_back([&seen, t] {
            auto bank = player::get_sound_bank(player::kDrumsBank);
            if (bank) seen[t] = *bank;
        });
    }
    for (auto& thread : threads) thread.join();
    // Without this check, four failed lookups would leave four equal empty refs and the comparison
    // below would pass.
    ASSERT_TRUE(seen[0]);
    for (const auto& bank : seen) EXPECT_EQ(bank, seen[0]);
}

}  // namespace
