// Section bass admission figures: the section reachability check of a
// hand-made 32-bar rock song of two sections played A B A B (the chart grid's
// limit), and of 16,384 mapped notes (the fretboard bound), with the states
// the maximum-tempo search used.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arranger/arranger.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace {

constexpr std::uint64_t kBarTicks = 4 * 960;

// Never returns, so callers may use the result directly after testing for failure.
[[noreturn]] void fail(const arranger::BandError& error) {
    std::fprintf(stderr, "%s\n", error.to_string().c_str());
    std::abort();
}

// With `ornaments`, an unaccented passing tone 40 ticks after each bar's
// downbeat, too close to be played: the search must release it.
// Eighth notes on each bar's root, a fifth on the fourth and seventh, accents
// on beats one and three.
std::vector<arranger::BassEvent> rock_line(const std::vector<std::uint8_t>& roots, bool ornaments) {
    std::vector<arranger::BassEvent> line;
    for (std::uint64_t bar = 0; bar < roots.size(); ++bar) {
        for (std::uint64_t step = 0; step < 8; ++step) {
            arranger::BassEvent event;
            event.tick = bar * kBarTicks + step * 480;
            event.duration_ticks = 420;
            // Steps count from 0, so 3 and 6 are the fourth and seventh eighths. A root of 40
            // gives 47 there, seven semitones up.
            const bool fifth = step == 3 || step == 6;
            event.pitch = static_cast<std::uint8_t>(roots[bar] + (fifth ? 7 : 0));
            event.role = fifth ? 1 : 0;
            event.accent = step == 0 || step == 4 ? 1 : 0;
            event.velocity = event.accent ? 110 : 90;
            // Cut to 30 ticks so that the downbeat ends before the ornament starts at 40; at 420
            // the two would overlap.
            if (step == 0 && ornaments) event.duration_ticks = 30;
            line.push_back(event);
            if (step == 0 && ornaments) {
                // Copied from the shortened downbeat, so it keeps the pitch, the velocity of 110
                // and the 30 ticks, and runs from 40 to 70. Adding it straight after its source
                // keeps the line in time order: 0, 40, 480.
                arranger::BassEvent ornament = event;
                ornament.tick += 40;
                ornament.role = 4;
                ornament.accent = 0;
                line.push_back(ornament);
            }
        }
    }
    return line;
}

// `lines` keeps its own copy of each section's bass as written, beside the plans in `sections`.
// Both maps use the same keys, and the parts name those keys in `section_id`.
struct Case {
    sequencer::Song song;
    std::vector<sequencer::PerformedPart> parts;
    arranger::PlannedSections sections;
    arranger::SectionBassLines lines;
};

Case make_case(std::uint64_t bars_per_section, bool ornaments) {
    const std::vector<std::uint8_t> a_roots{40, 40, 45, 45, 38, 38, 45, 40};
    const std::vector<std::uint8_t> b_roots{43, 43, 38, 38, 45, 45, 40, 40};
    Case c;
    c.song.tempo_bpm = 120.0f;
    // Four parts are played, though only two sections are written: 8 bars per section make 32
    // bars, or 122,880 ticks.
    c.song.length_ticks = 4 * bars_per_section * kBarTicks;
    for (const char* key : {"A", "B"}) {
        std::vector<std::uint8_t> roots;
        const auto& pattern = key[0] == 'A' ? a_roots : b_roots;
        for (std::uint64_t bar = 0; bar < bars_per_section; ++bar) {
            // The eight roots repeat as often as needed; with 512 bars per section each pattern is
            // used 64 times.
            roots.push_back(pattern[bar % pattern.size()]);
        }
        arranger::AccompanimentPlan plan;
        plan.bass_events = rock_line(roots, ornaments);
        arranger::StyleManifest manifest;
        manifest.catalog_recipe = arranger::StyleKind::PopRock;
        manifest.recipe_revision = 4;
        manifest.maximum_bpm = 200.0f;
        plan.style_manifest = manifest;
        // The notes must be copied before the next line moves the plan away.
        c.lines.emplace(key, plan.bass_events);
        c.sections.emplace(key, std::move(plan));
    }
    const std::uint64_t length = bars_per_section * kBarTicks;
    // Even parts play A and odd ones B; `repetition` is 0 for the first pair and 1 for the second.
    // With 8 bars a part is 30,720 ticks long, so part 2, the second A, runs from 61,440 to
    // 92,160. The source span begins again with each part, while the performance spans join
    // without a gap.
    for (std::uint64_t i = 0; i < 4; ++i) {
        sequencer::PerformedPart part;
        part.step_id = std::string(1, i % 2 == 0 ? 'a' : 'b');
        part.section_id = std::string(1, i % 2 == 0 ? 'A' : 'B');
        part.source_end = length;
        part.performance_start = i * length;
        part.performance_end = (i + 1) * length;
        part.repetition = i / 2;
        c.parts.push_back(part);
    }
    return c;
}

// The states of the maximum-tempo search on the written lines.
std::uint64_t maximum_tempo_states(const Case& c, float tempo) {
    arranger::SourceBassMap sources;
    for (const auto& [key, plan] : c.sections) {
        arranger::SourceBass source;
        // The written and the realized line are given the same notes, so the search starts from
        // the lines before any release.
        source.written = plan.bass_events;
        source.realized.assign(plan.bass_events.begin(), plan.bass_events.end());
        source.physical = true;
        sources.emplace(key, std::move(source));
    }
    // The search takes its tempo from the song, so a copy is changed and the case keeps its 120
    // bpm.
    sequencer::Song fastest = c.song;
    fastest.tempo_bpm = tempo;
    const auto witness = arranger::search_common_witness(fastest, c.parts, false, sources, true);
    if (!witness) fail(witness.error());
    return witness->states;
}

// The case and its common tempo are worked out once, before the loop; only the copy of the
// sections and the check are timed.
void run(benchmark::State& state, std::uint64_t bars_per_section, bool ornaments = false) {
    const Case c = make_case(bars_per_section, ornaments);
    const float tempo = arranger::common_section_tempo(c.sections, c.song.tempo_bpm);
    std::size_t events = 0;
    for (auto _ : state) {
        // The check takes the sections by a reference it may write to, so each pass works on a new
        // copy and `c` keeps the original for the next pass and for the state count.
        arranger::PlannedSections sections = c.sections;
        const auto result =
            arranger::check_section_reachability(c.song, c.parts, false, sections, tempo, c.lines);
        if (!result) fail(result.error());
        events = result->bass_events.size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["mapped_notes"] = static_cast<double>(events);
    // A separate search, run once after the loop, so it supplies the counter without affecting the
    // time.
    state.counters["states"] = static_cast<double>(maximum_tempo_states(c, tempo));
}

void BM_SectionReachability32BarRockABAB(benchmark::State& state) {
    // 32 bars of eight notes, 256 before the check.
    run(state, 8);
}
BENCHMARK(BM_SectionReachability32BarRockABAB)->Unit(benchmark::kMillisecond);

void BM_SectionReachability32BarRockWithOrnaments(benchmark::State& state) {
    // The same song with one more note in each bar, 288 before the check, which gives the search
    // something to release.
    run(state, 8, true);
}
BENCHMARK(BM_SectionReachability32BarRockWithOrnaments)->Unit(benchmark::kMillisecond);

void BM_SectionReachability16384MappedNotes(benchmark::State& state) {
    // Long enough to reach the fretboard bound, while the pattern of each section stays the same
    // as in the short song.
    run(state, 512);  // 4 x 512 bars of 8 notes
}
BENCHMARK(BM_SectionReachability16384MappedNotes)->Unit(benchmark::kMillisecond);

}  // namespace
