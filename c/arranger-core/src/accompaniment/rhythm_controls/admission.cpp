/*
 * Runs bass and drum controls through the fretboard solver and the limb planner, then rewrites
 * both lists from the results. The entry function picks the lanes, the local helpers strip
 * controls down to plain events for the solvers, and the apply functions join results back to
 * origins and required marks by index. One admission record is passed by reference through these
 * steps and gathers the omitted origins and the solver output. An omission is accepted for an
 * ordinary control but is an error for a required one.
 */
#include "arranger/accompaniment/rhythm_controls/admission.hpp"

#include <algorithm>
#include <utility>

#include "arranger/accompaniment/playability/drum_kit/planning.hpp"
#include "arranger/accompaniment/playability/fretboard/solving.hpp"

namespace arranger {
namespace {

constexpr std::uint8_t kRetainedGatePercent = 50;

// Dereferences settings.bass_hand without a check, so the caller must have tested it, as
// admit_rhythm_controls does.
std::expected<void, RhythmControlError> admit_bass(const sequencer::Song& song,
                                                   const PlayabilityLimits& settings,
                                                   std::vector<PerformedBassEvent>& bass,
                                                   RhythmControlAdmission& admission) {
    // This same list goes to the solver and then on as the realized notes, so its entries must
    // line up by index with the solver's positions.
    std::vector<BassEvent> events = bass_events_of_controls(bass);
    // Work on a copy, so that clearing octave_free leaves the caller's settings as they were.
    BassHandLimits limits = *settings.bass_hand;
    limits.octave_free = 0;  // a played note keeps its octave
    auto reachability =
        solve_bass_fretboard_reachability(limits, song, events, settings.phrase_release_ms,
                                          kRetainedGatePercent, true, settings.tempo_ceiling_bpm);
    if (!reachability) {
        return std::unexpected(
            RhythmControlError::fretboard_error(std::move(reachability.error())));
    }

    return apply_bass_admission(bass, std::move(events), std::move(*reachability), admission);
}

std::expected<void, RhythmControlError> admit_drums(const sequencer::Song& song,
                                                    const PlayabilityLimits& settings,
                                                    std::vector<PerformedDrumEvent>& drums,
                                                    RhythmControlAdmission& admission) {
    const std::vector<DrumEvent> events = drum_events_of_controls(drums);
    auto plan = plan_drum_kit_limbs(*settings.drum_kit, song, events, settings.tempo_ceiling_bpm);
    if (!plan) return std::unexpected(RhythmControlError::drum_kit_error(std::move(plan.error())));
    // The plan is verified against the same events and tempo ceiling it was made from, before
    // anything in drums is replaced.
    if (auto verified = verify_drum_kit_plan(*settings.drum_kit, song, events, *plan,
                                             settings.tempo_ceiling_bpm);
        !verified) {
        return std::unexpected(RhythmControlError::drum_kit_error(std::move(verified.error())));
    }
    return apply_drum_admission(drums, std::move(*plan), admission);
}

}  // namespace

// Entry i of realized belongs to positions[i], whose input_index names the control it came from.
// If positions[1].input_index is 2, the second realized note takes the origin and required mark of
// bass[2]. Extra entries in the longer list are ignored.
std::expected<void, RhythmControlError> apply_bass_admission(std::vector<PerformedBassEvent>& bass,
                                                             std::vector<BassEvent> realized,
                                                             BassReachability reachability,
                                                             RhythmControlAdmission& admission) {
    std::vector<PerformedBassEvent> admitted;
    const std::size_t pairs = std::min(realized.size(), reachability.positions.size());
    admitted.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint64_t input = reachability.positions[i].input_index;
        if (input >= bass.size()) {
            return std::unexpected(RhythmControlError::source("bass physical origin index"));
        }
        admitted.push_back({std::move(realized[i]), bass[input].origin, bass[input].required});
    }
    for (const std::uint64_t omitted : reachability.omitted) {
        if (omitted >= bass.size()) {
            return std::unexpected(RhythmControlError::source("bass physical origin index"));
        }
        // Required marks a note that an instruction asked for; dropping it would silently ignore
        // that instruction, so the whole admission fails instead.
        if (bass[omitted].required != 0) {
            return std::unexpected(RhythmControlError::source("required bass control was omitted"));
        }
        admission.omitted_bass_origins.push_back(bass[omitted].origin);
    }
    // The caller's list is replaced after both loops, since they still look up origins in it and
    // an error must leave it unchanged.
    bass = std::move(admitted);
    admission.bass_reachability = std::move(reachability);
    return {};
}

std::expected<void, RhythmControlError> apply_drum_admission(std::vector<PerformedDrumEvent>& drums,
                                                             DrumKitPlan plan,
                                                             RhythmControlAdmission& admission) {
    // Omissions are checked first, while drums still has the indices that the plan refers to.
    for (const std::uint64_t omitted : plan.omitted) {
        if (omitted >= drums.size()) {
            return std::unexpected(RhythmControlError::source("drum physical origin index"));
        }
        if (drums[omitted].required != 0) {
            return std::unexpected(RhythmControlError::source("required drum control was omitted"));
        }
        admission.omitted_drum_origins.push_back(drums[omitted].origin);
    }
    auto admitted = controls_of_strokes(plan.strokes, drums);
    if (!admitted) return std::unexpected(RhythmControlError::source("drum physical origin index"));
    drums = std::move(*admitted);
    // Moved last because the loop and controls_of_strokes read from the plan.
    admission.drum_kit_plan = std::move(plan);
    return {};
}

// A lane runs when its flag is set and its limits are present; otherwise its list and its part of
// the admission stay untouched. Bass is handled first, so bass may already be rewritten when drums
// return an error.
std::expected<RhythmControlAdmission, RhythmControlError> admit_rhythm_controls(
    const sequencer::Song& song, const PlayabilityLimits& settings,
    std::vector<PerformedBassEvent>& bass, std::vector<PerformedDrumEvent>& drums, bool bass_lane,
    bool drum_lane) {
    RhythmControlAdmission admission;
    if (bass_lane && settings.bass_hand) {
        if (auto done = admit_bass(song, settings, bass, admission); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    if (drum_lane && settings.drum_kit) {
        if (auto done = admit_drums(song, settings, drums, admission); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return admission;
}

}  // namespace arranger
