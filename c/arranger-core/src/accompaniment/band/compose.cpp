/*
 * Generates a song's accompaniment in two stages: a road composes the plan without guitar or
 * keyboard options, then the finishing pass adds the rest from the full options. `compose_band`
 * drives this: it gates the meter, registers the manifest privately, prepares any earlier plan,
 * then `run_road` picks between composing section by section and composing the whole song at once.
 * Two pieces run ahead on their own tasks, the reference bass in `whole_song_road` and the
 * finishing guitar in `compose_band`. Results of either task may be read only after
 * `tasks.wait()`.
 */
#include "arranger/accompaniment/band/compose.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "../../internal/tasks.hpp"
#include "arranger/accompaniment/band/finish.hpp"
#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "arranger/accompaniment/band/plan_resets.hpp"
#include "arranger/accompaniment/generate/catalog_reference.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "arranger/accompaniment/section_arrangement/plan.hpp"

namespace arranger {

namespace {

// Composes in three steps that build on one another: the generator's plan, its adaptation to the
// song's meter, then the catalog bass reference applied to the adapted plan. A null `previous`
// means there is no earlier plan to generate from.
std::expected<AccompanimentPlan, BandError> whole_song_road(const sequencer::Song& song,
                                                            std::string_view style_id,
                                                            const GenerationOptions& options,
                                                            const AccompanimentPlan* previous,
                                                            const StyleRegistry& registry) {
    auto found = lookup_style(registry, style_id);
    if (!found) return std::unexpected(BandError::style_error(std::move(found.error())));
    const StyleManifest& manifest = found->get();
    if (auto fits = check_style_tempo_and_meter(song, manifest); !fits) {
        return std::unexpected(BandError::options(std::move(fits.error())));
    }
    // Of the plan, the catalog bass reference reads only its options and its
    // bass instrument, which the generator takes from the validated options
    // and the style: the reference bass is composed from those on a task of
    // its own while the plan is, and taken over where the plan carries them.
    std::optional<CatalogReferenceAhead> ahead;
    // Declared after `ahead`, so the group is destroyed before the object its task writes into.
    internal::TaskGroup tasks;
    // Options that fail validation only mean that no bass is composed ahead. The generator below
    // gets the caller's own options either way, so this branch reports no error itself.
    if (auto validated = validate_generation_options(options)) {
        const BassInstrument instrument =
            resolve_generation_style(std::string(style_id), manifest).timbre.bass.instrument;
        ahead.emplace(CatalogReferenceAhead{std::move(*validated), instrument, {}});
        // From here until `tasks.wait()` the task owns `ahead`: it reads the options and
        // instrument from it, stores the bass in it and may empty it. This thread must leave it
        // alone meanwhile.
        tasks.run([&] {
            try {
                auto bass = compose_catalog_reference_bass(song, ahead->options, ahead->instrument,
                                                           manifest);
                if (bass) {
                    ahead->bass = std::move(*bass);
                } else {
                    // A failed composition drops the whole object, error included, so
                    // `apply_catalog_bass_reference` receives an empty optional instead of one
                    // without a usable bass.
                    ahead.reset();
                }
            } catch (...) {
                // An exception is treated like a failed composition, so it neither leaves the task
                // nor stops the plan being generated beside it.
                ahead.reset();
            }
        });
    }
    auto plan = generate_compatibility_accompaniment(
        song, resolve_generation_style(std::string(style_id), manifest), options, previous, false,
        1.0f);
    if (!plan) {
        // The task still refers to `song`, `manifest` and `ahead`, so it has to end before this
        // early return takes the locals away.
        tasks.wait();
        return plan;
    }
    auto adapted = generate_meter_aware_accompaniment(song, std::move(*plan), manifest);
    // Waiting before the error check covers both outcomes: the failing return below, and the move
    // out of `ahead` after it.
    tasks.wait();
    if (!adapted) return adapted;
    if (auto referenced = apply_catalog_bass_reference(song, *adapted, manifest, std::move(ahead));
        !referenced) {
        return std::unexpected(std::move(referenced.error()));
    }
    return adapted;
}

}  // namespace

// A locked track needs an earlier plan, which this entry does not take, so either lock is refused
// before the style is even looked up.
std::expected<AccompanimentPlan, BandError> generate_accompaniment_for_style(
    const sequencer::Song& song, std::string_view style_id, const GenerationOptions& options,
    const StyleRegistry& registry) {
    if (options.bass_locked || options.drums_locked) {
        return std::unexpected(BandError::options(
            "track locks require regenerate_accompaniment_for_style and a previous plan"));
    }
    return whole_song_road(song, style_id, options, nullptr, registry);
}

std::expected<AccompanimentPlan, BandError> regenerate_accompaniment_for_style(
    const sequencer::Song& song, std::string_view style_id, const GenerationOptions& options,
    const AccompanimentPlan& previous, const StyleRegistry& registry) {
    return whole_song_road(song, style_id, options, &previous, registry);
}

// Gives every section of the effective sequence the same style, manifest and options. A section
// played again keeps its first entry: steps A, B, A give two entries, and the third step changes
// nothing.
SectionSettingsMap band_section_settings(const sequencer::Song& song,
                                         const sequencer::PerformanceSequence& timeline,
                                         const StyleManifest& manifest,
                                         const GenerationOptions& options) {
    SectionSettingsMap settings;
    for (const sequencer::SequenceStep& step :
         sequencer::effective_sequence(timeline, song).steps) {
        settings.try_emplace(
            step.section, SectionBandSettings{std::string(manifest.id.text()), manifest, options});
    }
    return settings;
}

std::expected<AccompanimentPlan, BandError> compose_sections(
    const sequencer::Song& song, const sequencer::PerformanceSequence& timeline,
    const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous) {
    return build_section_plan(
        song, timeline, band_section_settings(song, timeline, manifest, options), previous, false);
}

// Works on a copy, so the caller's options keep their guitar and keyboard parts for the finishing
// pass. Settings that choose the road, such as `chart_pulse`, `slow_practice` and the bass and
// drum locks, are not cleared directly here.
GenerationOptions band_engine_options(const GenerationOptions& options) {
    GenerationOptions engine = options;
    engine.guitar.reset();
    engine.guitar_locked = 0;
    strip_keyboard_options(engine);
    return engine;
}

// The presence of a rhythm capture decides the way: without one the plan is reset, with one it is
// rebuilt around its captured parts.
std::expected<AccompanimentPlan, BandError> prepare_previous_plan(const AccompanimentPlan& plan) {
    if (!plan.rhythm_capture) return reset_uncaptured_plan(plan);
    return rebuild_plan_with_captured_parts(plan);
}

namespace {

// Compares both numbers exactly and never reduces them: a style listing only 3/4 does not support
// 6/8. An empty list supports no meter.
bool style_supports_meter(const StyleManifest& manifest, sequencer::TimeSignature meter) {
    return std::ranges::any_of(manifest.supported_time_signatures,
                               [&](const sequencer::TimeSignature& supported) {
                                   return supported.numerator == meter.numerator &&
                                          supported.denominator == meter.denominator;
                               });
}

// The song without its playback instructions; the finishing pass performs
// them itself from the caller's song.
sequencer::Song without_instructions(const sequencer::Song& song) {
    sequencer::Song working = song;
    working.playback_instructions.clear();
    return working;
}

// The failure text of a style this call registered itself but cannot find:
// a broken invariant, reported rather than composed around.
constexpr const char* kUnregisteredStyle = "registered generation style";

std::expected<AccompanimentPlan, std::string> text_result(
    std::expected<AccompanimentPlan, BandError> result) {
    if (!result) return std::unexpected(format_band_error(result.error()));
    return std::move(*result);
}

// The section roads take the written song with its timeline, the whole-song roads the performed
// song. `chart_pulse` is tested first and so wins over the other reasons for sections.
std::expected<AccompanimentPlan, std::string> run_road(
    const sequencer::Song& source, const sequencer::PerformanceSequence& timeline,
    const sequencer::Song& performed, const StyleRegistry& registry, std::string_view style_id,
    const GenerationOptions& engine, const std::optional<AccompanimentPlan>& previous) {
    // Slow practice alone is enough. A lock counts only with a sectioned earlier plan:
    // `bass_locked` with an unsectioned one goes on to regeneration, and with none at all it
    // reaches `generate_accompaniment_for_style`, which refuses it.
    const bool sections =
        engine.slow_practice || ((engine.bass_locked || engine.drums_locked) && previous &&
                                 accompaniment_is_sectioned(*previous));
    if (engine.chart_pulse || sections) {
        auto found = lookup_style(registry, style_id);
        if (!found) return std::unexpected(kUnregisteredStyle);
        const StyleManifest& manifest = found->get();
        if (engine.chart_pulse) {
            return text_result(build_section_plan(
                source, timeline, band_section_settings(source, timeline, manifest, engine),
                previous, true));
        }
        return text_result(compose_sections(source, timeline, manifest, engine, previous));
    }
    if (previous) {
        return text_result(
            regenerate_accompaniment_for_style(performed, style_id, engine, *previous, registry));
    }
    return text_result(generate_accompaniment_for_style(performed, style_id, engine, registry));
}

}  // namespace

std::expected<AccompanimentPlan, std::string> compose_band(
    const sequencer::Song& song, const sequencer::PerformanceSequence& timeline,
    const sequencer::CompiledPerformance& performed, StyleManifest manifest,
    const GenerationOptions& options, const std::optional<AccompanimentPlan>& previous) {
    // The meter gate; the chart-meter road admits written meters itself.
    if (!options.chart_pulse && !style_supports_meter(manifest, performed.song.time_signature)) {
        return std::unexpected(fmt::format(
            "Style '{}' does not support {}/{}. Your source and chart are retained. Choose a "
            "compatible style or edit the chart meter before generating.",
            manifest.metadata.display_name, performed.song.time_signature.numerator,
            performed.song.time_signature.denominator));
    }

    // The style generates from the manifest received, never the process-wide
    // registry's.
    const std::string style_id(manifest.id.text());
    StyleRegistry registry = new_style_registry();
    // Registration also validates the manifest, so an invalid one ends here. It moves the manifest
    // away, which is why the id was copied beforehand and the style is looked up again below.
    if (auto registered = register_style(registry, std::move(manifest)); !registered) {
        return std::unexpected(registered.error().to_string());
    }

    // Only the road gets this prepared form; the guitar capture and the finishing pass receive the
    // caller's `previous` unchanged.
    std::optional<AccompanimentPlan> prepared;
    if (previous) {
        auto ready = prepare_previous_plan(*previous);
        if (!ready) return std::unexpected(format_band_error(ready.error()));
        prepared = std::move(*ready);
    }

    const GenerationOptions engine = band_engine_options(options);
    const sequencer::Song source = without_instructions(song);
    const sequencer::Song performed_song = without_instructions(performed.song);

    // The finishing pass compiles the song and timeline once more and, for a
    // band with a guitar, captures the guitar from that compilation alone.
    // Neither reads the road's plan, so the guitar is captured on a task of
    // its own while the road composes; the finishing pass takes both over
    // and reports their failures where it always has. A capture that throws
    // is left to the finishing pass to make again.
    auto compiled = sequencer::compile_performance(song, timeline);
    auto found = lookup_style(registry, style_id);
    std::optional<SectionBandSettings> band;
    // Carries the full `options`, unlike `engine`, because the finishing pass needs the guitar and
    // keyboard settings that were stripped for the road.
    if (found) band.emplace(SectionBandSettings{style_id, found->get(), options});
    // Two levels of failure: an empty outer optional means no capture is available, while an inner
    // error is a capture that ran and failed, handed on to the finishing pass.
    std::optional<std::expected<BandGuitarCapture, std::string>> guitar;
    internal::TaskGroup tasks;
    // The first two tests guard the dereferences inside the task. A failed compilation or lookup
    // is not reported yet, so an error from the road comes first.
    if (compiled && band && options.guitar) {
        tasks.run([&] {
            try {
                guitar = capture_finishing_guitar(song, *compiled, *band, SectionSettingsMap{},
                                                  previous);
            } catch (...) {
                guitar.reset();
            }
        });
    }
    auto plan = run_road(source, timeline, performed_song, registry, style_id, engine, prepared);
    // Must come before any return below, since the task writes `guitar` and reads `compiled` and
    // `band`, all locals of this function.
    tasks.wait();
    if (!plan) return plan;

    // `band` is filled only when the lookup succeeded, so this check and the next make the
    // dereferences in the final call valid.
    if (!found) return std::unexpected(found.error().to_string());
    if (!compiled) return std::unexpected(compiled.error().to_string());
    // Song, compilation, band settings, empty section map and earlier plan are the same arguments
    // the capture task was given, so the guitar handed over belongs to this very pass. Keep the
    // two calls in step.
    return finish_band(song, *compiled, *band, SectionSettingsMap{}, previous, *plan,
                       std::move(guitar));
}

}  // namespace arranger
