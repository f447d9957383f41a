/*
 * Turns a compiled performance and its captured source scores into a guitar score, stores that
 * score in an accompaniment plan and returns the plan. The score is composed first, so a
 * composition error ends the call before the plan is changed. Choosing the schema, filling in the
 * options and stripping the keyboard must follow in that order, because stripping moves the chosen
 * schema out of the keyboard map. The source lock check comes last, as it has to see the finished
 * plan beside the previous one.
 */
#include "arranger/accompaniment/band/guitar_finish.hpp"

#include <utility>

#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/engine/sampled_seeds.hpp"
#include "arranger/strum/planner/compose/assembly.hpp"
#include "arranger/strum/planner/compose/controlled.hpp"

namespace arranger {
namespace {

constexpr std::uint32_t kGuitarSchema = 3;
constexpr std::uint32_t kPracticeSchema = 4;
constexpr std::uint32_t kRhythmSchema = 5;
constexpr std::uint32_t kChartSchema = 6;

// Falls back to the band settings when the key has no entry of its own. The result refers into one
// of the arguments and must not outlive them.
const SectionBandSettings& settings_of(std::string_view key, const SectionBandSettings& band,
                                       const SectionSettingsMap& sections) {
    const auto found = sections.find(key);
    return found == sections.end() ? band : found->second;
}

struct Performed {
    GuitarScore score;
    bool controlled = false;
};

// With played controls, composition first runs with its last flag false and is repeated with it
// true only after a ControlledTemplate error; any other error is returned at once. `controlled` is
// true only when the second attempt produced the score.
std::expected<Performed, std::string> performed_guitar(
    const sequencer::CompiledPerformance& performance, const CapturedSourceScores& scores,
    bool played_controls) {
    if (!played_controls) {
        auto score = compose_performed_guitar(performance.song, scores, performance.parts, true);
        if (!score) return std::unexpected(format_guitar_capture_error(score.error()));
        return Performed{std::move(*score), false};
    }
    auto score =
        compose_controlled_guitar(performance.song, scores, performance.parts, true, false);
    if (score) return Performed{std::move(*score), false};
    if (score.error().kind != GuitarCaptureError::Kind::ControlledTemplate) {
        return std::unexpected(format_guitar_capture_error(score.error()));
    }
    auto fallback =
        compose_controlled_guitar(performance.song, scores, performance.parts, true, true);
    if (!fallback) return std::unexpected(format_guitar_capture_error(fallback.error()));
    return Performed{std::move(*fallback), true};
}

}  // namespace

std::expected<AccompanimentPlan, std::string> finish_band_guitar(
    const sequencer::CompiledPerformance& performance, const SectionBandSettings& band_settings,
    const SectionSettingsMap& section_settings, bool played_controls, BandGuitarCapture capture,
    const std::optional<AccompanimentPlan>& previous, AccompanimentPlan plan) {
    auto performed = performed_guitar(performance, capture.scores, played_controls);
    if (!performed) return std::unexpected(std::move(performed.error()));

    // The capture schema lives in the keyboard map while the plan has one.
    std::uint32_t schema = kGuitarSchema;
    // The order decides when several apply: a plan with both a chart and a rhythm capture gets 6,
    // and one with a rhythm capture and sampled seeds gets 5.
    if (plan.chart_capture) {
        schema = kChartSchema;
    } else if (plan.rhythm_capture) {
        schema = kRhythmSchema;
    } else if (plan.sampled_seeds || accompaniment_is_sectioned(plan)) {
        schema = kPracticeSchema;
    }
    (plan.keyboard ? plan.keyboard->schema_version : plan.schema_version) = schema;

    if (!plan.occurrences.empty() && !performance.parts.empty()) {
        plan.options =
            settings_of(performance.parts.front().section_id, band_settings, section_settings)
                .options;
    } else {
        plan.options = band_settings.options;
    }
    for (auto& [key, settings] : plan.section_settings) {
        settings = settings_of(key, band_settings, section_settings);
    }
    // Has to follow the assignments above, since the copied settings can bring keyboard options
    // back into the plan.
    strip_plan_controls(plan);

    // The controlled fallback outranks a chart capture, and both outrank the plain 2 for played
    // controls.
    std::uint32_t revision = 1;
    if (performed->controlled) {
        revision = kGuitarCaptureControlled;
    } else if (plan.chart_capture) {
        revision = kGuitarCaptureChartPulse;
    } else if (played_controls) {
        revision = 2;
    }
    plan.guitar_capture = CapturedGuitarPart{.score = std::move(performed->score),
                                             .segments = performance.parts,
                                             .sources = std::move(capture.sources),
                                             .revision = revision,
                                             .controlled = performed->controlled};

    // The lock check validates the plan first and fails with the
    // validation's error, so a plan it passes is a valid plan.
    if (auto locks = check_sampled_source_locks(plan, previous ? &*previous : nullptr); !locks) {
        return std::unexpected(format_band_error(locks.error()));
    }
    return plan;
}

}  // namespace arranger
