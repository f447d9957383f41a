// Drum-kit limb planning of a dense 64-bar part (sixteenth-note hi-hats,
// kick and snare, ghost notes and fills) under a 64,000,000-unit work
// budget; reports strokes per second and the work units the run spent. The
// verification of the finished plan is measured beside it, and the drummer
// recovery pass over the same part for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arranger/accompaniment/playability/drum_kit/planning.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "sequencer/model/song.hpp"

namespace {

using arranger::DrumEvent;
using sequencer::DrumPiece;

// Times three operations on one fixed drum part: planning its limbs, verifying a finished plan,
// and the recovery pass. dense_song and dense_part build matching inputs on a grid of 960 ticks
// per quarter, and bench_limits gives the planner and the verifier the same limits. Each benchmark
// builds its inputs before the timed loop, so their construction is not counted. A failed plan or
// verification prints its error and aborts the program, so no figures come out of such a run.
constexpr std::uint64_t kBars = 64;
constexpr std::uint64_t kBudget = 64'000'000;
constexpr float kTempo = 120.0f;
constexpr float kCeiling = 160.0f;

sequencer::Song dense_song() {
    sequencer::Song song;
    song.name = "dense";
    song.tempo_bpm = kTempo;
    // 64 bars of four quarters at 960 ticks make 245,760 ticks. The last tom stroke of dense_part
    // ends exactly there, so a change of bar length must be made in both functions.
    song.length_ticks = kBars * 4 * 960;
    return song;
}

DrumEvent stroke(DrumPiece piece, std::uint64_t tick, std::uint8_t velocity,
                 std::uint8_t articulation = sequencer::kArticulationPlain, std::uint8_t fill = 0) {
    DrumEvent event;
    event.piece = piece;
    event.tick = tick;
    // 120 ticks is half a sixteenth step, the spacing of the doubled tom strokes in a fill, so one
    // ends just as the next begins.
    event.duration_ticks = 120;
    event.velocity = velocity;
    event.articulation = articulation;
    event.fill = fill;
    return event;
}

// Sixteenth hats, kick on one and three with pushes, snare on two and four
// with ghost notes between, an open hat at every bar's end, a crash every
// eight bars and a tom fill on the last beat of every fourth bar.
std::vector<DrumEvent> dense_part() {
    std::vector<DrumEvent> events;
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        const std::uint64_t start = bar * 3840;
        // Bars count from 0, so the fills fall in bars 3, 7 and so on up to 63, sixteen in all.
        const bool fill_bar = bar % 4 == 3;
        for (std::uint64_t step = 0; step < 16; ++step) {
            const std::uint64_t tick = start + step * 240;
            const bool in_fill = fill_bar && step >= 12;
            if (!in_fill) {
                // In a fill bar the hats stop after step 11, so the open hat of step 14 sounds
                // only in the other 48 bars.
                const bool open = step == 14;
                events.push_back(stroke(open ? DrumPiece::OpenHiHat : DrumPiece::ClosedHiHat, tick,
                                        step % 4 == 0 ? 96 : 72));
            }
            // Kick and snare do not depend on in_fill: in a fill bar the snare of step 12 and the
            // ghost of step 15 share their ticks with a tom.
            if (step == 0 || step == 8 || step == 10)
                events.push_back(stroke(DrumPiece::Kick, tick, 110));
            if (step == 4 || step == 12) events.push_back(stroke(DrumPiece::Snare, tick, 112));
            if (step == 7 || step == 9 || step == 15) {
                events.push_back(stroke(DrumPiece::Snare, tick, 38, sequencer::kArticulationGhost));
            }
            if (in_fill) {
                const DrumPiece tom = step < 14 ? DrumPiece::HighTom : DrumPiece::LowTom;
                events.push_back(stroke(tom, tick, 60, sequencer::kArticulationPlain, 1));
                events.push_back(stroke(tom, tick + 120, 52, sequencer::kArticulationPlain, 1));
            }
        }
        // The crash belongs to the bar's first tick but is appended after its other strokes, so
        // the list is not in tick order: in bar 0 it has tick 0 and follows a stroke at tick 3600.
        if (bar % 8 == 0) events.push_back(stroke(DrumPiece::Crash, start, 118));
    }
    // A plain bar has 24 strokes and a fill bar 28, so 48 × 24 + 16 × 28 + 8 crashes makes 1,608
    // events.
    return events;
}

arranger::DrumKitLimits bench_limits() {
    arranger::DrumKitLimits limits = arranger::default_drum_kit_limits();
    limits.work_budget = kBudget;
    return limits;
}

void BM_PlanDrumKitLimbs(benchmark::State& state) {
    const sequencer::Song song = dense_song();
    const std::vector<DrumEvent> events = dense_part();
    const arranger::DrumKitLimits limits = bench_limits();
    std::uint64_t work = 0;
    std::uint64_t required = 0;
    std::uint64_t omitted = 0;
    for (auto _ : state) {
        auto plan = arranger::plan_drum_kit_limbs(limits, song, events, kCeiling);
        if (!plan) {
            std::fprintf(stderr, "%s\n", plan.error().to_string().c_str());
            std::abort();
        }
        // Overwritten on every iteration, so the counters describe the last plan and are not sums
        // over the run.
        work = plan->work_used;
        required = plan->required_count;
        omitted = plan->omitted.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["strokes"] = static_cast<double>(events.size());
    state.counters["required"] = static_cast<double>(required);
    state.counters["omitted"] = static_cast<double>(omitted);
    state.counters["work_used"] = static_cast<double>(work);
    state.counters["work_budget"] = static_cast<double>(kBudget);
    state.counters["strokes_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(events.size()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanDrumKitLimbs)->Unit(benchmark::kMillisecond);

void BM_VerifyDrumKitPlan(benchmark::State& state) {
    const sequencer::Song song = dense_song();
    const std::vector<DrumEvent> events = dense_part();
    const arranger::DrumKitLimits limits = bench_limits();
    // Planned once outside the timed loop; the verifier then gets the same limits, song, strokes
    // and ceiling that produced the plan.
    const auto plan = arranger::plan_drum_kit_limbs(limits, song, events, kCeiling);
    if (!plan) {
        std::fprintf(stderr, "%s\n", plan.error().to_string().c_str());
        std::abort();
    }
    for (auto _ : state) {
        auto verified = arranger::verify_drum_kit_plan(limits, song, events, *plan, kCeiling);
        if (!verified) {
            std::fprintf(stderr, "%s\n", verified.error().to_string().c_str());
            std::abort();
        }
        benchmark::DoNotOptimize(verified);
    }
    state.counters["strokes_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(events.size()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyDrumKitPlan)->Unit(benchmark::kMillisecond);

void BM_EnforceDrummerRecovery(benchmark::State& state) {
    const sequencer::Song song = dense_song();
    const std::vector<DrumEvent> events = dense_part();
    for (auto _ : state) {
        // The pass receives its vector by name and could alter it, so each iteration starts from a
        // fresh copy; the copying is part of the measured time.
        std::vector<DrumEvent> copy = events;
        auto drops = arranger::enforce_drummer_recovery(55, 70, song, copy, kCeiling);
        benchmark::DoNotOptimize(drops);
    }
    state.counters["strokes_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(events.size()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EnforceDrummerRecovery)->Unit(benchmark::kMillisecond);

}  // namespace
