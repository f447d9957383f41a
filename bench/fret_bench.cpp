// Speed of the guitar chord-shape search and of the phrase optimizer over a
// long progression under a physical transition check.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fret/fret.hpp"

namespace {

// Times two stages of chord fingering: finding the playable shapes of single chords, and choosing
// one shape per chord along a phrase. The search runs over eight triads in standard tuning, given
// as pitch classes. The phrase benchmark calls the same search once as setup, repeats the eight
// shape lists until the phrase is long enough, and times only the optimizer. Both report rates in
// chords, so their figures can be compared per chord.
constexpr fret::OpenPitches kStandard = {40, 45, 50, 55, 59, 64};

// Triads of a pop progression (root first), cycled to the phrase length.
const std::vector<std::vector<std::uint8_t>> kChords = {
    {7, 11, 2}, {2, 6, 9}, {4, 7, 11}, {0, 4, 7}, {9, 0, 4}, {5, 9, 0}, {2, 5, 9}, {4, 8, 11}};

// Every tone of the chord is both allowed and required, and the first one is the preferred bass,
// so tones must not be empty and must start with the root. Shapes may use frets 0 to 12 with a
// span of 4 and at least four sounding strings.
fret::VoicingRequest request_for(const std::vector<std::uint8_t>& tones,
                                 std::uint64_t max_results) {
    fret::VoicingRequest r;
    r.chord_tones = tones;
    r.required = tones;
    r.max_results = max_results;
    r.string_constraints.fill({fret::ConstraintKind::Free, 0});
    r.open_string_weights.fill(1);
    r.open_pitches = kStandard;
    r.barre_allowed = true;
    r.interior_mutes_allowed = true;
    r.preferred_bass_class = tones[0];
    r.lowest_fret = 0;
    r.highest_fret = 12;
    r.max_span = 4;
    r.min_sounding = 4;
    return r;
}

// Aborts when a chord has no shape, so each step of the phrase is sure to have at least one
// candidate.
std::vector<fret::Voicing> voicings_for(const std::vector<std::uint8_t>& tones,
                                        std::uint64_t max_results) {
    const auto found = fret::search_voicings(request_for(tones, max_results));
    if (!found || found->voicings.empty()) std::abort();
    std::vector<fret::Voicing> out;
    for (const auto& v : found->voicings) out.push_back(v.voicing);
    return out;
}

// Zero doubles as the mark for "nothing found yet" and as the result for a shape with no fretted
// string. Open and muted strings are skipped: frets 3, 2, open, 1, open give 1.
int lowest_fret(const fret::Voicing& v) {
    int low = 0;
    for (const auto& s : v.fingering) {
        if (s.kind == fret::StringKind::Fretted && (low == 0 || s.fret < low)) low = s.fret;
    }
    return low;
}

void BM_SearchVoicings(benchmark::State& state) {
    const auto max_results = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t leaves = 0;
    for (auto _ : state) {
        for (const auto& tones : kChords) {
            auto out = fret::search_voicings(request_for(tones, max_results));
            leaves += out->leaves_evaluated;
            benchmark::DoNotOptimize(out);
        }
    }
    // The invariant rate multiplies by the iteration count itself, so the value is the 8 chords of
    // a single pass.
    state.counters["chords"] = benchmark::Counter(static_cast<double>(kChords.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    // The leaves were summed over all iterations, so this one is a plain rate; the invariant kind
    // would count the iterations twice.
    state.counters["leaves"] =
        benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchVoicings)->Arg(24)->Arg(64)->Unit(benchmark::kMillisecond);

// 128 chords, each with its searched shapes; the check refuses a hand shift
// of more than five frets between neighbouring chords.
void BM_ArrangeConstrainedPhrase(benchmark::State& state) {
    constexpr std::size_t kSteps = 128;
    const auto per_chord = static_cast<std::uint64_t>(state.range(0));
    const bool loops = state.range(1) != 0;

    std::vector<std::vector<fret::Voicing>> shapes;
    for (const auto& tones : kChords) shapes.push_back(voicings_for(tones, per_chord));
    std::vector<fret::PhraseStep> steps;
    for (std::size_t i = 0; i < kSteps; ++i) {
        // The 128 steps go through the eight chords 16 times; step 9, for example, gets the shapes
        // of chord 1.
        steps.push_back({std::nullopt, shapes[i % shapes.size()]});
    }

    fret::PhraseOptions options;
    options.max_candidate_edge_evaluations = fret::kMaxCandidateEdgeEvaluations;
    options.max_path_evaluations = fret::kMaxPathEvaluations;
    options.transition_weights = {4, 48, 2, 3, 6, 2, 2, 2};
    options.candidate_weights = {1, 1, 1};
    options.loops = loops;
    // Compares the lowest fretted positions only: 3 to 8 is accepted, 3 to 9 is refused. A shape
    // without fretted strings counts as position 0, so it connects only to shapes whose lowest
    // fret is at most 5. The two step numbers are ignored.
    const fret::TransitionCheck reach = [](std::uint64_t, std::uint64_t, const fret::Voicing& a,
                                           const fret::Voicing& b) {
        return std::abs(lowest_fret(a) - lowest_fret(b)) <= 5;
    };

    std::uint64_t edges = 0, paths = 0;
    for (auto _ : state) {
        auto arranged = fret::arrange_constrained_phrase(steps, options, reach,
                                                         fret::kConstrainedPhraseStepLimit);
        if (!arranged) {
            state.SkipWithError(fret::format_phrase_error(arranged.error()).c_str());
            break;
        }
        // Overwritten each time, so the counters show the work of one run and not a total.
        edges = arranged->candidate_edge_evaluations;
        paths = arranged->path_evaluations;
        benchmark::DoNotOptimize(arranged);
    }
    state.counters["chords"] = benchmark::Counter(static_cast<double>(kSteps),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["edge_evals"] = static_cast<double>(edges);
    state.counters["path_evals"] = static_cast<double>(paths);
}
// The first argument limits the shapes kept per chord and the second turns looping on.
BENCHMARK(BM_ArrangeConstrainedPhrase)
    ->ArgNames({"voicings", "loops"})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
