/*
 * Works out how fast a guitar part may be planned, how long the hand needs between two chord
 * shapes, and how playback instructions limit a strum. Tempo ceilings combine a style's maximum
 * with a cap that depends on the time mode. The instruction queries expect spans sorted by start
 * tick, with exclusive ends. Nothing here keeps state, so the functions can be called in any
 * order.
 */
#include "arranger/strum/planner/timing.hpp"

#include <algorithm>
#include <cmath>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;

// The least of two tempos, where a NaN gives way to the other value.
float least_tempo(float a, float b) noexcept {
    // If both are NaN the result is NaN as well.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}

// The highest written tempo that stays within kMaxTempoBpm once the time mode's factor is applied.
// A factor of 2 halves the cap, and a factor of 0.5 doubles it.
float multiplier_cap(std::uint8_t time_mode) noexcept {
    return sequencer::kMaxTempoBpm / time_mode_multiplier(time_mode);
}

}  // namespace

std::optional<CompingAction> comping_action(std::uint8_t action) noexcept {
    // Restrike is taken as the highest action, so an action added after it would come back as
    // nullopt until this bound moves too.
    if (action > static_cast<std::uint8_t>(CompingAction::Restrike)) return std::nullopt;
    return static_cast<CompingAction>(action);
}

// Modes other than half and double fall back to the normal factor, so an unknown number never
// indexes past the table.
float time_mode_multiplier(std::uint8_t time_mode) noexcept {
    if (time_mode == kAltTimeHalf || time_mode == kAltTimeDouble) {
        return kAltTimeTempoFactors[time_mode];
    }
    return kAltTimeTempoFactors[kAltTimeNormal];
}

float role_tempo_ceiling(const StyleManifest& manifest, std::uint8_t time_mode) noexcept {
    const float cap = multiplier_cap(time_mode);
    if (std::isnan(manifest.maximum_bpm)) return cap;
    return manifest.maximum_bpm < cap ? manifest.maximum_bpm : cap;
}

// The slowest role sets the tempo for the whole score: ceilings of 200 and 160 give 160. The
// score's own tempo counts only when there are no roles, and the time mode cap applies only under
// the catalog policy.
float physical_planning_tempo(const GuitarScore& score) noexcept {
    if (score.roles.empty()) return score.tempo;
    float tempo = 0.0f;
    for (std::size_t i = 0; i < score.roles.size(); ++i) {
        const GuitarRole& role = score.roles[i];
        float ceiling = role.manifest.maximum_bpm;
        if (score.policy_revision == kCatalogGuitarPolicy) {
            ceiling = least_tempo(ceiling, multiplier_cap(role.time_mode));
        }
        // The first role seeds the minimum. Starting from the initial 0 would make 0 win over any
        // positive ceiling.
        tempo = i == 0 ? ceiling : least_tempo(tempo, ceiling);
    }
    return tempo;
}

// The values are positional, so their order must follow the fields of HandBounds.
HandBounds hand_bounds(const GuitarConfiguration& c) noexcept {
    return {c.min_gate_ms,       c.sweep_ms_per_string,
            c.pick_recovery_ms,  c.pick_recovery_ms_per_string,
            c.shift_ms_per_fret, c.finger_change_ms,
            c.preparation_ms};
}

// Prices a chord change as shift, finger changes and a fixed preparation time. Say one string
// moves from fret 1 to fret 3 and another goes from fret 4 to unfretted: that is 2 + 1 = 3 changes
// and a shift of 2. At 10 ms per fret, 20 ms per finger change and 30 ms of preparation, the
// result is 20 + 60 + 30 = 110 ms.
PreparationRequirement chord_change_preparation(const fret::Fingering& from_states,
                                                const StringPitches& from_pitches,
                                                const fret::Fingering& to_states,
                                                const StringPitches& to_pitches,
                                                const HandBounds& bounds) noexcept {
    using fret::StringKind;
    bool identical = true;
    for (std::size_t s = 0; s < fret::kGuitarStrings; ++s) {
        const fret::StringState a = from_states[s];
        const fret::StringState b = to_states[s];
        if (a.kind != b.kind || (a.kind == StringKind::Fretted && a.fret != b.fret) ||
            from_pitches[s] != to_pitches[s]) {
            identical = false;
            break;
        }
    }
    if (identical) return {};

    std::uint8_t changes = 0;
    std::optional<std::uint8_t> lowest_from;
    std::optional<std::uint8_t> lowest_to;
    for (std::size_t s = 0; s < fret::kGuitarStrings; ++s) {
        const fret::StringState a = from_states[s];
        const fret::StringState b = to_states[s];
        const bool fretted_a = a.kind == StringKind::Fretted;
        const bool fretted_b = b.kind == StringKind::Fretted;
        if (fretted_a && fretted_b) {
            // A finger that moves counts twice, as a release and a new placement; one that only
            // lands or only lifts counts once.
            if (a.fret != b.fret) changes += 2;
        } else if (fretted_a || fretted_b) {
            changes += 1;
        }
        if (fretted_a && (!lowest_from || a.fret < *lowest_from)) lowest_from = a.fret;
        if (fretted_b && (!lowest_to || b.fret < *lowest_to)) lowest_to = b.fret;
    }
    // Shapes that differ only in pitch or between unfretted kinds cost nothing, not even the fixed
    // preparation time.
    if (changes == 0) return {};

    std::uint8_t shift = 0;
    // The hand's position is its lowest fretted fret. A shape with no fretted string has no
    // position, so no shift is charged to or from it.
    if (lowest_from && lowest_to) {
        shift = static_cast<std::uint8_t>(*lowest_from > *lowest_to ? *lowest_from - *lowest_to
                                                                    : *lowest_to - *lowest_from);
    }
    const std::uint64_t milliseconds = std::uint64_t{bounds.shift_ms_per_fret} * shift +
                                       std::uint64_t{bounds.finger_change_ms} * changes +
                                       std::uint64_t{bounds.preparation_ms};
    return {milliseconds, shift, changes};
}

// Tells whether a strum from its first to its last string onset fits the instructions around it.
// With one Shot over [480, 960), a sweep from 480 to 500 passes, one that starts at 490 fails, 400
// to 470 passes, and 400 to 480 fails because it runs into the Shot.
bool sweep_respects_instructions(std::span<const PlaybackInstruction> instructions,
                                 std::uint64_t onset, std::uint64_t last_onset) noexcept {
    // The first instruction that starts after the onset; the one before it,
    // if any, is the last that starts at or before it.
    const auto later = std::upper_bound(
        instructions.begin(), instructions.end(), onset,
        [](std::uint64_t tick, const PlaybackInstruction& i) { return tick < i.start_tick; });
    if (later != instructions.begin()) {
        const PlaybackInstruction& holding = *(later - 1);
        if (onset < holding.end_tick) {
            // An unknown action number gives nullopt, which equals none of the three, so no strum
            // may start under it.
            const auto action = comping_action(holding.action);
            const bool attacks = action == CompingAction::Hold || action == CompingAction::Shot ||
                                 action == CompingAction::Restrike;
            return onset == holding.start_tick && last_onset < holding.end_tick && attacks;
        }
    }
    return later == instructions.end() || last_onset < later->start_tick;
}

// Follows a Hold through the continuations that touch it and returns where the sound ends. A Hold
// over [0, 480) followed by a HoldContinuation over [480, 960) gives 960. The tick must be the
// exact start of the Hold; a tick inside it gives nullopt.
std::optional<std::uint64_t> hold_chain_end(std::span<const PlaybackInstruction> instructions,
                                            std::uint64_t tick) noexcept {
    const auto at = std::lower_bound(
        instructions.begin(), instructions.end(), tick,
        [](const PlaybackInstruction& i, std::uint64_t t) { return i.start_tick < t; });
    if (at == instructions.end() || at->start_tick != tick ||
        comping_action(at->action) != CompingAction::Hold) {
        return std::nullopt;
    }
    std::uint64_t end = at->end_tick;
    // A gap of even one tick, or any other action, ends the chain.
    for (auto next = at + 1; next != instructions.end() && next->start_tick == end &&
                             comping_action(next->action) == CompingAction::HoldContinuation;
         ++next) {
        end = next->end_tick;
    }
    return end;
}

}  // namespace arranger
