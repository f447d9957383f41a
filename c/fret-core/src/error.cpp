/*
 * Builds the phrase arrangement errors and turns them into user-facing text. Each factory sets the
 * kind plus the fields that the text of that kind reads, and `to_string` later switches on the
 * kind to format those fields, so a factory and its case must change together. Step and voicing
 * indices are stored zero-based and shown one-based, while counts and limits are shown as stored.
 */
#include "fret/error.hpp"

#include <fmt/format.h>

#include <utility>

#include "fret/phrase/layout.hpp"
#include "fret/phrase/optimizer.hpp"

namespace fret {

namespace {
using Error = PhraseArrangementError;
using Kind = PhraseArrangementError::Kind;

// Sets nothing but the kind; the calling factory must fill every field that `to_string` reads for
// it.
Error make(Kind kind) {
    Error e;
    e.kind = kind;
    return e;
}
}  // namespace

// The returned names appear inside the budget messages, so renaming one changes user-visible text.
const char* budget_name(ArrangementBudget budget) {
    switch (budget) {
        case ArrangementBudget::CandidateEdges:
            return "CandidateEdges";
        case ArrangementBudget::PathSearch:
            return "PathSearch";
    }
    // Reached only by a value that matches no enumerator, such as one made by a cast; without it
    // the function would run off its end.
    return "CandidateEdges";
}

Error Error::empty_phrase() {
    return make(Kind::EmptyPhrase);
}
Error Error::no_route() {
    return make(Kind::NoRoute);
}

Error Error::constrained_phrase_too_long(std::uint64_t steps, std::uint64_t limit) {
    Error e = make(Kind::ConstrainedPhraseTooLong);
    e.steps = steps;
    e.limit = limit;
    return e;
}

// Takes no limit, unlike the constrained variant: the message prints `kPhraseStepLimit` (64), so
// this error fits only a phrase measured against that constant.
Error Error::phrase_too_long(std::uint64_t steps) {
    Error e = make(Kind::PhraseTooLong);
    e.steps = steps;
    return e;
}

Error Error::step_without_voicings(std::uint64_t step) {
    Error e = make(Kind::StepWithoutVoicings);
    e.step = step;
    return e;
}

Error Error::too_many_voicings(std::uint64_t step, std::uint64_t count) {
    Error e = make(Kind::TooManyVoicings);
    e.step = step;
    e.count = count;
    return e;
}

Error Error::invalid_voicing(std::string text) {
    Error e = make(Kind::InvalidVoicing);
    e.text = std::move(text);
    return e;
}

// Both indices are zero-based: step 0 and voicing 2 with text "x" read "Step 1, voicing 3: x".
Error Error::invalid_step_voicing(std::uint64_t step, std::uint64_t voicing, std::string text) {
    Error e = make(Kind::InvalidStepVoicing);
    e.step = step;
    e.voicing = voicing;
    e.text = std::move(text);
    return e;
}

Error Error::missing_locked_voicing(std::uint64_t step, std::uint64_t voicing) {
    Error e = make(Kind::MissingLockedVoicing);
    e.step = step;
    e.voicing = voicing;
    return e;
}

Error Error::locked_voicing_conflict(std::uint64_t step, std::uint64_t voicing) {
    Error e = make(Kind::LockedVoicingConflict);
    e.step = step;
    e.voicing = voicing;
    return e;
}

Error Error::selection_length_mismatch(std::uint64_t needed, std::uint64_t received) {
    Error e = make(Kind::SelectionLengthMismatch);
    e.needed = needed;
    e.received = received;
    return e;
}

// The fixed sentence is stored in `text`, which `to_string` returns unchanged for this kind.
Error Error::invalid_budgets() {
    Error e = make(Kind::InvalidBudgets);
    e.text = "Arrangement budgets exceed their supported bounds";
    return e;
}

Error Error::cancelled() {
    return make(Kind::Cancelled);
}

// `required` is kept in `count`, the field that also holds the voicing count of TooManyVoicings
// and the used amount of BudgetExhausted; the kind decides its meaning.
Error Error::budget_too_small(ArrangementBudget budget, std::uint64_t required,
                              std::uint64_t limit) {
    Error e = make(Kind::BudgetTooSmall);
    e.budget = budget;
    e.count = required;
    e.limit = limit;
    return e;
}

Error Error::budget_exhausted(ArrangementBudget budget, std::uint64_t used, std::uint64_t limit) {
    Error e = make(Kind::BudgetExhausted);
    e.budget = budget;
    e.count = used;
    e.limit = limit;
    return e;
}

// Has no default case, so compilers that check enum switches can point out a kind that lacks a
// message.
std::string Error::to_string() const {
    switch (kind) {
        case Kind::EmptyPhrase:
            return "Add a progression step before arranging";
        case Kind::NoRoute:
            return "No route satisfies the supplied physical transition constraints";
        case Kind::ConstrainedPhraseTooLong:
            return fmt::format("A constrained phrase has {} steps; the limit is {}", steps, limit);
        case Kind::PhraseTooLong:
            return fmt::format("A phrase has {} steps; the limit is {}", steps, kPhraseStepLimit);
        case Kind::StepWithoutVoicings:
            return fmt::format("Step {} has no eligible voicings", step + 1);
        case Kind::TooManyVoicings:
            return fmt::format("Step {} has {} voicings; the limit is {}", step + 1, count,
                               kMaxStepVoicings);
        case Kind::InvalidVoicing:
            return text;
        case Kind::InvalidStepVoicing:
            return fmt::format("Step {}, voicing {}: {}", step + 1, voicing + 1, text);
        case Kind::MissingLockedVoicing:
            // The voicing comes before the step here, the reverse of the InvalidStepVoicing text,
            // so the argument order must follow the sentence.
            return fmt::format("The locked voicing {} does not exist at step {}", voicing + 1,
                               step + 1);
        case Kind::LockedVoicingConflict:
            return fmt::format(
                "Voicing {} is unavailable or conflicts with the locked choice at step {}",
                voicing + 1, step + 1);
        case Kind::SelectionLengthMismatch:
            return fmt::format("A selection needs {} steps, received {}", needed, received);
        case Kind::InvalidBudgets:
            return text;
        case Kind::Cancelled:
            return "Phrase arrangement was cancelled";
        case Kind::BudgetTooSmall:
            // With 5000 required edge evaluations and a limit of 4096 this begins "This phrase
            // requires 5000 CandidateEdges evaluations; the configured limit is 4096."
            return fmt::format(
                "This phrase requires {} {} evaluations; the configured limit is {}. No "
                "candidate set was silently reduced",
                count, budget_name(budget), limit);
        case Kind::BudgetExhausted:
            return fmt::format(
                "Phrase arrangement reached the {} budget ({}/{}); no partial result was applied",
                budget_name(budget), count, limit);
    }
    // A kind outside the cases above falls through to whatever `text` holds.
    return text;
}

// Delegates to the member function, so both ways of formatting an error give the same wording.
std::string format_phrase_error(const PhraseArrangementError& error) {
    return error.to_string();
}

}  // namespace fret
