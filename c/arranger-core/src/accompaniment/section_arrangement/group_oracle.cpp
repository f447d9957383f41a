/*
 * Tests whether a window of bass notes can be played under fixed hand limits, and turns the answer
 * into per-note updates. Mapped notes become events, which go through a strict run and, if that
 * fails, through relaxed ones; the accepted run leaves its events and an optional witness in the
 * verdict. The witness then yields frets, durations and pitches, plus the notes to release and the
 * sources to lock. Two kinds of index are in play throughout: a place inside the window, and a
 * position in the full list of mapped notes, with the window's members translating the first into
 * the second.
 */
#include "arranger/accompaniment/section_arrangement/group_oracle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

constexpr std::uint8_t kPickArticulation = static_cast<std::uint8_t>(BassArticulation::Pick);
constexpr std::uint8_t kFingerArticulation = static_cast<std::uint8_t>(BassArticulation::Finger);

// Translates a place in the window into a position among the mapped notes. Results and errors of a
// run count within the window, so they pass through here before note_at.
std::uint64_t member_at(const PhysicalWindow& window, std::uint64_t index) {
    if (index >= window.members.size()) section_invariant_failed("oracle index inside its window");
    return window.members[index];
}

const MappedBassNote& note_at(std::span<const MappedBassNote> notes, std::uint64_t position) {
    if (position >= notes.size()) section_invariant_failed("window members are mapped notes");
    return notes[position];
}

std::string mode_name(BassInstrumentKind mode) {
    return std::string(bass_instrument_name(mode));
}

// floor or ceil of ticks per quarter x tempo x ms / 60000, saturating.
double ms_ticks_exact(const sequencer::Song& song, double ms) {
    // Left unrounded so that the caller chooses the direction: 480 ticks per quarter at 120 bpm
    // and 32 ms give 30.72.
    return static_cast<double>(song.ticks_per_quarter) * static_cast<double>(song.tempo_bpm) * ms /
           60000.0;
}

// A run that passed and sounds every recurring note alike, and every fixed
// note at its mapped pitch.
bool consistent_candidate(const ReachabilityRun& run, const PhysicalWindow& window,
                          std::span<const MappedBassNote> notes, const SourceBassMap& sources) {
    // The first sounding of a source note fixes the pitch that its later soundings have to repeat.
    std::map<SourceNoteKey, std::optional<std::uint8_t>> pitches;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        std::uint64_t index = i;
        if (run.result && *run.result && i < (*run.result)->reachability.positions.size()) {
            // With a witness, event i belongs to the input its position names, which can differ
            // from i when notes were omitted. Without one, the event's own index is used.
            index = (*run.result)->reachability.positions[i].input_index;
        }
        const MappedBassNote& note = note_at(notes, member_at(window, index));
        const auto& pitch = run.events[i].pitch;
        const auto [slot, inserted] =
            pitches.emplace(SourceNoteKey{note.source_key, note.note_index}, pitch);
        if (!inserted && slot->second != pitch) return false;
        // Physical sources may move to another pitch as long as all their soundings agree; the
        // others have to keep the mapped one.
        if (!source_of(sources, note.source_key).physical && note.pitch != pitch) return false;
    }
    return true;
}

}  // namespace

// The flag is the only thing that varies between runs; it goes into both sets of limits.
BassHandSettings oracle_hand_settings(bool run_flag) noexcept {
    const std::uint8_t flag = run_flag ? 1 : 0;
    BassHandSettings settings;
    settings.phrase_release_ms = 0;
    settings.plucked = BassHandLimits{30, 60, 8, 18, 4, 12, BassTechnique::Fingerstyle, flag};
    settings.acoustic = BassHandLimits{35, 70, 10, 28, 3, 12, BassTechnique::Fingerstyle, flag};
    settings.retained_gate_percent = 100;
    return settings;
}

ReachabilityRun reachability_run(const sequencer::Song& song, BassInstrumentKind mode,
                                 std::vector<BassEvent> events, bool flag) {
    ReachabilityRun run;
    run.result = admit_catalog_reachability_owned(song, mode, events, song.tempo_bpm,
                                                  oracle_hand_settings(flag));
    // The move has to follow the admission, which is given this same vector. The run thus keeps
    // the events as they stand after that call.
    run.events = std::move(events);
    return run;
}

std::uint64_t admission_error_index(const BassTempoRealizationError& error) noexcept {
    switch (error.kind) {
        case BassTempoRealizationError::Kind::ReferenceChanged:
            return error.index;
        case BassTempoRealizationError::Kind::NotReachable:
            return error.fretboard.index;
        case BassTempoRealizationError::Kind::ContourViolation:
            return error.earlier;
        default:
            // Other kinds yield index 0, so the caller reports the window's first member.
            return 0;
    }
}

std::string optional_pitch_text(const std::optional<std::uint8_t>& pitch) {
    if (!pitch) return "None";
    return fmt::format("Some({})", *pitch);
}

// Emits one event per member, in member order. The relaxing loop in consult_group_oracle depends
// on this, since it edits event i from member i.
std::vector<BassEvent> window_events(const PhysicalWindow& window,
                                     std::span<const MappedBassNote> notes,
                                     const SourceBassMap& sources) {
    std::vector<BassEvent> events;
    events.reserve(window.members.size());
    for (const std::uint64_t member : window.members) {
        const MappedBassNote& note = note_at(notes, member);
        bool pick = false;
        // Pick mode picks every note. Finger mode keeps a picked articulation only for notes of
        // physical sources, and the remaining cases are fingered.
        if (window.mode == BassInstrumentKind::Pick) {
            pick = true;
        } else if (window.mode == BassInstrumentKind::Finger &&
                   source_of(sources, note.source_key).physical) {
            pick = is_picked(note.articulation);
        }
        BassEvent event;
        event.chord_id = note.chord_label;
        event.section_id = note.occurrence_label;
        event.tick = note.tick;
        event.duration_ticks = note.duration;
        event.pitch = note.pitch;
        event.accent = note.accent;
        event.role = note.role;
        event.articulation = pick ? kPickArticulation : kFingerArticulation;
        event.section_role = note.section_role;
        event.velocity = note.velocity;
        events.push_back(std::move(event));
    }
    return events;
}

std::string oracle_context(std::span<const MappedBassNote> notes, const SourceBassMap& sources,
                           std::uint64_t position) {
    // Shows up to eleven notes, five of them before the failing one where possible. Position 7 of
    // 20 gives notes 2 to 12, while position 3 gives 0 to 10.
    const std::uint64_t first = position < 5 ? 0 : position - 5;
    const std::uint64_t end = std::min<std::uint64_t>(notes.size(), first + 11);
    std::string text;
    for (std::uint64_t i = first; i < end; ++i) {
        const MappedBassNote& note = notes[i];
        const BassEvent& written = written_note(sources, note);
        if (!text.empty()) text += "; ";
        // An asterisk marks the failing note. Pitches read written->mapped, but the gate shows the
        // mapped duration first and the written one in brackets.
        text += fmt::format("{}{}:{}@{} {}->{}/gate{}({})/{}/accent{}", i == position ? "*" : "",
                            note.source_key, note.note_index, note.tick,
                            optional_pitch_text(written.pitch), optional_pitch_text(note.pitch),
                            note.duration, written.duration_ticks,
                            bass_note_role_name(written.role), written.accent != 0);
    }
    return text;
}

// Tries the strict form first and returns at once if it passes. Otherwise it prefers a consistent
// strict run with the pass flag, then the relaxed run, then in the maximum-tempo pass a relaxed
// run with the flag. Only the strict success sets satisfied, which witness_updates uses to choose
// durations.
OracleVerdict consult_group_oracle(const sequencer::Song& song, const PhysicalWindow& window,
                                   std::span<const MappedBassNote> notes,
                                   const SourceBassMap& sources, const SourceNoteSet& selected,
                                   bool max_tempo_pass) {
    const std::vector<BassEvent> events = window_events(window, notes, sources);
    std::vector<BassEvent> strict = events;
    // Strict means that every note counts as accented, whatever its mapped accent.
    for (BassEvent& event : strict) event.accent = 1;

    OracleVerdict verdict;
    ReachabilityRun strict_run = reachability_run(song, window.mode, strict, false);
    if (strict_run.result) {
        verdict.events = std::move(strict_run.events);
        // A run can succeed without a witness; witness_updates then returns nothing.
        if (*strict_run.result) verdict.witness = (*strict_run.result)->reachability;
        verdict.satisfied = true;
        return verdict;
    }
    {
        const BassTempoRealizationError& error = strict_run.result.error();
        const std::uint64_t member = member_at(window, admission_error_index(error));
        const MappedBassNote& note = note_at(notes, member);
        // Stays set even if a later run is accepted, so the caller can still see which note broke
        // the strict form.
        verdict.strict_failure = member;
        verdict.message = fmt::format(
            "{} source {} note {} at tick {} pitch {}: {}", mode_name(window.mode), note.source_key,
            note.note_index, note.tick, optional_pitch_text(note.pitch), error.to_string());
    }

    // Relaxed: fixed notes must stay; physical notes may lose up to 32 ms of
    // their written length, never more than half of it.
    std::vector<BassEvent> relaxed = events;
    const std::uint64_t limit =
        base::sat_cast<std::uint64_t>(std::floor(ms_ticks_exact(song, 32.0)));
    const std::size_t shared = std::min(relaxed.size(), window.members.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const MappedBassNote& note = note_at(notes, window.members[i]);
        const SourceBass& source = source_of(sources, note.source_key);
        if (!source.physical) {
            // Fixed notes keep their mapped duration as well, since the loop moves on before the
            // shortening below.
            relaxed[i].accent = 1;
            continue;
        }
        // Outside the maximum-tempo pass all physical notes are accented here. Inside it only the
        // selected ones are, and the rest keep their mapped accent.
        if (!max_tempo_pass || selected.contains(SourceNoteKey{note.source_key, note.note_index})) {
            relaxed[i].accent = 1;
        }
        const std::uint64_t d = written_note(sources, note).duration_ticks;
        // Starts from the written duration, not the mapped one. With a limit of 30, 100 ticks
        // become 70; 40 ticks stop at 20, and 41 at 21, because the half is rounded up. The inner
        // min keeps the unsigned subtraction from wrapping.
        relaxed[i].duration_ticks = std::max(d - std::min(d, limit), d / 2 + d % 2);
    }

    std::optional<ReachabilityRun> candidate;
    if (max_tempo_pass) {
        ReachabilityRun run = reachability_run(song, window.mode, strict, true);
        if (run.result && consistent_candidate(run, window, notes, sources)) {
            candidate = std::move(run);
        }
    }

    // Runs even when a candidate was found, so relaxed_failure and its message are recorded either
    // way.
    ReachabilityRun relaxed_run = reachability_run(song, window.mode, relaxed, false);
    if (!relaxed_run.result) {
        const BassTempoRealizationError& error = relaxed_run.result.error();
        const std::uint64_t member = member_at(window, admission_error_index(error));
        verdict.relaxed_failure = member;
        verdict.message =
            fmt::format("{}; {}", error.to_string(), oracle_context(notes, sources, member));
    }

    ReachabilityRun accepted;
    if (candidate) {
        accepted = std::move(*candidate);
    } else if (relaxed_run.result) {
        accepted = std::move(relaxed_run);
    } else if (max_tempo_pass) {
        accepted = reachability_run(song, window.mode, relaxed, true);
    } else {
        // The rerun with the pass flag clear is the relaxed run itself.
        accepted = std::move(relaxed_run);
    }

    if (!accepted.result) {
        const BassTempoRealizationError& error = accepted.result.error();
        const std::uint64_t member = member_at(window, admission_error_index(error));
        // Replaces the earlier messages with the failure of the last run tried, and leaves the
        // verdict without events or witness.
        verdict.message =
            fmt::format("{} at mapped note {}: {}; {}", mode_name(window.mode), member,
                        error.to_string(), oracle_context(notes, sources, member));
        return verdict;
    }
    verdict.events = std::move(accepted.events);
    if (*accepted.result) verdict.witness = (*accepted.result)->reachability;
    return verdict;
}

// Reads the witness in two passes: omitted notes first, then the positions paired with the
// verdict's events. Updates are only collected here; the mapped notes stay untouched.
WitnessUpdates witness_updates(const sequencer::Song& song, const PhysicalWindow& window,
                               const OracleVerdict& verdict, const SourceBassMap& sources,
                               std::span<const MappedBassNote> notes) {
    WitnessUpdates out;
    if (!verdict.witness) return out;
    const BassReachability& witness = *verdict.witness;
    for (const std::uint64_t index : witness.omitted) {
        const MappedBassNote& note = note_at(notes, member_at(window, index));
        if (source_of(sources, note.source_key).physical) {
            // An omitted physical note is released alone, whereas an omitted fixed note reports
            // its whole source as locked.
            out.released.emplace_back(note.source_key, note.note_index);
        } else {
            out.locked.push_back(note.source_key);
        }
    }
    const double shift_ms = window.mode == BassInstrumentKind::Acoustic ? 28.0 : 18.0;
    const std::size_t count = std::min(witness.positions.size(), verdict.events.size());
    for (std::size_t i = 0; i < count; ++i) {
        const BassPosition& entry = witness.positions[i];
        const std::uint64_t member = member_at(window, entry.input_index);
        const MappedBassNote& note = note_at(notes, member);
        const SourceBass& source = source_of(sources, note.source_key);
        out.frets.emplace_back(member, entry.state);

        std::uint64_t u = written_note(sources, note).duration_ticks;
        // Only a held note with a successor needs time for a shift; others keep the full written
        // duration.
        if (i + 1 < witness.positions.size() && witness_held(entry.state)) {
            const BassPosition& next = witness.positions[i + 1];
            const int frets = std::abs(static_cast<int>(witness_fret(next.state)) -
                                       static_cast<int>(witness_fret(entry.state)));
            const std::uint64_t shift = base::sat_cast<std::uint64_t>(std::ceil(
                static_cast<double>(song.ticks_per_quarter) * static_cast<double>(song.tempo_bpm) *
                static_cast<double>(frets) * shift_ms / 60000.0));
            // Time between the note's end and the next start already serves the shift, so only the
            // shortfall is cut. At 480 ticks per quarter and 120 bpm, three frets at 18 ms need
            // 51.84, rounded up to 52 ticks. A 470-tick note at tick 0 before a start at 480
            // leaves a gap of 10, loses 42 and ends at 428.
            const std::uint64_t gap = base::sat_sub(next.start_tick, base::sat_add(note.tick, u));
            u -= std::min(u, base::sat_sub(shift, gap));
        }
        // The strict run passed with the mapped durations, so the written length and any cut are
        // discarded.
        if (verdict.satisfied) u = note.duration;
        const auto& pitch = verdict.events[i].pitch;
        if (!pitch) section_invariant_failed("pitched physical projection");
        out.updates.push_back(WitnessUpdate{note.source_key, note.note_index, member, u, *pitch});
        // A fixed source whose note would change in pitch or length is reported as locked. The
        // update is still listed, and a key can appear several times.
        if (!source.physical && (!note.pitch || *note.pitch != *pitch || note.duration != u)) {
            out.locked.push_back(note.source_key);
        }
    }
    return out;
}

}  // namespace arranger
