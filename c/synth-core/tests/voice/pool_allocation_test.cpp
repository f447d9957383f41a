/*
 * Drives a voice through note starts, note ends, both kinds of all-notes-off and rendering while
 * an allocation counter is armed, and expects a count of zero. The voice and the output buffers
 * are created before the counter, so their own allocations are left out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "alloc/allocation_trap.hpp"
#include "fixtures.hpp"
#include "synth/voice/pool.hpp"

namespace {

using alloc_testing::AllocationTrap;

// Everything but creation runs on the audio thread: nothing there may allocate.
TEST(SoundFontVoiceAllocation, PlayingSilencingAndRenderingAllocateNothing) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    for (std::uint32_t rate : {48000u, 192000u}) {
        auto voice = synth::create_soundfont_voice(voice_test::small_bank(), rate, 16);
        ASSERT_TRUE(voice) << voice.error().to_string();
        std::vector<float> left(512), right(512);
        AllocationTrap trap;
        for (int block = 0; block < 64; ++block) {
            if (block % 8 == 0) {
                synth::program_note_on(*voice, 9, 1, 38, 100);
                synth::program_note_on(*voice, 0, 0, 60 + block / 8, 90);
            }
            // Releases the melodic key started four blocks earlier, as `block / 8` is still the
            // same: key 61 starts at block 8 and ends at block 12.
            if (block % 8 == 4) synth::soundfont_note_off(*voice, 0, 60 + block / 8);
            if (block == 40) synth::soundfont_all_notes_off(*voice, false);
            if (block == 50) synth::soundfont_all_notes_off(*voice, true);
            synth::render_soundfont_voice(*voice, left, right);
        }
        EXPECT_EQ(trap.allocations(), 0u) << rate << " Hz";
    }
}

}  // namespace
