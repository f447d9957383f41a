#include "arranger/accompaniment/band/compose.hpp"

#include <string>
#include <utility>

#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/catalog_reference.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"

namespace arranger {

namespace {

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
    auto plan = generate_compatibility_accompaniment(
        song, resolve_generation_style(std::string(style_id), manifest), options, previous, false,
        1.0f);
    if (!plan) return plan;
    auto adapted = generate_meter_aware_accompaniment(song, std::move(*plan), manifest);
    if (!adapted) return adapted;
    if (auto referenced = apply_catalog_bass_reference(song, *adapted, manifest); !referenced) {
        return std::unexpected(std::move(referenced.error()));
    }
    return adapted;
}

}  // namespace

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

}  // namespace arranger
