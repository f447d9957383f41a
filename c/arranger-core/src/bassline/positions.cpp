/*
 * Chooses where on the neck a bass note is played and turns a timed cell of a line into a finished
 * note. build_line_note maps the cell's target kind to a pitch class and a reference pitch near
 * the anchor; best_bass_position then lists the places of that class, scores them and takes the
 * cheapest. bass_position_for_pitch answers the narrower question of one exact pitch: it scores
 * nothing and prefers the lowest fret. No state is kept between calls, so the controls passed in
 * decide the limits each time.
 */
#include "arranger/bassline/positions.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "harmony/note/chord.hpp"

namespace arranger {
namespace {

float clamp_unit(float value) {
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

// Drops fret 0 unless open_strings is exactly 1, so any other value bars open strings. The result
// can be empty, and callers have to handle that.
std::vector<fret::FretPosition> allowed_positions(std::uint8_t pitch_class,
                                                  const BassLineControls& controls) {
    std::vector<fret::FretPosition> positions =
        fret::fret_positions_for_pitch_class(controls.tuning, pitch_class, controls.highest_fret);
    if (controls.open_strings != 1) {
        std::erase_if(positions, [](const fret::FretPosition& p) { return p.fret == 0; });
    }
    return positions;
}

// The first interval of the chord in [lo, hi], in the chord's order.
std::optional<int> first_interval_in(const harmony::Chord& chord, int lo, int hi) {
    // Chord order decides, not size: with intervals 0, 4, 8, 7 and the range 6 to 8, the answer is
    // 8.
    for (std::uint8_t interval : chord.intervals) {
        if (interval >= lo && interval <= hi) return interval;
    }
    return std::nullopt;
}

}  // namespace

// Lower score wins, then lower fret, then lower string number. The tie-breaks are reached only
// when neither score is less than the other.
bool bass_position_order(const BassPositionCandidate& a, const BassPositionCandidate& b) {
    if (a.score < b.score) return true;
    if (b.score < a.score) return false;
    if (a.position.fret != b.position.fret) return a.position.fret < b.position.fret;
    return a.position.string_number < b.position.string_number;
}

fret::FretPosition bass_position_for_pitch(std::int16_t pitch, const BassLineControls& controls) {
    // The walking bass asks this for every candidate pitch, so the string's
    // fret is computed directly instead of listing every place of the class.
    // Pitches of 0 and below keep to the listing, where notes below MIDI 0
    // read as 0.
    if (pitch <= 0) {
        std::optional<fret::FretPosition> best;
        for (const fret::FretPosition& p :
             allowed_positions(static_cast<std::uint8_t>(base::mod12(pitch)), controls)) {
            // The listing covers the whole pitch class, so the same class in other octaves has to
            // be skipped.
            if (p.pitch.midi_note != pitch) continue;
            if (!best || p.fret < best->fret ||
                (p.fret == best->fret && p.string_number < best->string_number)) {
                best = p;
            }
        }
        return best ? *best : no_bass_position();
    }
    const std::vector<fret::TuningString>& strings = controls.tuning.strings;
    std::optional<std::size_t> best_string;
    int best_fret = 0;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // MIDI number of the open string: octave 1 with pitch class 4 gives 12 * 2 + 4 = 28, so
        // pitch 33 lies at fret 5 there.
        const int open = 12 * (strings[i].octave + 1) + strings[i].pitch_class;
        const int fret = pitch - open;
        if (fret < 0 || fret > controls.highest_fret) continue;
        if (fret == 0 && controls.open_strings != 1) continue;
        // The strict comparison keeps the earlier string when frets are equal, which matches the
        // lower string number preferred in the listing branch.
        if (!best_string || fret < best_fret) {
            best_string = i;
            best_fret = fret;
        }
    }
    if (!best_string) return no_bass_position();
    const auto fret = static_cast<std::uint8_t>(best_fret);
    // String numbers count from 1, the vector index from 0.
    return fret::FretPosition{fret::string_pitch(controls.tuning, *best_string, fret),
                              base::sat_narrow<std::uint8_t>(*best_string + 1), fret};
}

float score_bass_candidate(const fret::FretPosition& position, bool use_reference,
                           std::int16_t reference, const BassLineControls& controls) {
    const int note = position.pitch.midi_note;
    const int distance = use_reference
                             ? std::abs(note - reference)
                             : note - fret::lowest_tuning_pitch(controls.tuning).midi_note;
    float cost = static_cast<float>(distance) + 0.12f * static_cast<float>(position.fret);
    if (controls.string_cost == 1) cost = cost + 0.08f * static_cast<float>(position.string_number);
    if (controls.open_strings == 1 && position.fret == 0) cost = cost - 0.35f;
    return cost;
}

std::expected<fret::FretPosition, BassLineError> best_bass_position(
    std::uint8_t pitch_class, const BassLineControls& controls, bool use_reference,
    std::int16_t reference) {
    const std::vector<fret::FretPosition> positions = allowed_positions(pitch_class, controls);
    if (positions.empty()) return std::unexpected(BassLineError::no_position());
    // A lone place wins whatever its score, so scoring and sorting are skipped.
    if (positions.size() == 1) return positions.front();
    std::vector<BassPositionCandidate> candidates;
    candidates.reserve(positions.size());
    for (const fret::FretPosition& p : positions) {
        candidates.push_back({p, score_bass_candidate(p, use_reference, reference, controls)});
    }
    base::stable_merge_sort(candidates, bass_position_order);
    return candidates.front().position;
}

std::expected<BassLineNote, BassLineError> build_line_note(
    std::string_view chord_text, const harmony::Chord& chord, const fret::FretPosition& anchor,
    const TimedCell& cell, const BassLineControls& controls,
    const std::optional<std::string>& section_label, std::uint8_t section_role) {
    const int root = chord.root;
    const int bass = chord.has_bass() ? chord.bass : chord.root;
    const int a = anchor.pitch.midi_note;

    // Root and unknown kinds keep these defaults, which follow the bass of a slash chord. The
    // fifth, third and approach kinds count from the chord's root instead.
    int target_class = bass;
    int reference = a;
    std::optional<BassNoteTag> kind_tag = BassNoteTag::Root;
    bool ghost = false;
    switch (static_cast<BassTargetKind>(cell.target_kind)) {
        case BassTargetKind::Fifth: {
            // A chord with no interval from 6 to 8 falls back to 0, so the root is played but
            // still tagged as a fifth.
            const int f = first_interval_in(chord, 6, 8).value_or(0);
            target_class = root + f;
            reference = a + f;
            kind_tag = BassNoteTag::Fifth;
            break;
        }
        case BassTargetKind::Octave:
            // The pitch class stays the same and only the reference moves up 12. If no place
            // exists up there, the search still returns the cheapest one it has.
            reference = a + 12;
            kind_tag = BassNoteTag::Octave;
            break;
        case BassTargetKind::Third: {
            std::optional<int> t = first_interval_in(chord, 3, 4);
            if (!t) {
                // Without a third, the fourth or second stands in, whichever the chord lists
                // first; with neither, the root is used.
                for (std::uint8_t interval : chord.intervals) {
                    if (interval == 5 || interval == 2) {
                        t = interval;
                        break;
                    }
                }
            }
            target_class = root + t.value_or(0);
            reference = a + t.value_or(0);
            kind_tag = std::nullopt;
            break;
        }
        case BassTargetKind::WholeStepAbove:
            target_class = root + 2;
            reference = a + 2;
            kind_tag = BassNoteTag::Approach;
            break;
        case BassTargetKind::HalfStepBelow:
            target_class = root + 11;
            reference = a + 2;
            kind_tag = BassNoteTag::Approach;
            break;
        case BassTargetKind::Ghost:
            // A ghost repeats the anchor's place as it is, so the search below is skipped and
            // cannot fail for it.
            ghost = true;
            kind_tag = BassNoteTag::GhostRepeat;
            break;
        case BassTargetKind::Root:
        default:
            break;
    }

    fret::FretPosition position = anchor;
    if (!ghost) {
        // The sum can pass 11 and must be wrapped: root 9 plus a fifth of 7 is 16, which becomes
        // class 4.
        auto found = best_bass_position(static_cast<std::uint8_t>(base::mod12(target_class)),
                                        controls, true, static_cast<std::int16_t>(reference));
        if (!found) return std::unexpected(found.error());
        position = *found;
    }

    BassLineNote note;
    note.chord = std::string(chord_text);
    if (kind_tag) note.tags.push_back(*kind_tag);
    switch (cell.articulation) {
        case BassArticulation::Pick:
            note.tags.push_back(BassNoteTag::Pick);
            break;
        case BassArticulation::PalmMute:
            note.tags.push_back(BassNoteTag::PalmMute);
            break;
        case BassArticulation::Slap:
            note.tags.push_back(BassNoteTag::Slap);
            break;
        case BassArticulation::Pop:
            note.tags.push_back(BassNoteTag::Pop);
            break;
        default:
            break;
    }
    // A ghost takes over the anchor unchecked, so the position may be the "none" value and is
    // tested before its string number is used.
    if (has_bass_position(position) && position.string_number == 1 &&
        !controls.tuning.strings.empty() && controls.tuning.strings.front().pitch_class == 11) {
        note.tags.push_back(BassNoteTag::LowB);
    }
    note.section_label = section_label;
    note.position = position;
    note.start = cell.start;
    // A ghost lasts at most 0.02 and never runs past the end of its cell.
    note.end = ghost ? std::min(cell.end, cell.start + 0.02f) : cell.end;
    // Scaled first, clamped last: cell level 0.8, control level 0.9 and a ghost give 0.36.
    note.level = clamp_unit(cell.level * controls.level * (ghost ? 0.5f : 1.0f));
    note.accent = cell.accent;
    note.role = cell.target_kind;
    note.articulation = cell.articulation;
    note.section_role = section_role;
    return note;
}

}  // namespace arranger
