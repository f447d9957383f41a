#pragma once
// Keyboard harmony: one close-position voicing of at most four keys for every
// chord of a song, chosen so that the whole progression sits in a comfortable
// register and moves as little as possible.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/comp/keys/part.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// MIDI notes ascending, all distinct.
using KeyboardCandidate = std::vector<std::uint8_t>;

// Lowest keys of the candidates and the register the cost pulls towards.
inline constexpr std::uint8_t kLowestCandidateBottom = 54;
inline constexpr std::uint8_t kHighestCandidateBottom = 67;
inline constexpr std::uint8_t kCandidateTopTarget = 66;
inline constexpr std::uint8_t kCandidateBottomTarget = 58;

// Adds the close voicings of a pitch-class set (one per lowest key 54..=67 of
// a class of the set, within an octave; a single class gets its octave) that
// the list does not hold yet, in order.
void add_close_voicings(std::vector<KeyboardCandidate>& candidates,
                        std::vector<std::uint8_t> pitch_classes);

// The playable voicings of a chord symbol, never empty, or "Cannot voice {}
// on the keyboard." / "No playable keyboard shape for {}.". A slash bass plays
// no part.
std::expected<std::vector<KeyboardCandidate>, std::string> keyboard_voicing_candidates(
    std::string_view symbol);

// Distance of the top from MIDI 66 and of the bottom from 58, plus 3 per
// semitone that the voicing spans less than 5.
std::uint64_t voicing_cost(const KeyboardCandidate& voicing);

// How far the voices move from one voicing to the next, both ways, with the
// top voice's leap weighed extra; 0 when either is empty.
std::uint64_t voicing_move_cost(const KeyboardCandidate& from, const KeyboardCandidate& to);

// One keyboard chord per song chord, with the voicings of least total cost; a
// written no-chord gets an empty voicing and cuts the voice leading.
std::expected<std::vector<KeyboardChord>, std::string> keyboard_harmony(
    const sequencer::Song& song);

}  // namespace arranger
