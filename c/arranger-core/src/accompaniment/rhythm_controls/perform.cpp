/*
 * Turns a song's captured bass and drum events into performed events by applying the song's
 * playback instructions. perform_rhythm_controls validates the song, then the settings, then the
 * instruction timeline, and splits that timeline into a bass and a drum list. If both lists are
 * empty, the source events are returned as they came; otherwise the events are checked, each part
 * is performed, and both go through admission together. The first failure ends the run and is
 * returned as a RhythmControlError, so no partial result is handed out.
 */
#include "arranger/accompaniment/rhythm_controls/perform.hpp"

#include <cmath>
#include <utility>

#include "arranger/accompaniment/rhythm_controls/admission.hpp"
#include "arranger/accompaniment/rhythm_controls/bass.hpp"
#include "arranger/accompaniment/rhythm_controls/drums.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace arranger {
namespace {

constexpr std::uint16_t kMaxPreparationMs = 32;
constexpr std::uint8_t kMaxMidiByte = 127;

// Tests tick and duration separately, because tick + duration could wrap around in 64 bits. With
// length 1920 and tick 1900, a duration of 20 passes and 21 fails; a zero duration fails at any
// tick.
bool ends_inside(std::uint64_t tick, std::uint64_t duration, std::uint64_t length) {
    return duration > 0 && tick <= length && duration <= length - tick;
}

std::expected<void, RhythmControlError> check_song(const sequencer::Song& song) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(RhythmControlError::source(valid.error().to_string()));
    }
    return {};
}

// Moves the events out, so the controls hold moved-from events afterwards; anything else needed
// from them has to be read before this call.
template <typename Control, typename Event>
std::vector<Event> strip_events(std::vector<Control>& controls) {
    std::vector<Event> events;
    events.reserve(controls.size());
    for (Control& control : controls) events.push_back(std::move(control.event));
    return events;
}

}  // namespace

std::expected<void, RhythmControlError> check_rhythm_control_settings(
    const PlayabilityLimits& settings, const RhythmControlSource& source) {
    const float ceiling = settings.tempo_ceiling_bpm;
    // The comparisons are written as negated conditions so that a NaN fails them: a NaN song tempo
    // makes ceiling >= tempo false and the settings are refused. A ceiling equal to the song tempo
    // is accepted.
    if (!std::isfinite(ceiling) || !(ceiling <= kMaxTempoCeilingBpm) ||
        !(ceiling >= source.song.tempo_bpm) || settings.phrase_release_ms > kMaxPreparationMs) {
        return std::unexpected(RhythmControlError::source(
            "control admission needs the actual tempo ceiling and at most32ms preparation"));
    }
    if (settings.bass_hand) {
        if (auto valid = validate_bass_hand_limits(*settings.bass_hand); !valid) {
            return std::unexpected(RhythmControlError::fretboard_error(std::move(valid.error())));
        }
    }
    return {};
}

std::expected<void, RhythmControlError> check_captured_rhythm_events(
    const RhythmControlSource& source) {
    if (auto valid = check_song(source.song); !valid) return valid;
    // The sizes are checked before the loops, which bounds the work done on an oversized capture.
    if (source.bass_events.size() > kMaxRhythmControlEvents ||
        source.drum_events.size() > kMaxRhythmControlEvents) {
        return std::unexpected(RhythmControlError::admission());
    }
    const std::uint64_t length = source.song.length_ticks;
    for (const BassEvent& event : source.bass_events) {
        // A bass event without a pitch is accepted, and so is velocity 0; a pitch that is present
        // must fit in 0 to 127.
        if (!ends_inside(event.tick, event.duration_ticks, length) ||
            event.velocity > kMaxMidiByte || (event.pitch && *event.pitch > kMaxMidiByte)) {
            return std::unexpected(RhythmControlError::source("invalid captured bass event"));
        }
    }
    for (const DrumEvent& event : source.drum_events) {
        // Velocity 0 is valid for a drum event only when its articulation is a choke, so a silent
        // ordinary hit is refused.
        if (!ends_inside(event.tick, event.duration_ticks, length) ||
            event.velocity > kMaxMidiByte ||
            (event.velocity == 0 && event.articulation != sequencer::kArticulationChoke)) {
            return std::unexpected(RhythmControlError::source("invalid captured drum event"));
        }
    }
    return {};
}

std::expected<RhythmControlResult, RhythmControlError> perform_rhythm_controls(
    const RhythmControlSource& source, const PlayabilityLimits& settings) {
    if (auto valid = check_song(source.song); !valid) return std::unexpected(valid.error());
    if (auto valid = check_rhythm_control_settings(settings, source); !valid) {
        return std::unexpected(valid.error());
    }
    auto timeline = sequencer::validate_playback_instructions(source.song.playback_instructions,
                                                              source.song.length_ticks);
    if (!timeline) return std::unexpected(RhythmControlError::source(timeline.error().to_string()));

    const auto bass = part_instructions(*timeline, sequencer::InstructionPart::Bass);
    const auto drums = part_instructions(*timeline, sequencer::InstructionPart::Drums);
    RhythmControlResult result;
    // Nothing to perform: the events are copied and wrapped as controls just to obtain their
    // origins. The instruction list stays empty, which is how prepare_rhythm_controls knows not to
    // attach a capture.
    if (bass.empty() && drums.empty()) {
        result.bass_events = source.bass_events;
        result.drum_events = source.drum_events;
        result.bass_origins = control_origins(bass_controls_from_events(source.bass_events));
        result.drum_origins = control_origins(drum_controls_from_events(source.drum_events));
        return result;
    }
    if (auto valid = check_captured_rhythm_events(source); !valid) {
        return std::unexpected(valid.error());
    }

    std::vector<PerformedBassEvent> performed_bass;
    // A bass part without instructions is wrapped unchanged, since admission needs both parts as
    // performed controls. The drums go through perform_drum_controls even when their list is
    // empty.
    if (bass.empty()) {
        performed_bass = bass_controls_from_events(source.bass_events);
    } else {
        auto played = perform_bass_controls(source, bass);
        if (!played) return std::unexpected(std::move(played.error()));
        performed_bass = std::move(*played);
    }
    auto played_drums = perform_drum_controls(source, drums);
    if (!played_drums) return std::unexpected(std::move(played_drums.error()));
    std::vector<PerformedDrumEvent> performed_drums = std::move(*played_drums);

    // The two flags tell admission which parts really had instructions, as the control lists alone
    // no longer show it.
    auto admission = admit_rhythm_controls(source.song, settings, performed_bass, performed_drums,
                                           !bass.empty(), !drums.empty());
    if (!admission) return std::unexpected(std::move(admission.error()));

    // The origins must be collected before strip_events empties the controls.
    result.bass_origins = control_origins(performed_bass);
    result.drum_origins = control_origins(performed_drums);
    result.bass_events = strip_events<PerformedBassEvent, BassEvent>(performed_bass);
    result.drum_events = strip_events<PerformedDrumEvent, DrumEvent>(performed_drums);
    result.admission = std::move(*admission);
    // Bass instructions come first and drum instructions follow; the joined list is not re-sorted
    // by tick.
    result.instructions = bass;
    result.instructions.insert(result.instructions.end(), drums.begin(), drums.end());
    return result;
}

}  // namespace arranger
