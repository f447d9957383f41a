/*
 * Works out the bass and drum seeds that a plan records, keeping the previous plan's seed for each
 * locked part. Both public operations on a plan go through resolve_sampled_seeds, which validates
 * the plan and, if given, the previous one, and then handles either each section or the whole
 * song. check_sampled_source_locks discards the seeds and reports only whether the locks can be
 * honoured, while capture_sampled_seeds stores them, sets the schema version and validates again.
 */
#include "arranger/accompaniment/generate/engine/sampled_seeds.hpp"

#include <algorithm>
#include <bit>
#include <string_view>
#include <utility>

#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

constexpr char kNoPreviousVoice[] =
    "captured sampled-seed locks require a verifiable previous voice";
constexpr char kNoPreviousSource[] = "locked sampled source has no previous capture";
constexpr char kNoMapping[] = "sampled source has no canonical mapping";
constexpr char kNoPreviousMapping[] = "locked sampled source has no previous canonical mapping";
constexpr char kSourceChanged[] = "locked sampled source clock/geometry changed";
constexpr char kNoPreviousCapture[] = "locked sampled voice has no previous capture";
constexpr char kVoiceChanged[] =
    "locked sampled voice changed its global clock/source address space";

// These numbers must agree with schema_fits in the plan validation, which the capture ends with.
constexpr std::uint32_t kSeededSchema = 4;
constexpr std::uint32_t kRhythmSchema = 5;
constexpr std::uint32_t kChartSchema = 6;

std::unexpected<BandError> locked(const char* message) {
    return std::unexpected(BandError::locked(message));
}

PartSeeds option_seeds(const GenerationOptions& options) {
    return PartSeeds{part_seed(options.seed, options.bass_seed_offset),
                     part_seed(options.seed, options.drum_seed_offset)};
}

bool locks_a_part(const GenerationOptions& options) {
    return options.bass_locked != 0 || options.drums_locked != 0;
}

const SectionOccurrence* first_occurrence(const AccompanimentPlan& plan, std::string_view name) {
    const auto found =
        std::ranges::find(plan.occurrences, name, &SectionOccurrence::source_section);
    return found == plan.occurrences.end() ? nullptr : &*found;
}

const CapturedChartSource* chart_entry(const AccompanimentPlan& plan, std::string_view name) {
    if (!plan.chart_capture) return nullptr;
    const auto found = plan.chart_capture->sources.find(name);
    return found == plan.chart_capture->sources.end() ? nullptr : &found->second;
}

// Two absent entries count as equal; an entry on one side only is a change.
bool same_chart_entry(const AccompanimentPlan& a, const AccompanimentPlan& b,
                      std::string_view name) {
    const CapturedChartSource* x = chart_entry(a, name);
    const CapturedChartSource* y = chart_entry(b, name);
    if (!x || !y) return !x && !y;
    return *x == *y;
}

// Tempo is compared bit by bit, so any difference in the stored value counts as a change of clock.
bool same_meter_clock(const AccompanimentPlan& a, const AccompanimentPlan& b) {
    return base::same_bits(a.tempo_bpm, b.tempo_bpm) &&
           a.ticks_per_quarter == b.ticks_per_quarter && a.time_signature == b.time_signature;
}

// The previous seeds of a locked source section, after its mapping and clock
// are proven unchanged.
std::expected<std::optional<PartSeeds>, BandError> previous_section_seeds(
    const AccompanimentPlan& plan, const AccompanimentPlan* previous, std::string_view name,
    const GenerationOptions& options) {
    // An empty result makes resolve_locked_seeds use fresh seeds; the previous plan is not needed
    // when neither part is locked.
    if (!locks_a_part(options)) return std::nullopt;
    if (!previous) return locked(kNoPreviousSource);
    const SectionOccurrence* now = first_occurrence(plan, name);
    if (!now) return locked(kNoMapping);
    const SectionOccurrence* before = first_occurrence(*previous, name);
    if (!before) return locked(kNoPreviousMapping);
    // The old seed is reused only if the source bounds, clock and chart entry are the same as
    // before.
    if (now->source_start != before->source_start || now->source_end != before->source_end ||
        !same_meter_clock(plan, *previous) || !same_chart_entry(plan, *previous, name)) {
        return locked(kSourceChanged);
    }
    return section_part_seeds(*previous, name);
}

std::expected<std::optional<PartSeeds>, BandError> previous_song_seeds(
    const AccompanimentPlan& plan, const AccompanimentPlan* previous) {
    // Only a lock demands a matching previous plan. Without one, the earlier seeds are still
    // returned below, but resolve_locked_seeds takes neither of them.
    if (locks_a_part(plan.options)) {
        if (!previous) return locked(kNoPreviousCapture);
        if (!previous->section_settings.empty() || !same_meter_clock(plan, *previous) ||
            plan.length_ticks != previous->length_ticks ||
            plan.chart_capture != previous->chart_capture) {
            return locked(kVoiceChanged);
        }
    }
    if (!previous) return std::nullopt;
    if (previous->sampled_seeds) {
        return PartSeeds{previous->sampled_seeds->bass_seed, previous->sampled_seeds->drum_seed};
    }
    // A previous plan without captured seeds still gives seeds derived from its options.
    return option_seeds(previous->options);
}

// Steps shared by the lock check and the capture: both plans validated, the
// seeds resolved.
std::expected<SampledSeeds, BandError> resolve_sampled_seeds(const AccompanimentPlan& plan,
                                                             const AccompanimentPlan* previous) {
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // The previous plan is validated even when nothing is locked, so an invalid one fails the
    // call.
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    SampledSeeds seeds;
    if (!plan.section_settings.empty()) {
        for (const auto& [name, settings] : plan.section_settings) {
            const GenerationOptions& options = settings.options;
            auto earlier = previous_section_seeds(plan, previous, name, options);
            if (!earlier) return std::unexpected(std::move(earlier.error()));
            auto pair = resolve_locked_seeds(option_seeds(options), options.bass_locked,
                                             options.drums_locked, *earlier);
            if (!pair) return std::unexpected(std::move(pair.error()));
            seeds.per_section.emplace(name, *pair);
        }
        // In a sectioned plan the song-wide pair comes straight from the plan's options; locks act
        // through the section entries.
        const PartSeeds whole = option_seeds(plan.options);
        seeds.bass_seed = whole.bass_seed;
        seeds.drum_seed = whole.drum_seed;
    } else {
        auto earlier = previous_song_seeds(plan, previous);
        if (!earlier) return std::unexpected(std::move(earlier.error()));
        auto whole = resolve_locked_seeds(option_seeds(plan.options), plan.options.bass_locked,
                                          plan.options.drums_locked, *earlier);
        if (!whole) return std::unexpected(std::move(whole.error()));
        seeds.bass_seed = whole->bass_seed;
        seeds.drum_seed = whole->drum_seed;
    }
    seeds.revision = 1;
    return seeds;
}

}  // namespace

std::expected<PartSeeds, BandError> resolve_locked_seeds(PartSeeds fresh, std::uint8_t bass_locked,
                                                         std::uint8_t drums_locked,
                                                         const std::optional<PartSeeds>& previous) {
    // This test also guards the reads of previous below. With fresh seeds 11 and 22, previous
    // seeds 7 and 8 and only the bass locked, the result is 7 and 22.
    if ((bass_locked != 0 || drums_locked != 0) && !previous) return locked(kNoPreviousVoice);
    return PartSeeds{bass_locked != 0 ? previous->bass_seed : fresh.bass_seed,
                     drums_locked != 0 ? previous->drum_seed : fresh.drum_seed};
}

// Runs the full resolution without changing the plan, so it fails for the same lock reasons as a
// capture would.
std::expected<void, BandError> check_sampled_source_locks(const AccompanimentPlan& plan,
                                                          const AccompanimentPlan* previous) {
    auto seeds = resolve_sampled_seeds(plan, previous);
    if (!seeds) return std::unexpected(std::move(seeds.error()));
    return {};
}

// Resolution finishes before the plan is touched, so an error there leaves it as it was. The seeds
// and version are written before the final validation, so an error from that step comes with a
// changed plan.
std::expected<void, BandError> capture_sampled_seeds(AccompanimentPlan& plan,
                                                     const AccompanimentPlan* previous) {
    auto seeds = resolve_sampled_seeds(plan, previous);
    if (!seeds) return std::unexpected(std::move(seeds.error()));
    plan.sampled_seeds = std::move(*seeds);
    // A chart capture outranks a rhythm capture, the same precedence schema_fits applies.
    const std::uint32_t schema = plan.chart_capture    ? kChartSchema
                                 : plan.rhythm_capture ? kRhythmSchema
                                                       : kSeededSchema;
    // A keyboard plan keeps kKeyboardPlanSchema in its own field, which the validator insists on,
    // so the new number goes into the keyboard map.
    if (plan.keyboard) {
        plan.keyboard->schema_version = schema;
    } else {
        plan.schema_version = schema;
    }
    return validate_accompaniment_plan(plan);
}

}  // namespace arranger
