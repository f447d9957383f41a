/*
 * Checks keyboard data against the rules for playing it and for matching its harmony, and reports
 * the first breach as text. One set of list checks serves both finished performances and source
 * parts: spans in order, silence during rests, and notes that two hands can reach. A source part
 * must then also tie its notes and rests to its chords, which is done in one pass over the ordered
 * lists and so relies on the list checks having run first. A separate comparison tells whether a
 * part still has the chords and meter of a song.
 */
#include "arranger/comp/keys/validation.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <vector>

#include "arranger/comp/keys/harmony.hpp"
#include "base/numeric.hpp"
#include "base/text.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using Check = std::expected<void, std::string>;

Check fail(const char* message) {
    return std::unexpected(std::string(message));
}

bool reads_no_chord(std::string_view symbol) {
    const std::string_view text = base::trim_unicode(symbol);
    return base::equals_ignoring_ascii_case(text, kNoChordText);
}

// The first rest that ends after `tick` starts before `end`: something from
// `tick` to `end` would sound in a rest. Rests are ascending and apart.
bool crosses_rest(std::span<const KeyboardSpan> rests, std::uint64_t tick, std::uint64_t end) {
    // An end on the rest's start is allowed: with a rest on [480, 960), a note on [0, 480) passes,
    // one on [0, 481) crosses, and one starting at 960 is clear.
    const auto rest = std::ranges::upper_bound(rests, tick, {}, &KeyboardSpan::end);
    return rest != rests.end() && rest->start < end;
}

// Spans may touch but not overlap, and an empty span is refused.
Check check_spans(std::span<const KeyboardSpan> spans, std::uint64_t length) {
    if (spans.size() > kMaxKeyboardEvents) return fail("Too many keyboard controls.");
    std::uint64_t previous_end = 0;
    for (const KeyboardSpan& span : spans) {
        if (span.start < previous_end || span.end <= span.start || span.end > length) {
            return fail("Overlapping or invalid keyboard controls.");
        }
        previous_end = span.end;
    }
    return {};
}

// check_keyboard_performance on borrowed lists.
Check check_lists(std::span<const KeyboardNote> notes, std::span<const KeyboardSpan> dampers,
                  std::span<const KeyboardSpan> rests, std::uint64_t length_ticks) {
    if (notes.size() > kMaxKeyboardEvents || length_ticks == 0) {
        return fail("Invalid keyboard performance length.");
    }
    // Both span lists are checked before crosses_rest is used, since its binary search needs
    // ascending rests.
    if (auto ok = check_spans(dampers, length_ticks); !ok) return ok;
    if (auto ok = check_spans(rests, length_ticks); !ok) return ok;
    for (const KeyboardSpan& damper : dampers) {
        if (crosses_rest(rests, damper.start, damper.end)) {
            return fail("Keyboard damper crosses a hard silence.");
        }
    }
    // Keys still down. They hold distinct pitches, so there are never more
    // than the keyboard's 88.
    std::vector<const KeyboardNote*> held;
    const KeyboardNote* previous = nullptr;
    for (const KeyboardNote& note : notes) {
        // Order is strict, so two notes with the same start and pitch fail here.
        const bool in_order = previous == nullptr || note.start > previous->start ||
                              (note.start == previous->start && note.pitch > previous->pitch);
        if (note.pitch < kLowestKeyboardPitch || note.pitch > kHighestKeyboardPitch ||
            note.velocity < 1 || note.velocity > 127 || note.start >= note.end ||
            note.end > length_ticks || !in_order || note.hand > kRightHand ||
            crosses_rest(rests, note.start, note.end)) {
            return fail("Invalid, unsorted or silenced keyboard note.");
        }
        // A key released exactly at this note's start counts as up, so the same pitch may be
        // struck again at once.
        std::erase_if(held, [&](const KeyboardNote* h) { return h->end <= note.start; });
        std::size_t same_hand = 0;
        for (const KeyboardNote* h : held) {
            if (h->pitch == note.pitch) return fail("Repeated active key or unplayable hand span.");
            if (h->hand != note.hand) continue;
            // A hand reaches at most 12 semitones: 48 with 60 passes, 48 with 61 fails. Four held
            // keys plus the new one make five, the most one hand may hold.
            const int reach = h->pitch > note.pitch ? h->pitch - note.pitch : note.pitch - h->pitch;
            if (reach > 12 || ++same_hand > 4) {
                return fail("Repeated active key or unplayable hand span.");
            }
        }
        held.push_back(&note);
        previous = &note;
    }
    return {};
}

}  // namespace

// Both conditions are needed: a no-chord text with a recognized quality still counts as a chord.
bool is_no_chord(const sequencer::SongChord& chord) {
    return chord.quality == sequencer::kUnknownChordQuality && reads_no_chord(chord.symbol);
}

Check check_keyboard_performance(const KeyboardPerformance& performance,
                                 std::uint64_t length_ticks) {
    return check_lists(performance.notes, performance.dampers, performance.rests, length_ticks);
}

Check validate_keyboard_part(const KeyboardPart& part) {
    if (part.ticks_per_quarter < sequencer::kMinTicksPerQuarter ||
        part.ticks_per_quarter > sequencer::kMaxTicksPerQuarter ||
        part.chords.size() > kMaxKeyboardChords || part.length_ticks == 0) {
        return fail("Invalid keyboard source length or resolution.");
    }
    if (auto meter = sequencer::check_time_signature(part.numerator, part.denominator); !meter) {
        return std::unexpected(std::move(meter.error()));
    }
    if (auto ok = check_lists(part.notes, part.dampers, part.rests, part.length_ticks); !ok) {
        return ok;
    }

    // Caches the candidates of each symbol, so a repeated chord is worked out once. The
    // string_view keys point into part.chords, which outlives the map.
    std::map<std::string_view, std::vector<KeyboardCandidate>, std::less<>> candidates;
    // The cursors only move forward, so each note and rest is bound to at most one chord.
    std::size_t note_cursor = 0;
    std::size_t rest_cursor = 0;
    std::uint64_t previous_end = 0;
    for (const KeyboardChord& chord : part.chords) {
        if (chord.start < previous_end || chord.start >= chord.end ||
            chord.end > part.length_ticks || chord.symbol.size() > kMaxKeyboardSymbolBytes) {
            return fail("Invalid keyboard chord interval.");
        }
        if (chord.voicing.empty()) {
            // A chord without a voicing must read as no chord and match the next rest tick for
            // tick. Notes inside it need no test here, as check_lists has refused any note that
            // crosses a rest.
            if (!reads_no_chord(chord.symbol) || rest_cursor >= part.rests.size() ||
                part.rests[rest_cursor] != KeyboardSpan{chord.start, chord.end}) {
                return fail("Keyboard rest does not match written harmony.");
            }
            ++rest_cursor;
        } else {
            auto known = candidates.find(chord.symbol);
            if (known == candidates.end()) {
                auto made = keyboard_voicing_candidates(chord.symbol);
                if (!made) return std::unexpected(std::move(made.error()));
                known = candidates.emplace(chord.symbol, std::move(*made)).first;
            }
            if (std::ranges::find(known->second, chord.voicing) == known->second.end()) {
                return fail("Keyboard fingering does not fit its harmony.");
            }
            const std::size_t first = note_cursor;
            // A note in the gap before this chord also enters the loop and fails on its start. Not
            // every voicing pitch has to sound, but at least one note must.
            while (note_cursor < part.notes.size() && part.notes[note_cursor].start < chord.end) {
                const KeyboardNote& note = part.notes[note_cursor];
                if (note.start < chord.start || note.end > chord.end ||
                    std::ranges::find(chord.voicing, note.pitch) == chord.voicing.end()) {
                    return fail("Keyboard note outside its written grip.");
                }
                ++note_cursor;
            }
            if (note_cursor == first) return fail("A keyboard chord has no sounding notes.");
        }
        previous_end = chord.end;
    }
    // What is left over starts after the last chord or, for a rest, has no empty chord to match
    // it.
    if (note_cursor < part.notes.size() || rest_cursor < part.rests.size()) {
        return fail("Unbound keyboard note or rest.");
    }
    return {};
}

// The part must agree with the song in length, resolution, meter and every chord. Equal chord
// counts are established before the loop indexes both lists together.
bool keys_harmony_matches_song(const KeyboardPart& part, const sequencer::Song& song) {
    if (part.length_ticks != song.length_ticks ||
        part.ticks_per_quarter != song.ticks_per_quarter ||
        part.numerator != song.time_signature.numerator ||
        part.denominator != song.time_signature.denominator ||
        part.meter_points.size() != song.meter_points.size() ||
        !sequencer::meter_points_equal(part.meter_points, song.meter_points) ||
        part.chords.size() != song.chords.size()) {
        return false;
    }
    for (std::size_t i = 0; i < part.chords.size(); ++i) {
        const KeyboardChord& ours = part.chords[i];
        const sequencer::SongChord& theirs = song.chords[i];
        // A chord must be silent in the part exactly when the song marks it as no chord. The
        // saturating sum keeps an oversized length from wrapping to a small tick that happens to
        // match.
        if (ours.start != theirs.start_tick ||
            ours.end != base::sat_add(theirs.start_tick, theirs.length_ticks) ||
            ours.symbol != theirs.symbol || ours.voicing.empty() != is_no_chord(theirs)) {
            return false;
        }
    }
    return true;
}

}  // namespace arranger
