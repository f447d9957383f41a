/*
 * Applies the bass touch setting to the bass events of a whole plan. When an admission result is
 * supplied, its hand positions are first turned into per-event travel times in ticks, and these go
 * to shape_bass_touch along with the plan's drums, so that lengthened notes can leave time for the
 * next shift. The reshaped plan is then validated again, and that result is what the caller gets.
 */
#include <cstdlib>

#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/engine/touch.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

namespace {

// Per bass event, the ticks the hand needs to move from its admitted
// position to the next one; none for open strings and unmatched notes.
std::vector<std::optional<std::uint64_t>> refingering_allowances(const sequencer::Song& song,
                                                                 std::size_t count,
                                                                 const AdmittedBass& admission) {
    std::vector<std::optional<std::uint64_t>> allowances(count);
    const auto& positions = admission.reachability.positions;
    // Positions are paired with events by index; the last position has no successor, so its entry
    // stays empty.
    for (std::size_t i = 0; i < count && i + 1 < positions.size(); ++i) {
        const BassHandState& here = positions[i].state;
        if (here.fret == 0) continue;
        const BassHandState& next = positions[i + 1].state;
        const int moved = std::abs(int{next.anchor} - int{here.anchor});
        // With shift_ms at 20, a move from anchor 3 to anchor 7 takes 80 ms, rounded up to whole
        // ticks.
        const double ms = static_cast<double>(admission.limits.shift_ms) * moved;
        allowances[i] = ms_to_ticks_ceil(ms, song.tempo_bpm, song.ticks_per_quarter);
    }
    return allowances;
}

}  // namespace

std::expected<void, BandError> apply_plan_bass_touch(const sequencer::Song& song,
                                                     AccompanimentPlan& plan,
                                                     const AdmittedBass* admission) {
    if (plan.options.bass_locked || plan.options.bass_touch == 0) return {};
    std::vector<std::optional<std::uint64_t>> allowances(plan.bass_events.size());
    if (admission) allowances = refingering_allowances(song, plan.bass_events.size(), *admission);
    // Window start 0 makes legato_limit read event ticks directly as song ticks.
    shape_bass_touch(song, 0, plan.bass_events, plan.drum_events, plan.options.bass_touch,
                     allowances);
    return validate_accompaniment_plan(plan);
}

}  // namespace arranger
