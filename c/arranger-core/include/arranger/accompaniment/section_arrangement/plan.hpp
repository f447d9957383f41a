#pragma once
// The section arrangement plan: a whole performance composed one source
// section at a time. Every distinct source section is planned once as a song
// of its own with its band settings; the sections' drums are laid along every
// performed occurrence and one bass line is made for the whole performance by
// the section reachability check.
#include <expected>
#include <optional>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// The plan of the performance of `song` by `sequence`. The section form
// (`chart_meter` false) plans sections with `plan_section` on a song without
// meter points or instructions; the chart-meter form plans them under their
// written meters with `plan_chart_meter_section` and attaches the chart
// capture (schema 6). Locked sections are taken from `previous`. Nothing is
// returned on the first failure.
std::expected<AccompanimentPlan, BandError> build_section_plan(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence,
    const SectionSettingsMap& settings, const std::optional<AccompanimentPlan>& previous,
    bool chart_meter);

}  // namespace arranger
