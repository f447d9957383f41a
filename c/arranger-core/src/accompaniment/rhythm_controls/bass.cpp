/*
 * Turns captured bass notes and a list of playback instructions into the notes to perform.
 * Captured notes outside the instructions are kept, strikes replay the best captured attack of the
 * chord sounding at that tick, and continuations lengthen the last sustained strike. The result is
 * then sorted, cut at stops and trimmed so that one note ends before the next begins. Instructions
 * must come in time order, because continuation depends on the strike before it.
 */
#include "arranger/accompaniment/rhythm_controls/bass.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;

// Bass note roles a strike may replay: root, octave-lift root, sustained root.
constexpr std::uint8_t kRoleRoot = 0;
constexpr std::uint8_t kRoleOctaveRoot = 2;
constexpr std::uint8_t kRoleSustain = 7;

// These action codes are matched against instruction.action. The stop value must agree with
// kCutAction in controls.cpp, which decides where ringing notes are cut.
constexpr std::uint8_t kContinue = 0;
constexpr std::uint8_t kSustainedStrike = 1;
constexpr std::uint8_t kSilence = 2;
constexpr std::uint8_t kStop = 3;
constexpr std::uint8_t kShortStrike = 4;
constexpr std::uint8_t kSustainedStrikeAlternate = 5;
constexpr std::uint8_t kContinueAlternate = 6;

// The chord id check also lets attack_table dereference chord_id without testing it again.
bool is_attack(const BassEvent& event) {
    return event.pitch.has_value() && event.velocity >= 1 &&
           (event.role == kRoleRoot || event.role == kRoleOctaveRoot ||
            event.role == kRoleSustain) &&
           event.chord_id.has_value();
}

// Strictly better: a role other than the octave lift, then an accent, then
// the earlier tick.
bool better_attack(const BassEvent& candidate, const BassEvent& stored) {
    const bool candidate_plain = candidate.role != kRoleOctaveRoot;
    const bool stored_plain = stored.role != kRoleOctaveRoot;
    if (candidate_plain != stored_plain) return candidate_plain;
    const bool candidate_accent = candidate.accent != 0;
    const bool stored_accent = stored.accent != 0;
    if (candidate_accent != stored_accent) return candidate_accent;
    return candidate.tick < stored.tick;
}

// Chord id to the index of the captured attack a strike in that chord plays.
std::map<std::string, std::size_t, std::less<>> attack_table(std::span<const BassEvent> events) {
    std::map<std::string, std::size_t, std::less<>> table;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const BassEvent& event = events[i];
        if (!is_attack(event)) continue;
        const auto [slot, inserted] = table.try_emplace(*event.chord_id, i);
        // On a full tie better_attack returns false, so the note found first in the captured order
        // stays.
        if (!inserted && better_attack(event, events[slot->second])) slot->second = i;
    }
    return table;
}

// Chord spans are half-open: a chord at 0 with length 1920 holds tick 1919 but not 1920. The
// saturating add keeps an end near the maximum from wrapping to a small number. If chords overlap,
// the first in the list wins.
const sequencer::SongChord* chord_holding(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::SongChord& chord : song.chords) {
        if (chord.start_tick <= tick &&
            tick < base::sat_add(chord.start_tick, chord.length_ticks)) {
            return &chord;
        }
    }
    return nullptr;
}

}  // namespace

std::expected<std::vector<PerformedBassEvent>, RhythmControlError> perform_bass_controls(
    const RhythmControlSource& source, std::span<const sequencer::PlaybackInstruction> bass) {
    const std::span<const BassEvent> captured = source.bass_events;
    const auto attacks = attack_table(captured);
    // Captured notes that start under an instruction are dropped here, whatever its action, so
    // silence needs no further work in the loop below.
    std::vector<PerformedBassEvent> performed = bass_controls_outside_instructions(captured, bass);
    // Stops alone cut a note that is already ringing. A silence removes notes starting inside it
    // but lets an earlier one ring on.
    const std::vector<std::uint64_t> stops = cut_ticks(bass);

    // The chain is the sustained strike that a continuation may lengthen. It is kept as an index
    // because push_back can reallocate performed and would invalidate a pointer.
    bool chain = false;
    std::uint64_t chain_end = 0;
    std::size_t chain_event = 0;
    for (const sequencer::PlaybackInstruction& instruction : bass) {
        const std::uint64_t s = instruction.start_tick;
        const std::uint64_t e = instruction.end_tick;
        switch (instruction.action) {
            case kSilence:
            case kStop:
                chain = false;
                break;
            case kSustainedStrike:
            case kSustainedStrikeAlternate:
            case kShortStrike: {
                const sequencer::SongChord* chord = chord_holding(source.song, s);
                if (chord == nullptr) {
                    return std::unexpected(RhythmControlError::control(
                        InstructionPart::Bass, s,
                        "an instruction strike needs concrete captured harmony"));
                }
                const auto attack = attacks.find(chord->id);
                if (attack == attacks.end()) {
                    return std::unexpected(RhythmControlError::control(
                        InstructionPart::Bass, s,
                        "the active harmony has no captured root/slash-bass attack"));
                }
                const BassEvent& played = captured[attack->second];
                BassEvent note;
                note.chord_id = played.chord_id;
                note.section_id = played.section_id;
                note.pitch = played.pitch;
                note.section_role = played.section_role;
                note.velocity = played.velocity;
                note.tick = s;
                note.accent = 1;
                if (instruction.action == kShortStrike) {
                    // A short strike never outlasts its span or the captured note: a span of 480
                    // with a captured length of 120 gives 120.
                    note.duration_ticks = std::min(e - s, played.duration_ticks);
                    note.role = played.role;
                    note.articulation = played.articulation;
                    // A short strike cannot be held, so a continuation right after it is reported
                    // as an error.
                    chain = false;
                } else {
                    note.duration_ticks = e - s;
                    // A sustained strike takes the sustain role whatever the captured role was,
                    // and keeps a picked articulation but turns the others into sustain.
                    note.role = kRoleSustain;
                    note.articulation =
                        played.articulation == static_cast<std::uint8_t>(BassArticulation::Pick)
                            ? static_cast<std::uint8_t>(BassArticulation::Pick)
                            : static_cast<std::uint8_t>(BassArticulation::Sustain);
                    chain = true;
                    chain_end = e;
                    // Read before the push_back below, so it is the index the new note is about to
                    // get.
                    chain_event = performed.size();
                }
                // The origin is the index of the replayed captured note, and the 1 marks the
                // control as required, which makes admission fail rather than drop it.
                performed.push_back({std::move(note), attack->second, 1});
                break;
            }
            case kContinue:
            case kContinueAlternate:
                if (!chain) {
                    return std::unexpected(RhythmControlError::control(
                        InstructionPart::Bass, s,
                        "hold continuation has no performed preceding strike"));
                }
                // A gap or overlap breaks the hold; the continuation must start exactly where the
                // chain now ends.
                if (s != chain_end) {
                    return std::unexpected(RhythmControlError::control(
                        InstructionPart::Bass, s,
                        "hold continuation is disconnected from its preceding strike"));
                }
                // Measured from the strike itself, so holds add up: a strike over 0 to 480
                // continued to 960 gets a duration of 960.
                performed[chain_event].event.duration_ticks = e - performed[chain_event].event.tick;
                chain_end = e;
                break;
            default:
                // A validated timeline holds no other action.
                break;
        }
    }
    if (performed.size() > kMaxRhythmControlEvents) {
        return std::unexpected(RhythmControlError::admission());
    }

    // Strikes were appended behind the kept notes, and the loop below compares neighbours only, so
    // the sort must come first. It also makes chain_event meaningless from here on.
    bass_control_order(performed);
    for (std::size_t i = 0; i < performed.size(); ++i) {
        BassEvent& event = performed[i].event;
        // The stop is applied before the overlap test, so an overlap that a stop already removes
        // is not an error.
        std::uint64_t end =
            cut_control_end(stops, event.tick, base::sat_add(event.tick, event.duration_ticks));
        if (i + 1 < performed.size() && performed[i + 1].event.tick < end) {
            // Two captured notes may not overlap, but a strike may shorten or be shortened: a
            // captured note over 0 to 960 with a strike at 480 ends at 480.
            if (performed[i].required == 0 && performed[i + 1].required == 0) {
                return std::unexpected(
                    RhythmControlError::source("captured ordinary bass is not monophonic"));
            }
            end = performed[i + 1].event.tick;
        }
        event.duration_ticks = end - event.tick;
    }
    return performed;
}

}  // namespace arranger
