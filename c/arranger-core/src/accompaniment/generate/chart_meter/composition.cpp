/*
 * Composes bass and drums for a song whose meter may change along the way, and first checks that
 * the style admits the meters involved. Requests are screened before any notes are made. Bass then
 * follows clock A and drums follow clock B, two clocks built from the same song with a different
 * final flag. The bass is admitted against a version at the style's maximum tempo, and only then
 * are both parts moved into the plan. Touch and validation finish the plan, and the song's meter
 * points and pulse choice travel beside it in the result.
 */
#include "arranger/accompaniment/generate/chart_meter/composition.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "arranger/accompaniment/band/finish_operations.hpp"
#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/catalog_composition/bass.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/catalog_composition/score.hpp"
#include "arranger/accompaniment/generate/chart_meter/harmony.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/engine/touch.hpp"
#include "arranger/accompaniment/performance/catalog_fills.hpp"
#include "arranger/accompaniment/performance/policy.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "base/mix.hpp"
#include "sequencer/model/meter_policy.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {

namespace {

// Bounds the number of clock spans examined in one song: 4096 pass, and the next one is refused.
constexpr std::uint64_t kMaxChartBars = 4096;
constexpr std::uint32_t kCatalogRecipeRevision = 4;

// A meter passes if the manifest lists it. 5/8 also passes unlisted, but only for manifests at the
// recipe revision named above.
bool admitted_meter(const StyleManifest& manifest, sequencer::TimeSignature meter) {
    if (std::ranges::find(manifest.supported_time_signatures, meter) !=
        manifest.supported_time_signatures.end()) {
        return true;
    }
    return manifest.recipe_revision == kCatalogRecipeRevision &&
           meter == sequencer::TimeSignature{5, 8};
}

// The fill points of one section [s, e) on clock B: every fourth bar's end
// inside the section that the fill level and the style's fill chance admit,
// then the section's end.
std::vector<std::uint64_t> section_fill_ticks(const CatalogClock& clock,
                                              const EngineParameters& engine, float fill_level,
                                              std::uint64_t fill_seed, std::uint64_t s,
                                              std::uint64_t e) {
    std::vector<std::uint64_t> ticks;
    // Ordinals start at zero and run along the clock, not from the section start, so 3, 7 and 11
    // mark the fourth, eighth and twelfth bars. Both section edges are excluded: a bar ending at s
    // belongs to what came before, and e is appended separately below, so it can't appear twice.
    auto consider = [&](std::uint64_t t, std::uint64_t ordinal) {
        if (ordinal % 4 != 3 || t <= s || t >= e || !(engine.fill_probability > 0.0f)) return;
        // The draw depends just on the tick and the seed, so the same input gives the same fills,
        // and one bar's outcome does not shift another's.
        const double u = unit((t * base::kGolden) ^ fill_seed);
        const double p = engine.fill_probability;
        // A higher fill level or fill probability makes a fill easier to admit. With u = 0.5 and p
        // = 0.4 the threshold is 1 - 0.5 * 0.4 = 0.8, so a level of 0.8 or more is meant to pass.
        if (static_cast<double>(fill_level) >= 1.0 - (0.25 + 0.5 * u) * p) ticks.push_back(t);
    };
    if (!clock.measures.empty()) {
        for (const CatalogMeasure& measure : clock.measures) {
            // One bar may be split into several measures; only the one that closes it can offer a
            // fill point, at its end.
            if (measure.closes_bar) consider(measure.start + measure.length, measure.ordinal);
        }
    } else {
        // Without a measure list the bars are uniform: with a bar length of 1920, i = 3 gives tick
        // 7680, the end of the fourth bar.
        for (std::uint64_t i = 0; i < clock.bar_count; ++i) {
            consider(clock.bar_length * (i + 1), i);
        }
    }
    // The section end takes no chance test, so the list is never empty.
    ticks.push_back(e);
    return ticks;
}

}  // namespace

// Walks the song's clock span by span, composes each written meter into its component measures and
// tests every component against the style. The first one not admitted ends the walk with an error
// naming it.
std::expected<void, BandError> check_chart_meter_support(const sequencer::Song& song,
                                                         const StyleManifest& manifest,
                                                         std::uint32_t pulse_revision,
                                                         std::uint8_t pulse) {
    if (manifest.catalog_recipe == StyleKind::NoStyle) {
        return std::unexpected(
            BandError::options("chart meter support requires a declared catalog style"));
    }
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(BandError::song_model(std::move(clock.error())));
    // The clock must reach the end of the song, since the walk below covers the range from 0 to
    // length_ticks.
    if (clock->length_ticks() < song.length_ticks) {
        return std::unexpected(BandError::song_model(
            sequencer::TimingError::invalid_range(0, song.length_ticks, clock->length_ticks())
                .to_string()));
    }
    sequencer::ClockSpanWalk walk(*clock, 0, song.length_ticks);
    std::uint64_t spans = 0;
    while (const auto span = sequencer::next_clock_span(walk)) {
        if (++spans > kMaxChartBars) {
            return std::unexpected(
                BandError::options("chart meter support exceeds the bounded source bar count"));
        }
        // The components are what gets tested, not the written meter. If a span composes into 3/4
        // and 2/4, the style has to admit both.
        const auto composed = sequencer::compose_written_meter(
            span->time_signature.numerator, span->time_signature.denominator,
            song.ticks_per_quarter, span->beat_groups, pulse_revision,
            static_cast<sequencer::StylePulse>(pulse));
        if (!composed) return std::unexpected(BandError::song_model(composed.error().to_string()));
        for (const sequencer::CompositionMeasure& measure : composed->measures) {
            const sequencer::TimeSignature meter{measure.numerator, measure.denominator};
            if (!admitted_meter(manifest, meter)) {
                return std::unexpected(BandError::options(
                    fmt::format("style `{}` does not support chart component {}/{}",
                                manifest.id.text(), meter.numerator, meter.denominator)));
            }
        }
    }
    return {};
}

// Returns a finished plan or the first error met; the input song is not changed. The early checks
// narrow the accepted options so far that the later steps need no handling for locks, guitar,
// keyboard, ALT or slow practice.
std::expected<ChartComposition, BandError> compose_chart_meter_accompaniment(
    const sequencer::Song& song, const StyleManifest& requested,
    const GenerationOptions& requested_options, std::uint32_t pulse_revision, std::uint8_t pulse,
    const StyleRegistry& registry) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    auto validated = validate_generation_options(requested_options);
    if (!validated) return std::unexpected(std::move(validated.error()));
    // From here on the validated options count, not the requested ones, and they are also what the
    // plan stores.
    const GenerationOptions& options = *validated;
    auto found = lookup_style(registry, requested.id.text());
    if (!found) return std::unexpected(BandError::style_error(std::move(found.error())));
    // Only the id of the requested manifest is used. Tempo limits, meters and timbre come from the
    // registered manifest, so edits to the caller's copy have no effect.
    const StyleManifest& manifest = found->get();
    if (options.chart_pulse) {
        return std::unexpected(
            BandError::options("prepare raw chart notes with an explicit policy argument, then "
                               "capture the complete source clock"));
    }
    // The finite test is needed because a NaN tempo would pass both range comparisons. Past this
    // point the song tempo is at most maximum_bpm, which the reference bass below relies on.
    if (!std::isfinite(song.tempo_bpm) || song.tempo_bpm < manifest.minimum_bpm ||
        song.tempo_bpm > manifest.maximum_bpm) {
        return std::unexpected(
            BandError::options("chart composition needs an admitted style reference tempo"));
    }
    if (options.slow_practice || options.alt_time != kAltTimeNormal) {
        return std::unexpected(BandError::options(
            "chart ALT and slow-practice policies require explicit source clock composition"));
    }
    if (options.keyboard_mode != kKeyboardDisabled || options.guitar || options.bass_locked ||
        options.drums_locked || options.guitar_locked || options.keyboard_locked) {
        return std::unexpected(BandError::options(
            "chart guitar and track locks require the source-owned capture adapter"));
    }
    if (manifest.catalog_recipe == StyleKind::NoStyle) {
        return std::unexpected(
            BandError::options("chart composition needs a catalog style recipe"));
    }

    const GenerationStyle style = resolve_generation_style(manifest.id.text(), manifest);
    GrooveSettings settings = resolve_groove_settings(style, options);
    // Later steps read feel and swing through settings.engine, as the timing context does, so the
    // resolved values must be copied there before composing starts.
    settings.engine.groove_feel = settings.feel;
    settings.engine.swing = settings.swing;

    auto clock_a = chart_catalog_clock(song, pulse_revision, pulse, true);
    if (!clock_a) return std::unexpected(std::move(clock_a.error()));
    auto clock_b = chart_catalog_clock(song, pulse_revision, pulse, false);
    if (!clock_b) return std::unexpected(std::move(clock_b.error()));
    if (auto supported = check_chart_meter_support(song, manifest, pulse_revision, pulse);
        !supported) {
        return std::unexpected(std::move(supported.error()));
    }

    SupportedChords harmony = collect_supported_chords(song.chords);
    // A chart with no supported chord is accepted only if it has chords and they all count as
    // no-chord; an empty chord list is refused.
    if (harmony.indices.empty() &&
        (song.chords.empty() || !remaining_chords_are_no_chord(song.chords))) {
        return std::unexpected(
            BandError::song_model("chart composition needs supported harmony or explicit N.C."));
    }

    const float ceiling = manifest.maximum_bpm;
    auto bass_a = compose_catalog_bass_part(song, settings, options, *clock_a, ceiling);
    if (!bass_a) return std::unexpected(std::move(bass_a.error()));

    const GenerationOptions drum_policy = drum_part_policy(options);
    auto drums = score_catalog_drums(song, settings, drum_policy, *clock_b);
    if (!drums) return std::unexpected(std::move(drums.error()));
    const CatalogTimingContext timing{*clock_b, song, settings.engine.groove_feel};
    // A fill level of zero also drops the fills at section ends, which section_fill_ticks would
    // otherwise return without a chance test.
    if (options.fill_level > 0.0f) {
        const std::uint64_t fill_seed =
            part_seed(options.seed, options.drum_seed_offset) ^ kFillChanceSalt;
        for (std::size_t index = 0; index < song.sections.size(); ++index) {
            const sequencer::SongSection& section = song.sections[index];
            // Skips sections of zero or one tick.
            if (section.end_tick <= section.start_tick + 1) continue;
            for (const std::uint64_t t :
                 section_fill_ticks(*clock_b, settings.engine, options.fill_level, fill_seed,
                                    section.start_tick, section.end_tick)) {
                // t is where the fill ends, so the lookup uses the tick before it. For t = 7680 it
                // asks about 7679, inside the bar being filled and not the one after. Fill points
                // lie past the section start, so t - 1 can't wrap below zero.
                const CatalogMeasure measure = catalog_measure_at(*clock_b, t - 1);
                build_drum_fill(song, settings, drum_policy, *drums,
                                FillPoint{index, t, measure.unit_ticks}, &timing);
            }
        }
    }
    // The order matters from here: the fills must already be in the drum list, so that remapping,
    // timing, merging of simultaneous hits, recovery and touch cover them along with the groove.
    remap_catalog_fill_toms(static_cast<std::uint8_t>(manifest.catalog_recipe), *drums);
    finish_composed_drum_events(song, settings, drum_policy, *drums, timing);
    resolve_simultaneous_hits(*drums);
    // Recovery is given the style's maximum tempo, not the song's own.
    if (auto kept = enforce_drummer_recovery(55, 70, song, *drums, ceiling); !kept) {
        return std::unexpected(std::move(kept.error()));
    }
    apply_drum_touch(song, options, *drums);

    const BassInstrument instrument = manifest.timbre.bass.instrument;
    std::vector<BassEvent> bass_b;
    // At the maximum tempo a second composition would have the same inputs, so a clone will do;
    // synth bass takes this route at any tempo.
    if (song.tempo_bpm == ceiling || instrument == BassInstrument::Synth) {
        bass_b = clone_bass_events(*bass_a);
    } else {
        // Only the tempo differs from the first pass: settings, options and clock A are shared, so
        // the two bass parts can be compared.
        sequencer::Song fastest = song;
        fastest.tempo_bpm = ceiling;
        auto composed = compose_catalog_bass_part(fastest, settings, options, *clock_a, ceiling);
        if (!composed) return std::unexpected(std::move(composed.error()));
        bass_b = std::move(*composed);
    }
    auto admitted = annotate_chart_bass_admission_error(
        admit_catalog_reachability(song, instrument, *bass_a, bass_b, ceiling,
                                   kStandardBassHandSettings),
        manifest.id.text());
    if (!admitted) return std::unexpected(std::move(admitted.error()));

    ChartComposition result;
    AccompanimentPlan& plan = result.plan;
    plan.schema_version = 1;
    plan.tempo_bpm = song.tempo_bpm;
    plan.time_signature = song.time_signature;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.length_ticks = song.length_ticks;
    // Empties bass_a, and the next line empties drums. Admission read the bass above, so that call
    // has to stay ahead of this move.
    plan.bass_events = std::move(*bass_a);
    plan.drum_events = std::move(*drums);
    plan.notices = std::move(harmony.notices);
    plan.options = options;
    plan.sampled_revision = 3;
    plan.style_id = manifest.id.text();
    plan.style_manifest = manifest;
    plan.timbre = manifest.timbre;
    plan.style_family = static_cast<std::uint8_t>(style.family);
    // Stored in the result before touch runs, because the pointer handed to touch refers to this
    // stored copy. An absent admission becomes null.
    result.bass_admission = std::move(*admitted);
    if (auto touched = apply_plan_bass_touch(
            song, plan, result.bass_admission ? &*result.bass_admission : nullptr);
        !touched) {
        return std::unexpected(std::move(touched.error()));
    }
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // The plan holds a single time signature, so the meter changes and the pulse choice are
    // returned next to it.
    result.meter_points = song.meter_points;
    result.playback_instructions = song.playback_instructions;
    result.chart_pulse_revision = pulse_revision;
    result.chart_pulse = pulse;
    return result;
}

}  // namespace arranger
