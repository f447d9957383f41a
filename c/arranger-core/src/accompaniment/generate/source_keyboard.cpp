/*
 * Composes one keyboard part for each distinct source section and attaches the parts to an
 * accompaniment plan, along with the occurrences that place them in the performance. Section
 * settings come from the map, with the defaults as fallback, and decide whether a section is
 * skipped, reused from the previous plan under a lock, or composed afresh. The helpers turn
 * generation options and style into the controls the composer takes. The plan is left alone until
 * all parts exist; then its keyboard options, source map and schema are set and the whole is
 * validated.
 */
#include "arranger/accompaniment/generate/source_keyboard.hpp"

#include <algorithm>
#include <utility>

#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "arranger/comp/keys/compose.hpp"
#include "arranger/comp/keys/validation.hpp"
#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

constexpr char kNeedsSource[] = "Keyboard needs a source section.";
constexpr char kLockMismatch[] = "Keyboard lock needs the same source, chords and meter.";

constexpr std::uint8_t kNeutralLevel = 128;
constexpr float kLowerDynamics = -0.68f;
constexpr float kRaiseDynamics = 0.62f;

// Maps the keyboard loudness setting to a value from -1 to 1. An explicit level wins over the
// level mode: 0 gives -1, 255 gives 1 and 64 gives about -0.5.
float keyboard_dynamics(const GenerationOptions& options) {
    if (const auto level = options.keyboard_controls.level) {
        // The formula would give about 0.004 for 128, so the neutral level is returned as an exact
        // zero.
        if (*level == kNeutralLevel) return 0.0f;
        return static_cast<float>(*level) / 255.0f * 2.0f - 1.0f;
    }
    switch (options.keyboard_level_mode) {
        case kLevelLower:
            return kLowerDynamics;
        case kLevelKeep:
            return 0.0f;
        // Any mode other than lower or keep is treated as raise.
        default:
            return kRaiseDynamics;
    }
}

KeyboardPattern category_pattern(StyleCategory category) {
    switch (category) {
        case StyleCategory::Jazz:
        case StyleCategory::HipHopAndRnB:
        case StyleCategory::LatinAndReggae:
        case StyleCategory::Funk:
            return KeyboardPattern::Stabs;
        case StyleCategory::Metal:
        case StyleCategory::CinematicAndTraditional:
            return KeyboardPattern::Pad;
        case StyleCategory::FolkAndCountry:
        case StyleCategory::Country:
            return KeyboardPattern::Broken;
        default:
            return KeyboardPattern::Comp;
    }
}

// An explicit pattern wins and 0 leaves the choice to the style. The ballad test on the style id
// comes before the category, so a jazz ballad gets Broken rather than Stabs.
KeyboardPattern keyboard_pattern(const GenerationOptions& options, const StyleManifest& style) {
    if (options.keyboard_pattern != 0) {
        return static_cast<KeyboardPattern>(options.keyboard_pattern);
    }
    if (mentions_ballad(style.id.text())) return KeyboardPattern::Broken;
    return category_pattern(modern_style_category(style));
}

// Returns a reference into the map or to the defaults, so both must outlive the result.
const SectionBandSettings& settings_for(std::string_view name, const SectionBandSettings& defaults,
                                        const SectionSettingsMap& settings) {
    const auto entry = settings.find(name);
    return entry != settings.end() ? entry->second : defaults;
}

// Copies the keyboard options only, so the settings that produced the plan's other parts stay as
// recorded. A keyboard option left out here would keep its old value in the plan.
void take_keyboard_fields(GenerationOptions& target, const GenerationOptions& source) {
    target.keyboard_mode = source.keyboard_mode;
    target.keyboard_touch = source.keyboard_touch;
    target.keyboard_pattern = source.keyboard_pattern;
    target.keyboard_seed_offset = source.keyboard_seed_offset;
    target.keyboard_level_mode = source.keyboard_level_mode;
    target.keyboard_controls = source.keyboard_controls;
    target.keyboard_locked = source.keyboard_locked;
}

// The previous plan's part of a locked section, when its source window and
// harmony are unchanged.
std::expected<KeyboardPart, BandError> locked_part(const AccompanimentPlan* previous,
                                                   const SectionOccurrence& occurrence,
                                                   const sequencer::Song& section_song) {
    const auto refuse = [] { return std::unexpected(BandError::locked(kLockMismatch)); };
    if (!previous || !previous->keyboard) return refuse();
    const KeyboardSourceMap& map = *previous->keyboard;
    // The section name alone is not enough: the same name with moved start or end ticks is a
    // different source, and the lock is refused.
    const bool same_window = std::ranges::any_of(map.occurrences, [&](const auto& earlier) {
        return earlier.source_section == occurrence.source_section &&
               earlier.source_start == occurrence.source_start &&
               earlier.source_end == occurrence.source_end;
    });
    const auto part = map.sources.find(occurrence.source_section);
    // The stored part must also fit the chords of the section as it is now, since a locked part is
    // reused without being recomposed.
    if (!same_window || part == map.sources.end() ||
        !keys_harmony_matches_song(part->second, section_song)) {
        return refuse();
    }
    // Returns a copy, so the previous plan keeps its own part.
    return part->second;
}

}  // namespace

// Keeps the comping instructions in timeline order and drops those meant for other parts.
std::vector<sequencer::PlaybackInstruction> keep_part_instructions(
    std::span<const sequencer::PlaybackInstruction> timeline) {
    std::vector<sequencer::PlaybackInstruction> kept;
    for (const sequencer::PlaybackInstruction& instruction : timeline) {
        if (instruction.part == sequencer::InstructionPart::Comping) kept.push_back(instruction);
    }
    return kept;
}

KeyboardControls section_keyboard_controls(const GenerationOptions& options,
                                           const StyleManifest& style) {
    KeyboardControls controls;
    // The player's feel wins over the style's groove. If both are none, the next step falls back
    // to straight, so the composer is never handed an empty feel.
    controls.feel = options.feel_kind != rhythm::Feel::kNone
                        ? rhythm::Feel{options.feel_kind, options.feel_ratio}
                        : style.engine.groove_feel;
    if (controls.feel.kind == rhythm::Feel::kNone) controls.feel.kind = rhythm::Feel::kStraight;
    controls.seed = part_seed(options.seed, options.keyboard_seed_offset);
    controls.intensity =
        apply_part_level(options.keyboard_controls, options.keyboard_level_mode, options.intensity);
    controls.dynamics = keyboard_dynamics(options);
    // An explicit fill byte is scaled to 0 to 1, so 51 becomes 0.2; without one the general fill
    // level applies.
    controls.fill = options.keyboard_controls.fill
                        ? static_cast<float>(*options.keyboard_controls.fill) / 255.0f
                        : options.fill_level;
    controls.humanize = options.humanize;
    // An index beyond the table falls back to the normal factor instead of reading past its end.
    controls.time_factor = options.alt_time < kAltTimeTempoFactors.size()
                               ? kAltTimeTempoFactors[options.alt_time]
                               : kAltTimeTempoFactors[kAltTimeNormal];
    controls.strict_timing = options.style_timing_off != 0;
    controls.touch = static_cast<KeyboardTouch>(options.keyboard_touch);
    controls.pattern = keyboard_pattern(options, style);
    controls.mode = options.keyboard_mode;
    return controls;
}

// Takes the plan by value and returns it extended. On failure the caller gets only the error, not
// a half-filled plan.
std::expected<AccompanimentPlan, BandError> compose_keyboard_sources(
    const sequencer::Song& written, const SourcePerformance& performance,
    const SectionBandSettings& defaults, const SectionSettingsMap& settings,
    const AccompanimentPlan* previous, AccompanimentPlan plan) {
    // With no occurrences there is nothing to compose from. That is an error only if the default
    // settings ask for a keyboard; otherwise the plan passes through unchanged.
    if (performance.occurrences.empty() && defaults.options.keyboard_mode != kKeyboardDisabled) {
        return std::unexpected(BandError::options(kNeedsSource));
    }
    KeyboardSources sources;
    for (const SectionOccurrence& occurrence : performance.occurrences) {
        // A section that returns later is composed once: A B A yields two sources, and the
        // occurrence list records where each is played.
        if (sources.contains(occurrence.source_section)) continue;
        const SectionBandSettings& section =
            settings_for(occurrence.source_section, defaults, settings);
        // The validated copy is used from here on, not the raw section options.
        auto options = validate_generation_options(section.options);
        if (!options) return std::unexpected(std::move(options.error()));
        if (options->keyboard_mode == kKeyboardDisabled) continue;
        auto song = extract_section_source(written, occurrence.source_section);
        if (!song) return std::unexpected(std::move(song.error()));
        // A locked section skips style resolution and composition. If the earlier part no longer
        // fits, the whole call fails rather than quietly composing a new one.
        if (options->keyboard_locked != 0) {
            auto part = locked_part(previous, occurrence, *song);
            if (!part) return std::unexpected(std::move(part.error()));
            sources.emplace(occurrence.source_section, std::move(*part));
            continue;
        }
        auto style = resolve_section_style(section);
        if (!style) return std::unexpected(std::move(style.error()));
        auto part = compose_keys_part(*song, section_keyboard_controls(*options, *style));
        if (!part) return std::unexpected(BandError::song_model(std::move(part.error())));
        sources.emplace(occurrence.source_section, std::move(*part));
    }
    // No section produced a part, so the plan goes back with its schema and options untouched.
    if (sources.empty()) return plan;

    // The plan-wide keyboard options follow the section that plays first, or the defaults when the
    // plan has no occurrences.
    const SectionBandSettings& first =
        plan.occurrences.empty()
            ? defaults
            : settings_for(plan.occurrences.front().source_section, defaults, settings);
    take_keyboard_fields(plan.options, first.options);
    // Sections with their own entry in the plan get their own keyboard options too, so the plan
    // records what each was composed with.
    for (auto& [name, entry] : plan.section_settings) {
        take_keyboard_fields(entry.options, settings_for(name, defaults, settings).options);
    }
    auto timeline = sequencer::validate_playback_instructions(performance.instructions,
                                                              performance.length_ticks);
    if (!timeline) return std::unexpected(BandError::song_model(timeline.error().to_string()));
    // Must be built before the plan's schema is overwritten below, because it stores the schema
    // the plan had until now.
    plan.keyboard = KeyboardSourceMap{
        .occurrences = performance.occurrences,
        .controls = keep_part_instructions(*timeline),
        .sources = std::move(sources),
        .length_ticks = performance.length_ticks,
        .schema_version = plan.schema_version,
        .ticks_per_quarter = performance.ticks_per_quarter,
    };
    plan.schema_version = kKeyboardPlanSchema;
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return plan;
}

// Adapts a compiled performance for compose_keyboard_sources and turns band errors into text. The
// sections are extracted from the written song, while length, resolution and instructions come
// from the performed one.
std::expected<AccompanimentPlan, std::string> compose_with_source_adapter(
    const sequencer::Song& written, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& defaults, const SectionSettingsMap& settings,
    const AccompanimentPlan* previous, AccompanimentPlan plan) {
    auto occurrences = section_occurrences_from_parts(performance.parts);
    if (!occurrences) return std::unexpected(format_band_error(occurrences.error()));
    SourcePerformance source{
        .occurrences = std::move(*occurrences),
        .instructions = performance.song.playback_instructions,
        .length_ticks = performance.song.length_ticks,
        .ticks_per_quarter = performance.song.ticks_per_quarter,
    };
    auto composed =
        compose_keyboard_sources(written, source, defaults, settings, previous, std::move(plan));
    if (!composed) return std::unexpected(format_band_error(composed.error()));
    // The result type differs from the local one, so the plan is moved out explicitly to avoid
    // copying it.
    return std::move(*composed);
}

}  // namespace arranger
