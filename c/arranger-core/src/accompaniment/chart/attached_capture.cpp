// Attaching a chart-meter capture to a plan and verifying it against the
// current performed song.
#include <algorithm>
#include <utility>

#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"
#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/replay.hpp"

namespace arranger {
namespace {

constexpr std::uint32_t kChartSchema = 6;

// Comping instructions alone do not count, so a song that has nothing else needs no rhythm
// capture.
bool plays_rhythm(const sequencer::Song& song) {
    return std::any_of(song.playback_instructions.begin(), song.playback_instructions.end(),
                       [](const sequencer::PlaybackInstruction& instruction) {
                           return instruction.part != sequencer::InstructionPart::Comping;
                       });
}

}  // namespace

// Works on a copy, so a failure leaves the caller's plan as it was. The meter points are taken
// from the song and the source clocks from the caller, and the copy is returned only after both
// checks below have passed.
std::expected<AccompanimentPlan, BandError> attach_chart_meter_capture(
    const AccompanimentPlan& plan, const sequencer::Song& song,
    std::map<std::string, CapturedChartSource, std::less<>> sources) {
    AccompanimentPlan attached = plan;
    // Sets the plan's own field only. While a keyboard map is present its schema is the one that
    // counts, so such a plan passes only if the map already holds 6.
    attached.schema_version = kChartSchema;
    ChartMeterCapture capture;
    capture.meter_points = song.meter_points;
    capture.sources = std::move(sources);
    capture.schema = kCaptureSchema;
    attached.chart_capture = std::move(capture);
    if (auto valid = validate_accompaniment_plan(attached); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (auto verified = verify_attached_chart_capture(*attached.chart_capture, attached, song);
        !verified) {
        return std::unexpected(std::move(verified.error()));
    }
    return attached;
}

std::expected<void, BandError> verify_attached_chart_capture(const ChartMeterCapture& capture,
                                                             const AccompanimentPlan& plan,
                                                             const sequencer::Song& song) {
    if (auto valid = validate_chart_meter_capture(capture, plan); !valid) return valid;
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    // A stored rhythm capture must replay against the song. Without one, a song that plays more
    // than comping is refused, because the plan would hold no record of those instructions.
    if (plan.rhythm_capture) {
        if (auto replayed = check_and_replay_rhythm_capture(*plan.rhythm_capture, song);
            !replayed) {
            return std::unexpected(
                BandError::options(format_rhythm_control_error(replayed.error())));
        }
    } else if (plays_rhythm(song)) {
        return std::unexpected(
            BandError::options("chart clock capture cannot discard played rhythm instructions"));
    }
    if (plan.guitar_capture) {
        if (auto guitar = check_guitar_recomposition(*plan.guitar_capture, song); !guitar) {
            return guitar;
        }
    }
    // Meter points are compared as stored, not in canonical form. Right after attaching they match
    // by construction, since they were copied from this song; for a capture verified later, the
    // test reveals that the song's clock has changed.
    const bool same_clock =
        plan.tempo_bpm == song.tempo_bpm && plan.time_signature == song.time_signature &&
        plan.ticks_per_quarter == song.ticks_per_quarter &&
        plan.length_ticks == song.length_ticks && capture.meter_points == song.meter_points;
    if (!same_clock) {
        return std::unexpected(
            BandError::options("captured chart clock differs from the current performed song"));
    }
    return {};
}

}  // namespace arranger
