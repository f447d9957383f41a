/*
 * Places the bass notes of source sections on the performance timeline and supplies the checks
 * made on them there. map_source_bass copies the sounding notes of each occurrence into one list
 * sorted by tick; group_hand_runs splits that list into runs by playing technique,
 * contour_preserved compares realized with written steps inside those runs, and
 * technique_change_notes words the remarks about the joins. Mapped notes point back to their
 * source by key and note index, while groups, boundaries and witnesses refer to positions in the
 * mapped list. That list must therefore keep its order while they are in use.
 */
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/section_arrangement/chord_labels.hpp"
#include "arranger/accompaniment/section_arrangement/note_counts.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {
namespace {

// Events store their role as a plain byte, so the enum is converted before it is compared.
constexpr std::uint8_t role_code(BassNoteRole role) noexcept {
    return static_cast<std::uint8_t>(role);
}

// Widens to int before subtracting, so a downward step is negative: 40 to 35 gives -5. String and
// fret distances use it too.
int pitch_step(std::uint8_t from, std::uint8_t to) noexcept {
    return static_cast<int>(to) - static_cast<int>(from);
}

// Ends the program on an empty pitch. Callers use it where group membership already implies a
// pitch.
std::uint8_t required_pitch(const std::optional<std::uint8_t>& pitch) {
    if (!pitch) section_invariant_failed("a kept group member has a written and a realized pitch");
    return *pitch;
}

// ceil(ticks per quarter x tempo x ms / 60000), saturating.
std::uint64_t ms_ticks(const sequencer::Song& song, double ms) {
    // For example, 480 ticks per quarter at 120 bpm and 30 ms give 28.8, which is rounded up to 29
    // ticks.
    const double ticks = static_cast<double>(song.ticks_per_quarter) *
                         static_cast<double>(song.tempo_bpm) * ms / 60000.0;
    return base::sat_cast<std::uint64_t>(std::ceil(ticks));
}

}  // namespace

std::string bass_note_role_name(std::uint8_t role) {
    // The names are indexed by the role number, so their order has to follow BassNoteRole. A
    // number beyond the table is printed as it is: 8 gives "8".
    static constexpr const char* kNames[] = {"Root",        "Fifth",    "Octave",    "Third",
                                             "PassingTone", "Approach", "GhostNote", "Sustain"};
    if (role < std::size(kNames)) return kNames[role];
    return fmt::format("{}", role);
}

// An accented note does not count, whatever its role. Projection uses this test to decide which
// notes may be left out.
bool is_weak_ornament(const BassEvent& event) noexcept {
    return event.accent == 0 && (event.role == role_code(BassNoteRole::PassingTone) ||
                                 event.role == role_code(BassNoteRole::Approach) ||
                                 event.role == role_code(BassNoteRole::GhostNote));
}

// Reports a broken internal rule and aborts, unlike bad input, which is returned as a BandError.
// The length is passed to the format because a string_view need not end in a zero byte.
void section_invariant_failed(std::string_view what) {
    std::fprintf(stderr, "section bass admission invariant broken: %.*s\n",
                 static_cast<int>(what.size()), what.data());
    std::abort();
}

// A missing key aborts, because the keys used here come from mapped notes, whose source was found
// during mapping. Use find where absence is a normal case.
const SourceBass& source_of(const SourceBassMap& sources, std::string_view key) {
    const auto found = sources.find(key);
    if (found == sources.end()) section_invariant_failed("every mapped note has its source");
    return found->second;
}

SourceBass& source_of(SourceBassMap& sources, std::string_view key) {
    const auto found = sources.find(key);
    if (found == sources.end()) section_invariant_failed("every mapped note has its source");
    return found->second;
}

// Returns the note as it was written, even if its realized slot has since been moved or dropped.
const BassEvent& written_note(const SourceBassMap& sources, const MappedBassNote& note) {
    const SourceBass& source = source_of(sources, note.source_key);
    if (note.note_index >= source.written.size()) {
        section_invariant_failed("every note index lies inside its source");
    }
    return source.written[note.note_index];
}

BandError admission_message(std::string_view text) {
    return BandError::options(std::string(text));
}

std::expected<std::vector<MappedBassNote>, BandError> map_source_bass(
    const SourceBassMap& sources, std::span<const sequencer::PerformedPart> occurrences,
    bool keep_source_labels) {
    const auto missing = [] { return admission_message("occurrence has no source bass"); };
    // First pass: counts the sounding notes over all occurrences, a repeated section once per
    // occurrence, so that add_note_counts can refuse a total before the list is allocated.
    NoteCounts totals;
    for (const sequencer::PerformedPart& occurrence : occurrences) {
        const auto found = sources.find(occurrence.section_id);
        if (found == sources.end()) return std::unexpected(missing());
        std::uint64_t sounding = 0;
        for (const auto& slot : found->second.realized) sounding += slot.has_value() ? 1 : 0;
        auto added = add_note_counts(totals, sounding, 0);
        if (!added) return std::unexpected(std::move(added.error()));
        totals = *added;
    }

    std::vector<MappedBassNote> notes;
    notes.reserve(totals.bass);
    for (const sequencer::PerformedPart& occurrence : occurrences) {
        const auto found = sources.find(occurrence.section_id);
        if (found == sources.end()) return std::unexpected(missing());
        std::optional<SectionOccurrence> labelled;
        std::string label = occurrence.section_id;
        // With keep_source_labels the section and chord ids are used directly. Otherwise the
        // occurrence is converted and the labels name the performance step; repetition counts from
        // zero, so the first pass through step "a" becomes "performance-section:a:1".
        if (!keep_source_labels) {
            auto converted = section_occurrence_from_part(occurrence);
            if (!converted) return std::unexpected(std::move(converted.error()));
            labelled = std::move(*converted);
            label = fmt::format("performance-section:{}:{}", occurrence.step_id,
                                base::sat_add<std::uint64_t>(occurrence.repetition, 1));
        }
        const auto& realized = found->second.realized;
        for (std::uint64_t i = 0; i < realized.size(); ++i) {
            // Dropped slots are skipped but still counted by i, so note_index stays valid for both
            // the written and the realized list. Slots A, dropped, C give indexes 0 and 2.
            if (!realized[i]) continue;
            const BassEvent& event = *realized[i];
            // Checked by subtraction so that the test itself cannot wrap. A note at tick 240 in an
            // occurrence starting at 3840 lands at 4080.
            if (event.tick > UINT64_MAX - occurrence.performance_start) {
                return std::unexpected(admission_message("source bass mapping overflows"));
            }
            MappedBassNote note;
            // The mapped note is a copy of the realized event. A later change to the source does
            // not reach it, so the list has to be mapped again to show new pitches or durations.
            note.source_key = occurrence.section_id;
            note.note_index = i;
            note.chord_label =
                labelled ? performance_chord_label(*labelled, event.chord_id) : event.chord_id;
            note.occurrence_label = label;
            note.tick = event.tick + occurrence.performance_start;
            note.duration = event.duration_ticks;
            note.pitch = event.pitch;
            note.accent = event.accent;
            note.role = event.role;
            note.articulation = event.articulation;
            note.section_role = event.section_role;
            note.velocity = event.velocity;
            notes.push_back(std::move(note));
        }
    }
    // The sort is stable, so notes on the same tick keep occurrence order and, within an
    // occurrence, their note order.
    stable_sort_by(
        notes, [](const MappedBassNote& a, const MappedBassNote& b) { return a.tick < b.tick; });
    return notes;
}

// Collects the positions of pitched, audible, non-synth notes into groups that share one
// technique. Finger 0, acoustic 1, finger 2, pick 3 give the groups {0, 2}, {1} and {3}, with one
// boundary from 2 to 3.
HandRuns group_hand_runs(std::span<const MappedBassNote> notes, const SourceBassMap& sources) {
    HandRuns runs;
    // These are indexes and not pointers, because adding a group may move the vector's storage.
    std::optional<std::size_t> acoustic;
    std::optional<std::size_t> current;
    for (std::uint64_t position = 0; position < notes.size(); ++position) {
        const MappedBassNote& note = notes[position];
        const SourceBass& source = source_of(sources, note.source_key);
        if (!note.pitch || note.velocity == 0 || source.instrument == BassInstrumentKind::Synth) {
            continue;
        }
        BassInstrumentKind mode = source.instrument;
        // A finger source with mixed technique is decided note by note from the articulation;
        // other instruments have one mode for the whole source.
        if (mode == BassInstrumentKind::Finger && source.mixed_technique) {
            mode = is_picked(note.articulation) ? BassInstrumentKind::Pick
                                                : BassInstrumentKind::Finger;
        }
        // All acoustic notes join a single group, however far apart they are, and they neither end
        // the current electric run nor create a boundary.
        if (mode == BassInstrumentKind::Acoustic) {
            if (!acoustic) {
                acoustic = runs.groups.size();
                runs.groups.push_back(HandGroup{{}, BassInstrumentKind::Acoustic});
            }
            runs.groups[*acoustic].members.push_back(position);
            continue;
        }
        if (current && runs.groups[*current].mode == mode) {
            runs.groups[*current].members.push_back(position);
            continue;
        }
        // The boundary is recorded before current changes, as it needs the last member of the run
        // that ends here. The first run has none before it.
        if (current) {
            runs.boundaries.push_back(
                TechniqueBoundary{runs.groups[*current].members.back(), position});
        }
        current = runs.groups.size();
        runs.groups.push_back(HandGroup{{position}, mode});
    }
    return runs;
}

// Compares neighbouring notes of each group and returns false as soon as a role-bound step is
// lost. Pitches are read from the sources and not from the mapped notes, so the result reflects
// changes made after mapping.
bool contour_preserved(const SourceBassMap& sources, std::span<const MappedBassNote> notes,
                       std::span<const HandGroup> groups) {
    for (const HandGroup& group : groups) {
        const BassEvent* previous_written = nullptr;
        const BassEvent* previous_realized = nullptr;
        for (const std::uint64_t member : group.members) {
            if (member >= notes.size()) section_invariant_failed("group members are mapped notes");
            const MappedBassNote& note = notes[member];
            const SourceBass& source = source_of(sources, note.source_key);
            if (note.note_index >= source.written.size() ||
                note.note_index >= source.realized.size()) {
                section_invariant_failed("every note index lies inside its source");
            }
            const auto& realized = source.realized[note.note_index];
            // A dropped note is passed over without resetting the previous one, so the notes on
            // either side of it are compared with each other.
            if (!realized) continue;
            const BassEvent& written = source.written[note.note_index];
            if (previous_written) {
                const int w = pitch_step(required_pitch(previous_written->pitch),
                                         required_pitch(written.pitch));
                const int r = pitch_step(required_pitch(previous_realized->pitch),
                                         required_pitch(realized->pitch));
                const auto either = [&](BassNoteRole role) {
                    return previous_written->role == role_code(role) ||
                           written.role == role_code(role);
                };
                // The note after an approach must be realized within two semitones. This looks at
                // the realized step alone: an approach at 51 followed by 40 steps by -11 and
                // fails.
                if (previous_written->role == role_code(BassNoteRole::Approach) &&
                    std::abs(r) > 2) {
                    return false;
                }
                // A written leap of exactly one octave must keep both size and direction. Written
                // 40 to 52 but realized 40 to 40 gives w = 12 and r = 0, which fails.
                if (either(BassNoteRole::Octave) && std::abs(w) == 12 && r != w) return false;
                // Around a passing tone, a written step of at most seven semitones may not grow to
                // eight or more. Written 40 to 43 but realized 52 to 43 gives r = -9, which fails.
                if (either(BassNoteRole::PassingTone) && std::abs(w) <= 7 && std::abs(r) >= 8) {
                    return false;
                }
            }
            previous_written = &written;
            previous_realized = &*realized;
        }
    }
    return true;
}

// Writes one remark per boundary, using the string and fret recorded in the witness for the notes
// on both sides. The remarks only describe; a transition that does not fit is not an error here.
std::vector<std::string> technique_change_notes(std::span<const TechniqueBoundary> boundaries,
                                                std::span<const MappedBassNote> notes,
                                                const FretWitnessMap& witness,
                                                const sequencer::Song& song) {
    std::vector<std::string> texts;
    texts.reserve(boundaries.size());
    for (const TechniqueBoundary& boundary : boundaries) {
        if (boundary.last >= notes.size() || boundary.first >= notes.size()) {
            section_invariant_failed("technique boundaries are mapped notes");
        }
        const MappedBassNote& p = notes[boundary.last];
        const MappedBassNote& c = notes[boundary.first];
        const auto from = witness.find(boundary.last);
        const auto to = witness.find(boundary.first);
        const bool both = from != witness.end() && to != witness.end();
        // The cautious wording is the default and stays both when a witness is missing and when
        // the time is too short.
        std::string_view attack = "attack spacing remains unverified";
        std::string_view fretting = "the fretting transition remains unverified";
        if (both) {
            // The required spacing grows with the string distance. Two strings give 46 ms, which
            // at 480 ticks per quarter and 120 bpm is 44.16, so 45 ticks are needed between the
            // two attacks.
            const int strings =
                std::abs(pitch_step(witness_string(from->second), witness_string(to->second)));
            const std::uint64_t spacing = ms_ticks(song, static_cast<double>(strings * 8 + 30));
            if (spacing <= base::sat_sub(c.tick, p.tick)) {
                attack = "attack spacing fits the base policy";
            }
            // A held note frees the hand at its end, any other at its attack. If the held note
            // overlaps the next one, the saturating subtraction gives a gap of 0, and then only a
            // move of zero frets fits at a positive tempo.
            const std::uint64_t released =
                witness_held(from->second) ? base::sat_add(p.tick, p.duration) : p.tick;
            const std::uint64_t gap = base::sat_sub(c.tick, released);
            const int frets =
                std::abs(pitch_step(witness_fret(from->second), witness_fret(to->second)));
            // Three frets give 54 ms, or 51.84 ticks at 480 ticks per quarter and 120 bpm, so the
            // gap must be at least 52.
            const double ticks = static_cast<double>(song.ticks_per_quarter) *
                                 static_cast<double>(song.tempo_bpm) * static_cast<double>(frets) *
                                 18.0 / 60000.0;
            if (base::sat_cast<std::uint64_t>(std::ceil(ticks)) <= gap) {
                fretting = "the selected fretting transition fits";
            }
        }
        texts.push_back(fmt::format(
            "Electric bass technique change {} \u2192 {} at tick {}: {}; {}. Switching between "
            "finger and pick is not yet modeled.",
            p.source_key, c.source_key, c.tick, attack, fretting));
    }
    return texts;
}

}  // namespace arranger
