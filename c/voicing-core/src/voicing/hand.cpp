/*
 * Chooses the keys for one hand of a voicing, working in MIDI numbers throughout. Both hands
 * reduce to the same question, which key of a pitch class lies closest to a wanted place, and
 * nearest_note_of_class answers it. The left hand builds upward from its bass note, while the
 * right hand walks the list made by chord_tone_intervals from a rotated starting point.
 * place_left_hand returns a finished hand with its span, but place_right_hand returns bare sorted
 * notes, which still need finish_hand.
 */
#include "voicing/voicing/hand.hpp"

#include <algorithm>
#include <cmath>

#include "base/fmath.hpp"
#include "base/numeric.hpp"

namespace voicing {
namespace {

bool holds_key(const std::vector<VoicedNote>& notes, std::int16_t midi) {
    return std::ranges::any_of(notes, [midi](const VoicedNote& n) { return n.midi == midi; });
}

void sort_by_midi(std::vector<VoicedNote>& notes) {
    std::ranges::stable_sort(notes, {}, &VoicedNote::midi);
}

}  // namespace

VoicedNote note_from_midi(std::int16_t midi) {
    VoicedNote note;
    note.frequency = base::midi_note_frequency(static_cast<float>(midi));
    note.midi = midi;
    // Floor division, so negative numbers fall into the octave below.
    const std::int32_t n = midi;
    // Integer division truncates towards zero, so negatives are rounded by hand: -13 gives -((13 +
    // 11) / 12) = -2 and thus octave -3.
    const std::int32_t floor12 = (n >= 0) ? n / 12 : -((-n + 11) / 12);
    note.octave = static_cast<std::int8_t>(floor12 - 1);
    note.pitch_class = static_cast<std::uint8_t>(base::mod12(n));
    return note;
}

// Starts at the lowest key of the class at or above low and steps by octaves. For 48..84, class 4
// and target 40 it visits 52, 64 and 76 and returns 52, so the target may lie outside the range.
std::optional<std::int16_t> nearest_note_of_class(std::int32_t low, std::int32_t high,
                                                  std::uint8_t pitch_class, std::int32_t target) {
    if (low > high) return std::nullopt;
    std::optional<std::int16_t> best;
    std::int32_t best_distance = 0;
    // Ascending, so a strict comparison keeps the lower key of a tie.
    for (std::int32_t m = low + base::mod12(static_cast<std::int32_t>(pitch_class) - low);
         m <= high; m += 12) {
        const std::int32_t distance = m > target ? m - target : target - m;
        // The first candidate is taken unconditionally, because best_distance still holds a
        // meaningless 0 at that point.
        if (!best || distance < best_distance) {
            best = static_cast<std::int16_t>(m);
            best_distance = distance;
        }
    }
    return best;
}

std::vector<std::int8_t> chord_tone_intervals(const harmony::Chord& chord) {
    std::vector<std::int8_t> sorted;
    sorted.reserve(chord.intervals.size());
    for (const std::uint8_t interval : chord.intervals) {
        sorted.push_back(static_cast<std::int8_t>(interval));
    }
    std::ranges::sort(sorted);
    std::vector<std::int8_t> tones;
    tones.reserve(sorted.size());
    for (const std::int8_t interval : sorted) {
        // Comparing with the last kept tone needs the sorted order. In 0, 4, 12, 24 the 12 stays
        // because 4 precedes it, and 24 goes.
        if (!tones.empty() && base::mod12(tones.back()) == base::mod12(interval)) continue;
        tones.push_back(interval);
    }
    // A chord without intervals is still voiced, by its root alone.
    if (tones.empty()) tones.push_back(0);
    return tones;
}

HandVoicing finish_hand(std::vector<VoicedNote> notes) {
    sort_by_midi(notes);
    HandVoicing hand;
    if (!notes.empty()) {
        hand.span = static_cast<std::int16_t>(notes.back().midi - notes.front().midi);
    }
    hand.notes = std::move(notes);
    return hand;
}

std::expected<HandVoicing, VoicingError> place_left_hand(const harmony::Chord& chord,
                                                         std::uint8_t bass_class, std::int32_t low,
                                                         std::int32_t high,
                                                         const VoicingRequest& request) {
    std::vector<VoicedNote> notes;
    // The anchor is the floor for the added notes. Once a bass key is found it rises to that key,
    // so neither the fifth nor the doubled bass can slip below the bass.
    std::int32_t anchor = low;
    if (const auto bass = nearest_note_of_class(low, high, bass_class, 40)) {
        notes.push_back(note_from_midi(*bass));
        anchor = *bass;
    } else if (chord.has_bass()) {
        // A slash chord must sound its named bass, so this fails at once; a plain chord goes on
        // and may still be filled by its fifth.
        return std::unexpected(VoicingError::of(VoicingError::Kind::NoVoicing));
    }
    // Intervals 7 and 19 both count as a fifth, while 6 and 8 do not, so a chord with an altered
    // fifth gets none added.
    const bool has_fifth =
        std::ranges::any_of(chord.intervals, [](std::uint8_t i) { return i % 12 == 7; });
    if (request.add_fifth && has_fifth) {
        const auto fifth_class = static_cast<std::uint8_t>((chord.root + 7) % 12);
        if (const auto fifth = nearest_note_of_class(anchor, high, fifth_class, 47)) {
            if (!holds_key(notes, *fifth)) notes.push_back(note_from_midi(*fifth));
        }
    }
    if (request.double_bass) {
        // With bass 36 and high 60 the candidates are 36, 48 and 60, and 48 is closest to 52. If
        // the bass is the sole candidate it is found again, and holds_key rejects it.
        if (const auto upper = nearest_note_of_class(anchor, high, bass_class, 52)) {
            if (!holds_key(notes, *upper)) notes.push_back(note_from_midi(*upper));
        }
    }
    sort_by_midi(notes);
    // The cut takes notes off the end, so it relies on the sort above to keep the lowest ones,
    // bass included.
    const std::uint64_t keep = request.voices == 0 ? 1 : std::min<std::uint64_t>(request.voices, 3);
    if (notes.size() > keep) notes.resize(keep);
    if (notes.empty()) return std::unexpected(VoicingError::of(VoicingError::Kind::NoVoicing));
    return finish_hand(std::move(notes));
}

std::vector<VoicedNote> place_right_hand(const harmony::Chord& chord,
                                         const std::vector<std::int8_t>& tones,
                                         std::uint64_t inversion, std::int32_t low,
                                         std::int32_t high, const VoicingRequest& request) {
    const std::uint64_t n = tones.size();
    std::vector<VoicedNote> notes;
    if (n == 0) return notes;
    // Serves purely as a point to measure from, so the fallback 60 need not be a key of the root
    // or inside the range.
    const std::int32_t anchor = nearest_note_of_class(low, high, chord.root, 60).value_or(60);
    // Capping voices at n means the rotation below visits no tone twice.
    const std::uint64_t voices =
        request.voices == 0 ? 1 : std::min({request.voices, n, std::uint64_t{8}});
    for (std::uint64_t k = 0; k < voices; ++k) {
        // For tones 0, 4, 7 and inversion 2, p runs 2, 0, 1 and the intervals become 7, 12, 16;
        // over anchor 60 the targets are 67, 72 and 76.
        const std::uint64_t p = (k + inversion) % n;
        // Tones rotated past the top of the chord move up an octave.
        const std::int32_t interval = tones[p] + (p < inversion ? 12 : 0);
        const auto pitch_class =
            static_cast<std::uint8_t>((chord.root + base::mod12(interval)) % 12);
        if (const auto key = nearest_note_of_class(low, high, pitch_class, anchor + interval)) {
            if (!holds_key(notes, *key)) notes.push_back(note_from_midi(*key));
        }
    }
    if (request.close_gaps && notes.size() >= 2) {
        // Gaps are measured between neighbours, and the placing order need not be ascending.
        sort_by_midi(notes);
        for (std::size_t j = 1; j < notes.size(); ++j) {
            std::int32_t midi = notes[j].midi;
            // From 60 to 87 the gap is 27, so 87 drops to 75 and, still 15 away, to 63. A drop of
            // 12 from a gap of at least 15 leaves 3 or more, so notes neither cross nor merge.
            while (midi - notes[j - 1].midi >= 15) {
                const std::int32_t lowered = midi - 12;
                if (lowered < low || lowered > high) break;
                midi = lowered;
            }
            if (midi != notes[j].midi) notes[j] = note_from_midi(static_cast<std::int16_t>(midi));
        }
    }
    sort_by_midi(notes);
    return notes;
}

}  // namespace voicing
