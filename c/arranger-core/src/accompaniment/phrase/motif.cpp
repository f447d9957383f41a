/*
 * Thins bass and drum events to the grid of a phrase recipe and derives the pitch data used to
 * re-voice a bass line. The thinning functions erase from the given vector, while the others
 * return new lists or a pitch and leave their input events alone. Flags and masks have one entry
 * per event, but the pitch list skips rests, so the three line up only for a fully pitched line.
 */
#include "arranger/accompaniment/phrase/motif.hpp"

#include <algorithm>
#include <cstdlib>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "harmony/note/chord.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

int distance(int a, int b) noexcept {
    return std::abs(a - b);
}

}  // namespace

void thin_bass_for_phrase(std::vector<BassEvent>& events, const sequencer::Song& song,
                          std::uint8_t recipe, std::uint64_t bar, std::uint64_t quarter) {
    // Both values are used as divisors below, so a zero leaves the events untouched.
    if (bar == 0 || quarter == 0) return;
    const std::uint64_t half_quarter = quarter / 2;
    // Start of the bar's last half quarter: 1920 - 240 = 1680. A bar shorter than that clamps to
    // 0, and recipe 3 then keeps everything.
    const std::uint64_t last_eighth = half_quarter > bar ? 0 : bar - half_quarter;
    retain_if(events, [&](const BassEvent& e) {
        const std::uint64_t t = e.tick;
        const sequencer::SongChord* chord = song_chord_at(song, t);
        // A note on a chord change survives under any recipe, even off the grid.
        if (chord != nullptr && chord->start_tick == t) return true;
        switch (recipe) {
            case 3:
                return t % quarter == 0 || t % bar >= last_eighth;
            case 6:
            case 9:
                // The grid counts from the song's start, not from the bar. With a 1440-tick bar
                // and a quarter of 480 it keeps 0 and 960 in the first bar, but 1920, the second
                // quarter, in the next.
                return t % (2 * quarter) == 0;
            default:
                return true;
        }
    });
}

void thin_drums_for_phrase(std::vector<DrumEvent>& events, std::uint8_t recipe, std::uint64_t bar,
                           std::uint64_t quarter) {
    if (bar == 0 || quarter == 0) return;
    retain_if(events, [&](const DrumEvent& e) {
        const std::uint64_t t = e.tick;
        switch (recipe) {
            case 12:
            case 13:
                if (e.piece != DrumPiece::Ride) return true;
                // Off-beat rides are dropped, except that recipe 12 keeps them in the last bar of
                // each group of four.
                return t % quarter == 0 || (recipe == 12 && (t / bar) % 4 == 3);
            case 6:
                if (e.piece == DrumPiece::ClosedHiHat || e.piece == DrumPiece::OpenHiHat) {
                    return t % (quarter / 2) == 0;
                }
                // The match is exact, so a kick even one tick away from the bar's start or middle
                // is removed.
                if (e.piece == DrumPiece::Kick) return t % bar == 0 || t % bar == bar / 2;
                return true;
            case 9:
                // Only closed hi-hats are thinned here; open ones stay wherever they fall.
                return e.piece != DrumPiece::ClosedHiHat || t % quarter == 0;
            default:
                return true;
        }
    });
}

// Lists the pitches one or two semitones from the target, in ascending order and without the
// target itself. The list can be empty, so callers must check before indexing.
std::vector<std::uint8_t> approach_candidates(std::uint8_t target, std::uint8_t reference) {
    std::vector<std::uint8_t> candidates;
    for (const int offset : {-2, -1, 1, 2}) {
        const int pitch = int{target} + offset;
        if (pitch < kMotifBassLow || pitch > kMotifBassHigh) continue;
        // At most 7 semitones from the reference: for target 43 and reference 36, the pitches 41
        // and 42 pass while 44 and 45 are too far.
        if (distance(pitch, reference) >= 8) continue;
        candidates.push_back(static_cast<std::uint8_t>(pitch));
    }
    return candidates;
}

// The stable sort leaves equally distant pitches in their incoming order: 38, 39, 41, 42 around 40
// become 39, 41, 38, 42.
void approach_candidate_order(std::vector<std::uint8_t>& candidates, std::uint8_t reference) {
    stable_sort_by(candidates, [reference](std::uint8_t a, std::uint8_t b) {
        return distance(a, reference) < distance(b, reference);
    });
}

std::vector<std::uint8_t> motif_pitch_list(std::span<const BassEvent> events) {
    std::vector<std::uint8_t> pitches;
    for (const BassEvent& e : events) {
        if (e.pitch) pitches.push_back(*e.pitch);
    }
    return pitches;
}

// Marks approaches directly followed by a root. The last event has no successor and so stays
// false.
std::vector<bool> approach_flags(std::span<const BassEvent> events) {
    std::vector<bool> flags(events.size(), false);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        flags[i] = events[i].role == kBassRoleApproach && events[i + 1].role == kBassRoleRoot;
    }
    return flags;
}

// Each mask has bit n set when pitch class n is allowed for that event. An event's own pitch gives
// a single bit: 40 % 12 = 4, so the mask is 16.
std::vector<std::uint16_t> pitch_class_masks(std::span<const BassEvent> events,
                                             const sequencer::Song& song) {
    std::vector<std::uint16_t> masks;
    masks.reserve(events.size());
    for (const BassEvent& e : events) {
        // Callers check that every event has a pitch; a rest has no class.
        std::uint16_t mask = e.pitch ? static_cast<std::uint16_t>(1u << (*e.pitch % 12)) : 0;
        const sequencer::SongChord* chord = song_chord_at(song, e.tick);
        // Roots and notes on a chord's start stay tied to their own class. Other notes inside a
        // chord may take any of its tones, unless its symbol cannot be parsed.
        if (e.role != kBassRoleRoot && chord != nullptr && chord->start_tick != e.tick) {
            if (const auto parsed = harmony::parse_chord_name(chord->symbol)) {
                mask = 0;
                for (const std::uint8_t interval : parsed->intervals) {
                    // Root 7 with intervals 0, 4 and 7 gives classes 7, 11 and 2, a mask of 2180.
                    mask =
                        static_cast<std::uint16_t>(mask | (1u << ((parsed->root + interval) % 12)));
                }
            }
        }
        masks.push_back(mask);
    }
    return masks;
}

// Pairs hold the distance first and the pitch second. The seed is the result to beat and comes
// back unchanged when no pitch in the range is closer.
std::pair<std::uint8_t, std::uint8_t> nearest_pitch_of_class(
    std::uint8_t pitch_class, std::uint8_t reference, std::uint8_t low, std::uint8_t high,
    std::pair<std::uint8_t, std::uint8_t> seed) noexcept {
    std::pair<std::uint8_t, std::uint8_t> best = seed;
    // An int counter lets the loop end even when high is 255, where an 8-bit one would wrap.
    for (int p = low; p <= int{high}; ++p) {
        if (p % 12 != pitch_class) continue;
        const int d = distance(p, reference);
        // The strict comparison gives a tie to the lower pitch, since the scan runs upward.
        if (d < best.first) best = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(p)};
    }
    return best;
}

}  // namespace arranger
