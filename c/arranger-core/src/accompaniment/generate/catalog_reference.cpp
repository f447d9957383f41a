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

namespace {}  // namespace

float catalog_bass_reference_tempo(float song_tempo, std::uint8_t alt_time,
                                   float maximum_bpm) noexcept {
    const float factor = alt_time < kAltTimeTempoFactors.size() ? kAltTimeTempoFactors[alt_time]
                                                                : kAltTimeTempoFactors[0];
    const float most = 320.0f / factor;
    const float capped = std::isnan(maximum_bpm) ? most : std::min(most, maximum_bpm);
    return std::max(song_tempo, capped);
}

std::expected<void, BandError> apply_catalog_bass_reference(const sequencer::Song& song,
                                                            AccompanimentPlan& plan,
                                                            const StyleManifest& manifest) {
    const bool eligible =
        natural_band_catalog_id(manifest).has_value() && !plan.options.bass_locked;
    if (!eligible) return apply_plan_bass_touch(song, plan, nullptr);
    if (!plan.timbre) {
        return std::unexpected(
            BandError::options("new catalog bass requires its captured instrument"));
    }
    const BassInstrument instrument = plan.timbre->bass.instrument;
    const float reference_tempo =
        catalog_bass_reference_tempo(song.tempo_bpm, plan.options.alt_time, manifest.maximum_bpm);

    std::vector<BassEvent> reference;
    if (instrument == BassInstrument::Synth || reference_tempo == song.tempo_bpm) {
        reference = clone_bass_events(plan.bass_events);
    } else {
        sequencer::Song fastest = song;
        fastest.tempo_bpm = reference_tempo;
        GenerationOptions options = plan.options;
        options.bass_locked = 0;
        options.drums_locked = 0;
        options.guitar_locked = 0;
        options.keyboard_locked = 0;
        auto composed = generate_compatibility_accompaniment(
            fastest, resolve_generation_style(manifest.id.text(), manifest), options, nullptr,
            false, 1.0f);
        if (!composed) return std::unexpected(std::move(composed.error()));
        reference = std::move(composed->bass_events);
    }

    auto admitted = admit_catalog_reachability(song, instrument, plan.bass_events, reference,
                                               reference_tempo, kStandardBassHandSettings);
    if (!admitted) {
        return std::unexpected(
            BandError::options(fmt::format("style {} bass admission failed: {}", manifest.id.text(),
                                           admitted.error().to_string())));
    }
    const AdmittedBass* admission = admitted->has_value() ? &**admitted : nullptr;
    if (auto touched = apply_plan_bass_touch(song, plan, admission); !touched) {
        return std::unexpected(std::move(touched.error()));
    }
    return validate_accompaniment_plan(plan);
}

}  // namespace arranger
