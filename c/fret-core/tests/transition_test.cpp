/*
 * Checks the cost of single fingerings and of moves between them. Fingerings are written as six
 * string states, lowest string first, and strings are indexed from 0. The helper turns each into a
 * candidate, whose fixed cost and notes feed the later tests. Transitions are compared both as one
 * total and as an explanation with alignment, features and weighted components, so the two must
 * agree. The last test adds fixed costs and transitions up over a whole route, with and without
 * the closing step back to the start.
 */
#include "fret/phrase/transition.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures.hpp"
#include "fret/phrase/plan.hpp"

namespace {

using namespace fret_test;
using fret::AlignmentStep;
using fret::PhraseCandidate;
using fret::SoundingNote;

// The expected costs below are worked out from these numbers: 4 per semitone of voice movement, 48
// per note added or dropped, and 6 per fret of hand shift. Changing one means recalculating those
// totals.
constexpr fret::TransitionWeights kWeights{4, 48, 2, 3, 6, 2, 2, 2};
// With every weight at 1 the fixed cost is a plain sum, for example 2 for the span + 4 fingers + 1
// for the barre = 7 for the barre F below.
constexpr fret::CandidateWeights kUnit{1, 1, 1};

PhraseCandidate candidate(const fret::Fingering& f) {
    return fret::phrase_candidate(shape(f), kUnit);
}

TEST(PhraseCandidate, FixedCostAndFretting) {
    struct Case {
        const char* name;
        fret::Fingering fingering;
        fret::CandidateWeights weights;
        // The weights apply in the order span, fingers, barre: open C under {5, 3, 1} costs 2 x 5
        // + 3 x 3 + 0 = 19.
        std::uint64_t fixed_cost;
        fret::StepSummary summary;
    };
    const Case cases[] = {
        // span 2, three fingers
        {"open C", {M, F(3), F(2), O, F(1), O}, {1, 1, 1}, 5, {1, 3, 1, 1, 0, 3, 2}},
        {"open C weighted", {M, F(3), F(2), O, F(1), O}, {5, 3, 1}, 19, {1, 3, 1, 1, 0, 3, 2}},
        // span 2, four fingers, a barre
        {"barre F", {F(1), F(3), F(3), F(2), F(1), F(1)}, {1, 1, 1}, 7, {1, 4, 1, 1, 1, 6, 2}},
        {"all open", {O, O, O, O, O, O}, {7, 7, 7}, 0, {1, 0, 0, 0, 0, 0, 0}},
        // No hand shape: the fingers term counts the fretted strings.
        {"five fingers", {F(1), F(2), F(3), F(4), F(5), M}, {1, 1, 1}, 9, {0, 0, 1, 1, 2, 5, 4}},
    };
    for (const Case& c : cases) {
        const PhraseCandidate p = fret::phrase_candidate(shape(c.fingering), c.weights);
        EXPECT_EQ(p.fixed_cost, c.fixed_cost) << c.name;
        EXPECT_EQ(fret::step_summary(p), c.summary) << c.name;
    }
    // Notes by pitch, then string: D on string 2 at fret 5 meets the open G.
    const PhraseCandidate unison = candidate({M, M, F(5), O, O, M});
    // String 2 at fret 5 gives 50 + 5 = 55, the same pitch as open string 3, so the lower string
    // index comes first. Both notes are kept.
    EXPECT_EQ(unison.notes, (std::vector<SoundingNote>{{2, 55}, {3, 55}, {4, 59}}));
}

// Comparing a voicing with itself must give zero everywhere, yet still list all five sounding
// strings as held and matched.
TEST(Transition, IdenticalVoicingsCostNothing) {
    const PhraseCandidate c = candidate({M, F(3), F(2), O, F(1), O});
    EXPECT_EQ(fret::transition_cost(c, c, kWeights), 0u);
    const fret::TransitionExplanation e = fret::explain_transition(c, c, kWeights);
    EXPECT_EQ(e.held_strings, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(e.alignment.size(), 5u);
    for (const AlignmentStep& s : e.alignment) {
        // This tests that the optionals hold something, not their values, so an interval of 0
        // passes. It must come before the dereference below.
        ASSERT_TRUE(s.from && s.to && s.interval);
        EXPECT_EQ(*s.interval, 0);
        EXPECT_EQ(s.from, s.to);
    }
    EXPECT_EQ(e.common_pitches, (std::vector<std::uint8_t>{48, 52, 55, 60, 64}));
    const fret::TransitionFeatures f{1, 0, 1, 0, 1, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(e.features, f);
    EXPECT_EQ(e.components, fret::TransitionCost{});

    // A repeated pitch is listed once among the common pitches.
    const PhraseCandidate unison = candidate({M, M, F(5), O, O, M});
    // The notes are 55, 55 and 59, so the duplicate 55 collapses to one entry.
    EXPECT_EQ(fret::explain_transition(unison, unison, kWeights).common_pitches,
              (std::vector<std::uint8_t>{55, 59}));
}

TEST(Transition, OneStringMovesTwoFrets) {
    const PhraseCandidate from = candidate({M, F(3), F(2), O, F(1), O});
    const PhraseCandidate to = candidate({M, F(5), F(2), O, F(1), O});
    const fret::TransitionExplanation e = fret::explain_transition(from, to, kWeights);
    // Matching every note (movement 2 x 4) beats a drop and an add (96).
    EXPECT_EQ(e.voice_movement, 2);
    EXPECT_EQ(e.notes_added, 0);
    EXPECT_EQ(e.notes_dropped, 0);
    ASSERT_EQ(e.alignment.size(), 5u);
    // String 1 goes from fret 3 to fret 5, so 48 is matched with 50 at an interval of +2.
    EXPECT_EQ(e.alignment[0], (AlignmentStep{SoundingNote{1, 48}, SoundingNote{1, 50}, 2}));
    const fret::TransitionFeatures f{1, 2, 1, 0, 1, 0, 2, 2, 1, 1, 1};
    EXPECT_EQ(e.features, f);
    const fret::TransitionCost c{8, 0, 4, 0, 0, 4, 4, 2};
    EXPECT_EQ(e.components, c);
    // The total is the sum of the components above: 8 + 0 + 4 + 0 + 0 + 4 + 4 + 2 = 22.
    EXPECT_EQ(fret::transition_cost(from, to, kWeights), 22u);
    EXPECT_EQ(e.held_strings, (std::vector<std::uint64_t>{2, 3, 4, 5}));

    // The lowest fret moving shifts the hand.
    const PhraseCandidate up = candidate({M, F(3), F(2), O, F(3), O});
    const fret::TransitionExplanation shift = fret::explain_transition(from, up, kWeights);
    EXPECT_EQ(shift.features.hand_shift, 1);  // lowest fret 1 -> 2
    EXPECT_EQ(shift.components.hand_shift, 6u);
    EXPECT_EQ(shift.features.top_interval, 0);
}

TEST(Transition, HeldNotesKeepTheirOrder) {
    // The open G is held; C4 above it cannot meet C3 below it without
    // crossing, so it is dropped and C3 added, though a match would be cheaper.
    const PhraseCandidate from = candidate({M, M, M, O, F(1), M});
    const PhraseCandidate to = candidate({M, F(3), M, O, M, M});
    const fret::TransitionExplanation e = fret::explain_transition(from, to, kWeights);
    // Matching 60 with 48 would cost 12 semitones x 4 = 48, against 2 x 48 = 96 for a drop and an
    // add. The dearer result is expected because a held string must stay matched with itself and
    // matches may not cross. Steps run from low to high, with an empty side for an added or
    // dropped note.
    const std::vector<AlignmentStep> expected = {
        {std::nullopt, SoundingNote{1, 48}, std::nullopt},
        {SoundingNote{3, 55}, SoundingNote{3, 55}, 0},
        {SoundingNote{4, 60}, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(e.alignment, expected);
    EXPECT_EQ(e.notes_added, 1);
    EXPECT_EQ(e.notes_dropped, 1);
    EXPECT_EQ(e.components.note_change, 96u);
    EXPECT_EQ(e.components.voice_movement, 0u);
    EXPECT_EQ(e.common_pitches, (std::vector<std::uint8_t>{55}));
}

TEST(Transition, SilenceAndEmptyVoicings) {
    // A voicing with nothing sounding: no pair flags, every note added.
    const PhraseCandidate silent = candidate({M, M, M, M, M, M});
    const PhraseCandidate c = candidate({M, F(3), F(2), O, F(1), O});
    const fret::TransitionExplanation e = fret::explain_transition(silent, c, kWeights);
    // The pair flags are 0 because the silent side has no bass note, top note or hand position to
    // compare with.
    EXPECT_EQ(e.features.bass_pair, 0);
    EXPECT_EQ(e.features.top_pair, 0);
    EXPECT_EQ(e.features.hand_pair, 0);
    EXPECT_EQ(e.notes_added, 5);
    EXPECT_EQ(e.features.placed_fingers, 3);
    // String 0 is muted in both voicings, so five strings change and not six.
    EXPECT_EQ(e.features.changed_strings, 5);
    // Five added notes, three placed fingers and five changed strings give 240 + 6 + 10 = 256.
    EXPECT_EQ(fret::transition_cost(silent, c, kWeights), 5u * 48 + 3 * 2 + 5 * 2);
}

// The route holds one candidate index per step. A looping route gets one more transition, from the
// last step back to the first, even when there is just one step.
TEST(ScoreRoute, TransitionsFollowTheLoopFlag) {
    const std::vector<std::vector<PhraseCandidate>> one = {
        {candidate({M, F(3), F(2), O, F(1), O})}};
    const fret::PhraseArrangement straight = fret::score_route(one, {0}, false, kWeights, 0, 0);
    EXPECT_TRUE(straight.transitions.empty());
    EXPECT_EQ(straight.total_cost, 5u);
    const fret::PhraseArrangement looped = fret::score_route(one, {0}, true, kWeights, 0, 0);
    ASSERT_EQ(looped.transitions.size(), 1u);
    EXPECT_EQ(looped.transitions[0].from_step, 0u);
    EXPECT_EQ(looped.transitions[0].to_step, 0u);
    // The loop goes from the voicing to itself and costs 0, so the fixed cost of 5 is all that
    // remains.
    EXPECT_EQ(looped.total_cost, 5u);
    EXPECT_TRUE(looped.loops);

    const std::vector<std::vector<PhraseCandidate>> two = {
        {candidate({M, F(3), F(2), O, F(1), O})},
        {candidate({M, O, O, O, O, M}), candidate({M, F(5), F(2), O, F(1), O})},
    };
    // Index 1 picks the second candidate of the second step, so the all-open one adds nothing. The
    // 7 and 9 are evaluation counts that come back unchanged in the result and do not enter the
    // cost.
    const fret::PhraseArrangement a = fret::score_route(two, {0, 1}, true, kWeights, 7, 9);
    EXPECT_EQ(a.route, (std::vector<std::uint64_t>{0, 1}));
    // The chosen second voicing uses frets 5, 2 and 1: span 4 + 3 fingers = 7.
    EXPECT_EQ(a.fixed_costs, (std::vector<std::uint64_t>{5, 7}));
    ASSERT_EQ(a.transitions.size(), 2u);
    EXPECT_EQ(a.transitions[1].from_step, 1u);
    EXPECT_EQ(a.transitions[1].to_step, 0u);
    // Two fixed costs and the move there and back at 22 each, 56 in total.
    EXPECT_EQ(a.total_cost, 5u + 7 + 22 + 22);
    EXPECT_EQ(a.candidate_edge_evaluations, 7u);
    EXPECT_EQ(a.path_evaluations, 9u);
}

}  // namespace
