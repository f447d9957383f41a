#pragma once
// The band finishing pass: the played bass and drum instructions, the guitar
// and the keyboard over a generated plan; and the tick rules of the ALT TIME
// modes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// Completes a generated plan (bass and drums only): performs the song's bass
// and drum instructions (with the bass hand limits of its segments and the
// drum-kit limits its timbres need), checks the guitar locks, captures and
// assembles the guitar, then composes the keyboard. The plan given is never
// changed; the first failure is its English text.
std::expected<AccompanimentPlan, std::string> finish_band(
    const sequencer::Song& song, const sequencer::PerformanceSequence& timeline,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    const std::optional<AccompanimentPlan>& previous, const AccompanimentPlan& plan);

// The guitar capture of the finishing pass: capture_band_guitar over the
// compiled performance, with the played controls that its song asks for.
std::expected<BandGuitarCapture, std::string> capture_finishing_guitar(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    const std::optional<AccompanimentPlan>& previous);

// finish_band with its first steps taken ahead by the caller: `performance`
// is the compilation of `song` and `timeline`, and `guitar`, when given, is
// capture_finishing_guitar's result for the same arguments, used where the
// pass would capture the guitar itself.
std::expected<AccompanimentPlan, std::string> finish_band(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    const std::optional<AccompanimentPlan>& previous, const AccompanimentPlan& plan,
    std::optional<std::expected<BandGuitarCapture, std::string>> guitar);

// The plan with the performed song's bass and drum instructions played: its
// events replaced by the performed ones, the rhythm capture stored and the
// capture schema 5 (6 with a chart capture), validated (a failure is a Source
// error with the plan error's text). Without instructions the plan comes back
// unchanged.
std::expected<AccompanimentPlan, RhythmControlError> apply_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& performance,
    const PlayabilityLimits& limits);

// A tick of the written song on the ALT TIME timeline: half time (1) halves
// it and refuses an odd tick ("Half-time would lose a chord or section boundary
// at this tick resolution"), double time (2) doubles it and refuses a tick of
// 2^63 or more ("ALT TIME timeline overflowed"); other modes keep it. Refusals
// are options errors.
std::expected<std::uint64_t, BandError> scale_tick_for_alt_time(std::uint8_t mode,
                                                                std::uint64_t tick);

struct ScaledSpan {
    std::uint64_t tick = 0;
    std::uint64_t duration = 0;

    bool operator==(const ScaledSpan&) const = default;
};

// A span of the ALT TIME timeline mapped back onto a written song of `limit`
// ticks: half time (1) doubles start and end, double time (2) halves them
// rounding up, other modes keep them. The start stays below the limit (0 for
// a limit of 0) and the duration is at least 1. Never fails.
ScaledSpan scale_span_for_alt_time(std::uint8_t mode, std::uint64_t tick, std::uint64_t duration,
                                   std::uint64_t limit);

}  // namespace arranger
