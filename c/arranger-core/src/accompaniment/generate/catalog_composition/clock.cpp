/*
 * Maps song ticks onto measures, pulses and steps of an eighth of a pulse. A clock takes one of
 * two forms: uniform, with an empty measure list and measures computed from an index, or written,
 * with a list built by walking the song's meter changes. Measure lookup hides the difference, and
 * the step, feel and pattern helpers branch on the measure's `written` flag where counting
 * differs. The humanizing helper keeps moved ticks inside their measure, chord and section.
 */
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

#include "base/numeric.hpp"
#include "sequencer/model/meter_policy.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

// Counts a partial last bar as a whole one. A zero divisor gives 0, so a meter without length
// yields no bars.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) noexcept {
    return b == 0 ? 0 : a / b + (a % b != 0 ? 1 : 0);
}

std::uint64_t measure_end(const CatalogMeasure& measure) noexcept {
    return base::sat_add(measure.start, measure.length);
}

// Bar length, pulse and bar count of the song's own meter, before grouping.
struct UniformGrid {
    std::uint64_t bar_length = 0;
    std::uint64_t pulse = 0;
};

// Compound meters group three units into a pulse: 6/8 at 480 ticks per quarter has a unit of 240,
// a pulse of 720 and a bar of 1440. A zero denominator leaves every field 0.
UniformGrid uniform_grid(const sequencer::Song& song) noexcept {
    const std::uint64_t n = song.time_signature.numerator;
    const std::uint64_t d = song.time_signature.denominator;
    const std::uint64_t q = song.ticks_per_quarter;
    if (d == 0) return {};
    const std::uint64_t unit = 4 * q / d;
    const bool compound = d >= 8 && n % 3 == 0;
    return {n * q * 4 / d, compound ? 3 * unit : unit};
}

std::string bar_limit_text() {
    return "catalog composition supports at most " + std::to_string(kMaxCatalogBars) + " bars";
}

}  // namespace

// The end is exclusive, so a tick where two chords meet belongs to the later one. The first match
// wins, a gap gives null, and the pointer refers into `song.chords`.
const sequencer::SongChord* song_chord_at(const sequencer::Song& song,
                                          std::uint64_t tick) noexcept {
    for (const sequencer::SongChord& chord : song.chords) {
        if (chord.start_tick <= tick && tick < song_chord_end(chord)) return &chord;
    }
    return nullptr;
}

const sequencer::SongSection* song_section_at(const sequencer::Song& song,
                                              std::uint64_t tick) noexcept {
    for (const sequencer::SongSection& section : song.sections) {
        if (section.start_tick <= tick && tick < section.end_tick) return &section;
    }
    return nullptr;
}

std::uint64_t song_chord_end(const sequencer::SongChord& chord) noexcept {
    return base::sat_add(chord.start_tick, chord.length_ticks);
}

std::expected<CatalogClock, BandError> uniform_catalog_clock(const sequencer::Song& song) {
    const UniformGrid grid = uniform_grid(song);
    std::uint64_t bar_length = grid.bar_length;
    // The limit holds for the written bars, whatever the grouping.
    if (ceil_div(song.length_ticks, bar_length) > kMaxCatalogBars) {
        return std::unexpected(BandError::options(bar_limit_text()));
    }
    const sequencer::TimeSignature meter = song.time_signature;
    // Short bars are joined until a measure holds four pulses: two 2/4 bars, or four 3/8 bars of
    // one pulse each. Nine 2/4 bars thus become five measures, the last half empty.
    if (meter.numerator == 2 && meter.denominator == 4) bar_length *= 2;
    if (meter.numerator == 3 && meter.denominator == 8) bar_length *= 4;
    return CatalogClock{
        .measures = {},
        .bar_length = bar_length,
        .pulse = grid.pulse,
        .bar_count = ceil_div(song.length_ticks, bar_length),
    };
}

std::expected<CatalogClock, BandError> chart_catalog_clock(const sequencer::Song& song,
                                                           std::uint32_t pulse_revision,
                                                           std::uint8_t pulse_byte,
                                                           bool double_eighth_pulses) {
    // Rejected before the cast, so `pulse` can only hold 0 or 1.
    if (pulse_byte > 1) return std::unexpected(BandError::options("chart pulse must be 0 or 1"));
    const auto pulse = static_cast<sequencer::StylePulse>(pulse_byte);
    std::expected<sequencer::Clock, std::string> clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(BandError::song_model(std::move(clock.error())));
    if (clock->length_ticks() < song.length_ticks) {
        return std::unexpected(BandError::options(
            sequencer::TimingError::invalid_range(0, song.length_ticks, clock->length_ticks())
                .to_string()));
    }

    CatalogClock result;
    std::uint64_t spans_taken = 0;
    std::uint64_t running_step = 0;
    sequencer::ClockSpanWalk walk(*clock, 0, song.length_ticks);
    while (const std::optional<sequencer::ClockSpan> span = sequencer::next_clock_span(walk)) {
        // Tested before counting, so a song of exactly the limit passes and the next span fails.
        if (spans_taken == kMaxCatalogBars) {
            return std::unexpected(BandError::options(
                "chart composition exceeds " + std::to_string(kMaxCatalogBars) + " written bars"));
        }
        ++spans_taken;
        const std::uint64_t span_length = span->end_tick - span->start_tick;
        const bool ends_song = span->end_tick >= song.length_ticks;
        // Steps are counted from each bar's start, so a span must begin on its downbeat. Only the
        // span that ends the song may be shorter than its bar.
        if (span->offset_in_bar != 0 || (span_length < span->bar_ticks && !ends_song)) {
            return std::unexpected(BandError::options(
                "chart source composition needs a downbeat start and complete internal measures; "
                "partial source phases cannot be restarted"));
        }
        const auto plan = sequencer::compose_written_meter(
            span->time_signature.numerator, span->time_signature.denominator,
            song.ticks_per_quarter, span->beat_groups, pulse_revision, pulse);
        if (!plan) return std::unexpected(BandError::options(plan.error().to_string()));
        const bool complete_bar = span_length >= span->bar_ticks;
        // The last composition measure that begins inside the span.
        std::size_t last = 0;
        for (std::size_t i = 0; i < plan->measures.size(); ++i) {
            if (span->start_tick + plan->measures[i].start_tick < span->end_tick) last = i;
        }
        for (std::size_t i = 0; i < plan->measures.size(); ++i) {
            const sequencer::CompositionMeasure& part = plan->measures[i];
            const std::uint64_t start = span->start_tick + part.start_tick;
            // Parts beginning after a cut-off bar's end are skipped, but one that begins inside
            // keeps its full length and may overrun the song, hence the `>=` in the final test
            // below.
            if (start >= span->end_tick) continue;
            const std::uint64_t length = part.end_tick - part.start_tick;
            const std::uint64_t unit_ticks = part.numerator == 0 ? 0 : length / part.numerator;
            // With doubling, a 6/8 part of 1440 ticks has a unit of 240 and a pulse of 480.
            const std::uint64_t measure_pulse =
                part.denominator == 8 && double_eighth_pulses ? 2 * unit_ticks : unit_ticks;
            // A part must hold a whole number of steps, such as 1440 * 8 / 480 = 24. A remainder
            // would be lost from `running_step` and push later measures off the pattern.
            if (measure_pulse == 0 || (length * 8) % measure_pulse != 0) {
                return std::unexpected(
                    BandError::options("component cannot preserve the player's motif phase"));
            }
            // Parts of one written bar share its ordinal, so phrases are counted in bars, while
            // `first_step` runs on through all measures and lets a pattern continue across them.
            result.measures.push_back(CatalogMeasure{
                .written = 1,
                .first_step = running_step,
                .start = start,
                .length = length,
                .pulse = measure_pulse,
                .ordinal = span->bar_ordinal,
                .unit_ticks = unit_ticks,
                .is_final = static_cast<std::uint8_t>(
                    ends_song && start + length >= song.length_ticks ? 1 : 0),
                .closes_bar = static_cast<std::uint8_t>(complete_bar && i == last ? 1 : 0),
            });
            running_step += length * 8 / measure_pulse;
        }
    }
    if (result.measures.empty()) {
        return std::unexpected(
            BandError::options("chart composition needs a nonempty meter clock"));
    }
    // These describe the first measure only; later ones may differ, so lookups go through the
    // list. `bar_count` holds written bars, not measures.
    result.bar_length = result.measures.front().length;
    result.pulse = result.measures.front().pulse;
    result.bar_count = spans_taken;
    return result;
}

// Steps restart at 0 in each measure, and each measure closes its bar. `is_final` relies on
// `bar_count` matching `bar_length`.
CatalogMeasure uniform_catalog_measure(const CatalogClock& clock, std::uint64_t index) noexcept {
    return CatalogMeasure{
        .written = 0,
        .first_step = 0,
        .start = base::sat_mul(index, clock.bar_length),
        .length = clock.bar_length,
        .pulse = clock.pulse,
        .ordinal = index,
        .unit_ticks = clock.pulse,
        .is_final = static_cast<std::uint8_t>(index + 1 == clock.bar_count ? 1 : 0),
        .closes_bar = 1,
    };
}

CatalogMeasure catalog_measure_at(const CatalogClock& clock, std::uint64_t tick) noexcept {
    if (!clock.measures.empty()) {
        // Finds the first measure that starts after the tick; the one before it holds the tick.
        // This needs the list sorted by start, as the span walk builds it. Ticks past the end fall
        // to the last measure.
        const auto after = std::upper_bound(
            clock.measures.begin(), clock.measures.end(), tick,
            [](std::uint64_t t, const CatalogMeasure& measure) { return t < measure.start; });
        return after == clock.measures.begin() ? clock.measures.front() : *(after - 1);
    }
    const std::uint64_t index = clock.bar_length == 0 ? 0 : tick / clock.bar_length;
    return uniform_catalog_measure(clock, index);
}

// Rounds down: with a start of 1920 and a pulse of 480, tick 2220 is step 300 * 8 / 480 = 5. A
// written measure adds its first step, so its result counts from the song's start.
std::uint64_t catalog_step_index(const CatalogMeasure& measure, std::uint64_t tick) noexcept {
    if (measure.pulse == 0) return measure.written != 0 ? measure.first_step : 0;
    const std::uint64_t steps = base::sat_sub(tick, measure.start) * 8 / measure.pulse;
    return measure.written != 0 ? measure.first_step + steps : steps;
}

// Sixteen steps make two pulses. Both forms count pairs of pulses through the song, not afresh in
// each measure; only the uniform test demands an exact tick.
bool on_even_pulse(const CatalogMeasure& measure, std::uint64_t tick) noexcept {
    if (measure.written != 0) return catalog_step_index(measure, tick) % 16 == 0;
    if (measure.pulse == 0) return tick == 0;
    return tick % (2 * measure.pulse) == 0;
}

std::uint64_t felt_song_tick(const sequencer::Song& song, const rhythm::Feel& feel,
                             std::uint64_t tick) {
    if (feel.kind == rhythm::Feel::kNone) return tick;
    const auto felt = rhythm::apply_feel_to_tick(
        feel, tick, song.ticks_per_quarter,
        rhythm::feel_meter(song.time_signature.numerator, song.time_signature.denominator));
    return felt ? *felt : tick;
}

std::uint64_t felt_catalog_tick(const CatalogClock& clock, const sequencer::Song& song,
                                const rhythm::Feel& feel, std::uint64_t tick) {
    const CatalogMeasure measure = catalog_measure_at(clock, tick);
    if (measure.written == 0) return felt_song_tick(song, feel, tick);
    if (feel.kind == rhythm::Feel::kNone) return tick;
    // A written measure is swung from its own start and by its own unit, since the song's single
    // time signature may not fit it. The result is capped at the measure's end.
    const auto swung =
        rhythm::swing_tick_offset(feel, base::sat_sub(tick, measure.start), measure.unit_ticks);
    if (!swung) return tick;
    return measure.start + std::min(measure.length, *swung);
}

std::vector<StepPosition> catalog_step_positions(const CatalogMeasure& measure,
                                                 std::uint64_t pattern_bars,
                                                 std::span<const std::uint8_t> pattern) {
    std::vector<StepPosition> positions;
    if (measure.pulse == 0 || pattern_bars == 0) return positions;
    if (measure.written != 0) {
        const std::uint64_t width = kCatalogBarSteps * pattern_bars;
        const std::uint64_t first = measure.first_step;
        const std::uint64_t end = first + measure.length * 8 / measure.pulse;
        if (end <= first) return positions;
        // Visits each repetition of the pattern that touches this measure. With a width of 64 and
        // steps 48 to 71, repetitions 0 and 1 are visited, and entry 0 of the second is step 64,
        // two pulses into the measure.
        for (std::uint64_t r = first / width; r <= (end - 1) / width; ++r) {
            for (const std::uint8_t b : pattern) {
                const std::uint64_t s = r * width + b;
                if (s < first || s >= end) continue;
                positions.push_back(StepPosition{measure.start + (s - first) * measure.pulse / 8,
                                                 std::uint64_t{b} % kCatalogBarSteps});
            }
        }
        return positions;
    }
    const std::uint64_t pattern_bar = measure.ordinal % pattern_bars;
    // The pattern bar repeats every four pulses. A measure of five pulses has two groups, and the
    // second keeps only the steps that fit: at a pulse of 480, step 36 lands at 2160 of 2400.
    const std::uint64_t groups = ceil_div(ceil_div(measure.length, measure.pulse), 4);
    for (std::uint64_t k = 0; k < groups; ++k) {
        for (const std::uint8_t b : pattern) {
            // The bits above the lowest five number the pattern bar an entry belongs to.
            if (std::uint64_t{b} >> 5 != pattern_bar) continue;
            const std::uint64_t s = std::uint64_t{b} % kCatalogBarSteps + kCatalogBarSteps * k;
            const std::uint64_t offset = s * measure.pulse / 8;
            if (offset < measure.length)
                positions.push_back(StepPosition{measure.start + offset, s});
        }
    }
    return positions;
}

std::uint64_t humanized_catalog_tick(const CatalogClock& clock, const sequencer::Song& song,
                                     const rhythm::Humanizer& humanizer, std::uint64_t tick) {
    const CatalogMeasure measure = catalog_measure_at(clock, tick);
    const sequencer::SongChord* chord = song_chord_at(song, tick);
    const sequencer::SongSection* section = song_section_at(song, tick);
    std::uint64_t lo = measure.start;
    std::uint64_t hi = std::min(measure_end(measure), song.length_ticks);
    if (chord != nullptr) {
        lo = std::max(lo, chord->start_tick);
        hi = std::min(hi, song_chord_end(*chord));
    }
    if (section != nullptr) {
        lo = std::max(lo, section->start_tick);
        hi = std::min(hi, section->end_tick);
    }
    // The measure, chord, section and song end can leave no room at all; the clamp below needs
    // `lo` no greater than `hi - 1`.
    if (hi <= lo) return lo;
    const std::uint64_t offset_in_measure = base::sat_sub(tick, measure.start);
    // Marks ticks on a unit, a chord start or a section start, and windows no wider than a quarter
    // of a quarter note.
    const bool pinned = (measure.unit_ticks == 0 || offset_in_measure % measure.unit_ticks == 0) ||
                        (chord != nullptr && tick == chord->start_tick) ||
                        (section != nullptr && tick == section->start_tick) ||
                        hi - lo <= std::uint64_t{song.ticks_per_quarter} / 4;
    const std::int64_t offset = rhythm::humanize_tick_offset(humanizer, tick, pinned);
    std::uint64_t moved = tick;
    if (offset < 0) {
        // Adding 1 before negating avoids overflow at the lowest 64-bit value: -5 becomes 4, then
        // 5.
        const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        moved = back > tick ? 0 : tick - back;
    } else {
        moved = base::sat_add(tick, static_cast<std::uint64_t>(offset));
    }
    return std::clamp(moved, lo, hi - 1);
}

std::expected<CatalogClock, BandError> small_meter_bass_clock(const sequencer::Song& song) {
    std::expected<CatalogClock, BandError> clock = uniform_catalog_clock(song);
    if (!clock) return clock;
    // The pulse is doubled until it reaches a quarter note, so 240 becomes 480. A zero pulse must
    // be excluded, as doubling would never end.
    const std::uint64_t quarter = song.ticks_per_quarter;
    while (clock->pulse != 0 && clock->pulse < quarter) clock->pulse *= 2;
    const std::uint64_t written_bar = uniform_grid(song).bar_length;
    if (written_bar >= quarter || written_bar == 0) return clock;
    const BandError overflow =
        BandError::song_model("small-meter bass cell exceeds the supported clock");
    std::uint64_t four_pulses = 0;
    if (__builtin_mul_overflow(clock->pulse, std::uint64_t{4}, &four_pulses)) {
        return std::unexpected(overflow);
    }
    // The bar becomes the least common multiple of the written bar and four pulses, so both line
    // up at its end. For 5/32 at 480 ticks per quarter, 300 and 1920 give 1920 * 5 = 9600.
    std::uint64_t bar = 0;
    if (__builtin_mul_overflow(four_pulses, written_bar / std::gcd(written_bar, four_pulses),
                               &bar)) {
        return std::unexpected(overflow);
    }
    clock->bar_length = bar;
    // Recounted for the new bar length; the old count would place the final measure at the wrong
    // index.
    clock->bar_count = ceil_div(song.length_ticks, bar);
    return clock;
}

// Bars of a quarter note or longer accept any chord start. In shorter bars chords can change
// faster than the pulse, so only starts on a pulse count.
bool chord_start_on_pulse(const sequencer::Song& song, const CatalogClock& clock,
                          std::uint64_t tick) noexcept {
    if (uniform_grid(song).bar_length >= song.ticks_per_quarter) return true;
    if (clock.pulse == 0) return tick == 0;
    return tick % clock.pulse == 0;
}

}  // namespace arranger
