#pragma once
// Band composition: the one door from a take's song, style and options to a
// finished band plan. It gates the meter, registers the style privately,
// takes one of three roads (chart meter, per section, whole song) and hands
// the result to the band finishing pass. Also the whole-song roads: the style
// looked up and checked against the song, the compatibility generator, the
// meter-aware adapter and the catalog bass reference, in that order.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// A new take of the whole song; track locks are refused ("track locks
// require regenerate_accompaniment_for_style and a previous plan").
std::expected<AccompanimentPlan, BandError> generate_accompaniment_for_style(
    const sequencer::Song& song, std::string_view style_id, const GenerationOptions& options,
    const StyleRegistry& registry);

// The same road with a previous plan, whose locked tracks are kept.
std::expected<AccompanimentPlan, BandError> regenerate_accompaniment_for_style(
    const sequencer::Song& song, std::string_view style_id, const GenerationOptions& options,
    const AccompanimentPlan& previous, const StyleRegistry& registry);

// The finished band plan of `song` performed by `timeline` (`performed` is its
// compilation; only its song is read). The road: chart meter when the options
// carry a chart pulse, per section under slow practice or for locked tracks
// over a sectioned previous plan, else the whole song (regenerated against a
// previous plan when one is given). Without a chart pulse the performed meter
// must be one of the style's ("Style '{display name}' does not support
// {n}/{d}. ..."). Every failure is its English text; nothing half-made.
std::expected<AccompanimentPlan, std::string> compose_band(
    const sequencer::Song& song, const sequencer::PerformanceSequence& timeline,
    const sequencer::CompiledPerformance& performed, StyleManifest manifest,
    const GenerationOptions& options, const std::optional<AccompanimentPlan>& previous);

// The per-section road: every step of the effective sequence gets the band's
// style, manifest and options, then the section plan is built.
std::expected<AccompanimentPlan, BandError> compose_sections(
    const sequencer::Song& song, const sequencer::PerformanceSequence& timeline,
    const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous);

// The band's section settings map: one entry per step of the effective
// sequence, keyed by its section id (equal keys collapse), each holding the
// style id, the manifest as captured manifest and the options.
SectionSettingsMap band_section_settings(const sequencer::Song& song,
                                         const sequencer::PerformanceSequence& timeline,
                                         const StyleManifest& manifest,
                                         const GenerationOptions& options);

// The options the generators receive: no guitar configuration or lock and
// the keyboard's controls, seed offset, lock, level mode and mode reset as
// `strip_plan_controls` resets them on a plan. Keyboard and guitar are made
// by the finishing pass from the caller's options.
GenerationOptions band_engine_options(const GenerationOptions& options);

// A previous plan made ready for the roads: one without a rhythm capture is
// reset as a plan to finish again; one with a capture is rebuilt from its
// captured bass and drums.
std::expected<AccompanimentPlan, BandError> prepare_previous_plan(const AccompanimentPlan& plan);

}  // namespace arranger
