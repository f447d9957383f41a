#include "arranger/accompaniment/guitar_data/capture/validation.hpp"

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
    if (!revision_known ||
        (options.policy_revision == kStrumGuitarPolicy && !legacy_fields_neutral)) {
        return std::unexpected(BandError::options("unsupported guitar configuration revision"));
    }
    if (auto checked = validate_guitar_configuration(configuration); !checked) {
        return std::unexpected(BandError::options(checked.error().to_string()));
    }
    return options;
}

}  // namespace arranger
