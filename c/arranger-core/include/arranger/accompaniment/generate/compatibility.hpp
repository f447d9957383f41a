#pragma once
// The compatibility generator: the engine's front door for a song with one
// uniform meter and no playback instructions. It refuses what needs another
// road, composes bass and drums for the fastest tempo the style allows
// (keeping locked parts of a previous plan), handles ALT TIME by composing a
// scaled song and mapping the result back, and returns a validated plan of
// schema 1.
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/chart_meter/harmony.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The feel of one generation: the style's own (kind, ratio, swing) when the
// options' feel kind is 3, else the options' kind and ratio with no swing;
// with a copy of the style's engine block and recipes.
GrooveSettings resolve_groove_settings(const GenerationStyle& style,
                                       const GenerationOptions& options);

struct PolicyParts {
    std::vector<BassEvent> bass;
    std::vector<DrumEvent> drums;
};

// Per part: copy the locked part of the previous plan, stay silent, or build
// it at `generation_tempo`; then drum touch.
std::expected<PolicyParts, BandError> policy_parts(
    const sequencer::Song& song, const GrooveSettings& settings, const GenerationOptions& options,
    const AccompanimentPlan* previous, const SongHarmony& harmony, float generation_tempo);

// (present, revision) of the sampled performance a plan records.
std::pair<bool, std::uint32_t> sampled_performance_revision(const StyleManifest* manifest,
                                                            const AccompanimentPlan* previous,
                                                            const GenerationOptions& options);

std::expected<AccompanimentPlan, BandError> generate_compatibility_accompaniment(
    const sequencer::Song& song, GenerationStyle style, const GenerationOptions& options,
    const AccompanimentPlan* previous, bool section_mode, float tempo_multiplier);

// One source section of a section-planned band: the song must suit the
// style's tempo range and meters; composed in section mode.
std::expected<AccompanimentPlan, BandError> generate_from_prepared_source(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const AccompanimentPlan* previous);

// A plan reset for rebuilding, its bass and drums the events its rhythm
// capture was captured from.
std::expected<AccompanimentPlan, BandError> rebuild_plan_with_captured_parts(
    const AccompanimentPlan& plan);

}  // namespace arranger
