#pragma once
#include <cstdint>
#include <string>

namespace fret {

// The work budget a phrase arrangement ran against; printed by its name.
enum class ArrangementBudget : std::uint8_t {
    CandidateEdges,  // transitions between candidate voicings of neighbouring steps
    PathSearch,      // route extensions in the shortest-route search
};

const char* budget_name(ArrangementBudget budget);

// The one error type of the fretboard component. Steps and voicings are
// stored zero-based and printed one-based.
struct PhraseArrangementError {
    enum class Kind : std::uint8_t {
        EmptyPhrase,
        NoRoute,
        ConstrainedPhraseTooLong,
        PhraseTooLong,
        StepWithoutVoicings,
        TooManyVoicings,
        InvalidVoicing,
        InvalidStepVoicing,
        MissingLockedVoicing,
        LockedVoicingConflict,
        SelectionLengthMismatch,
        InvalidBudgets,
        Cancelled,
        BudgetTooSmall,
        BudgetExhausted,
    };

    Kind kind = Kind::EmptyPhrase;
    std::uint64_t steps = 0;    // ConstrainedPhraseTooLong, PhraseTooLong
    std::uint64_t limit = 0;    // ConstrainedPhraseTooLong, BudgetTooSmall, BudgetExhausted
    std::uint64_t step = 0;     // step-indexed variants, zero-based
    std::uint64_t voicing = 0;  // InvalidStepVoicing, MissingLockedVoicing, LockedVoicingConflict
    std::uint64_t count = 0;   // TooManyVoicings; required (BudgetTooSmall); used (BudgetExhausted)
    std::uint64_t needed = 0;  // SelectionLengthMismatch
    std::uint64_t received = 0;  // SelectionLengthMismatch
    ArrangementBudget budget = ArrangementBudget::CandidateEdges;
    std::string text;  // InvalidVoicing, InvalidStepVoicing, InvalidBudgets

    static PhraseArrangementError empty_phrase();
    static PhraseArrangementError no_route();
    static PhraseArrangementError constrained_phrase_too_long(std::uint64_t steps,
                                                              std::uint64_t limit);
    static PhraseArrangementError phrase_too_long(std::uint64_t steps);
    static PhraseArrangementError step_without_voicings(std::uint64_t step);
    static PhraseArrangementError too_many_voicings(std::uint64_t step, std::uint64_t count);
    static PhraseArrangementError invalid_voicing(std::string text);
    static PhraseArrangementError invalid_step_voicing(std::uint64_t step, std::uint64_t voicing,
                                                       std::string text);
    static PhraseArrangementError missing_locked_voicing(std::uint64_t step, std::uint64_t voicing);
    static PhraseArrangementError locked_voicing_conflict(std::uint64_t step,
                                                          std::uint64_t voicing);
    static PhraseArrangementError selection_length_mismatch(std::uint64_t needed,
                                                            std::uint64_t received);
    static PhraseArrangementError invalid_budgets();
    static PhraseArrangementError cancelled();
    static PhraseArrangementError budget_too_small(ArrangementBudget budget, std::uint64_t required,
                                                   std::uint64_t limit);
    static PhraseArrangementError budget_exhausted(ArrangementBudget budget, std::uint64_t used,
                                                   std::uint64_t limit);

    std::string to_string() const;

    bool operator==(const PhraseArrangementError&) const = default;
};

// The fixed English text of an error.
std::string format_phrase_error(const PhraseArrangementError& error);

}  // namespace fret
