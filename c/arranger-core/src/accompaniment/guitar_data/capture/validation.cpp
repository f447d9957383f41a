/*
 * Checks guitar settings and captured guitar parts against the rules of their revision. One path
 * looks only at the options and hands them back unchanged; the other composes the captured part
 * again from its stored source scores and demands an identical result. Lower-level failures are
 * turned into BandError text, so callers handle a single error type.
 */
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"

#include "arranger/accompaniment/guitar_data/capture/checks.hpp"
#include "arranger/strum/planner/compose/assembly.hpp"
#include "arranger/strum/planner/compose/controlled.hpp"

namespace arranger {

std::expected<GuitarOptions, BandError> admit_guitar_configuration(const GuitarOptions& options) {
    const GuitarConfiguration& configuration = options.configuration;
    const bool revision_known = options.policy_revision == kStrumGuitarPolicy ||
                                options.policy_revision == kCatalogGuitarPolicy;
    // Revision 1 predates hand position, playing mode and renderer: it must
    // hold their neutral values.
    const bool legacy_fields_neutral = configuration.hand_position == 0 &&
                                       configuration.playing_mode == kNoPlayingMode &&
                                       options.marker == 0;
    // Only kStrumGuitarPolicy is held to the neutral values. Under kCatalogGuitarPolicy the hand
    // position and playing mode go on to the configuration check below, which is not given marker.
    if (!revision_known ||
        (options.policy_revision == kStrumGuitarPolicy && !legacy_fields_neutral)) {
        return std::unexpected(BandError::options("unsupported guitar configuration revision"));
    }
    if (auto checked = validate_guitar_configuration(configuration); !checked) {
        return std::unexpected(BandError::options(checked.error().to_string()));
    }
    return options;
}

std::expected<void, BandError> check_guitar_recomposition(const CapturedGuitarPart& part,
                                                          const sequencer::Song& song) {
    // The capture's own check comes first, so a part that fails it is refused before its sources
    // are composed.
    if (auto checked = check_guitar_capture(part); !checked) return checked;
    CapturedSourceScores sources;
    for (const auto& [key, source] : part.sources) {
        sources.emplace(key, CapturedSourceScore{.score = source.score,
                                                 .window_start_tick = source.window_start_tick,
                                                 .window_end_tick = source.window_end_tick});
    }
    const bool looping = part.score.witness.looping != 0;
    std::expected<GuitarScore, GuitarCaptureError> composed;
    // The controlled flag outranks the revision. Without it, revision 2 or a chart pulse capture
    // with instructions still uses the controlled composer, but with a false last argument. The
    // rest go to the performed composer, which is not told about looping.
    if (part.controlled) {
        composed = compose_controlled_guitar(song, sources, part.segments, looping, true);
    } else if (part.revision == 2 ||
               (part.revision == kGuitarCaptureChartPulse && !part.score.instructions.empty())) {
        composed = compose_controlled_guitar(song, sources, part.segments, looping, false);
    } else {
        composed = compose_performed_guitar(song, sources, part.segments, true);
    }
    if (!composed) return std::unexpected(BandError::options(composed.error().to_string()));
    if (!(*composed == part.score)) {
        return std::unexpected(
            BandError::options("captured guitar performance differs from its canonical sources"));
    }
    return {};
}

}  // namespace arranger
