// A hand-made drum score played on the real kit through the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "base/digest.hpp"
#include "base/display.hpp"
#include "cursor_fixtures.hpp"
#include "golden/golden.hpp"

namespace player {
namespace {

using namespace cursor_test;

constexpr std::uint32_t kRate = 48000;

// One bar of 4/4 at 120 BPM: crash and kick on one, snare on two and four,
// eighth-note hi-hats of all four takes, an open hat, a ride and two toms.
Score groove() {
    // Ticks run at 960 to the beat, so the bar is 3840 ticks long and beat three starts at 1920.
    // The seven closed hats added below leave the slot at tick 3360 to the open hat, note 46.
    std::vector<ScoreEvent> events = {
        ev(0, 3840, 49, 110),         ev(0, 240, 36, 120),           ev(1920, 2160, 36, 100),
        ev(960, 1200, 38, 115, 0, 1), ev(2880, 3120, 38, 122, 0, 2), ev(3360, 3600, 46, 90, 0, 1),
        ev(1440, 1680, 51, 70, 0, 3), ev(3600, 3720, 45, 100),       ev(3720, 3840, 47, 105, 0, 1)};
    for (std::uint64_t i = 0; i < 7; ++i) {
        // Velocity climbs from 60 to 108 over the seven hats, while i % 4 walks through the takes
        // 0, 1, 2, 3, 0, 1, 2.
        events.push_back(ev(i * 480, i * 480 + 240, 42, static_cast<std::uint8_t>(60 + 8 * i), 0,
                            static_cast<std::uint8_t>(i % 4)));
    }
    return make_score(Role::drums, 3840, std::move(events));
}

struct Rendered {
    std::vector<float> left, right;
};

// Two and a half seconds, so the take loops once, in calls of `block` frames.
Rendered render_groove(std::size_t block) {
    const Score score = groove();
    auto engine = create_instrument_engine(Role::drums, kRate, Sound{});
    if (!engine) ADD_FAILURE() << engine.error().to_string();
    // At 120 BPM a beat is 24000 frames and the bar 96000, so 120000 frames run 24000 frames into
    // the second pass.
    constexpr std::size_t kFrames = 120000;
    Rendered out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    CursorState cursor;
    for (std::size_t at = 0; at < kFrames; at += block) {
        // The last call may be short: blocks of 512 end with 192 frames, blocks of 333 with 120.
        const std::size_t n = std::min(block, kFrames - at);
        render_cursor_block(cursor, *engine, score, 1, playing(),
                            std::span(out.left).subspan(at, n), std::span(out.right).subspan(at, n),
                            nullptr);
    }
    return out;
}

std::string describe(const Rendered& r) {
    std::vector<std::uint8_t> bytes((r.left.size() + r.right.size()) * sizeof(float));
    // The digest is taken over the raw bytes, left channel first, so it also changes when a zero
    // changes its sign, which the float comparison in the test would not notice.
    std::memcpy(bytes.data(), r.left.data(), r.left.size() * sizeof(float));
    std::memcpy(bytes.data() + r.left.size() * sizeof(float), r.right.data(),
                r.right.size() * sizeof(float));
    float peak = 0.0f;
    for (std::size_t i = 0; i < r.left.size(); ++i) {
        peak = std::max({peak, std::fabs(r.left[i]), std::fabs(r.right[i])});
    }
    // Frame 96100 lies 100 frames past the loop point at 96000, so its value depends on how the
    // bar restarts.
    return "sha256 " + base::sha256_hex(bytes) + "\npeak " + base::display_float(peak) +
           "\nleft[12000] " + base::display_float(r.left[12000]) + "\nright[96100] " +
           base::display_float(r.right[96100]) + "\n";
}

TEST(KitRender, ADrumScoreSoundsTheSameInAnyBlockSize) {
    const Rendered reference = render_groove(512);
    double energy = 0.0;
    for (float s : reference.left) energy += static_cast<double>(s) * s;
    // Silence would compare equal at any block size, so the reference must first prove that it
    // holds sound.
    EXPECT_GT(energy, 100.0);
    EXPECT_GOLDEN("c/player-core/tests/golden/kit_groove.txt", describe(reference));
    for (const std::size_t block : {1u, 64u, 333u}) {
        const Rendered other = render_groove(block);
        EXPECT_TRUE(other.left == reference.left && other.right == reference.right)
            << "blocks of " << block;
    }
}

using alloc_testing::AllocationTrap;

// Playing, relocating, a new take, a tempo change and stopping, with a block.
TEST(KitRender, TheCursorNeitherAllocatesNorFrees) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    const Score drums = groove();
    const Score keys = make_score(Role::keys, 3840, {ev(0, 960, 60), ev(480, 1920, 64)},
                                  {{HandActionKind::PedalDown, 0, 240}});
    for (const Role role : {Role::drums, Role::keys}) {
        const Score& score = role == Role::drums ? drums : keys;
        auto engine = create_instrument_engine(role, kRate, Sound{});
        ASSERT_TRUE(engine) << engine.error().to_string();
        CursorState cursor;
        std::vector<float> left(512), right(512);
        InsertEventBlock block;
        // The third entry lies exactly one block of 512 frames after the second at 120 BPM, so it
        // follows on, whereas the fourth jumps to beat 3 and changes the tempo to 90.
        const TransportInput transports[] = {
            playing(), host(1.5), host(1.5 + 512.0 / 24000.0), host(3.0, 90.0), host_tempo(200.0),
            stopped(), playing()};
        // Set up after the engine, scores and buffers, so that their own allocations are not
        // counted.
        AllocationTrap trap;
        for (int i = 0; i < 70; ++i) {
            block.count = 0;
            // i / 20 gives the take numbers 0 to 3. As 20 is no multiple of 7, the changes at i =
            // 20, 40 and 60 meet a playing, a stopped and a host_tempo transport.
            render_cursor_block(cursor, *engine, score, static_cast<std::uint64_t>(i / 20),
                                transports[i % 7], left, right, &block);
        }
        // The hand-over of held keys stays inside the trap, because a stream does this work while
        // it renders.
        mirror_held_keys(cursor.hands, block);
        retrigger_held_keys(cursor.hands, *engine);
        EXPECT_EQ(trap.allocations(), 0u) << static_cast<int>(role);
        EXPECT_EQ(trap.frees(), 0u) << static_cast<int>(role);
    }
}

}  // namespace
}  // namespace player
