#pragma once
// Chart-meter composition: the drum and bass parts of a chart whose written
// meters, read under the chart pulse, drive the catalog composition. Only
// catalog styles compose this way.
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

struct ChartComposition {
    AccompanimentPlan plan;
    // None when the bass instrument has no physical limits.
    std::optional<AdmittedBass> bass_admission;
    std::vector<sequencer::MeterPoint> meter_points;
    std::vector<sequencer::PlaybackInstruction> playback_instructions;
    std::uint32_t chart_pulse_revision = 1;
    std::uint8_t chart_pulse = 0;
};

// The song's written meters against the style: a catalog style, a clock as
// long as the song, at most 4096 bars, every bar composable under the pulse
// and every composition measure's meter among the style's (5/8 admitted
// for recipe revision 4).
std::expected<void, BandError> check_chart_meter_support(const sequencer::Song& song,
                                                         const StyleManifest& manifest,
                                                         std::uint32_t pulse_revision,
                                                         std::uint8_t pulse);

// Composes a plan of schema 1 with the style registered under the
// manifest's id (only the id of `manifest` is read).
std::expected<ChartComposition, BandError> compose_chart_meter_accompaniment(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    std::uint32_t pulse_revision, std::uint8_t pulse, const StyleRegistry& registry);

}  // namespace arranger
