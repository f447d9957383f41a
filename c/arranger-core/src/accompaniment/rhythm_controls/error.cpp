/*
 * Builds the error value shared by the rhythm control steps and turns it into text. Each factory
 * sets the kind and the fields that belong to it, and to_string reads the fields by that kind, so
 * the two must change together.
 */
#include "arranger/accompaniment/rhythm_controls/error.hpp"

#include <fmt/format.h>

#include <utility>

namespace arranger {

RhythmControlError RhythmControlError::source(std::string message) {
    RhythmControlError error;
    error.kind = Kind::Source;
    error.message = std::move(message);
    return error;
}

// Carries no message; to_string has a fixed text for this kind.
RhythmControlError RhythmControlError::admission() {
    RhythmControlError error;
    error.kind = Kind::Admission;
    return error;
}

RhythmControlError RhythmControlError::control(sequencer::InstructionPart lane, std::uint64_t tick,
                                               std::string message) {
    RhythmControlError error;
    error.kind = Kind::Control;
    error.lane = lane;
    error.tick = tick;
    error.message = std::move(message);
    return error;
}

// Keeps the solver's own error whole, so its details are formatted when the text is asked for.
RhythmControlError RhythmControlError::fretboard_error(BassFretboardError cause) {
    RhythmControlError error;
    error.kind = Kind::Fretboard;
    error.fretboard = std::move(cause);
    return error;
}

RhythmControlError RhythmControlError::drum_kit_error(DrumKitPlanError cause) {
    RhythmControlError error;
    error.kind = Kind::DrumKit;
    error.drum_kit = std::move(cause);
    return error;
}

std::string RhythmControlError::to_string() const {
    switch (kind) {
        case Kind::Source:
            return fmt::format("rhythm control source: {}", message);
        case Kind::Admission:
            return "rhythm control exceeds its bounded event/work admission";
        case Kind::Control:
            return fmt::format("{} control at tick {}: {}", sequencer::to_string(lane), tick,
                               message);
        case Kind::Fretboard:
            return format_bass_event_error(fretboard);
        case Kind::DrumKit:
            return drum_kit.to_string();
    }
    // Reached when kind matches none of the cases, which gives an empty string.
    return {};
}

}  // namespace arranger
