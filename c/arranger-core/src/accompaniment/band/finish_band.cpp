// The band finishing pass proper; the ALT TIME tick rules are in finish.cpp.
#include <algorithm>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/finish.hpp"
#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/band/guitar_finish.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/source_keyboard.hpp"
#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/preparation.hpp"
#include "arranger/accompaniment/section_arrangement/segments.hpp"

namespace arranger {
namespace {

// Stamped by apply_rhythm_controls on a plan that has a rhythm capture but no chart capture.
constexpr std::uint32_t kRhythmSchema = 5;
constexpr std::uint32_t kChartSchema = 6;
constexpr std::uint16_t kPhraseReleaseMs = 32;
// The drum character whose kit needs no limits of its own.
constexpr std::uint8_t kUnlimitedDrumCharacter = 4;

constexpr const char* kTechniqueTransition =
    "Played bass instructions across finger/pick source changes need an admitted technique "
    "transition; the existing arrangement is retained.";
constexpr const char* kGuitarNeedsSections =
    "Guitar requires an explicit reusable source section; add a section before enabling it.";

// One matching instruction anywhere in the song is enough. The result works as a switch for the
// whole pass, not for a single section.
bool has_instruction(const sequencer::Song& song, sequencer::InstructionPart part) {
    return std::any_of(song.playback_instructions.begin(), song.playback_instructions.end(),
                       [&](const auto& instruction) { return instruction.part == part; });
}

// One plan per distinct source section of a sectioned plan, else the plan.
std::expected<std::vector<AccompanimentPlan>, std::string> rhythm_segments(
    const AccompanimentPlan& plan) {
    // Without occurrences there is nothing to split, so the whole plan counts as a single segment
    // and callers need no separate path for it.
    if (plan.occurrences.empty()) return std::vector<AccompanimentPlan>{plan};
    std::vector<AccompanimentPlan> segments;
    SectionSegmentWalk walk(plan);
    // The walk yields an optional around an expected: an empty optional ends the loop, while a
    // held error abandons the segments collected so far.
    while (auto segment = next_section_segment(walk)) {
        if (!*segment) return std::unexpected(std::move(segment->error()));
        segments.push_back(std::move(**segment));
    }
    return segments;
}

// The bass hand limits of the segments: the first found, replaced by an
// acoustic segment's; a change between finger and pick technique fails. A
// segment without bass events has no technique to compare: its limits count
// only while no segment with events has given any.
std::expected<std::optional<BassHandLimits>, std::string> segment_bass_limits(
    const std::vector<AccompanimentPlan>& segments) {
    std::optional<BassHandLimits> kept;
    bool kept_from_events = false;
    for (const AccompanimentPlan& segment : segments) {
        // A segment without a timbre is treated as finger bass.
        const BassInstrumentKind instrument =
            segment.timbre ? segment.timbre->bass.instrument : BassInstrumentKind::Finger;
        auto limits =
            select_bass_hand_limits(instrument, segment.bass_events, kStandardBassHandSettings);
        if (!limits) return std::unexpected(limits.error().to_string());
        // Success without limits means that this segment puts no constraint on the hand, so it
        // neither sets nor replaces what is kept.
        if (!*limits) continue;
        if (segment.bass_events.empty()) {
            if (!kept) kept = **limits;
            continue;
        }
        // The first segment with events overwrites whatever a silent one left, without comparing
        // techniques. A silent pick segment followed by a played finger segment therefore gives
        // the finger limits and no error.
        if (!kept_from_events) {
            kept = **limits;
            kept_from_events = true;
            continue;
        }
        if (**limits == *kept) continue;
        // Techniques are compared before the acoustic rule, so an acoustic segment can replace the
        // kept limits only if its technique matches. Once its limits are kept, a later
        // non-acoustic segment of the same technique leaves them in place.
        if ((*limits)->technique != kept->technique) return std::unexpected(kTechniqueTransition);
        if (instrument == BassInstrumentKind::Acoustic) kept = **limits;
    }
    return kept;
}

// Collects playability limits from the separate segments, then applies the played bass and drum
// instructions to the plan as a whole. A plan with neither kind of instruction comes back
// unchanged, before any segment is examined.
std::expected<AccompanimentPlan, std::string> perform_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& performed) {
    const bool bass = has_instruction(performed, sequencer::InstructionPart::Bass);
    const bool drums = has_instruction(performed, sequencer::InstructionPart::Drums);
    if (!bass && !drums) return plan;
    auto segments = rhythm_segments(plan);
    if (!segments) return std::unexpected(std::move(segments.error()));

    PlayabilityLimits limits;
    limits.tempo_ceiling_bpm = performed.tempo_bpm;
    limits.phrase_release_ms = kPhraseReleaseMs;
    if (bass) {
        auto hand = segment_bass_limits(*segments);
        if (!hand) return std::unexpected(std::move(hand.error()));
        // Stays empty when no segment supplied hand limits.
        limits.bass_hand = *hand;
    }
    if (drums) {
        // The limits cover the whole plan, so one segment with another drum character, or with no
        // timbre at all, is enough to bring in the default kit limits for every segment.
        const bool needs_kit =
            std::any_of(segments->begin(), segments->end(), [](const AccompanimentPlan& segment) {
                return !segment.timbre ||
                       segment.timbre->drums.character != kUnlimitedDrumCharacter;
            });
        if (needs_kit) limits.drum_kit = default_drum_kit_limits();
    }
    // Receives the original plan rather than the segments, which served only to work out the
    // limits.
    auto performed_plan = apply_rhythm_controls(plan, performed, limits);
    if (!performed_plan)
        return std::unexpected(format_rhythm_control_error(performed_plan.error()));
    return std::move(*performed_plan);
}

}  // namespace

// Lets prepare_rhythm_controls compute the new events, then installs them in a copy of the plan
// together with the capture that describes them. The input plan is never changed, so a failure at
// any step leaves the caller's arrangement usable.
std::expected<AccompanimentPlan, RhythmControlError> apply_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& performance,
    const PlayabilityLimits& limits) {
    auto prepared = prepare_rhythm_controls(plan, performance, limits);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    // No capture means no controls to perform, so the plan keeps its events and its schema
    // version.
    if (!prepared->capture) return plan;
    AccompanimentPlan performed = plan;
    performed.bass_events = std::move(prepared->bass_events);
    performed.drum_events = std::move(prepared->drum_events);
    performed.rhythm_capture = std::move(*prepared->capture);
    // The version goes to the keyboard's own field when the plan has a keyboard, otherwise to the
    // plan's field. A plan with a chart capture gets 6, any other 5.
    const std::uint32_t schema = performed.chart_capture ? kChartSchema : kRhythmSchema;
    (performed.keyboard ? performed.keyboard->schema_version : performed.schema_version) = schema;
    // Validation has to come after the events, capture and schema version are all in place, since
    // it judges them together. Its band error is rewrapped as a source error to fit the return
    // type.
    if (auto valid = validate_accompaniment_plan(performed); !valid) {
        return std::unexpected(RhythmControlError::source(format_band_error(valid.error())));
    }
    return performed;
}

// Reads the Comping instructions from the performed song, as finish_band does, so a capture made
// ahead with the same performance agrees with the played_controls flag computed there.
std::expected<BandGuitarCapture, std::string> capture_finishing_guitar(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    const std::optional<AccompanimentPlan>& previous) {
    const bool played_controls =
        has_instruction(performance.song, sequencer::InstructionPart::Comping);
    return capture_band_guitar(song, performance, band_settings, section_settings, played_controls,
                               previous);
}

std::expected<AccompanimentPlan, std::string> finish_band(
    const sequencer::Song& song, const sequencer::PerformanceSequence& timeline,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    const std::optional<AccompanimentPlan>& previous, const AccompanimentPlan& plan) {
    // Compiles the timeline for callers that have no compiled performance yet. Passing no guitar
    // capture makes the other overload create one if it is needed.
    auto compiled = sequencer::compile_performance(song, timeline);
    if (!compiled) return std::unexpected(compiled.error().to_string());
    return finish_band(song, *compiled, band_settings, section_settings, previous, plan,
                       std::nullopt);
}

// Runs the steps in a fixed order: rhythm controls, guitar lock check, guitar, then the source
// adapter. The guitar steps therefore work on a plan that already holds the performed bass and
// drums.
std::expected<AccompanimentPlan, std::string> finish_band(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    const std::optional<AccompanimentPlan>& previous, const AccompanimentPlan& plan,
    std::optional<std::expected<BandGuitarCapture, std::string>> guitar) {
    auto performed = perform_rhythm_controls(plan, performance.song);
    if (!performed) return std::unexpected(std::move(performed.error()));

    // Guitar is captured per source section by walking the performed parts; with no parts there
    // would be nothing to capture from.
    if (performance.parts.empty() && band_settings.options.guitar) {
        return std::unexpected(kGuitarNeedsSections);
    }
    auto occurrences = section_occurrences_from_parts(performance.parts);
    if (!occurrences) return std::unexpected(format_band_error(occurrences.error()));
    const AccompanimentPlan* previous_plan = previous ? &*previous : nullptr;
    // The performed plan is passed without a move because the guitar branch below still hands it
    // on.
    auto outcome = check_guitar_lock_compatibility(*occurrences, band_settings, section_settings,
                                                   previous_plan, *performed);
    if (!outcome) return std::unexpected(std::move(outcome.error()));

    AccompanimentPlan finished;
    // This outcome carries its own plan to continue with; the other outcomes continue from the
    // performed plan.
    if (outcome->kind == GuitarLockOutcome::Kind::NoGuitar) {
        finished = std::move(*outcome->plan);
    } else {
        const bool played_controls =
            has_instruction(performance.song, sequencer::InstructionPart::Comping);
        // An empty optional means that no capture was made yet, while a held error means that one
        // was tried and failed. That error is reported only on this branch, so a failed capture
        // does not matter when the outcome is NoGuitar.
        if (!guitar) {
            guitar = capture_finishing_guitar(song, performance, band_settings, section_settings,
                                              previous);
        }
        if (!*guitar) return std::unexpected(std::move(guitar->error()));
        auto finished_guitar =
            finish_band_guitar(performance, band_settings, section_settings, played_controls,
                               std::move(**guitar), previous, std::move(*performed));
        if (!finished_guitar) return std::unexpected(std::move(finished_guitar.error()));
        finished = std::move(*finished_guitar);
    }
    // Both branches end here, so a plan without guitar passes through the source adapter too.
    return compose_with_source_adapter(song, performance, band_settings, section_settings,
                                       previous_plan, std::move(finished));
}

}  // namespace arranger
