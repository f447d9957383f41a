/*
 * Shapes the velocity, articulation and length of drum and bass events according to numbered touch
 * settings. For drums, each stroke is changed by its piece, and chord changes inside a bar may
 * then be accented on top. For bass, touch 1 follows the kicks in the drum list it is given, touch
 * 2 shortens and mutes, and touch 3 joins notes, with allowances that reserve time for moving the
 * hand.
 */
#include "arranger/accompaniment/generate/engine/touch.hpp"

#include <algorithm>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

// At 120 BPM and 480 ticks per quarter, this is 26.88 ticks, taken as 27.
constexpr double kKickWindowMs = 28.0;

// velocity + delta, clamped to 1..=127.
std::uint8_t nudge(std::uint8_t velocity, int delta) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(velocity) + delta, 1, 127));
}

void change_velocity(DrumEvent& stroke, int delta) {
    // A zero delta leaves the velocity alone; without the test, nudge would lift a velocity of 0
    // to 1.
    if (delta != 0) stroke.velocity = nudge(stroke.velocity, delta);
}

void touch_stroke(DrumEvent& stroke, std::uint8_t touch) {
    const bool ghost = stroke.articulation == sequencer::kArticulationGhost;
    const bool fill = stroke.fill != 0;
    switch (stroke.piece) {
        case DrumPiece::Kick:
            change_velocity(stroke, touch == 2 ? 5 : touch == 3 ? -7 : 0);
            break;
        case DrumPiece::Snare:
            // A ghost stroke changes only under touch 1, which holds it between 24 and 44: 50
            // becomes 44, 20 becomes 24. Other snare strokes inside a fill are left as they are.
            if (ghost) {
                if (touch == 1) stroke.velocity = std::clamp<std::uint8_t>(stroke.velocity, 24, 44);
            } else if (touch == 1) {
                change_velocity(stroke, fill ? 0 : 5);
            } else if (!fill && touch == 2) {
                stroke.accent = 1;
                stroke.articulation = sequencer::kArticulationAccented;
                change_velocity(stroke, 15);
            } else if (!fill && touch == 3) {
                stroke.articulation = sequencer::kArticulationSideStickAlternate;
                change_velocity(stroke, -16);
            }
            break;
        case DrumPiece::ClosedHiHat:
        case DrumPiece::OpenHiHat:
            change_velocity(stroke, touch == 1   ? (stroke.accent != 0 ? 0 : -8)
                                    : touch == 2 ? -10
                                    : touch == 3 ? -13
                                                 : 0);
            break;
        case DrumPiece::Ride:
            change_velocity(stroke, touch == 2 ? -10 : touch == 3 ? -13 : 0);
            break;
        case DrumPiece::Crash:
            change_velocity(stroke, touch == 3 ? -13 : 0);
            break;
        default:  // pedal hi-hat and toms
            break;
    }
}

bool is_tempo_piece(DrumPiece piece) {
    return piece == DrumPiece::ClosedHiHat || piece == DrumPiece::Ride;
}

bool accents_on_change(DrumPiece piece) {
    return piece == DrumPiece::Kick || piece == DrumPiece::Snare ||
           piece == DrumPiece::ClosedHiHat || piece == DrumPiece::OpenHiHat ||
           piece == DrumPiece::Ride;
}

// For each pair of adjoining chords that differ, lifts strokes around the change and softens
// timekeeping strokes just before it. The drums must be sorted by tick, as the search below relies
// on it. Without a usable clock, nothing changes.
void accent_chord_changes(const sequencer::Song& song, std::vector<DrumEvent>& drums) {
    auto clock = sequencer::song_clock(song);
    if (!clock) return;
    for (std::size_t i = 0; i + 1 < song.chords.size(); ++i) {
        const sequencer::SongChord& current = song.chords[i];
        const sequencer::SongChord& next = song.chords[i + 1];
        const std::uint64_t change = next.start_tick;
        auto position = sequencer::clock_position_at(*clock, change);
        // Changes on a bar line are skipped; only those inside a bar are marked.
        if (!position || position->offset_in_bar == 0) continue;
        if (base::sat_add(current.start_tick, current.length_ticks) != change) continue;
        if (current.quality == sequencer::kUnknownChordQuality ||
            next.quality == sequencer::kUnknownChordQuality) {
            continue;
        }
        if (current.quality == next.quality && current.root == next.root &&
            current.bass == next.bass) {
            continue;
        }
        // The negated form also refuses a NaN weight.
        if (!(current.weight > 0.0f) || !(next.weight > 0.0f)) continue;

        const std::uint64_t beat = position->unit_ticks;
        // With 480 ticks to the beat and a change at 960, near is 60 and reach 300, so strokes
        // from 660 to 1020 are looked at. Those from 900 to 1020 may gain an accent; closed hi-hat
        // or ride strokes from 660 to 899 lose 5 unless already accented.
        const std::uint64_t near = beat / 8 == 0 ? 1 : beat / 8;
        const std::uint64_t reach = beat / 2 + near;
        const std::uint64_t first = change > reach ? change - reach : 0;
        const std::uint64_t last = base::sat_add(change, near);
        auto stroke = std::partition_point(drums.begin(), drums.end(),
                                           [&](const DrumEvent& e) { return e.tick < first; });
        for (; stroke != drums.end() && stroke->tick <= last; ++stroke) {
            if (stroke->fill != 0 || stroke->velocity == 0 ||
                stroke->articulation == sequencer::kArticulationGhost ||
                stroke->articulation == sequencer::kArticulationChoke) {
                continue;
            }
            const std::uint64_t distance =
                stroke->tick > change ? stroke->tick - change : change - stroke->tick;
            if (distance <= near) {
                if (accents_on_change(stroke->piece)) {
                    change_velocity(*stroke, stroke->piece == DrumPiece::Kick ? 10 : 6);
                    stroke->accent = 1;
                }
            } else if (stroke->tick < change && is_tempo_piece(stroke->piece) &&
                       stroke->accent == 0) {
                change_velocity(*stroke, -5);
            }
        }
    }
}

// floor(value x numerator / denominator) without overflow.
std::uint64_t scale_down(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator) {
    // Splitting off the quotient keeps the products small: 7 by 3/5 gives 1 x 3 plus 6/5, which is
    // 4, the floor of 4.2.
    return value / denominator * numerator + value % denominator * numerator / denominator;
}

// The end of the first span in `spans` holding `tick`, or `fallback`.
template <typename Span, typename Start, typename End>
std::uint64_t end_of_span_holding(const std::vector<Span>& spans, std::uint64_t tick, Start start,
                                  End end, std::uint64_t fallback) {
    for (const Span& span : spans) {
        if (start(span) <= tick && tick < end(span)) return end(span);
    }
    return fallback;
}

// The furthest a legato note at window tick `tick` may reach: the end of the
// song chord and of the song section holding it, on the window's ticks.
std::uint64_t legato_limit(const sequencer::Song& song, std::uint64_t window_start,
                           std::uint64_t tick) {
    const std::uint64_t absolute = base::sat_add(window_start, tick);
    const std::uint64_t chord_end = end_of_span_holding(
        song.chords, absolute, [](const sequencer::SongChord& c) { return c.start_tick; },
        [](const sequencer::SongChord& c) { return base::sat_add(c.start_tick, c.length_ticks); },
        song.length_ticks);
    const std::uint64_t section_end = end_of_span_holding(
        song.sections, absolute, [](const sequencer::SongSection& s) { return s.start_tick; },
        [](const sequencer::SongSection& s) { return s.end_tick; }, song.length_ticks);
    // For window start 1920 and tick 480, a chord ending at 3840 and a section ending at 3360 give
    // 3360 - 1920 = 1440.
    const std::uint64_t limit = std::min(chord_end, section_end);
    return limit > window_start ? limit - window_start : 0;
}

}  // namespace

void apply_drum_touch(const sequencer::Song& song, const GenerationOptions& options,
                      std::vector<DrumEvent>& drums) {
    if (options.drums_locked != 0) return;
    if (options.drum_touch != 0) {
        for (DrumEvent& stroke : drums) {
            if (stroke.articulation == sequencer::kArticulationChoke) continue;
            touch_stroke(stroke, options.drum_touch);
        }
    }
    // This runs after the touch and also without one, so changes add up: a kick at 100 becomes 105
    // under touch 2 and 115 on a chord change.
    if (options.chord_change_accents == 1) accent_chord_changes(song, drums);
}

void shape_bass_touch(const sequencer::Song& song, std::uint64_t window_start,
                      std::vector<BassEvent>& bass, const std::vector<DrumEvent>& drums,
                      std::uint8_t bass_touch,
                      std::span<const std::optional<std::uint64_t>> allowances) {
    if (bass_touch < 1 || bass_touch > 3) return;
    const std::uint64_t quarter = song.ticks_per_quarter;
    const std::uint64_t window =
        ms_to_ticks_nearest(kKickWindowMs, song.tempo_bpm, song.ticks_per_quarter);
    std::vector<std::uint64_t> kicks = kick_ticks(drums);
    // The binary search under touch 1 needs the kicks in tick order.
    std::sort(kicks.begin(), kicks.end());
    const auto pick = static_cast<std::uint8_t>(BassArticulation::Pick);

    for (std::size_t i = 0; i < bass.size(); ++i) {
        BassEvent& note = bass[i];
        if (!note.pitch || note.role == kBassRoleGhost ||
            note.articulation == static_cast<std::uint8_t>(BassArticulation::Ghost)) {
            continue;
        }
        if (bass_touch == 1) {
            const std::uint64_t from = note.tick > window ? note.tick - window : 0;
            const auto kick = std::lower_bound(kicks.begin(), kicks.end(), from);
            // A kick earlier than the note counts as distance 0, because the search already starts
            // within the window. For a note at 960 and a window of 27, kicks from 933 to 987 lock.
            const bool locked = kick != kicks.end() && *kick - std::min(*kick, note.tick) <= window;
            if (locked) {
                // Capping before adding holds the result at 127 or less, and the floor below works
                // likewise: 100 becomes 111 on a kick and 88 off it.
                note.velocity = static_cast<std::uint8_t>(std::min<int>(note.velocity, 116) + 11);
                note.accent = 1;
            } else {
                note.velocity = static_cast<std::uint8_t>(std::max<int>(note.velocity, 13) - 12);
                note.duration_ticks =
                    std::max<std::uint64_t>(1, scale_down(note.duration_ticks, 3, 5));
            }
        } else if (bass_touch == 2) {
            if (note.articulation != pick) {
                note.articulation = static_cast<std::uint8_t>(BassArticulation::PalmMute);
            }
            // A length of 1 would scale down to 0, so it is kept at 1. At 480 ticks per quarter
            // the cap is 192: a note of 480 is cut to 192, one of 240 to 144.
            note.duration_ticks =
                note.duration_ticks < 2
                    ? 1
                    : std::min(scale_down(note.duration_ticks, 3, 5), scale_down(quarter, 2, 5));
            note.velocity = nudge(note.velocity, note.accent != 0 ? 4 : -8);
        } else {
            // A last note, or one before a rest, has nothing to join and keeps its velocity too.
            if (i + 1 >= bass.size() || !bass[i + 1].pitch) continue;
            const std::uint64_t next = bass[i + 1].tick;
            const std::uint64_t limit = legato_limit(song, window_start, note.tick);
            const std::uint64_t end = base::sat_add(note.tick, note.duration_ticks);
            const std::uint64_t silence = next > end ? next - end : 0;
            // Notes are joined only forwards, within the chord and section, and across a silence
            // of a quarter at most; a next note exactly at the limit still qualifies.
            if (next <= note.tick || next > limit || silence > quarter) continue;
            const std::uint64_t gap = next - note.tick;
            const std::uint64_t allowance = i < allowances.size() ? allowances[i].value_or(0) : 0;
            const std::uint64_t usable = gap > allowance ? gap - allowance : 0;
            // With a gap of 480 and an allowance of 40, 440 usable ticks pass the mark of 432, so
            // the note becomes legato and a shorter one is stretched to 440, under the 465 cap.
            // With an allowance of 60 it is only lengthened, to 420.
            if (note.articulation != pick && usable >= scale_down(gap, 9, 10)) {
                note.articulation = static_cast<std::uint8_t>(BassArticulation::Legato);
            }
            // The outer maximum means that a note is never shortened here.
            note.duration_ticks =
                std::max(note.duration_ticks, std::min(usable, scale_down(gap, 97, 100)));
            note.velocity = nudge(note.velocity, note.accent != 0 ? -2 : -7);
        }
    }
}

// Translates allowances keyed by section and source index into one entry per note. Notes without a
// source index or a table entry stay empty, which shape_bass_touch counts as 0 ticks.
void apply_bass_touch(const sequencer::Song& song, std::uint64_t window_start,
                      std::vector<BassEvent>& bass, const std::vector<DrumEvent>& drums,
                      std::uint8_t bass_touch, const BassTouchAllowances& allowances) {
    std::vector<std::optional<std::uint64_t>> per_note(bass.size());
    for (std::size_t i = 0; i < bass.size() && i < allowances.source_indices.size(); ++i) {
        const auto found =
            allowances.ticks.find(std::make_pair(allowances.section, allowances.source_indices[i]));
        if (found != allowances.ticks.end()) per_note[i] = found->second;
    }
    shape_bass_touch(song, window_start, bass, drums, bass_touch, per_note);
}

}  // namespace arranger
