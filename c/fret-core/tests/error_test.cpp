/*
 * Builds phrase errors through their named factories and compares the rendered text with the full
 * expected sentence. The rows pass zero-based step and voicing indexes while the texts count from
 * one; sizes, limits and budgets are printed unchanged. Each row is rendered by the free function
 * and by the member, so the two have to stay in agreement.
 */
#include "fret/error.hpp"

#include <gtest/gtest.h>

namespace {

using E = fret::PhraseArrangementError;
using fret::ArrangementBudget;

TEST(PhraseError, EveryTextRendersItsArguments) {
    // The step index comes first in the factories that take both indexes, even where the sentence
    // names the voicing first: missing_locked_voicing(3, 7) must read as voicing 8 at step 4.
    struct Case {
        E error;
        const char* text;
    };
    // The row with 18446744073709551615, the largest unsigned 64-bit value, would expose a
    // narrowing or signed conversion on the way to the text.
    const Case cases[] = {
        {E::empty_phrase(), "Add a progression step before arranging"},
        {E::no_route(), "No route satisfies the supplied physical transition constraints"},
        {E::constrained_phrase_too_long(4097, 4096),
         "A constrained phrase has 4097 steps; the limit is 4096"},
        {E::phrase_too_long(65), "A phrase has 65 steps; the limit is 64"},
        {E::step_without_voicings(0), "Step 1 has no eligible voicings"},
        {E::too_many_voicings(2, 257), "Step 3 has 257 voicings; the limit is 256"},
        {E::invalid_voicing("Fret zero must be represented as Open"),
         "Fret zero must be represented as Open"},
        {E::invalid_step_voicing(1, 4,
                                 "String frets and sounding pitches disagree or exceed "
                                 "their range"),
         "Step 2, voicing 5: String frets and sounding pitches disagree or exceed their range"},
        {E::missing_locked_voicing(3, 7), "The locked voicing 8 does not exist at step 4"},
        {E::locked_voicing_conflict(0, 1),
         "Voicing 2 is unavailable or conflicts with the locked choice at step 1"},
        {E::selection_length_mismatch(4, 3), "A selection needs 4 steps, received 3"},
        {E::invalid_budgets(), "Arrangement budgets exceed their supported bounds"},
        {E::cancelled(), "Phrase arrangement was cancelled"},
        {E::budget_too_small(ArrangementBudget::CandidateEdges, 11, 10),
         "This phrase requires 11 CandidateEdges evaluations; the configured limit is 10. No "
         "candidate set was silently reduced"},
        {E::budget_too_small(ArrangementBudget::PathSearch, 18446744073709551615ULL, 64000000),
         "This phrase requires 18446744073709551615 PathSearch evaluations; the configured "
         "limit is 64000000. No candidate set was silently reduced"},
        {E::budget_exhausted(ArrangementBudget::PathSearch, 5, 5),
         "Phrase arrangement reached the PathSearch budget (5/5); no partial result was "
         "applied"},
        {E::budget_exhausted(ArrangementBudget::CandidateEdges, 0, 0),
         "Phrase arrangement reached the CandidateEdges budget (0/0); no partial result was "
         "applied"},
    };
    for (const Case& c : cases) {
        // Non-fatal checks let the remaining rows run after a mismatch.
        EXPECT_EQ(fret::format_phrase_error(c.error), c.text);
        EXPECT_EQ(c.error.to_string(), c.text);
    }
}

}  // namespace
