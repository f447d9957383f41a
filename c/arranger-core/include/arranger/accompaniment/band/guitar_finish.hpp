#pragma once
// The guitar finish of the band finishing pass: the performed guitar of the
// whole performance, assembled from the captured canonical sources and stored
// in the plan with them.
#include <expected>
#include <optional>
#include <string>

#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// Composes the performed guitar (under the song's comping instructions with
// `played_controls`, retried once with the template fallback, which marks the
// part controlled), sets the plan's capture schema, stores the settings that
// were used (the first performed source's options, and a fresh copy of each
// section map entry's settings), drops the keyboard, stores the captured
// guitar part (revision 4 controlled, 3 chart, 2 played, 1 otherwise), and
// checks the sampled-source locks and the whole plan. A failure is its text.
std::expected<AccompanimentPlan, std::string> finish_band_guitar(
    const sequencer::CompiledPerformance& performance, const SectionBandSettings& band_settings,
    const SectionSettingsMap& section_settings, bool played_controls, BandGuitarCapture capture,
    const std::optional<AccompanimentPlan>& previous, AccompanimentPlan plan);

}  // namespace arranger
