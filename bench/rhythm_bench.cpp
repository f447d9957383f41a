// Rhythm controls with admission over 64 bars: every bar has a captured
// root-and-passing bass line and a kick, snare and quarter hi-hat groove, and
// a bass strike and a drum strike on beat three. The bass is admitted with
// the plucked hand limits, the drums with the default kit (work budget
// 4,000,000). Reports milliseconds per call, the performed events and the
// kit planner's work units.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "arranger/accompaniment/rhythm_controls/perform.hpp"
#include "sequencer/model/song.hpp"

namespace {

using arranger::BassEvent;
using arranger::DrumEvent;
using sequencer::DrumPiece;
using sequencer::InstructionPart;

constexpr std::uint64_t kBars = 64;
// Four beats of 960 ticks.
constexpr std::uint64_t kBar = 3840;

// Everything is computed from the bar number, with nothing random, so each run measures the same
// song: 256 bass notes and 512 drum hits before the controls are applied.
arranger::RhythmControlSource source() {
    arranger::RhythmControlSource source;
    sequencer::Song& song = source.song;
    song.name = "controls";
    song.schema = 3;
    song.tempo_bpm = 120.0f;
    song.length_ticks = kBars * kBar;
    const std::string section_id = "a";
    // One section covers the whole song, and every event below names it by the same id.
    song.sections.push_back({section_id, "A", 0, song.length_ticks, 1.0f, 10});
    const char* const symbols[] = {"C", "F", "G", "Am"};
    // The pitches belong to the symbols at the same index: 36 is C, 41 is F, 43 is G and 45 is A.
    // Both tables are read with `bar % 4` and must stay in step.
    const std::uint8_t roots[] = {36, 41, 43, 45};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        const std::uint64_t start = bar * kBar;
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", bar);
        chord.start_tick = start;
        chord.length_ticks = kBar;
        // The chord is added only after its symbol has been parsed; a symbol that fails stops the
        // program instead of measuring a song without its harmony.
        if (!sequencer::parse_chord_event(chord, symbols[bar % 4])) std::abort();
        song.chords.push_back(chord);
        // Beat three starts 2 * 960 = 1920 ticks into the bar and the strike lasts half a beat; in
        // bar 1 that is ticks 5760 to 6240. Bass and drums get the same span.
        song.playback_instructions.push_back(
            {start + 1920, start + 2400, 4, InstructionPart::Bass});
        song.playback_instructions.push_back(
            {start + 1920, start + 2400, 4, InstructionPart::Drums});

        const std::uint8_t root = roots[bar % 4];
        // Root, fifth, root, fourth: an F bar gives 41, 48, 41, 46.
        const std::uint8_t line[] = {root, static_cast<std::uint8_t>(root + 7), root,
                                     static_cast<std::uint8_t>(root + 5)};
        for (std::uint64_t beat = 0; beat < 4; ++beat) {
            BassEvent note;
            note.chord_id = chord.id;
            note.section_id = section_id;
            note.tick = start + beat * 960;
            // Ends 60 ticks before the next beat, so neighbouring notes never overlap.
            note.duration_ticks = 900;
            note.pitch = line[beat];
            // The role follows the line above: 0 on the two root beats, 4 on the two notes between
            // them.
            note.role = beat % 2 == 0 ? 0 : 4;
            note.velocity = 96;
            source.bass_events.push_back(note);
        }
        for (std::uint64_t beat = 0; beat < 4; ++beat) {
            const std::uint64_t tick = start + beat * 960;
            // Captures by reference, which is sound because it is called only within the beat that
            // defines `tick`. Both hits of a beat therefore share one tick.
            auto add = [&](DrumPiece piece, std::uint8_t velocity) {
                DrumEvent hit;
                hit.chord_id = chord.id;
                hit.section_id = section_id;
                hit.tick = tick;
                hit.duration_ticks = 120;
                hit.piece = piece;
                hit.velocity = velocity;
                source.drum_events.push_back(hit);
            };
            add(beat % 2 == 0 ? DrumPiece::Kick : DrumPiece::Snare, 108);
            add(DrumPiece::ClosedHiHat, beat == 0 ? 96 : 80);
        }
    }
    return source;
}

arranger::PlayabilityLimits limits() {
    arranger::PlayabilityLimits settings;
    // The benchmark reads `drum_kit_plan` without testing it, so it counts on the kit limits being
    // set here.
    settings.drum_kit = arranger::DrumKitLimits{};
    // Equal to the song's own tempo, at which a beat of 960 ticks lasts 500 ms.
    settings.tempo_ceiling_bpm = 120.0f;
    settings.phrase_release_ms = 32;
    settings.bass_hand = arranger::kStandardBassHandSettings.plucked;
    return settings;
}

void BM_PerformRhythmControls(benchmark::State& state) {
    // The source and the limits are built once and passed unchanged, so every pass does the same
    // work and building them is not timed.
    const arranger::RhythmControlSource captured = source();
    const arranger::PlayabilityLimits settings = limits();
    std::size_t events = 0;
    std::uint64_t work = 0;
    for (auto _ : state) {
        auto result = arranger::perform_rhythm_controls(captured, settings);
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().to_string().c_str());
            std::abort();
        }
        // Overwritten in each pass; the input does not change, so the last values stand for all of
        // them.
        events = result->bass_events.size() + result->drum_events.size();
        work = result->admission.drum_kit_plan->work_used;
        benchmark::DoNotOptimize(result);
    }
    state.counters["performed_events"] = static_cast<double>(events);
    state.counters["kit_work_units"] = static_cast<double>(work);
}
BENCHMARK(BM_PerformRhythmControls)->Unit(benchmark::kMillisecond);

}  // namespace
