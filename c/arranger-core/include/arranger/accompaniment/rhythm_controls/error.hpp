#pragma once
// The one error of the rhythm controls.
#include <cstdint>
#include <string>

#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

struct RhythmControlError {
    enum class Kind : std::uint8_t {
        Source,     // message
        Admission,  // none
        Control,    // lane, tick, message
        Fretboard,  // fretboard
        DrumKit,    // drum_kit
    };

    Kind kind = Kind::Source;
    std::string message;
    sequencer::InstructionPart lane = sequencer::InstructionPart::Bass;
    std::uint64_t tick = 0;
    BassFretboardError fretboard;
    DrumKitPlanError drum_kit;

    static RhythmControlError source(std::string message);
    static RhythmControlError admission();
    static RhythmControlError control(sequencer::InstructionPart lane, std::uint64_t tick,
                                      std::string message);
    static RhythmControlError fretboard_error(BassFretboardError error);
    static RhythmControlError drum_kit_error(DrumKitPlanError error);

    bool operator==(const RhythmControlError&) const = default;

    // "rhythm control source: {}", "rhythm control exceeds its bounded
    // event/work admission", "{} control at tick {}: {}" (lane name, tick,
    // message), or the fretboard or drum-kit error's own text.
    std::string to_string() const;
};

inline std::string format_rhythm_control_error(const RhythmControlError& error) {
    return error.to_string();
}

}  // namespace arranger
