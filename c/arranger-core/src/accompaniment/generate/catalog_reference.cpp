/*
 * Checks a plan's bass against a reference bass composed at a faster tempo, then applies touch to
 * the plan with the outcome. The reference tempo comes from the song tempo, the alt-time factor
 * and the style's maximum. The reference can be composed beforehand with
 * compose_catalog_reference_bass and handed in, or it is composed on demand by the same helper.
 * Both routes share one eligibility test and one tempo formula, so they must change together.
 */
#include "arranger/accompaniment/generate/catalog_reference.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/engine/touch.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The result is never below the song tempo. With factor 2 and a maximum of 180, most is 160 and so
// is the cap: a song at 120 gets 160, while a song at 200 keeps 200. An alt_time past the table
// uses its first factor, and a NaN maximum leaves just the 320 / factor limit.
float catalog_bass_reference_tempo(float song_tempo, std::uint8_t alt_time,
                                   float maximum_bpm) noexcept {
    const float factor = alt_time < kAltTimeTempoFactors.size() ? kAltTimeTempoFactors[alt_time]
                                                                : kAltTimeTempoFactors[0];
    const float most = 320.0f / factor;
    const float capped = std::isnan(maximum_bpm) ? most : std::min(most, maximum_bpm);
    return std::max(song_tempo, capped);
}

namespace {

// Both callers test this before composing, so a locked bass is never recomposed as a reference.
bool catalog_eligible(const StyleManifest& manifest, const GenerationOptions& options) {
    return natural_band_catalog_id(manifest).has_value() && !options.bass_locked;
}

std::expected<std::vector<BassEvent>, BandError> compose_reference(const sequencer::Song& song,
                                                                   GenerationOptions options,
                                                                   float reference_tempo,
                                                                   const StyleManifest& manifest) {
    // Works on copies, so the caller's song and options keep their tempo and locks. The whole
    // accompaniment is generated, but just its bass events are returned.
    sequencer::Song fastest = song;
    fastest.tempo_bpm = reference_tempo;
    options.bass_locked = 0;
    options.drums_locked = 0;
    options.guitar_locked = 0;
    options.keyboard_locked = 0;
    auto composed = generate_compatibility_accompaniment(
        fastest, resolve_generation_style(manifest.id.text(), manifest), options, nullptr, false,
        1.0f);
    if (!composed) return std::unexpected(std::move(composed.error()));
    return std::move(composed->bass_events);
}

}  // namespace

std::optional<std::expected<std::vector<BassEvent>, BandError>> compose_catalog_reference_bass(
    const sequencer::Song& song, const GenerationOptions& options, BassInstrument instrument,
    const StyleManifest& manifest) {
    // The outer nullopt means that no separate reference has to be composed; a failed composition
    // is reported by the inner expected instead.
    if (!catalog_eligible(manifest, options)) return std::nullopt;
    const float reference_tempo =
        catalog_bass_reference_tempo(song.tempo_bpm, options.alt_time, manifest.maximum_bpm);
    if (instrument == BassInstrument::Synth || reference_tempo == song.tempo_bpm) {
        return std::nullopt;
    }
    return compose_reference(song, options, reference_tempo, manifest);
}

std::expected<void, BandError> apply_catalog_bass_reference(const sequencer::Song& song,
                                                            AccompanimentPlan& plan,
                                                            const StyleManifest& manifest) {
    return apply_catalog_bass_reference(song, plan, manifest, std::nullopt);
}

std::expected<void, BandError> apply_catalog_bass_reference(
    const sequencer::Song& song, AccompanimentPlan& plan, const StyleManifest& manifest,
    std::optional<CatalogReferenceAhead> ahead) {
    // Without eligibility there is no reference and no admission: touch gets a null pointer, and
    // its result is returned without the plan validation done at the end.
    if (!catalog_eligible(manifest, plan.options))
        return apply_plan_bass_touch(song, plan, nullptr);
    if (!plan.timbre) {
        return std::unexpected(
            BandError::options("new catalog bass requires its captured instrument"));
    }
    const BassInstrument instrument = plan.timbre->bass.instrument;
    const float reference_tempo =
        catalog_bass_reference_tempo(song.tempo_bpm, plan.options.alt_time, manifest.maximum_bpm);

    std::vector<BassEvent> reference;
    if (instrument == BassInstrument::Synth || reference_tempo == song.tempo_bpm) {
        // The plan's bass serves as its own reference here. It is cloned because plan.bass_events
        // is still needed for admission and touch.
        reference = clone_bass_events(plan.bass_events);
    } else if (ahead && ahead->options == plan.options && ahead->instrument == instrument) {
        // The precomputed bass is used when its options and instrument match the plan. Song and
        // manifest are not compared, so the caller must have composed it from the same ones. A
        // stored failure is returned, with no second attempt.
        if (!ahead->bass) return std::unexpected(std::move(ahead->bass.error()));
        reference = std::move(*ahead->bass);
    } else {
        auto composed = compose_reference(song, plan.options, reference_tempo, manifest);
        if (!composed) return std::unexpected(std::move(composed.error()));
        reference = std::move(*composed);
    }

    auto admitted = admit_catalog_reachability(song, instrument, plan.bass_events, reference,
                                               reference_tempo, kStandardBassHandSettings);
    if (!admitted) {
        return std::unexpected(
            BandError::options(fmt::format("style {} bass admission failed: {}", manifest.id.text(),
                                           admitted.error().to_string())));
    }
    // Three outcomes are possible: an error, handled above; success without an admission, passed
    // on as null; and an admission. The pointer refers into admitted, which must outlive the touch
    // call.
    const AdmittedBass* admission = admitted->has_value() ? &**admitted : nullptr;
    if (auto touched = apply_plan_bass_touch(song, plan, admission); !touched) {
        return std::unexpected(std::move(touched.error()));
    }
    // Runs last so that it sees the plan as touch left it.
    return validate_accompaniment_plan(plan);
}

}  // namespace arranger
