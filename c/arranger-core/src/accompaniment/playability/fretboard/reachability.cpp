/*
 * Picks the hand limits for a bass instrument, sets the technique that goes with it and validates
 * the result. An empty optional means success with no hand to model, so callers must tell it apart
 * from an error.
 */
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"

#include <algorithm>

#include "arranger/bassline/line.hpp"

namespace arranger {

std::expected<std::optional<BassHandLimits>, BassTempoRealizationError> select_bass_hand_limits(
    BassInstrument instrument, std::span<const BassEvent> events,
    const BassHandSettings& settings) {
    BassHandLimits limits;
    switch (instrument) {
        case BassInstrument::Synth:
            // Returns before validation, so the settings are not checked for a synth.
            return std::optional<BassHandLimits>{};
        case BassInstrument::Acoustic:
            limits = settings.acoustic;
            limits.technique = BassTechnique::Fingerstyle;
            break;
        case BassInstrument::Pick:
            limits = settings.plucked;
            limits.technique = BassTechnique::AlternatePick;
            break;
        case BassInstrument::Finger:
        default: {
            const auto picked = [](const BassEvent& event) {
                return event.articulation == static_cast<std::uint8_t>(BassArticulation::Pick);
            };
            const std::size_t count =
                static_cast<std::size_t>(std::count_if(events.begin(), events.end(), picked));
            // A line must be picked throughout or not at all: 3 picked notes out of 8 fail, 8 of 8
            // give AlternatePick. No picked notes, including an empty line, give Fingerstyle.
            if (count != 0 && count != events.size()) {
                return std::unexpected(BassTempoRealizationError::mixed_technique());
            }
            limits = settings.plucked;
            limits.technique =
                count != 0 ? BassTechnique::AlternatePick : BassTechnique::Fingerstyle;
            break;
        }
    }
    if (auto valid = validate_bass_hand_limits(limits); !valid) {
        return std::unexpected(
            BassTempoRealizationError::not_reachable(valid.error(), limits.technique, instrument));
    }
    return std::optional<BassHandLimits>{limits};
}

}  // namespace arranger
