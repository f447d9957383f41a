// The proof every generation road ends with, on a 64-bar plan: with a
// keyboard map, a rhythm-control capture and a silent guitar capture, and
// the same ordinary plan without captures. A whole-song take validates
// several times, so milliseconds per call matter.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/source_keyboard.hpp"
#include "arranger/accompaniment/rhythm_controls/preparation.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "arranger/style/builtin.hpp"
#include "sequencer/model/song.hpp"

namespace {

using namespace arranger;

// Times validate_accompaniment_plan on two plans that share the same bass and drum groove as their
// starting point. ordinary_plan() writes that groove directly, and captured_plan() passes it
// through the rhythm-control, silent-guitar and keyboard steps in turn. Both benchmarks hand their
// plan to run(), which checks it once before timing. The songs and plans agree through chord ids
// "c1" to "c64" and the section id "a", so these must change together.
constexpr std::uint64_t kBars = 64;
constexpr std::uint64_t kBar = 3840;
constexpr std::uint64_t kLength = kBars * kBar;

// Being noreturn, it lets callers use a result right after their check. The view is copied into a
// string because %s needs a terminating zero.
[[noreturn]] void die(std::string_view what) {
    std::fprintf(stderr, "plan_validation bench: %s\n", std::string(what).c_str());
    std::abort();
}

// Repeats the given symbols over the 64 bars, one chord per bar. The count must be nonzero and no
// larger than the array, since it is the divisor that picks the symbol.
sequencer::Song song_of(const char* const* symbols, std::size_t count) {
    sequencer::Song song;
    song.name = "bench";
    song.length_ticks = kLength;
    song.sections.push_back({"a", "A", 0, kLength, 1.0f, sequencer::kSectionKindNone});
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", bar + 1);
        chord.start_tick = bar * kBar;
        chord.length_ticks = kBar;
        const char* symbol = symbols[bar % count];
        if (std::string_view(symbol) == "N.C.") {
            chord.symbol = symbol;
            chord.quality = sequencer::kUnknownChordQuality;
        } else if (!sequencer::set_chord_symbol_text(chord, symbol)) {
            die("chord");
        }
        song.chords.push_back(std::move(chord));
    }
    return song;
}

sequencer::Song harmony_song() {
    static const char* const symbols[] = {"C", "G", "Am", "F"};
    return song_of(symbols, 4);
}

// Root notes on every beat and a kick, hi-hat and snare groove.
AccompanimentPlan ordinary_plan() {
    AccompanimentPlan plan;
    plan.schema_version = 1;
    plan.length_ticks = kLength;
    // Same order as the symbols in harmony_song(): C, G, A and F, one root per bar.
    static const std::uint8_t roots[] = {36, 43, 45, 41};
    const std::string section = "a";
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        for (std::uint64_t beat = 0; beat < 4; ++beat) {
            const std::uint64_t tick = bar * kBar + beat * 960;
            BassEvent bass;
            bass.chord_id = fmt::format("c{}", bar + 1);
            bass.section_id = section;
            bass.tick = tick;
            // Leaves a gap of 60 ticks before the next beat, so successive bass notes do not
            // touch.
            bass.duration_ticks = 900;
            bass.pitch = roots[bar % 4];
            plan.bass_events.push_back(bass);
            // Beats 0 and 2 get the kick, 1 and 3 the snare, and all four the hi-hat. That makes
            // 512 drum events beside 256 bass events.
            for (const auto piece :
                 {beat % 2 == 0 ? sequencer::DrumPiece::Kick : sequencer::DrumPiece::Snare,
                  sequencer::DrumPiece::ClosedHiHat}) {
                DrumEvent drum;
                drum.chord_id = bass.chord_id;
                drum.section_id = section;
                drum.tick = tick;
                drum.duration_ticks = 120;
                drum.piece = piece;
                plan.drum_events.push_back(drum);
            }
        }
    }
    return plan;
}

AccompanimentPlan captured_plan() {
    AccompanimentPlan plan = ordinary_plan();
    sequencer::Song song = harmony_song();
    // Touches bars 1, 5 and so on up to 61, giving 32 instructions. In bar 1 the drum one spans
    // 3840 to 4320 and the bass one 5760 to 6720.
    for (std::uint64_t bar = 1; bar < kBars; bar += 4) {
        song.playback_instructions.push_back(
            {bar * kBar, bar * kBar + 480, 2, sequencer::InstructionPart::Drums});
        song.playback_instructions.push_back(
            {bar * kBar + 1920, bar * kBar + 2880, 3, sequencer::InstructionPart::Bass});
    }
    PlayabilityLimits limits;
    limits.tempo_ceiling_bpm = 120.0f;
    limits.phrase_release_ms = 32;
    auto performed = prepare_rhythm_controls(plan, song, limits);
    // The capture is optional, so its presence is tested before it is dereferenced below; without
    // it the benchmark would not measure the plan it is meant to.
    if (!performed || !performed->capture) die("rhythm controls");
    // The events and the capture are taken from the same result, replacing the plain groove that
    // served as input.
    plan.bass_events = performed->bass_events;
    plan.drum_events = performed->drum_events;
    plan.rhythm_capture = std::move(*performed->capture);
    plan.schema_version = 5;

    static const char* const silence[] = {"N.C."};
    auto score = plan_silent_guitar(song_of(silence, 1), kCatalogGuitarPolicy, 1);
    if (!score) die(score.error().to_string());
    CapturedGuitarPart guitar;
    guitar.score = *score;
    guitar.segments = {{"s1", "a", 0, kLength, 0, kLength, 0}};
    // The source is keyed by the section id and holds the same score as the part itself. Its range
    // covers the whole song, like the single segment above.
    guitar.sources["a"] = CapturedGuitarSource{*score, GuitarOptions{}, 0, kLength};
    plan.guitar_capture = std::move(guitar);
    plan.options.guitar = GuitarOptions{};

    SectionBandSettings settings;
    settings.style_id = std::string(builtin_manifest(StyleKind::PopRock).id.text());
    settings.options.keyboard_mode = 1;
    settings.options.guitar = GuitarOptions{};
    // Repeats the guitar capture's segment values, so keyboard and guitar describe the same
    // stretch of song.
    SourcePerformance performance{{{"s1", "a", 0, kLength, 0, kLength, 0}}, {}, kLength, 960};
    // The plan is moved in and comes back extended inside the result, so the local one must not be
    // read afterwards.
    auto composed = compose_keyboard_sources(harmony_song(), performance, settings, {}, nullptr,
                                             std::move(plan));
    if (!composed) die(composed.error().to_string());
    return std::move(*composed);
}

void run(benchmark::State& state, const AccompanimentPlan& plan) {
    // The loop discards its results, so validity is established here first; otherwise a rejected
    // plan could be timed unnoticed.
    if (!validate_accompaniment_plan(plan)) die("the plan must be valid");
    for (auto _ : state) {
        auto valid = validate_accompaniment_plan(plan);
        benchmark::DoNotOptimize(valid);
    }
}

void BM_ValidateCapturedPlan(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count. The
    // static keeps the costly preparation to the first call.
    static const AccompanimentPlan plan = captured_plan();
    run(state, plan);
}
BENCHMARK(BM_ValidateCapturedPlan)->Unit(benchmark::kMillisecond);

void BM_ValidateOrdinaryPlan(benchmark::State& state) {
    static const AccompanimentPlan plan = ordinary_plan();
    run(state, plan);
}
BENCHMARK(BM_ValidateOrdinaryPlan)->Unit(benchmark::kMillisecond);

}  // namespace
