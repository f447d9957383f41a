// Role scores of a hand-built 64-bar plan in four sections, in bars per
// second: the drums (chokes, sample takes, section shaping) and the bass
// (fretboard placement, caps, takes). The second bass line has a burst of
// thirty-second notes that the first fretboard attempt refuses, so the
// attempt with early releases runs too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "player/parts/role_score.hpp"
#include "sequencer/model/song.hpp"

namespace {

constexpr std::uint64_t kBars = 64;
constexpr std::uint64_t kBar = 3840;

struct Arrangement {
    sequencer::Song song;
    arranger::AccompanimentPlan plan;
};

// Fills in the fields the plan below varies; the others, such as the chord and section ids, keep
// their defaults.
arranger::DrumEvent drum(std::uint64_t tick, sequencer::DrumPiece piece, std::uint8_t velocity,
                         std::uint8_t articulation, std::uint64_t duration) {
    arranger::DrumEvent e;
    e.tick = tick;
    e.piece = piece;
    e.velocity = velocity;
    e.articulation = articulation;
    e.duration_ticks = duration;
    return e;
}

arranger::BassEvent bass(std::uint64_t tick, std::uint8_t pitch, std::uint64_t duration,
                         std::uint8_t articulation) {
    arranger::BassEvent e;
    e.tick = tick;
    e.pitch = pitch;
    e.duration_ticks = duration;
    e.articulation = articulation;
    return e;
}

// `burst` changes the bass line alone. The drums, the chords and the settings are the same either
// way, so the two bass benchmarks differ only in those notes.
Arrangement sixty_four_bars(bool burst) {
    Arrangement a;
    sequencer::Song& song = a.song;
    song.name = "bench";
    song.tempo_bpm = 120.0f;
    song.length_ticks = kBars * kBar;
    const char* names[] = {"intro", "verse", "chorus", "outro"};
    // Sections of 16 bars with no gap between them: section 2 covers bars 32 to 47, ticks 122,880
    // to 184,320.
    for (std::uint64_t s = 0; s < 4; ++s) {
        song.sections.push_back({names[s], names[s], s * 16 * kBar, (s + 1) * 16 * kBar, 1.0f,
                                 sequencer::kSectionKindNone});
    }
    const char* chords[] = {"C", "Am7", "F", "G7"};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        sequencer::SongChord chord;
        chord.id = std::to_string(bar);
        chord.start_tick = bar * kBar;
        chord.length_ticks = kBar;
        (void)sequencer::parse_chord_event(chord, chords[bar % 4]);
        song.chords.push_back(chord);
    }

    arranger::AccompanimentPlan& plan = a.plan;
    plan.tempo_bpm = song.tempo_bpm;
    plan.length_ticks = song.length_ticks;
    plan.sampled_revision = 3;
    for (std::uint64_t s = 0; s < 4; ++s) {
        const sequencer::SongSection& section = song.sections[s];
        // The same span is given twice, so each section is played once, at the place where it is
        // written.
        plan.occurrences.push_back({section.id, section.id, section.start_tick, section.end_tick,
                                    section.start_tick, section.end_tick, 0});
        // Each section gets its own seed and control values, so no two share their settings. The
        // drum balance goes 0, 60, 120, 180, the ring 255, 195, 135, 75 and the bass balance 200,
        // 160, 120, 80. All of them fit in a byte; 60 * s would no longer do so from s = 5.
        arranger::SectionBandSettings settings;
        settings.style_id = "pop";
        settings.options.seed = 77 + s;
        settings.options.drum_controls.balance = static_cast<std::uint8_t>(60 * s);
        settings.options.drum_controls.ring = static_cast<std::uint8_t>(255 - 60 * s);
        settings.options.bass_controls.balance = static_cast<std::uint8_t>(200 - 40 * s);
        // Settings are found by section id, so the ids must be unique.
        plan.section_settings.emplace(section.id, settings);
    }
    using sequencer::DrumPiece;
    const std::uint8_t walk[] = {36, 40, 43, 45, 47, 45, 43, 40};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        const std::uint64_t t = bar * kBar;
        // Eight hi-hats, half a beat apart, getting louder through the bar from 60 to 60 + 7 * 7 =
        // 109.
        for (std::uint64_t e = 0; e < 8; ++e) {
            plan.drum_events.push_back(drum(t + e * 480, DrumPiece::ClosedHiHat,
                                            static_cast<std::uint8_t>(60 + 7 * e), 0, 200));
        }
        plan.drum_events.push_back(drum(t, DrumPiece::Kick, 110, 0, 300));
        plan.drum_events.push_back(drum(t + 1920, DrumPiece::Kick, 95, 0, 300));
        plan.drum_events.push_back(drum(t + 960, DrumPiece::Snare, 100, 0, 250));
        plan.drum_events.push_back(drum(t + 2880, DrumPiece::Snare, 100, 0, 250));
        // Every fourth bar opens with a crash of 3000 ticks. The second crash event, with velocity
        // 0 and articulation 6, comes at tick 1440, while the first still rings.
        if (bar % 4 == 0) {
            plan.drum_events.push_back(drum(t, DrumPiece::Crash, 120, 0, 3000));
            plan.drum_events.push_back(drum(t + 1440, DrumPiece::Crash, 0, 6, 10));
        }
        // The last bar of each section: 15, 31, 47 and 63. Its 64 notes of 60 ticks fill the 3840
        // exactly, with no rest between them. At 120 bpm each lasts 31.25 ms, and each one leaps
        // an octave between 28 and 40.
        if (burst && bar % 16 == 15) {
            for (std::uint64_t k = 0; k < 64; ++k) {
                plan.bass_events.push_back(bass(t + k * 60, k % 2 == 0 ? 28 : 40, 60, 0));
            }
            // The burst takes the place of the walking line; with both, the bar would hold
            // overlapping notes.
            continue;
        }
        for (std::uint64_t q = 0; q < 4; ++q) {
            // The start moves on by one step per bar and wraps around: bar 6 plays entries 6, 7, 0
            // and 1, so 43, 40, 36, 40. The fourth note has its own articulation.
            plan.bass_events.push_back(bass(t + q * 960, walk[(bar + q) % 8], 900, q == 3 ? 5 : 0));
        }
    }
    // The drums were added piece by piece, so their ticks run back and forth within a bar. The
    // stable sort keeps hits on one tick in the order they were added: hi-hat, kick, crash. The
    // bass notes were added in time order and need no sorting.
    std::stable_sort(plan.drum_events.begin(), plan.drum_events.end(),
                     [](const auto& x, const auto& y) { return x.tick < y.tick; });
    return a;
}

void run(benchmark::State& state, const Arrangement& a, player::Role role) {
    for (auto _ : state) {
        auto score = player::build_role_score(a.song, a.plan, role);
        if (!score) state.SkipWithError("role score failed");
        benchmark::DoNotOptimize(score);
    }
    // The library divides a rate counter by the elapsed time, so the total of bars over all passes
    // is given here.
    state.counters["bars_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBars, benchmark::Counter::kIsRate);
}

void BM_DrumsRoleScore64Bars(benchmark::State& state) {
    // The arrangement is built before `run` starts its loop. As a temporary bound to a reference
    // it lives until `run` returns.
    run(state, sixty_four_bars(false), player::Role::drums);
}

void BM_BassRoleScore64Bars(benchmark::State& state) {
    run(state, sixty_four_bars(false), player::Role::bass);
}

void BM_BassRoleScore64BarsBothAttempts(benchmark::State& state) {
    run(state, sixty_four_bars(true), player::Role::bass);
}

}  // namespace

BENCHMARK(BM_DrumsRoleScore64Bars);
BENCHMARK(BM_BassRoleScore64Bars);
BENCHMARK(BM_BassRoleScore64BarsBothAttempts);
