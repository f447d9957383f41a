/*
 * Decides whether a bass line can be played on the chosen instrument at a given tempo, and adapts
 * it where the rules allow. admit_bass_at_tempo tries three stages of growing freedom: the notes
 * as written, octave moves, early releases. admit_catalog_reachability first plans at the fastest
 * tempo to settle which notes stay and at which pitch, then realises that selection at the song's
 * tempo and maps the indices back to the caller's list. The caller's events are replaced only on
 * success. An empty optional in a successful result means that no hand limits were selected.
 */
#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/accompaniment/playability/fretboard/solving.hpp"
#include "arranger/bassline/line.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

constexpr std::uint8_t kPick = static_cast<std::uint8_t>(BassArticulation::Pick);
constexpr std::uint8_t kFinger = static_cast<std::uint8_t>(BassArticulation::Finger);

// Every field but the duration.
bool same_written_note(const BassEvent& a, const BassEvent& b) {
    return a.tick == b.tick && a.velocity == b.velocity && a.accent == b.accent &&
           a.pitch == b.pitch && a.role == b.role && a.articulation == b.articulation &&
           a.chord_id == b.chord_id && a.section_id == b.section_id &&
           a.section_role == b.section_role;
}

// Returns the index of the first note that differs in more than duration. If one list is a prefix
// of the other, that is the shorter length: 5 events against 4 give 4.
std::optional<std::uint64_t> first_reference_difference(std::span<const BassEvent> events,
                                                        std::span<const BassEvent> reference) {
    const std::size_t shared = std::min(events.size(), reference.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (!same_written_note(events[i], reference[i])) return i;
    }
    if (events.size() != reference.size()) return shared;
    return std::nullopt;
}

bool holds_held_notes(std::span<const BassEvent> events) {
    return std::any_of(events.begin(), events.end(), [](const BassEvent& event) {
        return event.articulation == static_cast<std::uint8_t>(BassArticulation::Legato) ||
               event.articulation == static_cast<std::uint8_t>(BassArticulation::Sustain);
    });
}

BassTempoRealizationError contour_error(const ContourViolation& violation) {
    return BassTempoRealizationError::contour_violation(
        std::nullopt, violation.rule, violation.earlier, violation.later, violation.interval);
}

}  // namespace

std::vector<std::uint64_t> solved_event_indices(std::span<const BassPosition> positions) {
    std::vector<std::uint64_t> indices;
    indices.reserve(positions.size());
    for (const BassPosition& position : positions) indices.push_back(position.input_index);
    return indices;
}

// Lists the events whose solved pitch differs from the given one. An event without a pitch counts
// as changed, and an index past the events voids the result.
std::optional<std::vector<std::uint64_t>> repitched_event_indices(
    std::span<const BassPosition> positions, std::span<const BassEvent> events) {
    std::vector<std::uint64_t> indices;
    for (const BassPosition& position : positions) {
        if (position.input_index >= events.size()) return std::nullopt;
        const BassEvent& event = events[position.input_index];
        if (!event.pitch || *event.pitch != position.state.pitch) {
            indices.push_back(position.input_index);
        }
    }
    return indices;
}

// Pairs entry i of kept with entry i of solved and takes the solved pitch, while timing and
// duration stay as in events. Notes shortened while planning at the fastest tempo thus get their
// own length back.
std::optional<std::vector<BassEvent>> rebuild_admitted_events(std::span<const std::uint64_t> kept,
                                                              std::span<const BassEvent> events,
                                                              std::span<const BassEvent> solved,
                                                              bool allow_pick) {
    const std::size_t count = std::min(kept.size(), solved.size());
    std::vector<BassEvent> rebuilt;
    rebuilt.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (kept[i] >= events.size()) return std::nullopt;
        BassEvent event = events[kept[i]];
        event.pitch = solved[i].pitch;
        if (event.articulation == kPick && !allow_pick) event.articulation = kFinger;
        rebuilt.push_back(std::move(event));
    }
    return rebuilt;
}

// Tests each pair of neighbouring surviving notes, where positions[k] must describe realized[k],
// and returns the first breach. Fewer than two notes have no contour to break. A missing pitch or
// a stray index ends the whole check with no violation, not just that pair.
std::optional<ContourViolation> check_written_contour(std::span<const BassEvent> written,
                                                      std::span<const BassEvent> realized,
                                                      const BassReachability& reachability) {
    const auto& positions = reachability.positions;
    if (positions.size() < 2 || realized.size() < 2) return std::nullopt;
    const std::size_t pairs = std::min(positions.size(), realized.size()) - 1;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::uint64_t from = positions[k].input_index;
        const std::uint64_t to = positions[k + 1].input_index;
        if (!realized[k].pitch || !realized[k + 1].pitch || from >= written.size() ||
            to >= written.size() || !written[from].pitch || !written[to].pitch) {
            return std::nullopt;
        }
        const int r =
            static_cast<int>(*realized[k + 1].pitch) - static_cast<int>(*realized[k].pitch);
        const int w = static_cast<int>(*written[to].pitch) - static_cast<int>(*written[from].pitch);
        const auto size = static_cast<std::uint64_t>(std::abs(r));
        const auto has_role = [&](std::uint8_t role) {
            return written[from].role == role || written[to].role == role;
        };
        // An approach note must land within 2 semitones of the next note, whatever the written
        // interval was.
        if (realized[k].role == kBassRoleApproach && std::abs(r) >= 3) {
            return ContourViolation{kContourApproachRule, from, to, size};
        }
        // A written 40 to 43 realised as 40 to 31 gives w 3 and r -9: a small interval became a
        // leap, which is refused.
        if (has_role(kBassRoleOther) && std::abs(r) >= 8 && std::abs(w) <= 7) {
            return ContourViolation{kContourPassingRule, from, to, size};
        }
        // Applies only if no note was left out between the two. The sign counts: an octave up
        // turned into an octave down is a breach.
        if (to == from + 1 && has_role(kBassRoleOctave) && r != w && std::abs(w) == 12) {
            return ContourViolation{kContourOctaveRule, from, to, size};
        }
    }
    return std::nullopt;
}

// On success events holds the playable line; on an error or an empty result it keeps its old
// content, because the solvers work on a copy.
BassAdmissionOutcome admit_bass_at_tempo(const sequencer::Song& song, BassInstrument instrument,
                                         std::vector<BassEvent>& events,
                                         const BassHandSettings& settings, float tempo) {
    auto selected = select_bass_hand_limits(instrument, events, settings);
    if (!selected) return std::unexpected(selected.error());
    if (!*selected) return std::optional<AdmittedBass>{};
    const BassHandLimits limits = **selected;

    // The written notes as they are.
    BassHandLimits exact = limits;
    exact.octave_free = 0;
    std::vector<BassEvent> attempt = events;
    auto solved = solve_bass_fretboard_reachability(exact, song, attempt, 0, 100, true, tempo);
    // The solver may alter the list it is given, so success alone is not enough: the copy must
    // still equal the original.
    if (solved && attempt == events && !check_written_contour(events, attempt, *solved)) {
        return AdmittedBass{std::move(*solved), exact};
    }

    // Held notes may move by octaves.
    if (holds_held_notes(events)) {
        attempt = events;
        solved = solve_bass_fretboard_reachability(limits, song, attempt, 0, 100, true, tempo);
        // Equal size means that no note was given up at this stage; the release plan below has no
        // such test.
        if (solved && attempt.size() == events.size() &&
            !check_written_contour(events, attempt, *solved)) {
            events = std::move(attempt);
            return AdmittedBass{std::move(*solved), limits};
        }
    }

    // Early releases give the hand its shifts.
    attempt = events;
    solved = plan_bass_fretboard_with_release(limits, song, attempt, settings.phrase_release_ms,
                                              settings.retained_gate_percent, tempo);
    if (!solved) {
        return std::unexpected(
            BassTempoRealizationError::not_reachable(solved.error(), limits.technique, instrument));
    }
    // This is the last stage, so a contour breach is now an error instead of a reason to try on.
    if (auto violation = check_written_contour(events, attempt, *solved)) {
        return std::unexpected(contour_error(*violation));
    }
    events = std::move(attempt);
    return AdmittedBass{std::move(*solved), limits};
}

BassAdmissionOutcome admit_catalog_reachability(
    const sequencer::Song& song, BassInstrument instrument, std::vector<BassEvent>& events,
    std::span<const BassEvent> reference, float maximum_tempo, const BassHandSettings& settings) {
    auto selected = select_bass_hand_limits(instrument, events, settings);
    if (!selected) return std::unexpected(selected.error());
    if (!*selected) return std::optional<AdmittedBass>{};
    const BassHandLimits limits = **selected;
    const auto unreachable = [&](BassFretboardError error) {
        return std::unexpected(BassTempoRealizationError::not_reachable(
            std::move(error), limits.technique, instrument));
    };

    // The finiteness test is needed because both comparisons are false for NaN. The maximum may
    // not lie below the song's tempo, since the selection made at the maximum is then realised at
    // that tempo.
    if (!std::isfinite(maximum_tempo) || maximum_tempo > kMaxTempoCeilingBpm ||
        maximum_tempo < song.tempo_bpm) {
        return unreachable(BassFretboardError::invalid_options(
            "maximum planning tempo must cover the active clock and be at most 320 BPM"));
    }
    // Planning reads the reference and realisation reads events, so an index must mean the same
    // note in both. Durations are exempt and may differ.
    if (auto index = first_reference_difference(events, reference)) {
        return std::unexpected(BassTempoRealizationError::reference_changed(*index));
    }

    // Plan at the fastest tempo: which notes stay, in which octave.
    const bool acoustic = instrument == BassInstrument::Acoustic;
    sequencer::Song fastest = song;
    fastest.tempo_bpm = maximum_tempo;
    std::vector<BassEvent> planned = clone_bass_events(reference);
    // The acoustic bass is planned without the pick; the original articulation is put back near
    // the end.
    if (acoustic) {
        for (BassEvent& event : planned) {
            if (event.articulation == kPick) event.articulation = kFinger;
        }
    }
    auto plan = admit_bass_at_tempo(fastest, instrument, planned, settings, maximum_tempo);
    if (!plan) return std::unexpected(plan.error());
    if (!*plan) return std::optional<AdmittedBass>{};

    const std::vector<std::uint64_t> kept = solved_event_indices((*plan)->reachability.positions);
    auto active = rebuild_admitted_events(kept, events, planned, !acoustic);
    if (!active) {
        return unreachable(
            BassFretboardError::invalid_timeline("solved position outside the bass events"));
    }

    // Realize exactly that selection at the song's tempo.
    BassHandLimits exact = limits;
    exact.octave_free = 0;
    std::vector<BassEvent> realized = *active;
    auto solved =
        solve_bass_fretboard_reachability(exact, song, realized, 0, 100, true, song.tempo_bpm);
    // A solve that changed any note counts as failed too; the retry starts from the active list
    // again and may release notes early.
    if (!solved || realized != *active) {
        realized = *active;
        solved = plan_bass_fretboard_with_release(exact, song, realized, settings.phrase_release_ms,
                                                  settings.retained_gate_percent, song.tempo_bpm);
        if (!solved) return unreachable(solved.error());
    }
    // The plan at the fastest tempo settled which notes stay, so losing another one at the song's
    // tempo is an error.
    if (!solved->omitted.empty() || realized.size() != kept.size()) {
        return std::unexpected(BassTempoRealizationError::active_tempo_removes_note());
    }

    // Back to the admitted list's indices.
    BassReachability mapped = std::move(*solved);
    // The solver counted within the compact list of survivors: with kept {0, 2, 3}, its index 1 is
    // event 2.
    for (BassPosition& position : mapped.positions) {
        if (position.input_index >= kept.size()) {
            return unreachable(
                BassFretboardError::invalid_timeline("solved position outside the bass events"));
        }
        position.input_index = kept[position.input_index];
    }
    for (BassShortening& shortening : mapped.shortened) {
        if (shortening.index >= kept.size()) {
            return unreachable(
                BassFretboardError::invalid_timeline("solved position outside the bass events"));
        }
        shortening.index = kept[shortening.index];
    }
    // These need no mapping, since the plan ran on the full reference, whose indices match events.
    mapped.omitted = (*plan)->reachability.omitted;
    auto repitched = repitched_event_indices(mapped.positions, events);
    if (!repitched) {
        return unreachable(
            BassFretboardError::invalid_timeline("solved position outside the bass events"));
    }
    mapped.reregistered = std::move(*repitched);
    for (std::size_t k = 0; k < realized.size(); ++k) {
        realized[k].articulation = events[mapped.positions[k].input_index].articulation;
    }

    if (auto violation = check_written_contour(events, realized, mapped)) {
        return std::unexpected(contour_error(*violation));
    }
    // The checks are all behind this point, so no error return leaves a half-changed list.
    events = std::move(realized);
    return AdmittedBass{std::move(mapped), limits};
}

// Uses a snapshot of events as the reference, so the plan works from the same durations as the
// realisation.
BassAdmissionOutcome admit_catalog_reachability_owned(const sequencer::Song& song,
                                                      BassInstrument instrument,
                                                      std::vector<BassEvent>& events,
                                                      float maximum_tempo,
                                                      const BassHandSettings& settings) {
    const std::vector<BassEvent> reference = clone_bass_events(events);
    return admit_catalog_reachability(song, instrument, events, reference, maximum_tempo, settings);
}

}  // namespace arranger
