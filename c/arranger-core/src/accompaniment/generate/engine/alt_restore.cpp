/*
 * Maps a plan composed on the alt-time clock back onto the written song. Event spans are rescaled
 * first, then the written tempo, meter, resolution and length replace the scaled ones, and the
 * whole plan is validated.
 */
#include "arranger/accompaniment/generate/engine/alt_restore.hpp"

#include "arranger/accompaniment/band/finish.hpp"
#include "arranger/accompaniment/generate/engine/alt_time.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"

namespace arranger {
namespace {

template <typename Event>
void restore_spans(std::uint8_t alt_time, std::uint64_t length, std::vector<Event>& events) {
    for (Event& event : events) {
        const ScaledSpan span =
            scale_span_for_alt_time(alt_time, event.tick, event.duration_ticks, length);
        event.tick = span.tick;
        event.duration_ticks = span.duration;
    }
}

}  // namespace

std::expected<void, BandError> restore_alt_time_plan(std::uint8_t alt_time,
                                                     const sequencer::Song& written,
                                                     AccompanimentPlan& plan) {
    if (alt_time != kAltTimeNormal && plan.chart_capture) {
        return std::unexpected(
            BandError::options("captured chart ALT requires an explicit scaled source clock"));
    }
    // Called for its checks alone; the scaled song is thrown away. It runs before the first
    // change, so a failure here leaves the plan untouched, whereas a failure of the last
    // validation returns with the plan already rewritten.
    if (auto scaled = alt_time_song(written, alt_time); !scaled) {
        return std::unexpected(std::move(scaled.error()));
    }
    restore_spans(alt_time, written.length_ticks, plan.bass_events);
    restore_spans(alt_time, written.length_ticks, plan.drum_events);
    plan.tempo_bpm = written.tempo_bpm;
    plan.time_signature = written.time_signature;
    plan.ticks_per_quarter = written.ticks_per_quarter;
    plan.length_ticks = written.length_ticks;
    return validate_accompaniment_plan(plan);
}

}  // namespace arranger
