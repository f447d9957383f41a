/*
 * Turns a player's settings and profile into a composed song and band plan for one take.
 * compose_take_arrangement finds the style, has build_take_generation_options fill the options for
 * the profile's role, parses the chart, compiles its performance and hands the results to the band
 * composer. The first step that fails ends the run with its error, so no partly built arrangement
 * is returned. The song's tempo may be replaced while composing and is put back before the result
 * leaves.
 */
#include "player/parts/arrangement.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "arranger/style/style_id.hpp"
#include "base/numeric.hpp"
#include "player/chart/grid.hpp"
#include "sequencer/performance/sequence.hpp"

namespace player {
namespace {

// Drum fill factor by take number modulo 4: successive takes breathe.
constexpr std::array<double, 4> kDrumTakeFillFactors{1.0, 0.5, 0.83, 0.67};

// The keyboard hand of each player hand position (natural, first, second,
// third).
constexpr std::array<std::uint8_t, 4> kKeyboardHands{1, 0, 2, 3};

// 0 sparse, 1 medium, 2 busy.
std::uint8_t density_level(float density) {
    // The upper bounds are exclusive: 0.335 itself is already medium and 0.67 is busy.
    if (density < 0.335f) return 0;
    if (density < 0.67f) return 1;
    return 2;
}

// A NaN fails the comparison and so counts as out of range.
bool in_unit_range(float value) {
    return value >= 0.0f && value <= 1.0f;
}

}  // namespace

std::expected<arranger::GenerationOptions, Error> build_take_generation_options(
    const Settings& settings, Role role, const arranger::StyleManifest& manifest) {
    const auto hand = static_cast<std::uint8_t>(settings.hand);
    // A hand above 3 must stop here because the keys case uses it to index the four entries of
    // kKeyboardHands. Density or effort outside 0 to 1, NaN included, is reported with the same
    // error kind.
    if (!in_unit_range(settings.density) || !in_unit_range(settings.effort) || hand > 3) {
        return std::unexpected(Error::of(Error::Kind::InvalidHandPosition));
    }
    const double density = settings.density;
    const double effort = settings.effort;
    const std::uint8_t level = density_level(settings.density);

    // What every role gets.
    arranger::GenerationOptions options;
    options.slow_practice.reset();
    options.feel_kind = rhythm::Feel::kNone;
    options.guitar.reset();
    options.bass_controls = {};
    options.drum_controls = {};
    options.guitar_controls = {};
    options.keyboard_controls = {};
    options.chart_pulse.reset();
    options.alt_time = arranger::kAltTimeNormal;
    options.seed = arranger::kDefaultGenerationSeed;
    // All seed offsets start at 0, and the switch below puts the take number into the played
    // role's offset alone, so a new take leaves the other roles' offsets unchanged.
    options.bass_seed_offset = 0;
    options.drum_seed_offset = 0;
    options.guitar_seed_offset = 0;
    options.keyboard_seed_offset = 0;
    options.bass_locked = 0;
    options.drums_locked = 0;
    options.guitar_locked = 0;
    options.keyboard_locked = 0;
    options.bass_level_mode = arranger::kLevelKeep;
    options.drum_level_mode = arranger::kLevelKeep;
    options.guitar_level_mode = arranger::kLevelKeep;
    options.keyboard_level_mode = arranger::kLevelKeep;
    options.intensity = static_cast<float>(effort);
    options.fill_level = static_cast<float>(density);
    // The value falls as effort rises: effort 0 gives 0.34, 0.5 gives 0.25 and 1 gives 0.16.
    options.humanize = static_cast<float>((1.0 - effort) * 0.18 + 0.16);
    options.chord_change_accents = 0;
    options.bass_variation = 1;
    options.drum_variation = 1;
    options.bass_touch = 0;
    options.drum_touch = 0;
    options.keyboard_mode = arranger::kKeyboardDisabled;
    options.keyboard_touch = 0;
    options.style_timing_off = 0;
    options.keyboard_pattern = 0;

    // What the played role changes.
    switch (role) {
        case Role::keys:
            options.keyboard_seed_offset = settings.take;
            // For keys, effort goes into the 0 to 255 level instead, so this replaces the
            // effort-based intensity set above.
            options.intensity = 0.5f;
            options.keyboard_controls.level = base::round_sat<std::uint8_t>(effort * 255.0);
            options.keyboard_mode = level;
            options.keyboard_touch = kKeyboardHands[hand];
            break;
        case Role::bass:
            options.bass_seed_offset = settings.take;
            options.bass_variation = level;
            options.bass_touch = hand;
            break;
        case Role::drums:
            options.drum_seed_offset = settings.take;
            // Take 5 uses factor 0.5, so a density of 0.8 gives a fill level of 0.4, while take 4
            // keeps the full 0.8. drum_variation still follows the unscaled density.
            options.fill_level =
                static_cast<float>(density * kDrumTakeFillFactors[settings.take % 4]);
            options.chord_change_accents = 1;
            options.drum_variation = level;
            options.drum_touch = hand;
            break;
        case Role::guitar: {
            // Only the guitar case reads the manifest, so a texture flag that cannot be read fails
            // this role and no other.
            const auto texture = arranger::style_guitar_texture_flag(manifest);
            if (!texture) return std::unexpected(Error::style(texture.error().to_string()));
            arranger::GuitarOptions guitar;  // the player's guitarist
            guitar.configuration = arranger::GuitarConfiguration{};
            guitar.configuration.hand_position = hand;
            // The mode runs from 4 to 7: the texture flag adds 1 and an even take adds 2. With the
            // flag set, take 2 gives 7 and take 3 gives 5.
            guitar.configuration.playing_mode = static_cast<std::uint8_t>(
                4 + (*texture ? 1 : 0) + (settings.take % 2 == 0 ? 2 : 0));
            guitar.policy_revision = arranger::kCatalogGuitarPolicy;
            // build_guitar_events gives a lift only to notes whose options carry this marker, so
            // it must stay equal to kPlayerMarker there.
            guitar.marker = 2;
            options.guitar = guitar;
            options.guitar_seed_offset = settings.take;
            break;
        }
    }
    return arranger::derive_guitar_options(options);
}

std::expected<TakeArrangement, Error> compose_take_arrangement(const PlayerProfile& profile,
                                                               const Settings& settings) {
    const std::optional<std::string> style_name =
        take_style_name(settings, std::span<const SceneRow, 3>(profile.scenes));
    if (!style_name) return std::unexpected(Error::of(Error::Kind::UnknownScene));

    const arranger::StyleRegistry& registry = arranger::force_style_registry();
    auto style_id = arranger::parse_style_id(*style_name);
    if (!style_id) return std::unexpected(Error::style(style_id.error().to_string()));
    auto found = arranger::lookup_style(registry, style_id->text());
    if (!found) return std::unexpected(Error::style(found.error().to_string()));
    const arranger::StyleManifest& manifest = found->get();

    auto options = build_take_generation_options(settings, profile.role, manifest);
    if (!options) return std::unexpected(std::move(options.error()));
    auto song = parse_chord_chart(settings.chart, settings.bpm);
    if (!song) return std::unexpected(std::move(song.error()));

    // Slow practice below the style's range; composed at the style's
    // maximum above it.
    const float chart_tempo = song->tempo_bpm;
    // A NaN tempo fails this comparison and leaves slow practice off; the next test then composes
    // it at the style's maximum.
    if (manifest.minimum_bpm > chart_tempo) options->slow_practice = 1;
    if (std::isnan(chart_tempo) || chart_tempo > manifest.maximum_bpm) {
        song->tempo_bpm = manifest.maximum_bpm;
    }

    const sequencer::PerformanceSequence sequence = sequencer::default_sequence(*song);
    auto performed = sequencer::compile_performance(*song, sequence);
    if (!performed) return std::unexpected(Error::sequence(performed.error().to_string()));

    auto plan =
        arranger::compose_band(*song, sequence, *performed, manifest, *options, std::nullopt);
    if (!plan) return std::unexpected(Error::band(std::move(plan.error())));

    // With a style maximum of 140 and a chart at 180, the band is composed at 140 but song and
    // plan both leave at 180. build_bass_events converts milliseconds to ticks with the plan's
    // tempo, so a plan left at 140 would give caps too short for playing at 180.
    song->tempo_bpm = chart_tempo;
    plan->tempo_bpm = chart_tempo;
    return TakeArrangement{std::move(*song), std::move(*plan)};
}

}  // namespace player
