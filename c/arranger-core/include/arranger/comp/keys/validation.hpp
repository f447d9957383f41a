#pragma once
// Checks that a keyboard part, or a keyboard performance laid out along a
// song, is playable and agrees with its harmony. Each only reads and gives
// the first failure's text.
#include <cstdint>
#include <expected>
#include <string>

#include "arranger/comp/keys/part.hpp"

namespace sequencer {
struct Song;
struct SongChord;
}  // namespace sequencer

namespace arranger {

// The keyboard's own no-chord text, compared without regard to ASCII case
// after trimming white space.
inline constexpr char kNoChordText[] = "N.C.";

// A written no-chord: the symbol reads "N.C." (trimmed, any ASCII case) and
// the quality is the free-label one.
bool is_no_chord(const sequencer::SongChord& chord);

// Bounds, order and playability of the notes, dampers and rests against a
// timeline of `length_ticks`: no key struck while still held, no hand wider
// than an octave or holding more than five keys, nothing sounding in a rest.
std::expected<void, std::string> check_keyboard_performance(const KeyboardPerformance& performance,
                                                            std::uint64_t length_ticks);

// The part's own bounds and meter, its performance, and every chord: rests
// where the harmony rests, voicings that belong to their symbols, and notes
// inside their chord and on its keys.
std::expected<void, std::string> validate_keyboard_part(const KeyboardPart& part);

// True when the part was composed on this song's harmony: same length,
// resolution, meter map, chord spans and symbols, and rests exactly at the
// song's no-chords.
bool keys_harmony_matches_song(const KeyboardPart& part, const sequencer::Song& song);

}  // namespace arranger
