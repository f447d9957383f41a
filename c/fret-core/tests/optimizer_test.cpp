/*
 * Exercises the phrase optimizer, which picks one voicing per step so that the fixed costs plus
 * the transition costs are smallest. Most tests go through arrange_phrase or
 * arrange_constrained_phrase; others call the stages themselves in their required order:
 * build_phrase_candidates, order_phrase, build_edge_tables, then solve_phrase_route. Expected
 * costs and evaluation counts are worked out by hand for small phrases, and an exhaustive search
 * confirms the totals for larger ones. Looping phrases add a closing move from the last step to
 * the first.
 */
#include "fret/phrase/optimizer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.hpp"
#include "fret/material/search.hpp"
#include "fret/phrase/search.hpp"
#include "fret/phrase/tables.hpp"

namespace {

using namespace fret_test;
using fret::PhraseOptions;
using fret::PhraseStep;
using fret::Voicing;

// The literal totals further down, such as 124 and 134, hold only for these weights together with
// the candidate weights in options().
constexpr fret::TransitionWeights kWeights{4, 48, 2, 3, 6, 2, 2, 2};

// Both budgets sit at their largest accepted values, so a test that is not about budgets cannot
// run into them unless it lowers one.
PhraseOptions options(bool loops = false) {
    PhraseOptions o;
    o.max_candidate_edge_evaluations = fret::kMaxCandidateEdgeEvaluations;
    o.max_path_evaluations = fret::kMaxPathEvaluations;
    o.transition_weights = kWeights;
    o.candidate_weights = {1, 1, 1};
    o.loops = loops;
    return o;
}

// These are built before main runs, which works because the tuning and the string states they use
// are compile-time constants.
const Voicing kC = shape({M, F(3), F(2), O, F(1), O});
const Voicing kCHigh = shape({M, F(3), F(5), F(5), F(5), F(3)});
const Voicing kG = shape({F(3), F(2), O, O, O, F(3)});
const Voicing kGBarre = shape({F(3), F(5), F(5), F(4), F(3), F(3)});
const Voicing kEm = shape({O, F(2), F(2), O, O, O});
const Voicing kD = shape({M, M, O, F(2), F(3), F(2)});

// The step is left unlocked, so all its voicings compete.
PhraseStep step(std::vector<Voicing> voicings) {
    return PhraseStep{std::nullopt, voicings};
}

// Folds success and failure into one string, so a single comparison covers both the outcome and
// the exact message.
std::string error_text(const std::vector<PhraseStep>& steps, const PhraseOptions& o,
                       std::uint64_t limit) {
    const auto a = fret::arrange_phrase(steps, o, limit);
    return a ? std::string("ok") : fret::format_phrase_error(a.error());
}

TEST(PhraseOptimizer, ValidationErrors) {
    // One voicing per step keeps the work tiny, so only the length can be refused. The limit
    // passed in also selects the wording: 65 steps against 64 give the plain phrase message, while
    // 65 against 10 give the constrained one.
    const std::vector<PhraseStep> sixty_five(65, step({kC}));
    EXPECT_EQ(error_text({}, options(), 64), "Add a progression step before arranging");
    EXPECT_EQ(error_text(sixty_five, options(), 64), "A phrase has 65 steps; the limit is 64");
    EXPECT_EQ(error_text(sixty_five, options(), 4096), "ok");
    EXPECT_EQ(error_text(std::vector<PhraseStep>(4097, step({kC})), options(), 4096),
              "A constrained phrase has 4097 steps; the limit is 4096");
    EXPECT_EQ(error_text(sixty_five, options(), 10),
              "A constrained phrase has 65 steps; the limit is 10");

    PhraseOptions edges = options();
    // One above the cap is refused even for a single step, which would not spend any of the
    // budget.
    edges.max_candidate_edge_evaluations = fret::kMaxCandidateEdgeEvaluations + 1;
    EXPECT_EQ(error_text({step({kC})}, edges, 64),
              "Arrangement budgets exceed their supported bounds");
    PhraseOptions paths = options();
    paths.max_path_evaluations = fret::kMaxPathEvaluations + 1;
    EXPECT_EQ(error_text({step({kC})}, paths, 64),
              "Arrangement budgets exceed their supported bounds");

    Voicing broken = kC;
    // Fret and pitch now contradict each other on string index 0, since kC mutes it.
    broken.pitches[0] = {true, 40};  // a muted string that sounds
    EXPECT_EQ(error_text({step({kC}), step({kG}), step({})}, options(), 64),
              "Step 3 has no eligible voicings");
    EXPECT_EQ(error_text({step({kC}), step(std::vector<Voicing>(257, kG))}, options(), 64),
              "Step 2 has 257 voicings; the limit is 256");
    // A lock is a zero-based index, so 2 points just past the two voicings and is reported as
    // voicing 3.
    EXPECT_EQ(error_text({PhraseStep{2, {kC, kCHigh}}}, options(), 64),
              "The locked voicing 3 does not exist at step 1");
    EXPECT_EQ(error_text({step({kG}), step({kC, broken})}, options(), 64),
              "Step 2, voicing 2: String frets and sounding pitches disagree or exceed their "
              "range");
    // Every step is validated before any voicing is checked.
    EXPECT_EQ(error_text({step({broken}), step({})}, options(), 64),
              "Step 2 has no eligible voicings");
}

TEST(PhraseOptimizer, ChoosesTheCheapestRoute) {
    // G -> C: the two barre shapes at the third fret (7 + 110 + 7) beat the
    // open shapes (4 + 125 + 5) and the mixed routes (7 + 163 + 5, 4 + 152 + 7).
    const std::vector<PhraseStep> steps = {step({kGBarre, kG}), step({kCHigh, kC})};
    const auto a = fret::arrange_phrase(steps, options(), 64);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->route, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(a->total_cost, 124u);
    // Two voicings in each of two steps make 2 x 2 = 4 pairs.
    EXPECT_EQ(a->candidate_edge_evaluations, 4u);
    EXPECT_EQ(a->path_evaluations, 4u);
    ASSERT_EQ(a->transitions.size(), 1u);
    std::uint64_t total = a->fixed_costs[0] + a->fixed_costs[1];
    total += a->transitions[0].components.total();
    EXPECT_EQ(a->total_cost, total);

    // A locked step keeps its voicing.
    std::vector<PhraseStep> locked = steps;
    // Index 1 is kC, which leaves two routes: 7 + 163 + 5 = 175 from the barre shape and 4 + 125 +
    // 5 = 134 from the open one.
    locked[1].locked = 1;
    const auto b = fret::arrange_phrase(locked, options(), 64);
    ASSERT_TRUE(b.has_value());
    // The route still reports positions in the step's own voicing list, although the lock left
    // only one choice there.
    EXPECT_EQ(b->route, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(b->total_cost, 134u);
    // The lock removes candidates before pairs are counted: 2 x 1 = 2.
    EXPECT_EQ(b->candidate_edge_evaluations, 2u);
}

TEST(PhraseOptimizer, SingleStep) {
    // The cheapest fixed cost wins; the first on ties.
    const std::vector<PhraseStep> steps = {step({kCHigh, kEm, kEm})};
    auto a = fret::arrange_phrase(steps, options(), 64);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->route, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(a->candidate_edge_evaluations, 0u);
    EXPECT_EQ(a->path_evaluations, 0u);

    // With loop the check sees the move to itself; without loop it is not asked.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, Voicing>> asked;
    // Records each question and refuses only kEm, the cheapest shape, so a changed route proves
    // that the answer was used.
    const fret::TransitionCheck refuse_em = [&](std::uint64_t from, std::uint64_t to,
                                                const Voicing& a, const Voicing& b) {
        asked.emplace_back(from, to, a);
        EXPECT_EQ(a, b);
        return !(a == kEm);
    };
    // Both copies of kEm are refused, so the dearer kCHigh at position 0 is all that remains.
    a = fret::arrange_constrained_phrase(steps, options(true), refuse_em, 4096);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->route, (std::vector<std::uint64_t>{0}));
    // Three candidates give three questions: equal voicings at different positions are not merged.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(std::get<0>(asked[0]), 0u);
    EXPECT_EQ(std::get<1>(asked[0]), 0u);
    // In a loop the single step has a transition to itself.
    ASSERT_EQ(a->transitions.size(), 1u);

    asked.clear();
    a = fret::arrange_constrained_phrase(steps, options(false), refuse_em, 4096);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->route, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(asked.empty());

    const auto none =
        fret::arrange_constrained_phrase({step({kEm})}, options(true), refuse_em, 4096);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), fret::PhraseArrangementError::no_route());

    // Budgets of 0 let a single step through but nothing longer.
    PhraseOptions zero = options();
    zero.max_candidate_edge_evaluations = 0;
    zero.max_path_evaluations = 0;
    EXPECT_TRUE(fret::arrange_phrase({step({kC})}, zero, 64).has_value());
    // One voicing on each side needs 1 pair, already more than 0. The path budget is 0 as well,
    // but the edge budget is the one reported.
    EXPECT_EQ(error_text({step({kC}), step({kG})}, zero, 64),
              "This phrase requires 1 CandidateEdges evaluations; the configured limit is 0. "
              "No candidate set was silently reduced");
}

TEST(PhraseOptimizer, LoopStartsAtTheNarrowestStep) {
    const std::vector<PhraseStep> steps = {step({kG, kGBarre, kEm}), step({kC}), step({kD, kEm})};
    const auto candidates = fret::build_phrase_candidates(steps, {1, 1, 1});
    ASSERT_TRUE(candidates.has_value());
    // The steps hold 3, 1 and 2 voicings. Starting a loop at the step with 1 keeps the search
    // small, because the path count is multiplied by the number of start voicings.
    const fret::PhraseOrdering o = fret::order_phrase(candidates->eligible, true);
    EXPECT_EQ(o.start, 1u);
    EXPECT_EQ(o.order, (std::vector<std::uint64_t>{1, 2, 0}));
    // The closing move counts as an edge, so three steps have 3 edges in a loop and 2 in a
    // straight phrase.
    EXPECT_EQ(o.edges, 3u);
    const fret::PhraseOrdering straight = fret::order_phrase(candidates->eligible, false);
    EXPECT_EQ(straight.order, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(straight.edges, 2u);

    // E = 3 + 2 + 6 = 11 and P = 1 x (2 + 2 x 3 + 3) = 11.
    PhraseOptions o11 = options(true);
    // Each budget is set one below the need and then exactly to it, which fixes the limit as
    // inclusive. The edge budget goes first, while the path budget is still at its maximum.
    o11.max_candidate_edge_evaluations = 10;
    EXPECT_EQ(error_text(steps, o11, 64),
              "This phrase requires 11 CandidateEdges evaluations; the configured limit is 10. "
              "No candidate set was silently reduced");
    o11.max_candidate_edge_evaluations = 11;
    o11.max_path_evaluations = 10;
    EXPECT_EQ(error_text(steps, o11, 64),
              "This phrase requires 11 PathSearch evaluations; the configured limit is 10. No "
              "candidate set was silently reduced");
    o11.max_path_evaluations = 11;
    const auto a = fret::arrange_phrase(steps, o11, 64);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->candidate_edge_evaluations, 11u);
    // The figure of 11 is a bound for the path search, so a lower count is accepted here, whereas
    // the edge count has to be exact.
    EXPECT_LE(a->path_evaluations, 11u);
    ASSERT_EQ(a->transitions.size(), 3u);
    // The search began at step 1, yet transitions are returned in phrase order with the closing
    // move last.
    EXPECT_EQ(a->transitions[2].from_step, 2u);
    EXPECT_EQ(a->transitions[2].to_step, 0u);
}

TEST(PhraseOptimizer, RefusedTransitionsLeaveNoRoute) {
    const std::vector<PhraseStep> steps = {step({kG, kGBarre}), step({kC, kCHigh}), step({kD})};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    // Refuses each move out of step 1, which cuts every route in the middle while the first and
    // closing moves stay allowed.
    const fret::TransitionCheck block_second = [&](std::uint64_t from, std::uint64_t to,
                                                   const Voicing&, const Voicing&) {
        pairs.emplace_back(from, to);
        return from != 1;
    };
    for (bool loops : {false, true}) {
        pairs.clear();
        const auto a = fret::arrange_constrained_phrase(steps, options(loops), block_second, 4096);
        ASSERT_FALSE(a.has_value());
        EXPECT_EQ(fret::format_phrase_error(a.error()),
                  "No route satisfies the supplied physical transition constraints");
        // Asked once per candidate pair, with the loop's closing move.
        ASSERT_EQ(pairs.size(), loops ? 8u : 6u);
        // The steps have 2, 2 and 1 voicings: 4 + 2 = 6 pairs, plus 1 x 2 = 2 for the closing
        // move. The last pair shows that questions follow phrase order, and that the closing move
        // is asked about even though step 1 is already a dead end.
        EXPECT_EQ(pairs.back(), loops ? std::make_pair(2ul, 0ul) : std::make_pair(1ul, 2ul));
    }
}

TEST(PhraseOptimizer, TiesGoToTheLowestPositions) {
    // Copies of one shape make all routes cost the same. The middle step is the narrowest, so the
    // loop case must still prefer the lowest positions when its search starts there.
    const std::vector<PhraseStep> steps = {step({kC, kC, kC}), step({kG, kG}),
                                           step({kEm, kEm, kEm})};
    for (bool loops : {false, true}) {
        const auto a = fret::arrange_phrase(steps, options(loops), 64);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->route, (std::vector<std::uint64_t>{0, 0, 0})) << loops;
    }
}

// Every route of a small phrase, scored by score_route, for comparison.
std::uint64_t brute_force_best(const std::vector<PhraseStep>& steps, const PhraseOptions& o,
                               const fret::TransitionCheck& check) {
    // Locks are ignored here, so the steps must be unlocked, valid and not empty.
    const auto candidates = fret::build_phrase_candidates(steps, o.candidate_weights);
    // This value comes back unchanged if the check refuses every route.
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> route(steps.size(), 0);
    while (true) {
        bool allowed = true;
        const std::size_t n = steps.size();
        const std::size_t moves = o.loops ? n : n - 1;
        for (std::size_t k = 0; k < moves; ++k) {
            // The modulo only matters for the closing move of a loop, where the step after the
            // last one is step 0.
            const std::size_t m = (k + 1) % n;
            allowed =
                allowed && check(k, m, steps[k].voicings[route[k]], steps[m].voicings[route[m]]);
        }
        if (allowed) {
            // Refused routes are never scored, so they cannot lower the minimum.
            const auto scored = fret::score_route(candidates->candidates, route, o.loops,
                                                  o.transition_weights, 0, 0);
            best = std::min(best, scored.total_cost);
        }
        // Advances the route like an odometer with the first step turning fastest: a position that
        // reaches its step's size returns to 0 and carries into the next. With sizes 2 and 3 the
        // routes run 00, 10, 01, 11, 02, 12, and a carry out of the last step ends the loop.
        std::size_t i = 0;
        while (i < n && ++route[i] == steps[i].voicings.size()) route[i++] = 0;
        if (i == n) break;
    }
    return best;
}

TEST(PhraseOptimizer, MatchesExhaustiveSearch) {
    // Searched shapes of a progression, with a check that refuses some moves.
    const std::vector<std::vector<std::uint8_t>> chords = {
        {7, 11, 2}, {2, 6, 9}, {4, 7, 11}, {0, 4, 7}, {9, 0, 4}};
    std::vector<PhraseStep> steps;
    for (const auto& tones : chords) {
        fret::VoicingRequest r;
        r.chord_tones = tones;
        r.required = tones;
        // Five shapes for each of five chords keep the exhaustive side at no more than 3125
        // routes.
        r.max_results = 5;
        r.string_constraints.fill({fret::ConstraintKind::Free, 0});
        r.open_string_weights.fill(1);
        r.open_pitches = kStandard;
        r.preferred_bass_class = tones[0];
        r.highest_fret = 12;
        r.max_span = 4;
        r.min_sounding = 4;
        const auto found = fret::search_voicings(r);
        ASSERT_TRUE(found.has_value());
        PhraseStep s;
        for (const auto& v : found->voicings) s.voicings.push_back(v.voicing);
        ASSERT_FALSE(s.voicings.empty());
        steps.push_back(s);
    }
    // The answer depends on nothing but its arguments. It has to, since the optimizer and the
    // exhaustive search ask in different orders and must hear the same replies.
    const fret::TransitionCheck some = [](std::uint64_t from, std::uint64_t, const Voicing& a,
                                          const Voicing& b) {
        return (a.pitches[5].pitch + b.pitches[4].pitch + from) % 3 != 0;
    };
    const fret::TransitionCheck all = [](std::uint64_t, std::uint64_t, const Voicing&,
                                         const Voicing&) { return true; };
    for (bool loops : {false, true}) {
        for (const auto* check : {&all, &some}) {
            const PhraseOptions o = options(loops);
            const auto a = fret::arrange_constrained_phrase(steps, o, *check, 4096);
            // A route has to exist before the totals can be compared.
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(a->total_cost, brute_force_best(steps, o, *check)) << loops;
        }
    }
}

TEST(PhraseOptimizer, RunTimeBudgetGuards) {
    // Three steps of two voicings need 4 + 4 = 8 pairs. Calling the stages directly passes by the
    // up-front estimate of arrange_phrase, whose message differs, and reaches the counters inside
    // each stage.
    const std::vector<PhraseStep> steps = {step({kG, kGBarre}), step({kC, kCHigh}),
                                           step({kD, kEm})};
    const auto candidates = fret::build_phrase_candidates(steps, {1, 1, 1});
    ASSERT_TRUE(candidates.has_value());
    const fret::PhraseOrdering ordering = fret::order_phrase(candidates->eligible, false);

    PhraseOptions o = options();
    // The counter stops at the limit, hence 3/3 in the message rather than 4/3.
    o.max_candidate_edge_evaluations = 3;
    const auto short_tables =
        fret::build_edge_tables(*candidates, ordering, o, fret::TransitionCheck{});
    ASSERT_FALSE(short_tables.has_value());
    EXPECT_EQ(fret::format_phrase_error(short_tables.error()),
              "Phrase arrangement reached the CandidateEdges budget (3/3); no partial result "
              "was applied");

    o.max_candidate_edge_evaluations = 8;
    // With an empty check no pair is refused, and all 8 are still counted.
    const auto tables = fret::build_edge_tables(*candidates, ordering, o, fret::TransitionCheck{});
    ASSERT_TRUE(tables.has_value());
    EXPECT_EQ(tables->evaluations, 8u);
    // There is one table per edge of the ordering, two for a straight phrase of three steps.
    ASSERT_EQ(tables->tables.size(), 2u);
    EXPECT_EQ(tables->tables[0].columns, 2u);

    // One short of the 8 path evaluations needed; the same tables are used again below with
    // exactly 8, which must succeed.
    o.max_path_evaluations = 7;
    const auto cut = fret::solve_phrase_route(*candidates, ordering, *tables, o);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(fret::format_phrase_error(cut.error()),
              "Phrase arrangement reached the PathSearch budget (7/7); no partial result was "
              "applied");
    o.max_path_evaluations = 8;
    const auto solved = fret::solve_phrase_route(*candidates, ordering, *tables, o);
    ASSERT_TRUE(solved.has_value());
    EXPECT_EQ(solved->path_evaluations, 8u);
}

}  // namespace
