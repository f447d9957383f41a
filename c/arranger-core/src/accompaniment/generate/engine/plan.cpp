/*
 * Provides the time conversions, section occurrences, prefix comparisons and seed lookup used
 * around an accompaniment plan. Performed parts are checked and turned into occurrences, while
 * chords become spans in seconds through song_tick_seconds. The equality helpers compare only the
 * first n entries of two lists, and section_part_seeds resolves the seeds that apply to one
 * section.
 */
#include "arranger/accompaniment/generate/engine/plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {
namespace {

// A prefix longer than either list makes the result false instead of being cut to fit, which also
// keeps the iterators in range. With n = 0 the answer is true, even for empty lists.
template <typename T>
bool prefixes_equal(std::span<const T> a, std::span<const T> b, std::size_t n) {
    if (n > a.size() || n > b.size()) return false;
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

}  // namespace

// Uses one tempo for the whole song. At 480 ticks per quarter and 120 bpm, tick 960 is 2 quarters,
// or 1 second.
double song_tick_seconds(const sequencer::Song& song, std::uint64_t tick) noexcept {
    return static_cast<double>(tick) / static_cast<double>(song.ticks_per_quarter) * 60.0 /
           static_cast<double>(song.tempo_bpm);
}

std::expected<SectionOccurrence, BandError> section_occurrence_from_part(
    const sequencer::PerformedPart& part) {
    // The limit is checked before the repetition is narrowed to 16 bits, so a large value is
    // reported and cannot wrap into a valid index.
    if (part.repetition > kMaxRepeatIndex) {
        return std::unexpected(BandError::song_model(
            fmt::format("section occurrence repeat index {} must be in 0..=31", part.repetition)));
    }
    return SectionOccurrence{
        .occurrence_id = part.step_id,
        .source_section = part.section_id,
        .source_start = part.source_start,
        .source_end = part.source_end,
        .start = part.performance_start,
        .end = part.performance_end,
        .repeat_index = static_cast<std::uint16_t>(part.repetition),
    };
}

// All or nothing: the first part that fails ends the conversion, and the occurrences built so far
// are discarded.
std::expected<std::vector<SectionOccurrence>, BandError> section_occurrences_from_parts(
    std::span<const sequencer::PerformedPart> parts) {
    std::vector<SectionOccurrence> occurrences;
    occurrences.reserve(parts.size());
    for (const sequencer::PerformedPart& part : parts) {
        auto occurrence = section_occurrence_from_part(part);
        if (!occurrence) return std::unexpected(std::move(occurrence.error()));
        occurrences.push_back(std::move(*occurrence));
    }
    return occurrences;
}

bool sections_equal(std::span<const SectionOccurrence> a, std::span<const SectionOccurrence> b,
                    std::size_t n) {
    return prefixes_equal(a, b, n);
}

bool drum_events_equal(std::span<const DrumEvent> a, std::span<const DrumEvent> b, std::size_t n) {
    return prefixes_equal(a, b, n);
}

bool bass_events_equal(std::span<const BassEvent> a, std::span<const BassEvent> b, std::size_t n) {
    return prefixes_equal(a, b, n);
}

// Seeds are first computed from the section's own options, or from the plan's when the section has
// none. Sampled seeds recorded for the section then replace both the bass and the drum seed.
PartSeeds section_part_seeds(const AccompanimentPlan& plan, std::string_view source_section) {
    const auto entry = plan.section_settings.find(source_section);
    const GenerationOptions& options =
        entry != plan.section_settings.end() ? entry->second.options : plan.options;
    PartSeeds seeds{part_seed(options.seed, options.bass_seed_offset),
                    part_seed(options.seed, options.drum_seed_offset)};
    if (plan.sampled_seeds) {
        const auto captured = plan.sampled_seeds->per_section.find(source_section);
        if (captured != plan.sampled_seeds->per_section.end()) seeds = captured->second;
    }
    return seeds;
}

MeasureChord chord_time_span(const sequencer::Song& song, std::size_t index) {
    // A bad index is treated as a programming error and ends the process, so callers must check
    // positions first, as the measure collectors do.
    if (index >= song.chords.size()) {
        std::fputs("chord_time_span: chord index outside the song\n", stderr);
        std::abort();
    }
    const sequencer::SongChord& chord = song.chords[index];
    // Saturating addition pins an oversized length at the largest tick, so the end can't wrap
    // round to before the start.
    const std::uint64_t end_tick = base::sat_add(chord.start_tick, chord.length_ticks);
    return MeasureChord{
        .symbol = chord.symbol,
        .start_seconds = static_cast<float>(song_tick_seconds(song, chord.start_tick)),
        .end_seconds = static_cast<float>(song_tick_seconds(song, end_tick)),
    };
}

}  // namespace arranger
