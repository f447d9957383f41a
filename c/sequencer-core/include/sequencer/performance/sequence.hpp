#pragma once
// Performance sequences: the performed form of a song (for example A A B A)
// as steps that each name a section and a repeat count, and their compilation
// into a performed song laid end to end.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "sequencer/model/song.hpp"

namespace sequencer {

inline constexpr std::uint32_t kSequenceSchema = 1;
inline constexpr std::size_t kMaxSequenceSteps = 128;
inline constexpr std::size_t kMaxPerformedParts = 512;
inline constexpr std::uint16_t kMaxStepRepeat = 32;
// Ids are counted in Unicode scalar values.
inline constexpr std::size_t kMaxSequenceIdLength = 256;
inline constexpr std::uint64_t kMaxPerformanceTicks = 268435455;

struct SequenceStep {
    std::string id;       // the step's own identifier
    std::string section;  // id of the song section to perform
    std::uint16_t repeat = 1;

    bool operator==(const SequenceStep&) const = default;
};

struct PerformanceSequence {
    std::vector<SequenceStep> steps;
    std::uint32_t schema = kSequenceSchema;

    bool operator==(const PerformanceSequence&) const = default;
};

// One performed occurrence of a source section.
struct PerformedPart {
    std::string step_id;
    std::string section_id;
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t performance_start = 0;
    std::uint64_t performance_end = 0;
    std::uint64_t repetition = 0;  // 0-based occurrence within its step

    bool operator==(const PerformedPart&) const = default;
};

struct CompiledPerformance {
    Song song;                         // the performed song
    std::vector<PerformedPart> parts;  // in performed order
    bool identity = false;             // the song was passed through unchanged

    bool operator==(const CompiledPerformance&) const = default;
};

struct SequenceError {
    enum class Kind : std::uint8_t {
        SongInvalid,        // text
        UnsupportedSchema,  // value = found, limit = supported
        TooManySteps,       // value = count, limit = maximum
        TooManyParts,       // value = count, limit = maximum
        InvalidId,          // text = "sequence step" or "section reference", id
        DuplicateStepId,    // id
        UnknownSection,     // id
        InvalidRepeat,      // id = step id, value = repeat, limit = maximum
        EmptyExpansion,     //
        TimelineOverflow,   //
        TooLong,            // value = length, limit = maximum
        InvalidCompiled,    // text
        // Failures of sequence editing, which this library does not do.
        UnknownStepId,          // id
        StepIdExists,           // id
        EmptyAfterEdit,         //
        DestinationOutOfRange,  // value = index, limit = length
        InverseMismatch,        //
    };

    Kind kind = Kind::InvalidCompiled;
    std::string text = {};
    std::string id = {};
    std::uint64_t value = 0;
    std::uint64_t limit = 0;

    static SequenceError of(Kind kind) { return SequenceError{.kind = kind}; }
    static SequenceError with_text(Kind kind, std::string text);
    static SequenceError with_id(Kind kind, std::string id);
    static SequenceError with_counts(Kind kind, std::uint64_t value, std::uint64_t limit);
    static SequenceError invalid_id(std::string id_kind, std::string id);
    static SequenceError invalid_repeat(std::string step_id, std::uint64_t repeat);

    bool operator==(const SequenceError&) const = default;

    std::string to_string() const;
};

// One step per section, ordered by start tick, end tick, then id (bytewise);
// each step is {section id, section id, repeat 1}.
PerformanceSequence default_sequence(const Song& song);

// The sequence itself when it has steps, else the default sequence.
PerformanceSequence effective_sequence(const PerformanceSequence& sequence, const Song& song);

// True for no steps, or one step per section in the default order with
// repeat 1 (step ids do not matter).
bool is_identity_sequence(const PerformanceSequence& sequence, const Song& song);

std::expected<void, SequenceError> validate_sequence(const Song& song,
                                                     const PerformanceSequence& sequence);

// The performed song and its parts. An identity sequence gives the song itself.
std::expected<CompiledPerformance, SequenceError> compile_performance(
    const Song& song, const PerformanceSequence& sequence);

}  // namespace sequencer
