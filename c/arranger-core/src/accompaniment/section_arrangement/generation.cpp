/*
 * Plans the accompaniment of one section, either from a plain source or from a chart source with
 * its own pulse policy. Both paths validate the options and song first, generate on a copy whose
 * tempo may be raised to the style minimum, and then write the source tempo and the caller's
 * options back into the plan. A previous plan supplies the material for locked tracks and has to
 * fit the source before it is used. Errors return early, so a caller gets a finished plan or a
 * BandError.
 */
#include "arranger/accompaniment/section_arrangement/generation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/accompaniment/generate/chart_meter/composition.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "base/numeric.hpp"

namespace arranger {

namespace {

constexpr std::uint32_t kSlowPracticeRevision = 1;

// The larger of the two; the minimum when the tempo is not a number.
float raised_to_minimum(float tempo, float minimum) noexcept {
    // std::max would return the NaN here, because a comparison with NaN is false and the first
    // argument then wins.
    if (std::isnan(tempo)) return minimum;
    return std::max(tempo, minimum);
}

bool slow_practice_asked(const GenerationOptions& options) noexcept {
    // An exact match: an unset option, or one with another revision, counts as not asked.
    return options.slow_practice == kSlowPracticeRevision;
}

std::expected<void, BandError> check_song(const sequencer::Song& song) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    return {};
}

// The previous segment as the engine's source generation expects it: at the
// generation tempo, with slow practice off everywhere; a practice plan falls
// back to the schema of an ordinary one.
AccompanimentPlan prepared_previous_segment(const AccompanimentPlan& previous, float tempo) {
    AccompanimentPlan prepared = previous;
    prepared.tempo_bpm = tempo;
    prepared.options.slow_practice.reset();
    for (auto& entry : prepared.section_settings) entry.second.options.slow_practice.reset();
    if (prepared.schema_version == 4) {
        // Undoes the schema 4 that plan_section stamps on practice plans: 2 if the plan has
        // occurrences, otherwise 1.
        prepared.schema_version = prepared.occurrences.empty() ? 1 : 2;
    }
    return prepared;
}

// The previous chart segment must have been composed on this very source:
// tempo, meter, resolution, length, captured meter map and pulse policy.
bool chart_segment_matches(const AccompanimentPlan& previous, const sequencer::Song& source,
                           const ChartPulse& pulse) {
    if (!base::same_bits(previous.tempo_bpm, source.tempo_bpm) ||
        previous.time_signature.numerator != source.time_signature.numerator ||
        previous.time_signature.denominator != source.time_signature.denominator ||
        previous.ticks_per_quarter != source.ticks_per_quarter ||
        previous.length_ticks != source.length_ticks) {
        return false;
    }
    if (!previous.chart_capture) return false;
    // Reached only once a capture is known to exist, since its meter points are dereferenced here.
    if (meter_points_differ(previous.chart_capture->meter_points, source)) return false;
    const std::optional<ChartPulse>& stored = previous.options.chart_pulse;
    return stored && stored->pulse == pulse.pulse && stored->revision == pulse.revision;
}

}  // namespace

// Generates at a tempo the style accepts, then labels the result with the real one. With a minimum
// of 80 and a practice source at 60, generation runs at 80 and the returned plan says 60.
std::expected<AccompanimentPlan, BandError> plan_section(const sequencer::Song& source,
                                                         const StyleManifest& manifest,
                                                         const GenerationOptions& options,
                                                         const AccompanimentPlan* previous) {
    if (auto valid = validate_generation_options(options); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (auto valid = check_song(source); !valid) return std::unexpected(std::move(valid.error()));

    const float tempo = source.tempo_bpm;
    const float minimum = manifest.minimum_bpm;
    const bool practice = slow_practice_asked(options);
    // With both tracks locked, a tempo under the minimum is accepted even without slow practice.
    const bool locked_both = previous && options.bass_locked && options.drums_locked;
    const bool below = tempo < minimum;
    if (below && !practice && !locked_both) {
        return std::unexpected(BandError::options(
            "below-style-minimum generation requires an explicit source slow-practice revision; "
            "old sources can only preserve both locked tracks"));
    }
    // One lock is enough to require an equal tempo. This compares the actual source tempo, before
    // any raising, with the tempo stored in the previous plan.
    if (previous && (options.bass_locked || options.drums_locked) &&
        !base::same_bits(tempo, previous->tempo_bpm)) {
        return std::unexpected(BandError::locked(
            "locked sources must already match the actual practice tempo before reference "
            "planning"));
    }
    const float generation_tempo =
        practice || (below && locked_both) ? raised_to_minimum(tempo, minimum) : tempo;

    sequencer::Song song = source;
    song.tempo_bpm = generation_tempo;
    // The tempo may now come from the manifest instead of the checked source, so the song is
    // validated a second time.
    if (auto valid = check_song(song); !valid) return std::unexpected(std::move(valid.error()));

    GenerationOptions generation = options;
    // The raised tempo already carries the effect of slow practice, so the generator gets the
    // option cleared, as it is in the prepared previous plan.
    generation.slow_practice.reset();

    std::optional<AccompanimentPlan> prepared;
    if (previous) prepared = prepared_previous_segment(*previous, generation_tempo);

    auto plan =
        generate_from_prepared_source(song, manifest, generation, prepared ? &*prepared : nullptr);
    if (!plan) return plan;
    // These fields have to be restored before the validation below, which then judges the plan
    // exactly as the caller will receive it.
    plan->tempo_bpm = tempo;
    plan->options = options;
    if (practice) plan->schema_version = 4;
    if (auto valid = validate_accompaniment_plan(*plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return plan;
}

// Composes every track afresh with the locks cleared, then overwrites the locked ones with events
// from the previous plan. The previous plan has to be valid and match the source first, because
// its events are copied without adjusting ticks.
std::expected<AccompanimentPlan, BandError> plan_chart_meter_section(
    const sequencer::Song& source, const StyleManifest& manifest, const GenerationOptions& options,
    const AccompanimentPlan* previous) {
    if (auto valid = validate_generation_options(options); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (!options.chart_pulse) {
        return std::unexpected(
            BandError::options("every performed chart source needs its explicit pulse policy; "
                               "legacy sources are not silently reinterpreted"));
    }
    const ChartPulse pulse = *options.chart_pulse;
    if (auto valid = check_song(source); !valid) return std::unexpected(std::move(valid.error()));
    if (options.alt_time != kAltTimeNormal || options.guitar || options.guitar_locked) {
        return std::unexpected(BandError::options(
            "chart source rhythm requires normal ALT and an independent guitar capture"));
    }
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        if (!chart_segment_matches(*previous, source, pulse)) {
            return std::unexpected(BandError::locked(
                "locked chart source differs in native tempo, meter, phase or pulse policy"));
        }
    } else if (options.bass_locked || options.drums_locked) {
        // A lock without a previous plan has no events to copy.
        return std::unexpected(
            BandError::options("locked chart source requires its previous canonical capture"));
    }

    sequencer::Song song = source;
    if (slow_practice_asked(options)) {
        // Only this working copy is raised; source keeps the real tempo for the plan and the
        // capture.
        song.tempo_bpm = raised_to_minimum(song.tempo_bpm, manifest.minimum_bpm);
    }

    GenerationOptions composition = options;
    composition.slow_practice.reset();
    composition.guitar.reset();
    // The pulse travels as separate arguments to the composer, taken from the copy made above.
    composition.chart_pulse.reset();
    composition.alt_time = kAltTimeNormal;
    composition.bass_touch = 0;
    composition.bass_locked = 0;
    composition.drums_locked = 0;
    composition.guitar_locked = 0;
    composition.keyboard_locked = 0;

    StyleRegistry registry = new_style_registry();
    // The composer receives a registry built for this call, with the given manifest registered in
    // it.
    if (auto registered = register_style(registry, manifest); !registered) {
        return std::unexpected(BandError::style_error(std::move(registered.error())));
    }
    auto composed = compose_chart_meter_accompaniment(song, manifest, composition, pulse.revision,
                                                      pulse.pulse, registry);
    if (!composed) return std::unexpected(std::move(composed.error()));
    AccompanimentPlan plan = std::move(composed->plan);

    plan.tempo_bpm = source.tempo_bpm;
    // Brings back the locks, pulse and slow practice that were cleared for composition.
    plan.options = options;
    plan.options.guitar.reset();
    plan.options.guitar_locked = 0;
    plan.options.alt_time = kAltTimeNormal;

    if (previous) {
        if (options.bass_locked) {
            plan.bass_events = previous->bass_events;
            // Bass decides the sampled revision when both tracks are locked, and an empty previous
            // value is copied as empty.
            plan.sampled_revision = previous->sampled_revision;
        }
        if (options.drums_locked) {
            plan.drum_events = previous->drum_events;
            // With drums alone locked, a previous plan without a sampled revision yields 1.
            if (!options.bass_locked)
                plan.sampled_revision = previous->sampled_revision.value_or(1);
        }
    }
    // Comes last so that the capture is attached to the final events, and uses source, not the
    // copy with the possibly raised tempo.
    return attach_chart_meter_capture(plan, source, {});
}

}  // namespace arranger
