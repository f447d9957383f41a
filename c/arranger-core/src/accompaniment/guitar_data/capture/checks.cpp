/*
 * Checks that a captured guitar part is consistent in itself and then that it fits the plan
 * carrying it. The part holds one performed score, the sources it was made from, and segments that
 * map windows of those sources onto the performance. check_guitar_capture verifies revision,
 * schemas, sources and mapping, and hands an empty chart score on to a check that rebuilds its
 * rests. validate_captured_guitar runs it first and then compares clock, requested setup and chart
 * data with the plan. Two small queries at the end test for a silent capture and for changed
 * occurrences.
 */
#include "arranger/accompaniment/guitar_data/capture/checks.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

constexpr char kMembership[] = "invalid captured guitar source membership or revision";
constexpr char kControlEntries[] =
    "captured control entries require part4 and their explicit policy";
constexpr char kContract[] =
    "instruction-bearing guitar requires an explicit new captured-source composition contract";
constexpr char kIdentity[] = "invalid captured guitar source identity/configuration";
constexpr char kLegacyLock[] =
    "controlled guitar composition requires captured catalog sources; a legacy source lock is not "
    "reinterpreted";
constexpr char kSourceClock[] = "captured guitar source clock/options disagree";
constexpr char kNoteBudget[] = "captured guitar sources exceed the note budget";
constexpr char kUncapturedSegment[] = "uncaptured guitar segment source";
constexpr char kMapping[] = "invalid captured guitar source/output mapping";
constexpr char kMappingLength[] = "captured guitar mapping length mismatch";
constexpr char kSilenceDiffers[] =
    "chart guitar silence differs from its exact canonical rest mapping";
constexpr char kSilenceLeftOver[] = "chart guitar silence contains an uncaptured rest";
constexpr char kPlanClock[] = "captured guitar and accompaniment clocks/revisions disagree";
constexpr char kAllDisabled[] = "an all-disabled guitar has no captured part";
constexpr char kRequested[] =
    "captured guitar source disagrees with its requested membership/renderer/setup";
constexpr char kChartClockMissing[] = "chart guitar has no captured canonical clock";
constexpr char kChartDisagrees[] = "chart guitar disagrees with its band source pulse or clock";

// Total for all sources of a part together, not for each one.
constexpr std::uint64_t kMaxCapturedGuitarNotes = 65536;
constexpr std::uint32_t kCaptureRevisionMax = 4;
// The one instruction action that an otherwise empty chart score may contain.
constexpr std::uint8_t kRestAction = 3;

std::unexpected<BandError> fail(const char* text) {
    return std::unexpected(BandError::options(text));
}

std::unexpected<BandError> fail(const GuitarCaptureError& error) {
    return std::unexpected(BandError::options(error.to_string()));
}

bool score_uses_chart_pulse(const GuitarScore& score) noexcept {
    return std::ranges::any_of(score.roles,
                               [](const GuitarRole& role) { return role.chart_pulse.has_value(); });
}

// Sources without a score are disabled and cannot carry a pulse.
bool sources_use_chart_pulse(const CapturedGuitarSources& sources) noexcept {
    return std::ranges::any_of(sources, [](const auto& entry) {
        return entry.second.score && score_uses_chart_pulse(*entry.second.score);
    });
}

// The schema the performed score must have, and whether the part follows the chart rules.
struct ExpectedSchema {
    std::uint32_t revision = kGuitarSchemaOrdinary;
    bool chart = false;
};

// Revisions 1 to 3 fix the schema by themselves. Revision 4 may be either kind, so the content
// decides: a chart pulse on a role in the performed score or in a source makes it a chart part.
// Other revisions have been refused before this is called.
ExpectedSchema expected_schema(const CapturedGuitarPart& part) {
    switch (part.revision) {
        case 1:
            return {kGuitarSchemaOrdinary, false};
        case 2:
            return {kGuitarSchemaInstructions, false};
        case 3:
            return {kGuitarSchemaChartPulse, true};
        default:
            if (score_uses_chart_pulse(part.score) || sources_use_chart_pulse(part.sources)) {
                return {kGuitarSchemaChartPulse, true};
            }
            return {kGuitarSchemaInstructions, false};
    }
}

// A chart part that plays nothing at all: no roles or material, and either
// no instructions under schema 1 or only rest instructions under schema 2.
bool is_empty_chart_score(const GuitarScore& score, bool chart) {
    if (!chart || !score.roles.empty() || !score.notes.empty() || !score.gestures.empty() ||
        !score.entries.empty()) {
        return false;
    }
    if (score.schema_revision == kGuitarSchemaOrdinary) return score.instructions.empty();
    if (score.schema_revision == kGuitarSchemaInstructions) {
        // The list must not be empty here, since all_of alone would accept an empty one.
        return !score.instructions.empty() &&
               std::ranges::all_of(score.instructions, [](const auto& instruction) {
                   return instruction.action == kRestAction;
               });
    }
    return false;
}

// None matches only none. The ratio counts only for swing: straight feels with different ratios
// agree, while swing at 0.6 and swing at 0.66 do not.
bool groove_feels_agree(const rhythm::Feel& a, const rhythm::Feel& b) noexcept {
    if (a.kind == rhythm::Feel::kNone || b.kind == rhythm::Feel::kNone) {
        return a.kind == b.kind;
    }
    if (a.kind != b.kind) return false;
    return a.kind != rhythm::Feel::kSwing || a.ratio == b.ratio;
}

// Compares the neck, the hand limits and the movement times. Seed, intensity, fill, looping, hand
// position, playing mode and feel are left out, so a caller that needs them equal must compare
// them itself, as role_carries_configuration does.
bool same_neck_and_hand(const GuitarConfiguration& a, const GuitarConfiguration& b) noexcept {
    return a.capo == b.capo && a.lowest_fret == b.lowest_fret && a.highest_fret == b.highest_fret &&
           a.hand_span == b.hand_span && a.min_strings == b.min_strings &&
           a.allow_barre == b.allow_barre && a.open_pitches == b.open_pitches &&
           a.min_gate_ms == b.min_gate_ms && a.sweep_ms_per_string == b.sweep_ms_per_string &&
           a.pick_recovery_ms == b.pick_recovery_ms &&
           a.pick_recovery_ms_per_string == b.pick_recovery_ms_per_string &&
           a.shift_ms_per_fret == b.shift_ms_per_fret && a.finger_change_ms == b.finger_change_ms &&
           a.preparation_ms == b.preparation_ms;
}

// A role planned with exactly the source's guitarist.
bool role_carries_configuration(const GuitarConfiguration& role,
                                const GuitarConfiguration& source) noexcept {
    return role.seed == source.seed && role.intensity == source.intensity &&
           role.fill == source.fill && role.looping == source.looping &&
           role.hand_position == source.hand_position && role.playing_mode == source.playing_mode &&
           same_neck_and_hand(role, source) && groove_feels_agree(role.feel, source.feel);
}

// Checks one source against the performed score and adds its notes to the running total, which the
// caller starts at zero and passes from source to source.
std::expected<void, BandError> check_source(const std::string& key,
                                            const CapturedGuitarSource& source,
                                            const CapturedGuitarPart& part, bool chart,
                                            std::uint64_t& notes) {
    // Score and options come together or not at all. A source with neither stands for a section
    // where the guitar is disabled, and passes once its key and window are sound.
    if (key.empty() || source.window_end_tick <= source.window_start_tick ||
        source.score.has_value() != source.options.has_value()) {
        return fail(kIdentity);
    }
    if (!source.options) return {};
    const GuitarOptions& options = *source.options;
    if (auto admitted = admit_guitar_configuration(options); !admitted) {
        return std::unexpected(std::move(admitted.error()));
    }
    // Revision 2, controlled and chart parts accept only sources made under the catalog policy; a
    // source with an older policy is refused, not converted.
    const bool needs_catalog =
        part.revision == 2 || part.revision == kGuitarCaptureControlled || chart;
    if (needs_catalog && options.policy_revision != kCatalogGuitarPolicy) return fail(kLegacyLock);
    const GuitarScore& score = *source.score;
    if (auto admitted = check_stored_admission(score); !admitted) return fail(admitted.error());
    // The score must fill its window exactly: a window from 1920 to 5760 needs a score of 3840
    // ticks. Tempo and resolution must also equal those of the performed score, because segments
    // are mapped tick for tick without scaling.
    if (score.length_ticks != source.window_end_tick - source.window_start_tick ||
        !base::same_bits(score.tempo, part.score.tempo) ||
        score.ticks_per_quarter != part.score.ticks_per_quarter ||
        score.policy_revision != options.policy_revision) {
        return fail(kSourceClock);
    }
    // Each role must have been planned with the source's own guitarist settings, or the stored
    // options would not describe the stored notes.
    for (const GuitarRole& role : score.roles) {
        if (!role_carries_configuration(role.configuration, options.configuration)) {
            return fail(kSourceClock);
        }
    }
    // Written as a subtraction so that the sum cannot overflow. The total never exceeds the limit,
    // so the difference cannot wrap: after 60000 notes, the next source may add at most 5536.
    if (score.notes.size() > kMaxCapturedGuitarNotes - notes) return fail(kNoteBudget);
    notes += score.notes.size();
    return {};
}

}  // namespace

// Checks the part without needing a plan. The order matters: later steps rely on the revision
// range, the source windows and the segment mapping proved by earlier ones.
std::expected<void, BandError> check_guitar_capture(const CapturedGuitarPart& part) {
    if (part.revision < 1 || part.revision > kCaptureRevisionMax || part.sources.empty() ||
        part.segments.empty() || part.segments.size() > kMaxCapturedGuitarSegments) {
        return fail(kMembership);
    }
    const bool controlled_revision = part.revision == kGuitarCaptureControlled;
    // The controlled flag and the controlled revision must agree, and a controlled part must have
    // at least one instruction.
    if (part.controlled != controlled_revision ||
        (controlled_revision && part.score.instructions.empty())) {
        return fail(kControlEntries);
    }
    const ExpectedSchema expected = expected_schema(part);
    const bool empty_chart = is_empty_chart_score(part.score, expected.chart);
    // An empty chart score may use a schema other than the expected one. In exchange its sources
    // must all be silent or disabled, so that notes in a source cannot vanish from the
    // performance.
    if (empty_chart) {
        for (const auto& [key, source] : part.sources) {
            if (source.score && !is_silent_guitar_score(*source.score)) return fail(kContract);
        }
    } else if (part.score.schema_revision != expected.revision) {
        return fail(kContract);
    }
    for (const auto& [key, source] : part.sources) {
        if (!source.score) continue;
        const GuitarScore& score = *source.score;
        // A chart source normally has the chart pulse schema; the ordinary schema is accepted only
        // if the score is silent. Outside charts only the ordinary schema fits.
        const bool schema_fits = expected.chart
                                     ? score.schema_revision == kGuitarSchemaChartPulse ||
                                           (score.schema_revision == kGuitarSchemaOrdinary &&
                                            is_silent_guitar_score(score))
                                     : score.schema_revision == kGuitarSchemaOrdinary;
        // Instructions belong to the performed score, so a source that has its own is refused.
        if (!schema_fits || !score.instructions.empty()) return fail(kContract);
    }
    std::uint64_t notes = 0;
    for (const auto& [key, source] : part.sources) {
        if (auto checked = check_source(key, source, part, expected.chart, notes); !checked) {
            return checked;
        }
    }
    if (auto admitted = check_stored_admission(part.score); !admitted) {
        return fail(admitted.error());
    }
    // The segments must cover the performance from tick 0 without gaps or overlaps. For a length
    // of 5760, segments 0-3840 and 3840-5760 pass, while a second one starting at 3900 fails.
    std::uint64_t cursor = 0;
    for (const sequencer::PerformedPart& segment : part.segments) {
        const auto source = part.sources.find(segment.section_id);
        if (source == part.sources.end()) return fail(kUncapturedSegment);
        const CapturedGuitarSource& captured = source->second;
        // A segment may use part of a source window but not reach outside it, and it must be as
        // long in the performance as in the source.
        if (segment.source_start >= segment.source_end ||
            segment.source_start < captured.window_start_tick ||
            segment.source_end > captured.window_end_tick || segment.performance_start != cursor ||
            segment.performance_end <= segment.performance_start ||
            segment.performance_end - segment.performance_start !=
                segment.source_end - segment.source_start) {
            return fail(kMapping);
        }
        cursor = segment.performance_end;
    }
    // Catches a mapping that stops short of the score's end or runs past it.
    if (cursor != part.score.length_ticks) return fail(kMappingLength);
    // Runs last because the rest check subtracts window starts and relies on the bounds proved
    // above.
    if (empty_chart) return check_chart_guitar_silence(part);
    return {};
}

// Rebuilds the rests the performance should have, segment by segment, and matches them in order
// against the spans of the performed score. A different start, end, kind or order fails. Adjoining
// rests are not merged, so each source span needs its own entry.
std::expected<void, BandError> check_chart_guitar_silence(const CapturedGuitarPart& part) {
    const std::vector<TickSpan>& rests = part.score.spans;
    std::size_t next = 0;
    auto expect_rest = [&](std::uint64_t start, std::uint64_t end,
                           std::uint8_t kind) -> std::expected<void, BandError> {
        // Running out of recorded rests counts as a difference too, and is tested first so that
        // the index stays in range.
        if (next >= rests.size() || rests[next] != TickSpan{start, end, kind}) {
            return fail(kSilenceDiffers);
        }
        ++next;
        return {};
    };
    for (const sequencer::PerformedPart& segment : part.segments) {
        const auto source = part.sources.find(segment.section_id);
        if (source == part.sources.end()) return fail(kSilenceDiffers);
        const CapturedGuitarSource& captured = source->second;
        // A disabled source gives a single rest over the whole segment, with its own kind to tell
        // it apart from missing chords.
        if (!captured.score) {
            if (auto r = expect_rest(segment.performance_start, segment.performance_end,
                                     kSpanDisabledSource);
                !r) {
                return r;
            }
            continue;
        }
        // Score spans count from the start of the source window, so the segment's ticks are
        // shifted to match. The segment lies inside the window, so neither subtraction wraps.
        const std::uint64_t from = segment.source_start - captured.window_start_tick;
        const std::uint64_t to = segment.source_end - captured.window_start_tick;
        const std::vector<TickSpan>& spans = captured.score->spans;
        // Spans are sorted: the first that ends after the window's start.
        auto span = std::ranges::upper_bound(spans, from, {}, &TickSpan::end);
        // Clips each span to the segment and moves it to performance time. With from 960, to 3840
        // and a performance start of 7680, spans 0-1920 and 1920-3840 become 7680-8640 and
        // 8640-10560.
        for (; span != spans.end() && span->start < to; ++span) {
            // A span that began before the segment starts with it; subtracting directly would wrap
            // around in unsigned arithmetic.
            const std::uint64_t start =
                segment.performance_start + (span->start > from ? span->start - from : 0);
            const std::uint64_t end = segment.performance_start + (std::min(span->end, to) - from);
            if (auto r = expect_rest(start, end, kSpanNoChord); !r) return r;
        }
    }
    // Rests that no segment accounts for are an error as well, so the match is exact in both
    // directions.
    if (next != rests.size()) return fail(kSilenceLeftOver);
    return {};
}

// The plan is compared only after the part has passed its own checks. Later steps count on that,
// for instance that a source with options also has a score.
std::expected<void, BandError> validate_captured_guitar(const CapturedGuitarPart& part,
                                                        const AccompanimentPlan& plan) {
    if (auto checked = check_guitar_capture(part); !checked) return checked;
    // Looks at the content as well as the revision, because a controlled part may carry chart
    // pulses too.
    const bool uses_chart = part.revision == kGuitarCaptureChartPulse ||
                            score_uses_chart_pulse(part.score) ||
                            sources_use_chart_pulse(part.sources);
    const std::uint32_t schema = effective_plan_schema(plan);
    const bool chart_plan = plan.chart_capture.has_value();
    // Schema 6 goes with a chart capture and a chart pulse or controlled part. Schemas 3, 4 and 5
    // allow neither a chart capture nor pulses; 4 also needs a sectioned plan and 5 a rhythm
    // capture. Other schemas cannot hold a captured guitar.
    const bool schema_fits = (schema == 6 && chart_plan &&
                              (part.revision == kGuitarCaptureChartPulse ||
                               part.revision == kGuitarCaptureControlled)) ||
                             (schema != 6 && !chart_plan && !uses_chart &&
                              (schema == 3 || (schema == 4 && accompaniment_is_sectioned(plan)) ||
                               (schema == 5 && plan.rhythm_capture.has_value())));
    if (!schema_fits) return fail(kPlanClock);
    const GuitarScore& score = part.score;
    // Both clocks must be equal, not just close. Meter points are compared only for chart plans,
    // since the capture that holds them exists only there.
    if (plan.length_ticks != score.length_ticks ||
        plan.ticks_per_quarter != score.ticks_per_quarter ||
        plan.time_signature.numerator != score.numerator ||
        plan.time_signature.denominator != score.denominator ||
        !base::same_bits(plan.tempo_bpm, score.tempo) ||
        (chart_plan &&
         !sequencer::meter_points_equal(plan.chart_capture->meter_points, score.meter_points))) {
        return fail(kPlanClock);
    }
    // If all sources are disabled, the plan should have no captured part at all.
    if (std::ranges::none_of(part.sources,
                             [](const auto& entry) { return entry.second.options.has_value(); })) {
        return fail(kAllDisabled);
    }
    for (const auto& [key, source] : part.sources) {
        // A section's own settings replace the plan-wide options; sections without an entry are
        // held to the plan's.
        const auto entry = plan.section_settings.find(key);
        const GenerationOptions& requested =
            entry != plan.section_settings.end() ? entry->second.options : plan.options;
        // A guitar requested for a section must have been captured, and a disabled one must have
        // no options in its source.
        if (requested.guitar.has_value() != source.options.has_value()) return fail(kRequested);
        // Only the marker and the physical setup are compared with the request. Differences in
        // seed, intensity or feel do not fail here.
        if (source.options &&
            (requested.guitar->marker != source.options->marker ||
             !same_neck_and_hand(requested.guitar->configuration, source.options->configuration))) {
            return fail(kRequested);
        }
        if (!chart_plan) continue;
        // Disabled sources go through this clock check too, because the test for a missing score
        // comes only after it.
        const auto chart_source = plan.chart_capture->sources.find(key);
        if (chart_source == plan.chart_capture->sources.end()) return fail(kChartClockMissing);
        const CapturedChartSource& clock = chart_source->second;
        // The band source and the guitar source must cover the same window, and the requested
        // pulse and meter revision must be those the chart recorded.
        if (clock.start_tick != source.window_start_tick ||
            clock.end_tick != source.window_end_tick || !requested.chart_pulse ||
            requested.chart_pulse->pulse != clock.pulse ||
            requested.chart_pulse->revision != clock.meter_revision) {
            return fail(kChartDisagrees);
        }
        if (!source.score) continue;
        const GuitarScore& source_score = *source.score;
        const ChartPulse expected{clock.meter_revision, clock.pulse};
        // The score must repeat the chart's meter, and each role its pulse. A role without a pulse
        // fails the comparison; a score without roles passes it.
        if (source_score.numerator != clock.numerator ||
            source_score.denominator != clock.denominator ||
            !sequencer::meter_points_equal(source_score.meter_points, clock.meter_points) ||
            !std::ranges::all_of(source_score.roles, [&](const GuitarRole& role) {
                return role.chart_pulse == expected;
            })) {
            return fail(kChartDisagrees);
        }
    }
    return {};
}

// True when there is no capture, or when the capture is valid and silent throughout. A disabled
// source has no score and makes the result false, so this is stricter than check_guitar_capture.
bool captured_guitar_chain_is_valid(const std::optional<CapturedGuitarPart>& part) {
    if (!part) return true;
    if (!check_guitar_capture(*part) || !is_silent_guitar_score(part->score)) return false;
    return std::ranges::all_of(part->sources, [](const auto& entry) {
        return entry.second.score && is_silent_guitar_score(*entry.second.score);
    });
}

// Tells whether the captured segments still describe the given occurrences. Without a capture
// nothing can differ, while segments that cannot be turned into occurrences count as different.
bool guitar_capture_differs(const std::optional<CapturedGuitarPart>& part,
                            std::span<const SectionOccurrence> occurrences) {
    if (!part) return false;
    auto segments = section_occurrences_from_parts(part->segments);
    if (!segments) return true;
    // The sizes are compared first, so the section comparison runs only on lists of equal length.
    return segments->size() != occurrences.size() ||
           !sections_equal(*segments, occurrences, occurrences.size());
}

}  // namespace arranger
