// The built-in drum bank itself: a few tests, since each unpacks 11 MB.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "player/library/packed.hpp"
#include "synth/voice/pool.hpp"

namespace {

std::vector<float> play(const player::SoundBankRef& bank, std::uint8_t key) {
    auto voice = synth::create_soundfont_voice(bank, 48000, 16);
    EXPECT_TRUE(voice) << voice.error().to_string();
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
        EXPECT_TRUE((*bank)->has_preset(128, program)) << program;
    }
    for (std::uint8_t key : {36, 38, 42}) {
        const std::vector<float> first = play(*bank, key);
        double energy = 0;
        for (float v : first) energy += static_cast<double>(v) * v;
        EXPECT_GT(energy, 1.0) << "key " << int(key);
        EXPECT_TRUE(first == play(*bank, key)) << "key " << int(key);
    }
}

TEST(DrumBankThreads, FirstUseOnSeveralThreadsBuildsOneBank) {
    std::vector<player::SoundBankRef> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            auto bank = player::get_sound_bank(player::kDrumsBank);
            if (bank) seen[t] = *bank;
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(seen[0]);
    for (const auto& bank : seen) EXPECT_EQ(bank, seen[0]);
}

}  // namespace
