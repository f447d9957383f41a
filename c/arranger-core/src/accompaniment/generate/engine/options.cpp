/*
 * Checks generation options and derives the settings each part works from.
 * validate_generation_options rejects bad values with an error and otherwise returns a normalized
 * copy, in which a guitar configuration has been brought into line with the shared options. The
 * bass and drum policies come from derive_part_policy, which folds a part's seed offset, level
 * mode and controls into the general fields and then clears them. Callers should carry on with the
 * returned copies, since the input options are not changed.
 */
#include "arranger/accompaniment/generate/engine/options.hpp"

#include <cmath>
#include <string>

#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

using base::unit_interval;

// A part's own fill byte overrides the shared level and is scaled by 255, so 51 gives 0.2. Without
// one, the shared level passes through.
float fill_of(const PartControls& controls, float fill_level) {
    return controls.fill ? static_cast<float>(*controls.fill) / 255.0f : fill_level;
}

// A scene is optional; when set it must be 0, 1 or 2 for each of the four parts.
std::expected<void, BandError> check_scenes(const GenerationOptions& options) {
    for (const PartControls* controls : {&options.bass_controls, &options.drum_controls,
                                         &options.guitar_controls, &options.keyboard_controls}) {
        if (controls->scene && *controls->scene > 2) {
            return std::unexpected(BandError::options("Unknown player scene"));
        }
    }
    return {};
}

// Bytes that index tables further on.
std::expected<void, BandError> check_table_bytes(const GenerationOptions& options) {
    if (options.alt_time > kAltTimeDouble) {
        return std::unexpected(BandError::options("alt_time must be in 0..=2"));
    }
    if (options.feel_kind > rhythm::Feel::kNone) {
        return std::unexpected(BandError::options("feel_kind must be in 0..=3"));
    }
    if (options.bass_touch > 3) {
        return std::unexpected(BandError::options("bass_touch must be in 0..=3"));
    }
    if (options.drum_touch > 3) {
        return std::unexpected(BandError::options("drum_touch must be in 0..=3"));
    }
    if (options.bass_variation > 2) {
        return std::unexpected(BandError::options("bass_variation must be in 0..=2"));
    }
    if (options.keyboard_mode > kKeyboardDisabled) {
        return std::unexpected(BandError::options("keyboard_mode must be in 0..=3"));
    }
    if (options.chart_pulse && options.chart_pulse->pulse > 1) {
        return std::unexpected(BandError::options("chart pulse must be 0 or 1"));
    }
    return {};
}

}  // namespace

GenerationOptions default_generation_options() {
    return GenerationOptions{};
}

// Checks run in a fixed order and the first failure is returned, so input with several problems
// reports just one of them.
std::expected<GenerationOptions, BandError> validate_generation_options(
    const GenerationOptions& options) {
    if (auto scenes = check_scenes(options); !scenes) return std::unexpected(scenes.error());
    if (options.keyboard_locked == 1 && options.keyboard_mode == kKeyboardDisabled) {
        return std::unexpected(BandError::options("A disabled keyboard cannot be locked."));
    }
    // A chart pulse is accepted only at revision 1 and with normal time; combining it with another
    // alt_time is an error.
    if (options.chart_pulse &&
        (options.chart_pulse->revision != 1 || options.alt_time != kAltTimeNormal)) {
        return std::unexpected(
            BandError::options("unsupported chart meter revision or scaled source interpretation"));
    }
    if (options.slow_practice && *options.slow_practice != 1) {
        return std::unexpected(BandError::options("unsupported slow-practice generation revision"));
    }
    if (options.guitar) {
        // Checks the configuration as supplied, before derive_guitar_options overwrites its feel,
        // seed, intensity and fill. Those four would otherwise be replaced without the caller's
        // values having been looked at.
        if (auto admitted = admit_guitar_configuration(*options.guitar); !admitted) {
            return std::unexpected(admitted.error());
        }
    }
    GenerationOptions normalized = derive_guitar_options(options);
    const std::pair<float, const char*> ranges[] = {{normalized.intensity, "intensity"},
                                                    {normalized.fill_level, "fill_level"},
                                                    {normalized.humanize, "humanize"}};
    // These shared levels are checked after derivation, which leaves them unchanged, so the errors
    // still refer to what the caller passed.
    for (const auto& [value, name] : ranges) {
        if (!unit_interval(value)) {
            return std::unexpected(
                BandError::options(std::string(name) + " must be finite and in 0..=1"));
        }
    }
    // The second pass covers the values derivation just wrote, such as an intensity computed from
    // the guitar controls and level mode.
    if (normalized.guitar) {
        if (auto admitted = admit_guitar_configuration(*normalized.guitar); !admitted) {
            return std::unexpected(admitted.error());
        }
    }
    // The ratio is checked here only for swing; for other feel kinds this step ignores it.
    if (normalized.feel_kind == rhythm::Feel::kSwing) {
        const auto feel =
            rhythm::check_feel(rhythm::Feel{normalized.feel_kind, normalized.feel_ratio});
        if (!feel) return std::unexpected(BandError::options(feel.error().to_string()));
    }
    if (auto bytes = check_table_bytes(normalized); !bytes) return std::unexpected(bytes.error());
    return normalized;
}

// Each part gets a full copy of the options with its own seed, intensity and fill already
// resolved. Intensity and fill start from the shared values, and the part's controls may override
// the fill.
GenerationOptions derive_part_policy(const GenerationOptions& options, std::uint32_t seed_offset,
                                     std::uint8_t level_mode, const PartControls& controls) {
    GenerationOptions policy = options;
    policy.seed = part_seed(options.seed, seed_offset);
    policy.intensity = apply_part_level(controls, level_mode, options.intensity);
    policy.fill_level = fill_of(controls, options.fill_level);
    // Offsets, level modes and controls are cleared for all parts, because this part's adjustments
    // are now in seed, intensity and fill_level. Leaving them would let later code apply the same
    // adjustment twice.
    policy.bass_seed_offset = 0;
    policy.drum_seed_offset = 0;
    policy.guitar_seed_offset = 0;
    policy.keyboard_seed_offset = 0;
    policy.bass_level_mode = kLevelKeep;
    policy.drum_level_mode = kLevelKeep;
    policy.guitar_level_mode = kLevelKeep;
    policy.keyboard_level_mode = kLevelKeep;
    policy.bass_controls = {};
    policy.drum_controls = {};
    policy.guitar_controls = {};
    policy.keyboard_controls = {};
    return policy;
}

GenerationOptions bass_part_policy(const GenerationOptions& options) {
    return derive_part_policy(options, options.bass_seed_offset, options.bass_level_mode,
                              options.bass_controls);
}

GenerationOptions drum_part_policy(const GenerationOptions& options) {
    return derive_part_policy(options, options.drum_seed_offset, options.drum_level_mode,
                              options.drum_controls);
}

// Without a guitar this returns a plain copy. Otherwise the shared feel and the guitar's resolved
// seed, intensity and fill replace whatever the configuration held, so edits made directly to
// those fields do not survive.
GenerationOptions derive_guitar_options(const GenerationOptions& options) {
    GenerationOptions derived = options;
    if (!derived.guitar) return derived;
    GuitarConfiguration& configuration = derived.guitar->configuration;
    configuration.feel = rhythm::Feel{options.feel_kind, options.feel_ratio};
    configuration.seed = part_seed(options.seed, options.guitar_seed_offset);
    configuration.intensity =
        apply_part_level(options.guitar_controls, options.guitar_level_mode, options.intensity);
    configuration.fill = fill_of(options.guitar_controls, options.fill_level);
    return derived;
}

}  // namespace arranger
