// The whole road of a long take: a 64-bar chart composed by the four-part
// band (drums, bass, keys in mode 1, the catalog guitarist), then the score
// of every role and its MIDI bytes. Reported in milliseconds per take, notes
// per second and heap allocations per take; the BandStage benchmarks split
// the same road by stage, each over inputs made once.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/accompaniment/band/finish.hpp"
#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/band/guitar_finish.hpp"
#include "arranger/accompaniment/generate/catalog_reference.hpp"
#include "arranger/accompaniment/generate/chart_meter/harmony.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/bass_score.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "arranger/accompaniment/generate/source_keyboard.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "arranger/style/builtin.hpp"
#include "player/chart/grid.hpp"
#include "player/parts/arrangement.hpp"
#include "player/parts/midi_export.hpp"
#include "player/parts/role_score.hpp"
#include "player/session/document.hpp"
#include "sequencer/performance/sequence.hpp"

namespace {

// Times one fixed take, whole and then stage by stage. take() holds the song, its performance, the
// style and the options, and each benchmark reads it. engine(), road() and finishing() derive
// later stages' inputs from it, once, on first use. The helpers compose, role_score and midi abort
// on an error, so a failed step can't pass for a fast one. Stages that consume or change a plan
// work on a copy made while the timer is paused.
constexpr std::size_t kBars = 64;
// Eight chords, so the cycle runs eight times over the 64 bars; D/F# puts a slash chord in it.
constexpr std::array<const char*, 8> kChanges = {"G", "D/F#", "Em", "C", "D", "G", "Am7", "D7"};
// take_notes and one_take both walk this list, so the notes counted are those of the same four
// scores that are exported.
constexpr std::array<player::Role, 4> kRoles = {player::Role::drums, player::Role::bass,
                                                player::Role::keys, player::Role::guitar};

// Being noreturn, it lets callers use a result straight after the check without an else branch.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "band_take bench: %s\n", what.c_str());
    std::abort();
}

// One chord a bar over the chart reader's song (which stops at 32 bars).
sequencer::Song sixty_four_bars() {
    // A one-chord chart serves as the base: it brings a song with its resolution and a section
    // already filled in, and the code below replaces the chords and stretches the lengths.
    auto song = player::parse_chord_chart("G", 120);
    if (!song) fail(song.error().to_string());
    // A copy, not a reference, because the clear() below destroys the original. It carries over
    // the fields that the loop doesn't set.
    const sequencer::SongChord chord_template = song->chords.front();
    // Four quarters to the bar, in 64-bit arithmetic. With 960 ticks a quarter a bar would be 3840
    // ticks and the whole song 245760.
    const std::uint64_t bar = 4 * std::uint64_t{song->ticks_per_quarter};
    song->chords.clear();
    for (std::size_t i = 0; i < kBars; ++i) {
        sequencer::SongChord chord = chord_template;
        // The index wraps at eight: i = 7 gives D7 and i = 8 is back at G.
        if (!sequencer::set_chord_symbol_text(chord, kChanges[i % kChanges.size()])) {
            fail("chord refused");
        }
        chord.start_tick = i * bar;
        chord.length_ticks = bar;
        // Numbered from 1, "chord-1" to "chord-64"; without this line all the chords would share
        // the template's id.
        chord.id = "chord-" + std::to_string(i + 1);
        song->chords.push_back(std::move(chord));
    }
    // The parsed song was only as long as its own chart, so both the song's length and its
    // section's end must move to cover the new chords. Validation comes last, once they agree.
    song->length_ticks = kBars * bar;
    song->sections.front().end_tick = song->length_ticks;
    if (auto valid = sequencer::validate_song(*song); !valid) fail(valid.error().to_string());
    // The explicit move is needed because *song is not a plain local variable, and returning it as
    // it stands would copy the whole song.
    return std::move(*song);
}

// The drums profile's options with keys in mode 1 and the catalog guitarist.
arranger::GenerationOptions band_options(const arranger::StyleManifest& manifest) {
    // One settings object feeds both option builds, so the drums and guitar options come from the
    // same profile and tempo.
    player::Settings settings = player::default_take_settings(player::kDrumsProfile);
    settings.bpm = 120;
    auto options = player::build_take_generation_options(settings, player::Role::drums, manifest);
    auto guitarist =
        player::build_take_generation_options(settings, player::Role::guitar, manifest);
    if (!options || !guitarist) fail("options refused");
    options->keyboard_mode = 1;
    // The guitar part of the options is taken from the build for the guitar role and set into the
    // drums-role options, which stay the base for everything else.
    options->guitar = guitarist->guitar;
    // Comes after the guitar options and keyboard mode are in place, since it works from the
    // complete set.
    auto derived = arranger::derive_guitar_options(*options);
    return derived;
}

// The written song and its performed form side by side. The engine stages read performed.song,
// while compose_band and finish_band also take the written song and the sequence, so all three
// have to come from the same song.
struct Take {
    sequencer::Song song;
    sequencer::PerformanceSequence sequence;
    sequencer::CompiledPerformance performed;
    arranger::StyleManifest manifest;
    arranger::GenerationOptions options;
};

// A function-local static: the first caller pays for building it and later callers get the same
// object, which lives to the end of the program. Benchmarks fetch it before their loop, so the
// building is not timed.
const Take& take() {
    static const Take made = [] {
        Take t;
        t.song = sixty_four_bars();
        t.sequence = sequencer::default_sequence(t.song);
        // Compiled from the very song and sequence stored beside it; changing either one later
        // would leave performed out of step.
        auto performed = sequencer::compile_performance(t.song, t.sequence);
        if (!performed) fail(performed.error().to_string());
        t.performed = std::move(*performed);
        t.manifest = arranger::builtin_manifest(arranger::StyleKind::ClassicRock);
        // Needs the manifest, so it follows the line that sets it.
        t.options = band_options(t.manifest);
        return t;
    }();
    return made;
}

// Takes everything from the shared Take and changes none of it, so repeated calls start from equal
// inputs.
arranger::AccompanimentPlan compose(const Take& t) {
    auto plan = arranger::compose_band(t.song, t.sequence, t.performed, t.manifest, t.options,
                                       std::nullopt);
    if (!plan) fail(plan.error());
    return std::move(*plan);
}

// Scores one role out of the whole band's plan; a single plan serves all four roles.
player::Score role_score(const Take& t, const arranger::AccompanimentPlan& plan,
                         player::Role role) {
    auto score = player::build_role_score(t.song, plan, role);
    if (!score) fail(score.error().to_string());
    return std::move(*score);
}

std::vector<std::uint8_t> midi(const player::Score& score) {
    auto bytes = player::export_take_midi(score, "Bench");
    if (!bytes) fail(bytes.error().to_string());
    return std::move(*bytes);
}

// Notes of the four role scores of one take.
std::size_t take_notes(const Take& t, const arranger::AccompanimentPlan& plan) {
    // Counts score events, not MIDI messages, summed over the four roles. It builds all the scores
    // to do so, which is why it is called outside the timed loop.
    std::size_t notes = 0;
    for (const player::Role role : kRoles) notes += role_score(t, plan, role).events.size();
    return notes;
}

// The plan is composed once and shared by the four roles. Each score is a temporary that is
// released after its bytes are made, so freeing it belongs to the cost of the take.
void one_take(const Take& t) {
    const arranger::AccompanimentPlan plan = compose(t);
    for (const player::Role role : kRoles) {
        const std::vector<std::uint8_t> bytes = midi(role_score(t, plan, role));
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The heap allocations of one take. A trap counts its own thread's only, so
// this take runs on the calling thread alone (composition's parallel tasks
// run there too).
std::size_t take_allocations(const Take& t) {
    // Set before the trap is made and held until the function returns, so it covers the whole
    // take.
    const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    alloc_testing::AllocationTrap trap;
    one_take(t);
    // Read while the trap is still in scope, straight after the take.
    return trap.allocations();
}

void BM_BandTake64Bars(benchmark::State& state) {
    const Take& t = take();
    // Composes a take of its own ahead of the loop, so counting adds nothing to the time.
    const std::size_t notes = take_notes(t, compose(t));
    for (auto _ : state) {
        // Armed as in the loop that gave the first figures, so that old and
        // new figures time the same work.
        alloc_testing::AllocationTrap trap;
        one_take(t);
    }
    // The count of one take times the number of iterations, which the library divides by the
    // measured time: 5000 notes over 10 iterations in 2 seconds would read 25000. It relies on
    // each take giving the same number of notes.
    state.counters["notes_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(notes),
                           benchmark::Counter::kIsRate);
    state.counters["notes"] = static_cast<double>(notes);
    // Where the trap can't count, the counter is left out instead of showing a zero. The counted
    // take runs after the loop, so its one-thread limit doesn't touch the timings.
    if (alloc_testing::AllocationTrap::available()) {
        state.counters["allocations"] = static_cast<double>(take_allocations(t));
    }
}
BENCHMARK(BM_BandTake64Bars)->Unit(benchmark::kMillisecond);

// The same take with composition's parallel tasks run on the calling thread.
void BM_BandTake64BarsOneThread(benchmark::State& state) {
    const Take& t = take();
    // In force for the whole function, loop included. Set against the benchmark above, the
    // difference shows what the parallel tasks gain.
    const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state) one_take(t);
}
BENCHMARK(BM_BandTake64BarsOneThread)->Unit(benchmark::kMillisecond);

// ---- The same road by stage ----

// The engine's inputs of the whole-song road, made once.
struct Engine {
    arranger::GenerationOptions options;
    arranger::GrooveSettings settings;
    // Its supported member is what the drum and bass builders are given along with the performed
    // song.
    arranger::SongHarmony harmony;
    float tempo = 0.0f;
};

// Built once in the order the steps depend on each other: checked options, then groove settings
// from them, then harmony from the settings. The drums and bass benchmarks share the result, so
// neither figure includes this work.
const Engine& engine() {
    static const Engine made = [] {
        const Take& t = take();
        Engine e;
        auto options =
            arranger::validate_generation_options(arranger::band_engine_options(t.options));
        if (!options) fail(options.error().to_string());
        e.options = std::move(*options);
        e.settings = arranger::resolve_groove_settings(
            arranger::resolve_generation_style(std::string(t.manifest.id.text()), t.manifest),
            e.options);
        auto harmony = arranger::prepare_song_harmony(t.performed.song, e.settings, false);
        if (!harmony) fail(harmony.error().to_string());
        e.harmony = std::move(*harmony);
        // The style's own maximum, held to 320: a style allowing 180 gives 180 and one allowing
        // 400 gives 320.
        e.tempo = std::min(t.manifest.maximum_bpm, 320.0f);
        return e;
    }();
    return made;
}

// Options, groove settings and the song's harmony.
void BM_BandStagePlan(benchmark::State& state) {
    const Take& t = take();
    for (auto _ : state) {
        // Follows the same steps as engine(), but inside the loop, because here they are the work
        // being measured. Deriving the engine options from the band's is part of the figure too.
        auto options =
            arranger::validate_generation_options(arranger::band_engine_options(t.options));
        const arranger::GrooveSettings settings = arranger::resolve_groove_settings(
            arranger::resolve_generation_style(std::string(t.manifest.id.text()), t.manifest),
            *options);
        auto harmony = arranger::prepare_song_harmony(t.performed.song, settings, false);
        benchmark::DoNotOptimize(harmony);
    }
}
BENCHMARK(BM_BandStagePlan)->Unit(benchmark::kMillisecond);

void BM_BandStageDrums(benchmark::State& state) {
    const Take& t = take();
    // Fetched before the loop, so that building options, settings and harmony is not charged to
    // the drums.
    const Engine& e = engine();
    for (auto _ : state) {
        // The policy is worked out from the options on each pass, so its cost is included in the
        // figure.
        auto drums = arranger::build_drum_part(t.performed.song, e.harmony.supported, e.settings,
                                               arranger::drum_part_policy(e.options), e.tempo);
        if (!drums) fail(drums.error().to_string());
        benchmark::DoNotOptimize(drums->data());
    }
}
BENCHMARK(BM_BandStageDrums)->Unit(benchmark::kMillisecond);

void BM_BandStageBass(benchmark::State& state) {
    const Take& t = take();
    const Engine& e = engine();
    for (auto _ : state) {
        // Gets the same song, harmony, settings and tempo limit as the drum stage, with the bass
        // policy in place of the drum one, so the two figures can be compared.
        auto bass = arranger::build_bass_score(t.performed.song, e.harmony.supported, e.settings,
                                               arranger::bass_part_policy(e.options), e.tempo);
        if (!bass) fail(bass.error().to_string());
        benchmark::DoNotOptimize(bass->data());
    }
}
BENCHMARK(BM_BandStageBass)->Unit(benchmark::kMillisecond);

// The whole-song road: plan, drums and bass above, then the meter-aware
// adapter and the catalog bass reference.
void BM_BandStageWholeSongRoad(benchmark::State& state) {
    const Take& t = take();
    arranger::StyleRegistry registry = arranger::new_style_registry();
    // Generation below gets the style as an id and a registry, so the manifest has to be
    // registered first.
    if (!arranger::register_style(registry, t.manifest)) fail("style refused");
    // Derived once ahead of the loop, unlike in the plan stage, so its cost is not in this figure.
    const arranger::GenerationOptions options = arranger::band_engine_options(t.options);
    for (auto _ : state) {
        auto plan = arranger::generate_accompaniment_for_style(
            t.performed.song, t.manifest.id.text(), options, registry);
        if (!plan) fail(plan.error().to_string());
        benchmark::DoNotOptimize(plan->drum_events.data());
    }
}
BENCHMARK(BM_BandStageWholeSongRoad)->Unit(benchmark::kMillisecond);

// The compatibility generator's plan, the adapter's and the style, made once.
struct Road {
    // Kept unadapted, as the starting point for each pass of the adapter benchmark.
    arranger::AccompanimentPlan generated;
    // The adapter's output, from which the bass reference benchmark starts.
    arranger::AccompanimentPlan adapted;
};

// Runs the two steps in a chain, the second fed by the first, and keeps both results, so that each
// later stage can be timed from its own true input.
const Road& road() {
    static const Road made = [] {
        const Take& t = take();
        Road r;
        auto generated = arranger::generate_compatibility_accompaniment(
            t.performed.song,
            arranger::resolve_generation_style(std::string(t.manifest.id.text()), t.manifest),
            arranger::band_engine_options(t.options), nullptr, false, 1.0f);
        if (!generated) fail(generated.error().to_string());
        r.generated = std::move(*generated);
        // The generated plan is passed without a move because the adapter benchmark still needs it
        // afterwards.
        auto adapted =
            arranger::generate_meter_aware_accompaniment(t.performed.song, r.generated, t.manifest);
        if (!adapted) fail(adapted.error().to_string());
        r.adapted = std::move(*adapted);
        return r;
    }();
    return made;
}

// The meter-aware adapter over the compatibility generator's plan.
void BM_BandStageMeterAdapter(benchmark::State& state) {
    const Take& t = take();
    const Road& r = road();
    for (auto _ : state) {
        // The adapter is handed its plan by move, so each pass needs a new copy. The pause keeps
        // the copying out of the figure.
        state.PauseTiming();
        arranger::AccompanimentPlan plan = r.generated;
        state.ResumeTiming();
        auto adapted = arranger::generate_meter_aware_accompaniment(t.performed.song,
                                                                    std::move(plan), t.manifest);
        if (!adapted) fail(adapted.error().to_string());
        benchmark::DoNotOptimize(adapted->drum_events.data());
    }
}
BENCHMARK(BM_BandStageMeterAdapter)->Unit(benchmark::kMillisecond);

// The catalog bass reference over the adapter's plan.
void BM_BandStageBassReference(benchmark::State& state) {
    const Take& t = take();
    const Road& r = road();
    for (auto _ : state) {
        state.PauseTiming();
        // The reference is written into the plan itself. Without a new copy, the second pass would
        // work on bass that had already been treated.
        arranger::AccompanimentPlan plan = r.adapted;
        state.ResumeTiming();
        // The returned value only tells success from failure; the result is read from the plan
        // below.
        if (auto referenced =
                arranger::apply_catalog_bass_reference(t.performed.song, plan, t.manifest);
            !referenced) {
            fail(referenced.error().to_string());
        }
        benchmark::DoNotOptimize(plan.bass_events.data());
    }
}
BENCHMARK(BM_BandStageBassReference)->Unit(benchmark::kMillisecond);

// The band's finishing pass over the whole-song road's plan: the guitar
// and keys stages below and the checks around them.
struct Finishing {
    // Input of both the full finishing pass and the guitar stage.
    arranger::AccompanimentPlan road;    // the whole-song road's plan
    // Input of the keys stage, so that stage is timed without the guitar's work.
    arranger::AccompanimentPlan guitar;  // after the guitar stage
    arranger::SectionBandSettings band;
};

// Generates the whole-song plan, captures the guitar, then finishes it over that plan. Both plans
// are kept because different benchmarks start from each.
const Finishing& finishing() {
    static const Finishing made = [] {
        const Take& t = take();
        Finishing f;
        arranger::StyleRegistry registry = arranger::new_style_registry();
        if (!arranger::register_style(registry, t.manifest)) fail("style refused");
        auto road = arranger::generate_accompaniment_for_style(
            t.performed.song, t.manifest.id.text(), arranger::band_engine_options(t.options),
            registry);
        if (!road) fail(road.error().to_string());
        f.road = std::move(*road);
        // Holds the band's full options, whereas the road above was generated from the engine
        // options derived from them.
        f.band =
            arranger::SectionBandSettings{std::string(t.manifest.id.text()), t.manifest, t.options};
        auto capture =
            arranger::capture_band_guitar(t.song, t.performed, f.band, {}, false, std::nullopt);
        if (!capture) fail(capture.error());
        // The capture is moved in, as nothing needs it again, but the road plan is not, since two
        // benchmarks read it later.
        auto guitar = arranger::finish_band_guitar(t.performed, f.band, {}, false,
                                                   std::move(*capture), std::nullopt, f.road);
        if (!guitar) fail(guitar.error());
        f.guitar = std::move(*guitar);
        return f;
    }();
    return made;
}

void BM_BandStageFinishing(benchmark::State& state) {
    const Take& t = take();
    const Finishing& f = finishing();
    for (auto _ : state) {
        // Starts from the same stored plan on each pass, with no paused copy, so any copying the
        // call does counts towards the figure.
        auto plan = arranger::finish_band(t.song, t.sequence, f.band, {}, std::nullopt, f.road);
        if (!plan) fail(plan.error());
        benchmark::DoNotOptimize(plan->drum_events.data());
    }
}
BENCHMARK(BM_BandStageFinishing)->Unit(benchmark::kMillisecond);

// The guitar: planning each source section, then the performed score.
void BM_BandStageGuitar(benchmark::State& state) {
    const Take& t = take();
    const Finishing& f = finishing();
    for (auto _ : state) {
        state.PauseTiming();
        // Copied anew for each pass, as the plan is moved into the finishing call below.
        arranger::AccompanimentPlan plan = f.road;
        state.ResumeTiming();
        // Capture is inside the timed part because planning the sources is half of this stage. It
        // also has to be redone, since the finishing call takes the capture by move.
        auto capture =
            arranger::capture_band_guitar(t.song, t.performed, f.band, {}, false, std::nullopt);
        if (!capture) fail(capture.error());
        auto guitar = arranger::finish_band_guitar(
            t.performed, f.band, {}, false, std::move(*capture), std::nullopt, std::move(plan));
        if (!guitar) fail(guitar.error());
        benchmark::DoNotOptimize(guitar->drum_events.data());
    }
}
BENCHMARK(BM_BandStageGuitar)->Unit(benchmark::kMillisecond);

// The keyboard of every source section, installed in the plan.
void BM_BandStageKeys(benchmark::State& state) {
    const Take& t = take();
    const Finishing& f = finishing();
    for (auto _ : state) {
        state.PauseTiming();
        // Starts from the plan that already has its guitar, matching the order of the finishing
        // pass, guitar before keys.
        arranger::AccompanimentPlan plan = f.guitar;
        state.ResumeTiming();
        auto keys = arranger::compose_with_source_adapter(t.song, t.performed, f.band, {}, nullptr,
                                                          std::move(plan));
        if (!keys) fail(keys.error());
        benchmark::DoNotOptimize(keys->drum_events.data());
    }
}
BENCHMARK(BM_BandStageKeys)->Unit(benchmark::kMillisecond);

void BM_BandStageRoleScores(benchmark::State& state) {
    const Take& t = take();
    // Composed once before the loop, so one iteration is the scoring of four roles and nothing
    // else.
    const arranger::AccompanimentPlan plan = compose(t);
    for (auto _ : state) {
        for (const player::Role role : kRoles) {
            const player::Score score = role_score(t, plan, role);
            benchmark::DoNotOptimize(score.events.data());
        }
    }
}
BENCHMARK(BM_BandStageRoleScores)->Unit(benchmark::kMillisecond);

void BM_BandStageMidi(benchmark::State& state) {
    const Take& t = take();
    const arranger::AccompanimentPlan plan = compose(t);
    std::vector<player::Score> scores;
    // The scores are made ahead, leaving only the MIDI export in the loop; one iteration exports
    // all four.
    for (const player::Role role : kRoles) scores.push_back(role_score(t, plan, role));
    for (auto _ : state) {
        for (const player::Score& score : scores) {
            const std::vector<std::uint8_t> bytes = midi(score);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_BandStageMidi)->Unit(benchmark::kMillisecond);

}  // namespace
