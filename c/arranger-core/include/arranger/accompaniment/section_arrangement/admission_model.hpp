#pragma once
// Section bass admission: every source section has one written bass line that
// every one of its occurrences plays, so one fingering must serve them all.
// The per-source records, the mapping of source notes onto the performed
// timeline, the hand groups by instrument and technique, the contour rules a
// realization keeps, and the notes written where the technique changes.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "arranger/style/manifest.hpp"

namespace sequencer {
struct Song;
struct PerformedPart;
}  // namespace sequencer

namespace arranger {

// The musical function of a written bass note (the role byte of a BassEvent).
enum class BassNoteRole : std::uint8_t {
    Root = 0,
    Fifth = 1,
    Octave = 2,
    Third = 3,
    PassingTone = 4,
    Approach = 5,
    GhostNote = 6,
    Sustain = 7,
};

// The role's name; a byte above 7 as its number.
std::string bass_note_role_name(std::uint8_t role);

// One source section's bass: the written line (ticks relative to the
// section's start) and, slot by slot, the realization chosen for it (none:
// the note is not played).
struct SourceBass {
    std::vector<BassEvent> written;
    std::vector<std::optional<BassEvent>> realized;
    // Held to the fretboard model; other sources are never changed.
    bool physical = false;
    // Finger and pick notes mixed: the technique is read per note.
    bool mixed_technique = false;
    BassInstrumentKind instrument = BassInstrumentKind::Finger;

    bool operator==(const SourceBass&) const = default;
};

// Source key (the section id, compared bytewise) to its bass.
using SourceBassMap = std::map<std::string, SourceBass, std::less<>>;

// A source note: (source key, note index).
using SourceNoteKey = std::pair<std::string, std::uint64_t>;
using SourceNoteSet = std::set<SourceNoteKey>;

// One realized note of one occurrence on the performed timeline.
struct MappedBassNote {
    std::string source_key;
    std::uint64_t note_index = 0;
    std::optional<std::string> chord_label;
    std::optional<std::string> occurrence_label;
    std::uint64_t tick = 0;
    std::uint64_t duration = 0;
    std::optional<std::uint8_t> pitch;
    std::uint8_t accent = 0;
    std::uint8_t role = 0;
    std::uint8_t articulation = 0;  // read as picked when it is Pick
    std::uint8_t section_role = kNoSectionRole;
    std::uint8_t velocity = 0;

    bool operator==(const MappedBassNote&) const = default;
};

// A run of mapped notes (ascending positions) played with one hand setting.
struct HandGroup {
    std::vector<std::uint64_t> members;
    BassInstrumentKind mode = BassInstrumentKind::Finger;

    bool operator==(const HandGroup&) const = default;
};

// Last note of a run and first note of the following run of the other
// technique.
struct TechniqueBoundary {
    std::uint64_t last = 0;
    std::uint64_t first = 0;

    bool operator==(const TechniqueBoundary&) const = default;
};

// The hand state the fretboard check recorded for a note: the string
// (`string_number`), whether the hand stays on the note until its end
// (`fretted`) and the hand position (`anchor`).
using FretWitnessEntry = BassHandState;
using FretWitnessMap = std::map<std::uint64_t, FretWitnessEntry>;

inline std::uint8_t witness_string(const FretWitnessEntry& entry) noexcept {
    return entry.string_number;
}
inline bool witness_held(const FretWitnessEntry& entry) noexcept {
    return entry.fretted != 0;
}
inline std::uint8_t witness_fret(const FretWitnessEntry& entry) noexcept {
    return entry.anchor;
}

// True for an articulation that reads as played with a pick.
inline bool is_picked(std::uint8_t articulation) noexcept {
    return articulation == static_cast<std::uint8_t>(BassArticulation::Pick);
}

// A note with a clear accent whose role is PassingTone, Approach or GhostNote.
bool is_weak_ornament(const BassEvent& event) noexcept;

// Every occurrence's realized notes on the performed timeline, ordered by
// tick (equal ticks keep occurrence order, then slot order). Labels stay
// source-relative with `keep_source_labels`; otherwise chord labels become
// performance chord labels and the section label the occurrence's
// "performance-section:{step}:{repetition + 1}".
std::expected<std::vector<MappedBassNote>, BandError> map_source_bass(
    const SourceBassMap& sources, std::span<const sequencer::PerformedPart> occurrences,
    bool keep_source_labels);

struct HandRuns {
    std::vector<HandGroup> groups;
    std::vector<TechniqueBoundary> boundaries;

    bool operator==(const HandRuns&) const = default;
};

// The hand groups of the pitched, sounding notes of physical instruments:
// one group for all Acoustic notes, runs of one mode for the others.
HandRuns group_hand_runs(std::span<const MappedBassNote> notes, const SourceBassMap& sources);

// True when no pair of consecutive kept members of any group breaks the
// approach, octave or passing rule of the written line.
bool contour_preserved(const SourceBassMap& sources, std::span<const MappedBassNote> notes,
                       std::span<const HandGroup> groups);

// One explanatory text per boundary, in order.
std::vector<std::string> technique_change_notes(std::span<const TechniqueBoundary> boundaries,
                                                std::span<const MappedBassNote> notes,
                                                const FretWitnessMap& witness,
                                                const sequencer::Song& song);

// The options error carrying the text.
BandError admission_message(std::string_view text);

// Stops the program on a broken invariant of the section search.
[[noreturn]] void section_invariant_failed(std::string_view what);

// The source of a mapped note, which the callers guarantee exists.
const SourceBass& source_of(const SourceBassMap& sources, std::string_view key);
SourceBass& source_of(SourceBassMap& sources, std::string_view key);

// The written note of a mapped note.
const BassEvent& written_note(const SourceBassMap& sources, const MappedBassNote& note);

}  // namespace arranger
