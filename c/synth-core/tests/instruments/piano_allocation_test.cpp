/*
 * Checks that striking, releasing, pedalling and rendering the piano makes no heap allocation. The
 * first test shows that the trap counts correctly, and the second relies on it. The runtime and
 * its buffers are created before the trap opens, so setup is left out of the count. Where the
 * sanitizers own the allocator, both tests skip.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "synth/synth.hpp"

namespace {

using alloc_testing::AllocationTrap;

// Keeps the compiler from eliding an allocation that is freed again at once.
void escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

TEST(PianoAllocation, TheTrapCountsAllocationsOnlyInsideItsScope) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    std::size_t inside = 0;
    {
        AllocationTrap trap;
        auto boxed = std::make_unique<int>(7);
        escape(boxed.get());
        void* raw = std::malloc(16);
        escape(raw);
        std::free(raw);
        // Two allocations count here, the boxed int and the malloc block; the free adds none. The
        // count is copied out because the trap ends with this block.
        inside = trap.allocations();
    }
    EXPECT_EQ(inside, 2u);

    AllocationTrap outer;
    {
        std::vector<int> nested(4);  // counted by `outer` only
        escape(nested.data());
    }
    EXPECT_EQ(outer.allocations(), 1u);
}

TEST(PianoAllocation, PlayingAndRenderingNeverAllocates) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    synth::PianoRuntime piano = synth::create_piano_runtime(24, 48000.0f);
    std::vector<float> left(512, 0.0f);
    std::vector<float> right(512, 0.0f);
    const auto render_blocks = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) synth::render_piano(piano, left, right);
    };

    // Declared outside the block so that the assertion runs after the trap has closed and cannot
    // add to the count.
    std::size_t allocations = 0;
    {
        AllocationTrap trap;
        render_blocks(4);  // silent
        synth::set_sustain_pedal(piano, true);
        // Thirty keys, 28 to 86 in steps of 2, meet 24 voices with the pedal down.
        for (int i = 0; i < 30; ++i) {  // more keys than voices: stealing
            synth::piano_note(piano, static_cast<std::uint8_t>(28 + 2 * i), 0.0f,
                              0.3f + 0.02f * static_cast<float>(i));
            render_blocks(3);
        }
        for (int i = 0; i < 30; i += 3)
            synth::piano_note(piano, static_cast<std::uint8_t>(28 + 2 * i), 0.0f, 0.0f);
        render_blocks(40);
        synth::set_sustain_pedal(piano, false);
        synth::piano_note(piano, 60, 25.0f, 1.0f);
        synth::piano_note(piano, 60, 0.0f, 1.0f);
        render_blocks(40);
        synth::release_piano_key(piano, 60);
        synth::piano_all_notes_off(piano);
        render_blocks(20);
        synth::piano_note(piano, 127, 0.0f, 0.9f);
        synth::piano_hard_reset(piano);
        render_blocks(100);  // down to silence again
        // Unequal lengths, 77 frames against 512, take the shorter-length path under the trap too.
        synth::render_piano(piano, std::span(left).first(77), right);
        allocations = trap.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
