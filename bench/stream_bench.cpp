// The drum part as the player renders it: a busy 64-bar score through the
// play cursor on the six-member kit at 48 kHz in blocks of 256 frames. The
// counter "x_realtime" is seconds of audio per second of wall time; compare
// it with the single-voice figure of soundfont-bench (BM_RenderDrumVoice).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "player/parts/score.hpp"
#include "player/stream/cursor.hpp"

namespace {

using namespace player;

ScoreEvent hit(std::uint64_t start, std::uint64_t length, std::uint8_t note, std::uint8_t velocity,
               std::uint8_t take) {
    ScoreEvent e;
    e.start_tick = start;
    e.end_tick = start + length;
    e.pitch = note;
    e.lane = note;
    e.velocity = velocity;
    e.take = take;
    return e;
}

// Sixteenth-note hi-hats, kick on one and three with pickups, snare on two
// and four with ghost notes, a tom fill every fourth bar and a crash every
// eighth: about 30 hits a bar at 120 BPM.
Score busy_score() {
    constexpr std::uint64_t kBar = 3840;
    constexpr std::uint64_t kSixteenth = 240;
    Score score;
    score.role = Role::drums;
    score.tempo = 120.0f;
    score.ticks_per_quarter = 960;
    score.length_ticks = 64 * kBar;
    for (std::uint64_t bar = 0; bar < 64; ++bar) {
        const std::uint64_t at = bar * kBar;
        if (bar % 8 == 0) score.events.push_back(hit(at, kBar, 49, 118, 0));
        for (std::uint64_t s = 0; s < 16; ++s) {
            const bool fill = bar % 4 == 3 && s >= 8;
            const auto take = static_cast<std::uint8_t>(s % 4);
            if (!fill) {
                score.events.push_back(hit(at + s * kSixteenth, kSixteenth, s % 8 == 6 ? 46 : 42,
                                           static_cast<std::uint8_t>(s % 4 == 0 ? 100 : 70), take));
            } else {
                const std::uint8_t toms[] = {50, 48, 47, 45, 43, 41, 41, 36};
                score.events.push_back(
                    hit(at + s * kSixteenth, kSixteenth, toms[s - 8], 105, take));
            }
            if (s == 0 || s == 8 || s == 10)
                score.events.push_back(hit(at + s * kSixteenth, 480, 36, 120, take));
            if (s == 4 || s == 12)
                score.events.push_back(hit(at + s * kSixteenth, 480, 38, 122, take));
            if (s == 7 || s == 15)
                score.events.push_back(hit(at + s * kSixteenth, 120, 38, 40, take));
        }
    }
    if (auto finished = finalize_score(score); !finished) {
        std::fprintf(stderr, "%s\n", finished.error().to_string().c_str());
        std::abort();
    }
    return score;
}

void BM_CursorKit64Bars(benchmark::State& state) {
    constexpr std::uint32_t kRate = 48000;
    constexpr std::size_t kBlock = 256;
    const Score score = busy_score();
    auto engine = create_instrument_engine(Role::drums, kRate, Sound{});
    if (!engine) {
        state.SkipWithError(engine.error().to_string().c_str());
        return;
    }
    CursorState cursor;
    InsertEventBlock block;
    const TransportInput transport{0, 0.0, false, 0.0, true};
    std::vector<float> left(kBlock), right(kBlock);
    std::uint64_t frames = 0;
    std::size_t allocations = 0, frees = 0;
    {
        alloc_testing::AllocationTrap trap;
        for (auto _ : state) {
            block.count = 0;
            render_cursor_block(cursor, *engine, score, 1, transport, left, right, &block);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
            frames += kBlock;
        }
        allocations = trap.allocations();
        frees = trap.frees();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
    state.counters["hits"] = static_cast<double>(score.events.size());
    // Heap traffic inside the timed loop: zero on the audio path.
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["frees"] = static_cast<double>(frees);
}
BENCHMARK(BM_CursorKit64Bars)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
