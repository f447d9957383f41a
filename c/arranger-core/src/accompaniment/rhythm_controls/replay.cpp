/*
 * Repeats a captured rhythm performance and confirms that it still gives the recorded control
 * origins. check_and_replay_rhythm_capture first compares the current song with the captured one,
 * then replays from the capture's own source and settings. Replaying goes through
 * perform_rhythm_controls, so a capture meets the same validation and admission as a first run.
 */
#include "arranger/accompaniment/rhythm_controls/replay.hpp"

#include <utility>

#include "arranger/accompaniment/band/finish_operations.hpp"
#include "arranger/accompaniment/rhythm_controls/perform.hpp"

namespace arranger {
namespace {

// Equal apart from the name and the schema; a NaN tempo never matches.
bool same_performed_song(const sequencer::Song& a, const sequencer::Song& b) {
    // The meter point and instruction counts are compared first, so their helpers are reached only
    // with lists of equal length.
    return a.tempo_bpm == b.tempo_bpm && a.ticks_per_quarter == b.ticks_per_quarter &&
           a.length_ticks == b.length_ticks && a.time_signature == b.time_signature &&
           a.meter_points.size() == b.meter_points.size() &&
           sequencer::meter_points_equal(a.meter_points, b.meter_points) &&
           a.playback_instructions.size() == b.playback_instructions.size() &&
           sequencer::playback_instructions_equal(a.playback_instructions,
                                                  b.playback_instructions) &&
           song_key_blocks_equal(a.annotation, b.annotation) &&
           sequencer::song_sections_equal(a.sections, b.sections) &&
           sequencer::song_chords_equal(a.chords, b.chords);
}

}  // namespace

std::expected<RhythmControlResult, RhythmControlError> replay_rhythm_control_capture(
    const RhythmControlCapture& capture) {
    // The schema is checked before any other field is used, since a different schema may give the
    // fields another meaning.
    if (capture.schema != kCaptureSchema) {
        return std::unexpected(
            RhythmControlError::source("unsupported rhythm playback capture schema"));
    }
    auto performed = perform_rhythm_controls(capture.source, capture.settings);
    if (!performed) return std::unexpected(std::move(performed.error()));
    // An empty instruction list is refused even if the origins agree, because a capture stands for
    // a run in which controls were performed. The origins must match exactly for both parts.
    if (performed->instructions.empty() || performed->bass_origins != capture.bass_origins ||
        performed->drum_origins != capture.drum_origins) {
        return std::unexpected(
            RhythmControlError::source("captured rhythm control/origin binding differs"));
    }
    // The given capture is attached unchanged, so the replayed result can itself be replayed
    // later.
    performed->capture = capture;
    return std::move(*performed);
}

std::expected<void, RhythmControlError> check_and_replay_rhythm_capture(
    const RhythmControlCapture& capture, const sequencer::Song& song) {
    // The song comparison comes first because it is far cheaper than a replay, and because the
    // replay itself reads just the captured song and would not notice a change in the current one.
    if (!same_performed_song(song, capture.source.song)) {
        return std::unexpected(RhythmControlError::source(
            "captured rhythm harmony/sections/controls differ from current performed song"));
    }
    // The replayed events are discarded here; the caller learns only whether the replay succeeded.
    if (auto replayed = replay_rhythm_control_capture(capture); !replayed) {
        return std::unexpected(std::move(replayed.error()));
    }
    return {};
}

}  // namespace arranger
