/*
 * Finds the captured chord entry behind a performed one and turns it into a strike for a control.
 * locate_control_entry goes from the performed entry to its source, maps the song tick through the
 * occurrence playing then into source time, and searches the captured entries there for the same
 * fingering under an equal configuration. Exactly one must match; none or several is an error, not
 * a guess. The context is shared between calls and adds up the scanning work, so a long run of
 * lookups can exhaust its budget.
 */
#include "arranger/strum/planner/compose/controls/entries.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "arranger/strum/planner/admission/validation.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

std::unexpected<GuitarCaptureError> composition(const char* message) {
    return std::unexpected(GuitarCaptureError::source_composition(message));
}

// The fret counts only for fretted strings. Two strings of the same other kind are equal whatever
// fret value they hold.
bool same_states(const fret::Fingering& a, const fret::Fingering& b) {
    for (std::size_t s = 0; s < fret::kGuitarStrings; ++s) {
        if (a[s].kind != b[s].kind) return false;
        if (a[s].kind == fret::StringKind::Fretted && a[s].fret != b[s].fret) return false;
    }
    return true;
}

}  // namespace

// Compares field by field, so a field added to GuitarConfiguration must be added here too, or
// configurations that differ in it will pass as equal. The feel ratio matters only for swing; two
// equal feels of another kind match even if their ratios differ.
bool guitar_configurations_equal(const GuitarConfiguration& a,
                                 const GuitarConfiguration& b) noexcept {
    if (a.feel.kind != b.feel.kind) return false;
    if (a.feel.kind == rhythm::Feel::kSwing && !(a.feel.ratio == b.feel.ratio)) return false;
    return a.seed == b.seed && a.allow_barre == b.allow_barre && a.open_pitches == b.open_pitches &&
           a.capo == b.capo && a.lowest_fret == b.lowest_fret && a.highest_fret == b.highest_fret &&
           a.hand_span == b.hand_span && a.min_strings == b.min_strings &&
           a.intensity == b.intensity && a.fill == b.fill && a.min_gate_ms == b.min_gate_ms &&
           a.sweep_ms_per_string == b.sweep_ms_per_string &&
           a.pick_recovery_ms == b.pick_recovery_ms &&
           a.pick_recovery_ms_per_string == b.pick_recovery_ms_per_string &&
           a.shift_ms_per_fret == b.shift_ms_per_fret && a.finger_change_ms == b.finger_change_ms &&
           a.preparation_ms == b.preparation_ms && a.looping == b.looping &&
           a.hand_position == b.hand_position && a.playing_mode == b.playing_mode;
}

// The configurations are compared as well as the shape, so the same chord captured under another
// capo or hand span is not accepted as the source.
bool fingering_matches(const HarmonicEntry& captured, const GuitarRole& captured_role,
                       const HarmonicEntry& performed, const GuitarRole& performed_role) {
    return same_states(captured.fingering, performed.fingering) &&
           captured.pitches == performed.pitches && captured.placements == performed.placements &&
           captured.barre == performed.barre &&
           guitar_configurations_equal(captured_role.configuration, performed_role.configuration);
}

std::expected<GuitarStrike, GuitarCaptureError> locate_control_entry(ControlEntryContext& context,
                                                                     const GuitarScore& controlled,
                                                                     std::uint64_t entry,
                                                                     std::uint64_t tick) {
    // The entry is an index into the controlled score, not into the captured one; the captured
    // index is found by the search below.
    if (entry >= controlled.entries.size()) return std::unexpected(lost_admitted_reference());
    const HarmonicEntry& performed = controlled.entries[entry];
    if (performed.role_index >= controlled.roles.size()) {
        return std::unexpected(lost_admitted_reference());
    }
    const GuitarRole& performed_role = controlled.roles[performed.role_index];
    // The role's identity wins, and the entry's own is used only when the role has none.
    const std::optional<std::string>& identity =
        performed_role.source_identity ? performed_role.source_identity : performed.source_identity;
    if (!identity) return composition("control entry has no canonical source");
    if (!context.sources) return composition("control entry has no captured source score");
    const auto found = context.sources->find(*identity);
    if (found == context.sources->end() || !found->second.score) {
        return composition("control entry has no captured source score");
    }
    const CapturedSourceScore& source = found->second;
    const GuitarScore& score = *source.score;

    // The binary search needs the occurrences in order of performance end. It finds the first one
    // ending after the tick, so with parts 0-960 and 960-1920, tick 960 belongs to the second.
    const auto occurrence = std::partition_point(
        context.occurrences.begin(), context.occurrences.end(),
        [&](const sequencer::PerformedPart& o) { return o.performance_end <= tick; });
    // The search looks at ends only, so a tick in a gap before the found part is caught by the
    // start test. The last test keeps the unsigned subtraction below from wrapping.
    if (occurrence == context.occurrences.end() || occurrence->section_id != *identity ||
        occurrence->performance_start > tick ||
        occurrence->source_start < source.window_start_tick) {
        return composition("control entry has no exact canonical occurrence");
    }
    // Ticks into the part plus the part's offset in the captured window. For tick 2000, a part
    // performed from 1920 with source start 960 and a window starting at 480 gives 80 + 480 = 560.
    const std::uint64_t relative = tick - occurrence->performance_start +
                                   (occurrence->source_start - source.window_start_tick);

    // Charged before the search, by the full size of the source score. One with 4 entries, 20
    // notes and 10 gestures costs 34 per call, or 102 after three. Saturating addition keeps an
    // overflow from wrapping back under the budget.
    for (const std::size_t count :
         {score.entries.size(), score.notes.size(), score.gestures.size()}) {
        context.scanned = base::sat_add(context.scanned, std::uint64_t{count});
    }
    if (context.scanned > kControlEntryScanBudget) {
        return std::unexpected(
            GuitarCaptureError::bounded_preparation("control entry source scan"));
    }

    std::optional<std::size_t> match;
    for (std::size_t e = 0; e < score.entries.size(); ++e) {
        const HarmonicEntry& candidate = score.entries[e];
        // The end is exclusive: an entry over 0-480 covers tick 479 but not 480.
        if (!(candidate.start_tick <= relative && relative < candidate.end_tick)) continue;
        if (candidate.role_index >= score.roles.size()) {
            return std::unexpected(lost_admitted_reference());
        }
        if (!fingering_matches(candidate, score.roles[candidate.role_index], performed,
                               performed_role)) {
            continue;
        }
        // The loop runs on after a match so that a second one is noticed instead of the first
        // being taken silently.
        if (match) return composition("ambiguous captured control fingering");
        match = e;
    }
    if (!match) return composition("control entry differs from its captured fingering");

    // Checks every note of the source, not just those being struck, so that no captured key
    // reaches into the range reserved for control notes.
    for (const GuitarNote& note : score.notes) {
        if (note.source_key >= kControlNoteKeyBase) {
            return composition(
                "captured note consumes the reserved control-entry identity namespace");
        }
    }
    auto strike = strike_control_entry(score, *match, relative);
    if (!strike) return std::unexpected(strike.error());
    // The new keys come from the captured entry index and the string, not from the tick, so
    // striking the same entry at another tick gives a string the same key.
    for (GuitarNote& note : strike->notes) {
        note.source_key = control_note_source_key(*match, note.string);
    }
    return std::move(*strike);
}

}  // namespace arranger
