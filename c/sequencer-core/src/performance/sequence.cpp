/*
 * Turns a song and a list of steps, each naming a section and a repeat count, into one performed
 * song laid end to end. An empty list stands for the sections once each in timeline order.
 * compile_performance validates first, because its lookups and sums rely on that. It then returns
 * the song itself for an identity sequence, or copies sections and chord pieces onto a new
 * timeline, remaps meter and playback instructions by the same spans and validates the result. The
 * performed parts record which source span each stretch came from.
 */
#include "sequencer/performance/sequence.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/numeric.hpp"
#include "base/text.hpp"

namespace sequencer {
namespace {

using Kind = SequenceError::Kind;

// The result converts to a std::expected of any value type with this error, so functions with
// different results can share it.
std::unexpected<SequenceError> fail(SequenceError error) {
    return std::unexpected(std::move(error));
}

// Trimmed, non-empty, valid UTF-8 and at most 256 scalar values.
bool valid_id(std::string_view id) {
    if (id.empty() || base::trim_unicode(id) != id) return false;
    // The length is counted in scalar values and not in bytes, so 256 two-byte letters pass
    // although they fill 512 bytes.
    const auto scalars = base::count_scalars(id);
    return scalars && *scalars <= kMaxSequenceIdLength;
}

// The first section of each id; later sections with the same id never play.
std::map<std::string_view, const SongSection*> sections_by_id(const Song& song) {
    // Keys are views of the section ids and values point at the sections, so the map is usable
    // only while the song lives and its section list stays unchanged.
    std::map<std::string_view, const SongSection*> sections;
    for (const auto& section : song.sections) sections.try_emplace(section.id, &section);
    return sections;
}

// Sections in timeline order: start, end, then id bytewise.
std::vector<const SongSection*> ordered_sections(const Song& song) {
    std::vector<const SongSection*> order;
    order.reserve(song.sections.size());
    for (const auto& section : song.sections) order.push_back(&section);
    // The id settles ties between sections with the same span. As ids are unique in a valid song,
    // the result does not depend on the order in which the song lists its sections.
    std::ranges::stable_sort(order, [](const SongSection* a, const SongSection* b) {
        return std::tie(a->start_tick, a->end_tick, a->id) <
               std::tie(b->start_tick, b->end_tick, b->id);
    });
    return order;
}

// The part of a chord inside a section, [first, second), if any.
std::optional<std::pair<std::uint64_t, std::uint64_t>> overlap(const SongChord& chord,
                                                               const SongSection& section) {
    // A chord from 3000 to 5000 against a section from 3840 to 7680 gives [3840, 5000). A chord
    // that ends exactly where the section starts gives from == to, which counts as no overlap.
    const std::uint64_t chord_end = base::sat_add(chord.start_tick, chord.length_ticks);
    const std::uint64_t from = std::max(chord.start_tick, section.start_tick);
    const std::uint64_t to = std::min(chord_end, section.end_tick);
    if (from >= to) return std::nullopt;
    return std::pair{from, to};
}

}  // namespace

// This helper and the ones after it set just the fields that their kinds use; the others keep
// their defaults, and to_string does not read them for those kinds.
SequenceError SequenceError::with_text(Kind kind, std::string text) {
    return SequenceError{.kind = kind, .text = std::move(text)};
}

SequenceError SequenceError::with_id(Kind kind, std::string id) {
    return SequenceError{.kind = kind, .id = std::move(id)};
}

SequenceError SequenceError::with_counts(Kind kind, std::uint64_t value, std::uint64_t limit) {
    return SequenceError{.kind = kind, .value = value, .limit = limit};
}

// Here the text holds which sort of id was refused, such as "sequence step", and the id holds the
// refused value itself.
SequenceError SequenceError::invalid_id(std::string id_kind, std::string id) {
    return SequenceError{.kind = Kind::InvalidId, .text = std::move(id_kind), .id = std::move(id)};
}

SequenceError SequenceError::invalid_repeat(std::string step_id, std::uint64_t repeat) {
    return SequenceError{.kind = Kind::InvalidRepeat,
                         .id = std::move(step_id),
                         .value = repeat,
                         .limit = kMaxStepRepeat};
}

// The meaning of value and limit depends on the kind: they hold schema versions, counts of steps
// or parts, repeat counts, ticks or a destination index with its bound.
std::string SequenceError::to_string() const {
    switch (kind) {
        case Kind::SongInvalid:
            return fmt::format("song cannot be sequenced: {}", text);
        case Kind::UnsupportedSchema:
            return fmt::format(
                "performance sequence schema {} is unsupported; this build supports {}", value,
                limit);
        case Kind::TooManySteps:
            return fmt::format("performance sequence has {} steps; the maximum is {}", value,
                               limit);
        case Kind::TooManyParts:
            return fmt::format("performance sequence expands to {} parts; the maximum is {}", value,
                               limit);
        case Kind::InvalidId:
            return fmt::format("{} id `{}` must be trimmed, non-empty, and at most 256 characters",
                               text, id);
        case Kind::DuplicateStepId:
            return fmt::format("duplicate sequence step id `{}`", id);
        case Kind::UnknownSection:
            return fmt::format("sequence references unknown section id `{}`", id);
        case Kind::InvalidRepeat:
            return fmt::format("sequence step `{}` repeat count {} must be in 1..={}", id, value,
                               limit);
        case Kind::EmptyExpansion:
            return "the expanded performance is empty";
        case Kind::TimelineOverflow:
            return "the expanded performance timeline overflowed";
        case Kind::TooLong:
            return fmt::format("compiled performance length {} ticks exceeds the maximum {}", value,
                               limit);
        case Kind::InvalidCompiled:
            return fmt::format("compiled performance is invalid: {}", text);
        case Kind::UnknownStepId:
            return fmt::format("unknown sequence step id `{}`", id);
        case Kind::StepIdExists:
            return fmt::format("sequence step id `{}` already exists", id);
        case Kind::EmptyAfterEdit:
            return "sequence edit would leave no performed parts";
        case Kind::DestinationOutOfRange:
            return fmt::format("sequence destination index {} is outside 0..{}", value, limit);
        case Kind::InverseMismatch:
            return "sequence inverse no longer matches the current sequence";
    }
    return "unknown sequence error";
}

// The section id also serves as the step id, so step ids are unique whenever section ids are.
PerformanceSequence default_sequence(const Song& song) {
    PerformanceSequence sequence;
    for (const SongSection* section : ordered_sections(song)) {
        sequence.steps.push_back({section->id, section->id, 1});
    }
    return sequence;
}

PerformanceSequence effective_sequence(const PerformanceSequence& sequence, const Song& song) {
    return sequence.steps.empty() ? default_sequence(song) : sequence;
}

// Compares step i with the i-th section in timeline order and ignores step ids. For sections A and
// B the steps A, B give true, while B, A or A, A or a repeat of 2 give false. The size test also
// keeps steps[i] within range.
bool is_identity_sequence(const PerformanceSequence& sequence, const Song& song) {
    if (sequence.steps.empty()) return true;
    if (sequence.steps.size() != song.sections.size()) return false;
    const auto order = ordered_sections(song);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& step = sequence.steps[i];
        if (step.section != order[i]->id || step.repeat != 1) return false;
    }
    return true;
}

std::expected<void, SequenceError> validate_sequence(const Song& song,
                                                     const PerformanceSequence& sequence) {
    // The song comes first, because the lookups and length sums below count on unique section ids
    // and spans of at least one tick.
    if (auto valid = validate_song(song); !valid) {
        return fail(SequenceError::with_text(Kind::SongInvalid, valid.error().to_string()));
    }
    if (sequence.schema != kSequenceSchema) {
        return fail(
            SequenceError::with_counts(Kind::UnsupportedSchema, sequence.schema, kSequenceSchema));
    }
    if (sequence.steps.size() > kMaxSequenceSteps) {
        return fail(SequenceError::with_counts(Kind::TooManySteps, sequence.steps.size(),
                                               kMaxSequenceSteps));
    }
    // An empty list means the default order, which holds no ids or references to check, so it
    // passes even for a song without sections.
    if (sequence.steps.empty()) return {};

    const auto sections = sections_by_id(song);
    std::vector<std::string_view> seen_ids;
    std::uint64_t parts = 0;
    std::uint64_t ticks = 0;
    for (const auto& step : sequence.steps) {
        if (!valid_id(step.id)) return fail(SequenceError::invalid_id("sequence step", step.id));
        if (!valid_id(step.section)) {
            return fail(SequenceError::invalid_id("section reference", step.section));
        }
        // A linear search is enough, since the number of steps was limited above.
        if (std::ranges::find(seen_ids, step.id) != seen_ids.end()) {
            return fail(SequenceError::with_id(Kind::DuplicateStepId, step.id));
        }
        seen_ids.push_back(step.id);
        const auto found = sections.find(step.section);
        if (found == sections.end()) {
            return fail(SequenceError::with_id(Kind::UnknownSection, step.section));
        }
        if (step.repeat < 1 || step.repeat > kMaxStepRepeat) {
            return fail(SequenceError::invalid_repeat(step.id, step.repeat));
        }
        // Testing after each step keeps the sum at most one step's repeat above the limit, so it
        // cannot overflow. The reported count is therefore the total at the step that crossed the
        // limit, not that of the whole sequence.
        parts += step.repeat;
        if (parts > kMaxPerformedParts) {
            return fail(SequenceError::with_counts(Kind::TooManyParts, parts, kMaxPerformedParts));
        }
        const SongSection& section = *found->second;
        std::uint64_t step_ticks;
        // A section of 3840 ticks repeated 3 times adds 11520. The left side runs first, so
        // step_ticks has been written by the time the addition reads it. Overflow is tested apart
        // from the limit, because a wrapped sum could look small enough to pass.
        if (__builtin_mul_overflow(section.end_tick - section.start_tick,
                                   std::uint64_t{step.repeat}, &step_ticks) ||
            __builtin_add_overflow(ticks, step_ticks, &ticks)) {
            return fail(SequenceError::of(Kind::TimelineOverflow));
        }
        if (ticks > kMaxPerformanceTicks) {
            return fail(SequenceError::with_counts(Kind::TooLong, ticks, kMaxPerformanceTicks));
        }
    }
    if (ticks == 0) return fail(SequenceError::of(Kind::EmptyExpansion));
    return {};
}

std::expected<CompiledPerformance, SequenceError> compile_performance(
    const Song& song, const PerformanceSequence& sequence) {
    // This has to run first: sections.at below throws for an unknown id, and the placement loops
    // rely on the limits on repeats and ticks.
    if (auto valid = validate_sequence(song, sequence); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    const auto sections = sections_by_id(song);
    const PerformanceSequence steps = effective_sequence(sequence, song);
    // Errors from the clock, the instructions and the final song check reach the caller under one
    // kind, with their own text inside.
    const auto invalid = [](std::string text) {
        return fail(SequenceError::with_text(Kind::InvalidCompiled, std::move(text)));
    };

    // The song is handed back whole, including any stretch that no section covers. Source and
    // performance spans are the same in each part, because nothing moves.
    if (is_identity_sequence(sequence, song)) {
        CompiledPerformance identity{.song = song, .parts = {}, .identity = true};
        for (const auto& step : steps.steps) {
            const auto found = sections.find(step.section);
            if (found == sections.end()) continue;
            const SongSection& section = *found->second;
            identity.parts.push_back({step.id, section.id, section.start_tick, section.end_tick,
                                      section.start_tick, section.end_tick, 0});
        }
        return identity;
    }

    // The performed song may hold no more chords than any song; refuse before
    // copying them, with the text that the song check would give.
    std::uint64_t chord_count = 0;
    // A chord counts once for each time a section it touches is played. A chord across the border
    // of A and B counts 3 when A plays twice and B once, since each play makes its own piece.
    for (const auto& step : steps.steps) {
        const SongSection& source = *sections.at(step.section);
        for (const auto& chord : song.chords) {
            if (overlap(chord, source)) chord_count += step.repeat;
        }
    }
    if (chord_count > kMaxSongChords) {
        return invalid(
            SongError::model(fmt::format("chord count exceeds {}", kMaxSongChords)).to_string());
    }

    Song performed;
    performed.chords.reserve(chord_count);
    std::vector<PerformedPart> parts;
    // The cursor is the end of the last part placed. Parts thus follow each other without a gap
    // from tick 0, which remap_clock demands of its spans.
    std::uint64_t cursor = 0;
    for (const auto& step : steps.steps) {
        const SongSection& source = *sections.at(step.section);
        const std::uint64_t length = source.end_tick - source.start_tick;
        for (std::uint64_t n = 1; n <= step.repeat; ++n) {
            std::uint64_t end;
            if (__builtin_add_overflow(cursor, length, &end)) {
                return fail(SequenceError::of(Kind::TimelineOverflow));
            }
            // The step id and the pass number, counted from 1, tell apart several plays of one
            // section. The final validate_song refuses any id that still repeats.
            performed.sections.push_back({fmt::format("performance-section:{}:{}", step.id, n),
                                          source.label, cursor, end, source.weight, source.kind});
            for (const auto& chord : song.chords) {
                const auto span = overlap(chord, source);
                if (!span) continue;
                // The piece keeps the chord's symbol, pitches and quality; only its id and span
                // change.
                SongChord piece = chord;
                piece.id = fmt::format("performance-chord:{}:{}:{}", step.id, n, chord.id);
                // A chord is cut at the section's borders and moved with it. With a section from
                // 3840 to 7680 placed at cursor 11520, a chord from 3000 to 5000 starts at 3840 -
                // 3840 + 11520 = 11520 and lasts 1160 ticks. The subtraction cannot wrap, because
                // overlap never begins before the section.
                piece.start_tick = span->first - source.start_tick + cursor;
                piece.length_ticks = span->second - span->first;
                performed.chords.push_back(std::move(piece));
            }
            // The last value counts passes from 0, although the ids above count them from 1.
            parts.push_back(
                {step.id, source.id, source.start_tick, source.end_tick, cursor, end, n - 1});
            cursor = end;
        }
    }

    // One span per part, in playing order. Meter and playback instructions are remapped by this
    // same list, which keeps both in line with the chords.
    std::vector<RemappingSpan> spans;
    spans.reserve(parts.size());
    for (const auto& part : parts) {
        spans.push_back(
            {part.source_start, part.source_end, part.performance_start, part.performance_end});
    }
    auto clock = song_clock(song);
    if (!clock) return invalid(std::move(clock.error()));
    auto remapped = remap_clock(*clock, spans);
    if (!remapped) return invalid(remapped.error().to_string());
    auto instructions =
        remap_playback_instructions(song.playback_instructions, song.length_ticks, spans);
    if (!instructions) return invalid(instructions.error().to_string());

    performed.name = song.name;
    performed.tempo_bpm = song.tempo_bpm;
    performed.ticks_per_quarter = song.ticks_per_quarter;
    performed.annotation = song.annotation;
    // The header meter is the one in force where the first played section begins, which may differ
    // from the source song's header. A 4/4 song whose sequence opens with a 3/4 section gets a 3/4
    // header; validate_song would refuse any other.
    performed.time_signature = remapped->points().front().time_signature;
    performed.length_ticks = cursor;
    performed.meter_points = canonical_meter_points(*remapped);
    performed.playback_instructions = std::move(*instructions);
    // Points that repeat the running meter have been dropped, so a performance in one plain meter
    // without instructions needs no more than schema 2.
    performed.schema =
        performed.meter_points.empty() && performed.playback_instructions.empty() ? 2 : 3;
    // The result must be a valid song in its own right. This also applies the song's own limits on
    // sections and length, which differ in name from the sequence limits tested earlier.
    if (auto valid = validate_song(performed); !valid) return invalid(valid.error().to_string());
    return CompiledPerformance{
        .song = std::move(performed), .parts = std::move(parts), .identity = false};
}

}  // namespace sequencer
