/*
 * Strikes, releases, mixes, silences and renders a drum and a keys engine under an allocation
 * trap, expecting no heap use. Engine, mix and buffers are made before the trap, which starts anew
 * for each role, so their own allocations do not count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "player/stream/voice.hpp"

namespace player {
namespace {

using alloc_testing::AllocationTrap;

ScoreEvent hit(std::uint8_t pitch, std::uint8_t velocity) {
    ScoreEvent e;
    e.end_tick = 1;
    e.pitch = pitch;
    e.velocity = velocity;
    e.take = 1;
    return e;
}

// The four operations of the audio thread, on the kit and on the piano.
TEST(InstrumentEngineAllocation, AudioThreadOperationsNeitherAllocateNorFree) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    for (const Role role : {Role::drums, Role::keys}) {
        auto engine = create_instrument_engine(role, 48000, Sound{});
        ASSERT_TRUE(engine) << engine.error().to_string();
        KitMix quiet;
        quiet.channels[1].db = -12;
        quiet.channels[4].solo = true;
        std::vector<float> left(700), right(700);
        AllocationTrap trap;
        for (int block = 0; block < 48; ++block) {
            // Pitches run from 35 to 64 and start over at block 30, so later strikes repeat
            // earlier keys.
            const auto pitch = static_cast<std::uint8_t>(35 + block % 30);
            play_instrument_event(*engine, hit(pitch, 100), true);
            // Two of three strikes get no release, so notes pile up until the silencing calls at
            // blocks 30 and 40.
            if (block % 3 == 0) play_instrument_event(*engine, hit(pitch, 100), false);
            if (block == 10) set_kit_mix(*engine, quiet);
            if (block == 20) set_kit_mix(*engine, KitMix{});
            if (block == 30) silence_instrument(*engine, false);
            if (block == 40) silence_instrument(*engine, true);
            render_instrument(*engine, left, right);
        }
        EXPECT_EQ(trap.allocations(), 0u) << static_cast<int>(role);
        EXPECT_EQ(trap.frees(), 0u) << static_cast<int>(role);
    }
}

}  // namespace
}  // namespace player
