/*
 * Prepares rhythm controls for an ordinary accompaniment plan and decides how a plan passes the
 * guitar lock check. prepare_rhythm_controls accepts a valid, not yet performed plan whose clock
 * matches the song, runs perform_rhythm_controls on its events, and attaches a capture from which
 * the run can be repeated. check_guitar_lock_compatibility looks at the settings in force for the
 * section occurrences and answers with either a request to compose guitar or the plan itself.
 */
#include "arranger/accompaniment/rhythm_controls/preparation.hpp"

#include <utility>

#include "arranger/accompaniment/generate/engine/alt_time.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/engine/sampled_seeds.hpp"
#include "arranger/accompaniment/rhythm_controls/perform.hpp"

namespace arranger {
namespace {

// Looks up by source section, so repeated occurrences of one section share their settings. The
// result refers into the map or to the defaults, and is valid only as long as those are.
const SectionBandSettings& settings_of(const SectionOccurrence& occurrence,
                                       const SectionBandSettings& defaults,
                                       const SectionSettingsMap& settings) {
    const auto entry = settings.find(occurrence.source_section);
    return entry != settings.end() ? entry->second : defaults;
}

}  // namespace

std::expected<RhythmControlResult, RhythmControlError> prepare_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& song, const PlayabilityLimits& limits) {
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(RhythmControlError::source(valid.error().to_string()));
    }
    // Controls have to start from the unperformed events; running them on a plan that already
    // carries a capture would apply the instructions a second time.
    if (plan.rhythm_capture) {
        return std::unexpected(RhythmControlError::source(
            "prepare controls from the captured ordinary source, not an already performed score"));
    }
    if (plan.guitar_capture) {
        return std::unexpected(
            RhythmControlError::source("guitar needs its independent captured interpreter"));
    }
    if (!plan_matches_song_clock(song, plan)) {
        return std::unexpected(
            RhythmControlError::source("source song and ordinary score clocks differ"));
    }
    RhythmControlSource source{song, plan.bass_events, plan.drum_events};
    auto result = perform_rhythm_controls(source, limits);
    if (!result) return std::unexpected(std::move(result.error()));
    // A capture is attached only if instructions were performed, because
    // replay_rhythm_control_capture refuses a run with an empty instruction list. The source is
    // moved into it, so this must stay after the call that reads the source; the origins are
    // copied, as the result keeps its own.
    if (!result->instructions.empty()) {
        result->capture = RhythmControlCapture{
            .source = std::move(source),
            .bass_origins = result->bass_origins,
            .drum_origins = result->drum_origins,
            .settings = limits,
            .schema = kCaptureSchema,
        };
    }
    return result;
}

std::expected<GuitarLockOutcome, std::string> check_guitar_lock_compatibility(
    std::span<const SectionOccurrence> occurrences, const SectionBandSettings& defaults,
    const SectionSettingsMap& settings, const AccompanimentPlan* previous, AccompanimentPlan plan) {
    // Both flags are gathered over all occurrences, so a lock in one section is satisfied by a
    // guitar in another. With no occurrences both stay false and the outcome is NoGuitar.
    bool enabled = false;
    bool locked = false;
    for (const SectionOccurrence& occurrence : occurrences) {
        const GenerationOptions& options = settings_of(occurrence, defaults, settings).options;
        enabled = enabled || options.guitar.has_value();
        locked = locked || options.guitar_locked == 1;
    }
    if (locked && !enabled) {
        return std::unexpected(
            "A guitar lock requires an enabled compatible captured guitar source; it cannot "
            "silently disable the locked part.");
    }
    // The composing outcome carries no plan; the by-value copy received here is simply dropped.
    if (enabled) return GuitarLockOutcome{GuitarLockOutcome::Kind::ComposeGuitar, std::nullopt};
    // Sampled seeds are captured only when a previous plan exists and has some. A failure there is
    // returned as text instead of the plan.
    if (previous && previous->sampled_seeds) {
        if (auto captured = capture_sampled_seeds(plan, previous); !captured) {
            return std::unexpected(captured.error().to_string());
        }
    }
    return GuitarLockOutcome{GuitarLockOutcome::Kind::NoGuitar, std::move(plan)};
}

}  // namespace arranger
