/*
 * Checks a whole accompaniment plan for agreement between its settings, captures, clock, events
 * and section mapping, and returns the first disagreement as a BandError. The checks run in a
 * fixed order: keyboard and schema first, then tempo, guitar, meter, resolution and options, then
 * the captures, sampled data, style identity, event bounds and sections. Nothing in the plan is
 * changed. A rhythm capture makes the validator call itself on a rebuilt source plan, so both the
 * performed events and what they were made from are covered.
 */
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "arranger/accompaniment/band/plan_resets.hpp"
#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/accompaniment/generate/engine/alt_time.hpp"
#include "arranger/accompaniment/guitar_data/capture/checks.hpp"
#include "arranger/accompaniment/rhythm_controls/replay.hpp"
#include "arranger/accompaniment/section_arrangement/segments.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "arranger/comp/keys/projection.hpp"
#include "arranger/style/style_id.hpp"
#include "base/numeric.hpp"
#include "base/text.hpp"

namespace arranger {
namespace {

using Result = std::expected<void, BandError>;

constexpr char kKeyboardConfiguration[] =
    "Keyboard configuration, capture and plan revision disagree.";
constexpr char kKeyboardMap[] = "Keyboard source map, controls or clock disagree with the band.";
constexpr char kKeyboardOccurrence[] = "Invalid keyboard section occurrence.";
constexpr char kKeyboardMembership[] =
    "Keyboard section membership or length differs from its source.";
constexpr char kUnreferencedSource[] = "Unreferenced keyboard source.";
constexpr char kTempo[] = "accompaniment tempo must be finite and in 20..=320 BPM";
constexpr char kPracticeManifest[] = "slow-practice plans require a captured style manifest";
constexpr char kPracticeCeiling[] = "practice tempo exceeds a captured physical planning ceiling";
constexpr char kGuitarWithoutCapture[] = "requested guitar has no captured performance";
constexpr char kTimeline[] = "accompaniment timeline has invalid resolution or length";
constexpr char kRhythmClock[] = "captured rhythm clock differs from its plan";
constexpr char kRhythmEvents[] = "performed rhythm events differ from captured instructions";
constexpr char kSampledSeeds[] =
    "captured sampled seeds require schema 4, revision 1, and exactly the captured canonical "
    "sources";
constexpr char kSampledRevision[] = "unsupported sampled performance revision";
constexpr char kSampledLaws[] =
    "section sampled performance laws require a captured source and revision 0, 1, 2 or 3";
constexpr char kStyleIdMismatch[] =
    "accompaniment styleId must match the captured style manifest id";
constexpr char kTimbreMismatch[] =
    "accompaniment timbre must match the captured style manifest timbre";
constexpr char kBassOutside[] = "bass event falls outside the accompaniment timeline";
constexpr char kDrumOutside[] = "drum event falls outside the accompaniment timeline";

constexpr float kMinPlanTempo = 20.0f;
constexpr float kMaxPlanTempo = 320.0f;
constexpr std::uint16_t kMinPlanResolution = 24;
constexpr std::uint16_t kMaxPlanResolution = 9600;
constexpr std::uint32_t kMaxSampledLaw = 3;
constexpr std::uint32_t kMaxSampledRevision = 3;
// capture_sampled_seeds writes this number as a literal, so the two must change together or fresh
// captures fail validation.
constexpr std::uint32_t kSampledSeedsRevision = 1;

std::unexpected<BandError> song_model(std::string message) {
    return std::unexpected(BandError::song_model(std::move(message)));
}

std::unexpected<BandError> options_error(std::string message) {
    return std::unexpected(BandError::options(std::move(message)));
}

// The keyboard mode of a source section: its settings entry's, else the plan's.
std::uint8_t section_keyboard_mode(const AccompanimentPlan& plan, std::string_view section) {
    const auto entry = plan.section_settings.find(section);
    return entry != plan.section_settings.end() ? entry->second.options.keyboard_mode
                                                : plan.options.keyboard_mode;
}

// One section with keyboard enabled is enough to make the whole plan a keyboard plan, even when
// the plan-level mode is disabled.
bool keyboard_enabled(const AccompanimentPlan& plan) {
    if (plan.options.keyboard_mode != kKeyboardDisabled) return true;
    return std::ranges::any_of(plan.section_settings, [](const auto& entry) {
        return entry.second.options.keyboard_mode != kKeyboardDisabled;
    });
}

// Length is counted in Unicode scalars, not bytes; empty text and text that cannot be counted are
// both refused.
bool text_fits(std::string_view text) {
    const auto count = base::count_scalars(text);
    return count && *count >= 1 && *count <= kMaxOccurrenceTextLength;
}

// Checks the map as a whole, then walks its occurrences in order, then looks for sources that no
// occurrence uses. The projection comes last so that it works on a map whose clock, order and
// membership are already settled.
Result check_keyboard_map(const AccompanimentPlan& plan, const KeyboardSourceMap& map) {
    const std::size_t count = map.occurrences.size();
    // There cannot be more sources than occurrences, as each source must be used at least once.
    // The size comparison stands before sections_equal because that call is told to compare count
    // entries. A plan without its own occurrences accepts the map's as they are.
    const bool shape_fits =
        map.length_ticks == plan.length_ticks && map.ticks_per_quarter == plan.ticks_per_quarter &&
        count >= 1 && count <= kMaxKeyboardOccurrences && !map.sources.empty() &&
        map.sources.size() <= count &&
        (plan.occurrences.empty() || (plan.occurrences.size() == count &&
                                      sections_equal(plan.occurrences, map.occurrences, count))) &&
        !guitar_capture_differs(plan.guitar_capture, map.occurrences) &&
        std::ranges::all_of(map.controls, [](const sequencer::PlaybackInstruction& control) {
            return control.part == sequencer::InstructionPart::Comping;
        });
    if (!shape_fits) return song_model(kKeyboardMap);
    // The validator returns a list of instructions, and the map must already equal it; controls
    // that pass but differ from the returned list are refused.
    auto timeline = sequencer::validate_playback_instructions(map.controls, map.length_ticks);
    if (!timeline) return song_model(timeline.error().to_string());
    if (*timeline != map.controls) return song_model(kKeyboardMap);

    // Source bounds of the first occurrence of each source section.
    std::map<std::string_view, std::pair<std::uint64_t, std::uint64_t>, std::less<>> bounds;
    // Occurrences must be stored in time order without overlap; a gap between them is allowed.
    std::uint64_t previous_end = 0;
    for (const SectionOccurrence& occurrence : map.occurrences) {
        // A repeat leaves the first entry in place, so inserted is false and the repeat must show
        // the same source bounds. The keys are views into the map's strings, which outlive this
        // table.
        const auto [first, inserted] = bounds.try_emplace(
            occurrence.source_section, occurrence.source_start, occurrence.source_end);
        // The end-after-start tests come before the length comparison, so the unsigned
        // subtractions cannot wrap. For example, source ticks 0 to 1920 placed at 3840 to 5760
        // match, both being 1920 long.
        const bool fits =
            text_fits(occurrence.occurrence_id) && text_fits(occurrence.source_section) &&
            occurrence.source_end > occurrence.source_start &&
            occurrence.repeat_index <= kMaxRepeatIndex && occurrence.start >= previous_end &&
            occurrence.end > occurrence.start && occurrence.end <= map.length_ticks &&
            occurrence.end - occurrence.start == occurrence.source_end - occurrence.source_start &&
            (inserted ||
             first->second == std::pair{occurrence.source_start, occurrence.source_end});
        if (!fits) return song_model(kKeyboardOccurrence);
        const bool enabled =
            section_keyboard_mode(plan, occurrence.source_section) != kKeyboardDisabled;
        const auto source = map.sources.find(occurrence.source_section);
        const bool has_source = source != map.sources.end();
        // Membership is tested both ways: an enabled section needs a source, and a disabled one
        // must not have one.
        if (enabled != has_source ||
            (has_source && source->second.length_ticks != occurrence.end - occurrence.start)) {
            return song_model(kKeyboardMembership);
        }
        previous_end = occurrence.end;
    }
    for (const auto& [name, part] : map.sources) {
        if (!bounds.contains(std::string_view(name))) return song_model(kUnreferencedSource);
    }
    if (auto projected = project_keys_part(map); !projected) {
        return std::unexpected(std::move(projected.error()));
    }
    return {};
}

// The first matching property decides, so a plan with both a chart and a rhythm capture needs
// schema 6, not 5. capture_sampled_seeds picks its version by the same precedence, and the two
// must stay in step.
bool schema_fits(const AccompanimentPlan& plan, std::uint32_t schema) {
    if (plan.chart_capture) return schema == 6;
    if (plan.rhythm_capture) return schema == 5;
    if (plan.sampled_seeds || accompaniment_is_sectioned(plan)) return schema == 4;
    if (plan.guitar_capture) return schema >= 1 && schema <= 3;
    return schema == 1 || schema == 2;
}

Result check_practice_ceiling(const AccompanimentPlan& plan) {
    if (!plan.style_manifest) return options_error(kPracticeManifest);
    // With no bass or drum events and a valid captured guitar chain, the manifest tempo ceilings
    // are not applied.
    if (plan.bass_events.empty() && plan.drum_events.empty() &&
        captured_guitar_chain_is_valid(plan.guitar_capture)) {
        return {};
    }
    // The plan's own ceiling applies first, then that of each section whose style resolves. At 150
    // BPM, a single section with a ceiling of 140 refuses the whole plan.
    if (plan.tempo_bpm > plan.style_manifest->maximum_bpm) return options_error(kPracticeCeiling);
    for (const auto& [name, settings] : plan.section_settings) {
        const auto manifest = resolve_section_style(settings);
        if (manifest && plan.tempo_bpm > manifest->maximum_bpm) {
            return options_error(kPracticeCeiling);
        }
    }
    return {};
}

// A guitar requested by the plan or by a single section must come with a capture; a capture that
// is present is checked whether or not the options ask for it.
Result check_guitar(const AccompanimentPlan& plan) {
    if (plan.guitar_capture) return validate_captured_guitar(*plan.guitar_capture, plan);
    const bool requested = plan.options.guitar.has_value() ||
                           std::ranges::any_of(plan.section_settings, [](const auto& entry) {
                               return entry.second.options.guitar.has_value();
                           });
    if (requested) return options_error(kGuitarWithoutCapture);
    return {};
}

std::unexpected<BandError> rhythm_source_error(std::string message) {
    return song_model(RhythmControlError::source(std::move(message)).to_string());
}

// Proves the performed events by replay: the captured source must share the plan's clock and form
// a valid plan by itself, and replaying the capture must give the same bass and drum events that
// the plan holds.
Result check_rhythm_capture(const AccompanimentPlan& plan, const RhythmControlCapture& capture) {
    if (!plan_matches_song_clock(capture.source.song, plan)) {
        return rhythm_source_error(kRhythmClock);
    }
    // The ordinary plan the controls were captured from; it carries no
    // rhythm capture, so this goes one level deep.
    AccompanimentPlan source = reset_plan_for_rebuild(plan);
    source.bass_events = capture.source.bass_events;
    source.drum_events = capture.source.drum_events;
    if (auto valid = validate_accompaniment_plan(source); !valid) {
        return rhythm_source_error(valid.error().to_string());
    }
    auto performed = replay_rhythm_control_capture(capture);
    if (!performed) return song_model(performed.error().to_string());
    // Sizes are compared first because the two equality calls take a count and would otherwise be
    // asked to read past a shorter list.
    const bool same =
        performed->bass_events.size() == plan.bass_events.size() &&
        performed->drum_events.size() == plan.drum_events.size() &&
        bass_events_equal(performed->bass_events, plan.bass_events, plan.bass_events.size()) &&
        drum_events_equal(performed->drum_events, plan.drum_events, plan.drum_events.size());
    if (!same) return rhythm_source_error(kRhythmEvents);
    return {};
}

Result check_sampled_seeds(const AccompanimentPlan& plan, const SampledSeeds& seeds,
                           std::uint32_t schema) {
    const bool schema_fits = schema == 4 || (schema == 6 && plan.chart_capture.has_value()) ||
                             (schema == 5 && plan.rhythm_capture.has_value());
    // Each seeded name must have settings and the two sizes must agree, so the names match
    // exactly: settings for A and B with seeds only for A fail on size. With no section settings,
    // the name test leaves no room for section seeds at all.
    const bool fits =
        schema_fits && seeds.revision == kSampledSeedsRevision &&
        seeds.per_section.size() <= kMaxSampledSections &&
        std::ranges::all_of(
            seeds.per_section,
            [&](const auto& entry) { return plan.section_settings.contains(entry.first); }) &&
        (plan.section_settings.empty() || plan.section_settings.size() == seeds.per_section.size());
    if (!fits) return options_error(kSampledSeeds);
    return {};
}

// Without a manifest, the id and timbre need only be valid by themselves. With one, both must be
// present and equal to the manifest's, so neither can drift from the captured style.
Result check_style_identity(const AccompanimentPlan& plan) {
    if (plan.style_id) {
        if (auto parsed = parse_style_id(*plan.style_id); !parsed) {
            return std::unexpected(BandError::style_error(std::move(parsed.error())));
        }
    }
    if (plan.timbre) {
        if (auto valid = validate_timbre_profile(*plan.timbre); !valid) {
            return std::unexpected(BandError::style_error(std::move(valid.error())));
        }
    }
    if (!plan.style_manifest) return {};
    const StyleManifest& manifest = *plan.style_manifest;
    if (auto valid = validate_style_manifest(manifest); !valid) {
        return std::unexpected(BandError::style_error(std::move(valid.error())));
    }
    if (!plan.style_id || manifest.id != std::string_view(*plan.style_id)) {
        return std::unexpected(
            BandError::style_error(StyleError::invalid_manifest(kStyleIdMismatch)));
    }
    if (!plan.timbre || !(*plan.timbre == manifest.timbre)) {
        return std::unexpected(
            BandError::style_error(StyleError::invalid_manifest(kTimbreMismatch)));
    }
    return {};
}

template <typename Event>
bool events_inside(const std::vector<Event>& events, std::uint64_t length) {
    // Comparing with the ticks left avoids the overflow that tick plus duration could have. With a
    // length of 1920, an event at 1900 lasting 30 fails since 20 remain; an event at 1920 fails as
    // well, since its duration cannot be 0.
    return std::ranges::all_of(events, [length](const Event& event) {
        return event.duration_ticks != 0 && event.tick <= length &&
               event.duration_ticks <= length - event.tick;
    });
}

}  // namespace

std::expected<void, BandError> validate_accompaniment_plan(const AccompanimentPlan& plan) {
    const bool keyboard = keyboard_enabled(plan);
    // Three facts must agree: the enabled modes, the presence of a map and the keyboard schema
    // number. A leftover map with every mode disabled is refused too.
    if (plan.keyboard.has_value() != keyboard ||
        (plan.schema_version == kKeyboardPlanSchema) != keyboard) {
        return song_model(kKeyboardConfiguration);
    }
    if (plan.keyboard) {
        if (auto r = check_keyboard_map(plan, *plan.keyboard); !r) return r;
    }
    // A keyboard plan's own version field holds kKeyboardPlanSchema, so the schema rules are
    // applied to the effective version instead.
    const std::uint32_t schema = effective_plan_schema(plan);
    if (!schema_fits(plan, schema)) {
        return song_model(fmt::format("unsupported accompaniment schema version {}", schema));
    }
    // NaN would slip through both range comparisons, as each would be false, so finiteness is
    // tested by itself.
    if (!std::isfinite(plan.tempo_bpm) || plan.tempo_bpm < kMinPlanTempo ||
        plan.tempo_bpm > kMaxPlanTempo) {
        return song_model(kTempo);
    }
    if (accompaniment_is_sectioned(plan)) {
        if (auto r = check_practice_ceiling(plan); !r) return r;
    }
    if (auto r = check_guitar(plan); !r) return r;
    if (auto meter = sequencer::check_time_signature(plan.time_signature.numerator,
                                                     plan.time_signature.denominator);
        !meter) {
        return song_model(std::move(meter.error()));
    }
    if (plan.ticks_per_quarter < kMinPlanResolution ||
        plan.ticks_per_quarter > kMaxPlanResolution || plan.length_ticks == 0) {
        return song_model(kTimeline);
    }
    if (auto options = validate_generation_options(plan.options); !options) {
        return std::unexpected(std::move(options.error()));
    }
    if (auto r = check_chart_pulse_capture(plan); !r) return r;
    if (plan.rhythm_capture) {
        if (auto r = check_rhythm_capture(plan, *plan.rhythm_capture); !r) return r;
    }
    if (plan.sampled_seeds) {
        if (auto r = check_sampled_seeds(plan, *plan.sampled_seeds, schema); !r) return r;
    }
    if (plan.sampled_revision &&
        (*plan.sampled_revision < 1 || *plan.sampled_revision > kMaxSampledRevision)) {
        return options_error(kSampledRevision);
    }
    // A law for a section without settings is refused, even when its number is in range.
    for (const auto& [name, law] : plan.sampled_laws) {
        if (law > kMaxSampledLaw || !plan.section_settings.contains(name)) {
            return options_error(kSampledLaws);
        }
    }
    if (auto r = check_style_identity(plan); !r) return r;
    if (!events_inside(plan.bass_events, plan.length_ticks)) return song_model(kBassOutside);
    if (!events_inside(plan.drum_events, plan.length_ticks)) return song_model(kDrumOutside);
    return validate_section_arrangement_mapping(plan);
}

}  // namespace arranger
