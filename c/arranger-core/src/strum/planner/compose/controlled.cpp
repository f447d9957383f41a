/*
 * Builds one guitar score from captured source scores, the song's occurrences of them and its
 * comping instructions. The song is checked first, then its instructions choose one of three
 * routes: plain assembly when none is for comping, compose_silenced when the comping ones are all
 * Silence, and otherwise the full controlled route. That last route assembles the song as if it
 * had no comping instructions, resolves the controls against the result, rebuilds the harmony
 * around them and places the gestures anew. Both control routes finish in admit, so the score must
 * be complete by then. Failures return early as a GuitarCaptureError.
 */
#include "arranger/strum/planner/compose/controlled.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/compose/assembly.hpp"
#include "arranger/strum/planner/compose/controls/entries.hpp"
#include "arranger/strum/planner/compose/controls/gestures.hpp"
#include "arranger/strum/planner/compose/controls/timeline.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;
using sequencer::PerformedPart;
using sequencer::PlaybackInstruction;

// Both limits are inclusive, so 256 sources pass and 257 fail. They are tested on the full
// controlled route; the two simpler routes return before the test.
constexpr std::size_t kMaxControlledSources = 256;
constexpr std::size_t kMaxControlledOccurrences = 4096;

bool is_comping(const PlaybackInstruction& instruction) {
    return instruction.part == InstructionPart::Comping;
}

// False for an empty role list, so a score without roles gets the kGuitarSchemaInstructions
// revision from its callers.
bool any_pulse(const std::vector<GuitarRole>& roles) {
    return std::any_of(roles.begin(), roles.end(),
                       [](const GuitarRole& role) { return role.chart_pulse.has_value(); });
}

// Verifies the score, stores its witness and checks its admission.
std::expected<GuitarScore, GuitarCaptureError> admit(GuitarScore score) {
    if (auto admitted = store_admission(score); !admitted) {
        return std::unexpected(admitted.error());
    }
    return score;
}

// Only Silence instructions: the plain assembly with the rests as controls.
std::expected<GuitarScore, GuitarCaptureError> compose_silenced(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const PerformedPart> occurrences, bool looping) {
    auto score = compose_performed_guitar(song, sources, occurrences, true);
    if (!score) return std::unexpected(score.error());
    // A source that has no score counts as silent here, and so does an empty source map.
    const bool all_silent = std::all_of(sources.begin(), sources.end(), [](const auto& source) {
        return !source.second.score || is_silent_guitar_score(*source.second.score);
    });
    // Comping rest spans are dropped when the assembly has no roles or notes and no source has
    // anything to play. If even one source is not silent, the spans stay although this assembly
    // came out empty.
    if (score->roles.empty() && score->notes.empty() && all_silent) {
        std::erase_if(score->spans,
                      [](const TickSpan& span) { return span.kind == kSpanCompingRest; });
    }
    // The controls are resolved after the spans are trimmed, so they are worked out against the
    // score in its final shape.
    auto controls = resolve_guitar_controls(song, *score);
    if (!controls) return std::unexpected(controls.error());
    score->instructions = std::move(*controls);
    score->schema_revision =
        any_pulse(score->roles) ? kGuitarSchemaChartPulse : kGuitarSchemaInstructions;
    // Has to be set before admit, which verifies the score as it stands at that moment.
    score->witness.looping = looping ? 1 : 0;
    return admit(std::move(*score));
}

// The occurrences checked against their sources, seamless neighbours of one
// source merged.
std::expected<std::vector<PerformedPart>, GuitarCaptureError> merge_occurrences(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const PerformedPart> occurrences) {
    // Occurrences are taken in performance order, with cursor holding the end of the previous one,
    // so each is checked against where the last left off. The first is checked against tick 0.
    std::vector<PerformedPart> merged;
    std::uint64_t cursor = 0;
    for (const PerformedPart& occurrence : occurrences) {
        const auto found = sources.find(occurrence.section_id);
        if (found == sources.end()) {
            return std::unexpected(GuitarCaptureError::source_composition(
                "uncaptured controlled guitar segment source"));
        }
        const std::size_t bytes = occurrence.section_id.size();
        if (bytes == 0 || bytes > kMaxGuitarIdentityBytes ||
            !occurrence_fits_source(occurrence, found->second, cursor, song.length_ticks)) {
            return std::unexpected(GuitarCaptureError::source_composition(
                "controlled fragments must each preserve their bounded equal-length "
                "source/output mapping"));
        }
        // Moves on only after the fit check, which needs the previous end. It also runs for
        // occurrences that are merged below.
        cursor = occurrence.performance_end;
        if (!merged.empty()) {
            PerformedPart& last = merged.back();
            // Both the source side and the performance side must continue without a break. Source
            // 0-960 played at 0-960, then source 960-1920 played at 960-1920, becomes one part
            // 0-1920. A repeat that plays source 0-960 again at 960 stays separate, because its
            // source start 0 is not the previous source end 960.
            if (last.section_id == occurrence.section_id &&
                last.source_end == occurrence.source_start &&
                last.performance_end == occurrence.performance_start) {
                last.source_end = occurrence.source_end;
                last.performance_end = occurrence.performance_end;
                continue;
            }
        }
        merged.push_back(occurrence);
    }
    return merged;
}

}  // namespace

std::expected<GuitarScore, GuitarCaptureError> compose_controlled_guitar(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const PerformedPart> occurrences, bool looping, bool template_fallback) {
    if (auto capacity = check_song_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    const auto& instructions = song.playback_instructions;
    if (std::none_of(instructions.begin(), instructions.end(), is_comping)) {
        return compose_performed_guitar(song, sources, occurrences, true);
    }
    // The check above guarantees at least one comping instruction, so this cannot hold for lack of
    // any. Other instructions are passed over; a single comping action besides Silence sends the
    // song down the full route.
    if (std::all_of(instructions.begin(), instructions.end(), [](const PlaybackInstruction& i) {
            return !is_comping(i) || comping_action(i.action) == CompingAction::Silence;
        })) {
        return compose_silenced(song, sources, occurrences, looping);
    }

    if (sources.size() > kMaxControlledSources || occurrences.size() > kMaxControlledOccurrences) {
        return std::unexpected(
            GuitarCaptureError::bounded_preparation("controlled source/occurrence capacity"));
    }
    for (const auto& [identity, source] : sources) {
        if (!source.score) continue;
        const GuitarScore& score = *source.score;
        // The chart pulse revision alone does not show that a score is ordinary, since scores
        // composed here with controls can carry it too. An empty instruction list tells the two
        // apart.
        const bool ordinary =
            score.schema_revision == kGuitarSchemaOrdinary ||
            (score.schema_revision == kGuitarSchemaChartPulse && score.instructions.empty());
        if (!ordinary || score.policy_revision != kCatalogGuitarPolicy) {
            return std::unexpected(GuitarCaptureError::control(
                "performed guitar controls require ordinary captured catalog sources; standalone "
                "controlled scores and legacy locks are not reinterpreted"));
        }
    }
    // Only this copy loses its comping instructions. The untouched song is still needed below to
    // resolve the controls against the assembled score.
    sequencer::Song uncontrolled = song;
    std::erase_if(uncontrolled.playback_instructions, is_comping);
    auto merged = merge_occurrences(song, sources, occurrences);
    if (!merged) return std::unexpected(merged.error());

    auto assembled = compose_performed_guitar(uncontrolled, sources, *merged, false);
    if (!assembled) return std::unexpected(assembled.error());
    auto controls = resolve_guitar_controls(song, *assembled);
    if (!controls) return std::unexpected(controls.error());
    auto harmony = build_controlled_harmony(*assembled, *controls);
    if (!harmony) return std::unexpected(harmony.error());

    // A copy, not a move: gesture placement later reads the assembled score beside the controlled
    // one.
    GuitarScore controlled = *assembled;
    controlled.schema_revision =
        any_pulse(harmony->roles) ? kGuitarSchemaChartPulse : kGuitarSchemaInstructions;
    controlled.policy_revision = kCatalogGuitarPolicy;
    controlled.roles = std::move(harmony->roles);
    controlled.entries = std::move(harmony->entries);
    controlled.spans = std::move(harmony->spans);
    // The copied notes and gestures were laid out without the controls, so none may carry over.
    // Their originals remain in assembled.
    controlled.notes.clear();
    controlled.gestures.clear();
    // Moved only now because build_controlled_harmony reads the controls above. From here on they
    // are reached through controlled.instructions.
    controlled.instructions = std::move(*controls);
    PhysicalWitness witness;
    witness.policy_revision = kCatalogGuitarPolicy;
    witness.tempo_ceiling = song.tempo_bpm;
    witness.looping = looping ? 1 : 0;
    // Omissions recorded for the plain assembly are kept only at ticks outside the controls, since
    // playing inside them is placed afresh. With a control over 960-1920, an omission at tick 1200
    // is dropped and one at 2400 is kept.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> controlled_spans;
    for (const PlaybackInstruction& control : controlled.instructions) {
        controlled_spans.emplace_back(control.start_tick, control.end_tick);
    }
    for (const OptionalOmission& omission : assembled->witness.omissions) {
        if (!tick_in_intervals(controlled_spans, omission.tick)) {
            witness.omissions.push_back(omission);
        }
    }
    controlled.witness = std::move(witness);

    // Takes over the merged occurrences, so this must follow the assembly that reads them; both
    // then work from the same boundaries. The sources are borrowed by pointer and must outlive the
    // context. The scan count starts at 0 for each composition.
    ControlEntryContext context{&sources, std::move(*merged), 0};
    if (auto placed = place_controlled_gestures(*assembled, harmony->source_entries, controlled,
                                                context, template_fallback);
        !placed) {
        return std::unexpected(placed.error());
    }
    return admit(std::move(controlled));
}

}  // namespace arranger
