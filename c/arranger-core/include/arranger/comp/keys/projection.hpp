#pragma once
// Keyboard projection: the parts of a plan's source sections laid out along
// the performed song, with the comping lane's holds, let-rings and rests.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/comp/keys/part.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// Kinds of a keyboard hold (the action of a comping-lane instruction).
inline constexpr std::uint8_t kHoldContinuation = 0;  // merged into the hold before it
inline constexpr std::uint8_t kHoldChord = 1;         // strike the sounding chord and hold it
inline constexpr std::uint8_t kHoldLetRing = 2;       // nothing new starts, nothing is cut
inline constexpr std::uint8_t kHoldRest = 3;          // the keyboard rests
inline constexpr std::uint8_t kHoldShort = 4;         // a hold of at most a sixteenth note

// A span of the comping lane with what the keyboard does there. Other kinds
// are held like kind 1.
struct KeyboardHold {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t kind = kHoldChord;

    bool operator==(const KeyboardHold&) const = default;
};

// The comping lane's instructions as holds in timeline order, continuations
// merged into the kind-1 hold they extend; or the instruction timeline's
// error text, or "A keyboard hold continuation needs its preceding chord.".
std::expected<std::vector<KeyboardHold>, std::string> merge_keyboard_hold_continuations(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t length_ticks);

// The whole keyboard performance: each occurrence of a source section with a
// part gets that part shifted to its start; notes and dampers starting inside
// a hold are dropped and others are cut at the next hold; held chords are
// struck; the result passes check_keyboard_performance. Errors are texts.
std::expected<KeyboardPerformance, std::string> project_keyboard_performance(
    std::span<const SectionOccurrence> occurrences,
    std::span<const sequencer::PlaybackInstruction> controls, const KeyboardSources& sources,
    std::uint64_t length_ticks, std::uint16_t ticks_per_quarter);

// project_keyboard_performance of the map; its error text becomes the
// song-model error "invalid song model: {}".
std::expected<KeyboardPerformance, BandError> project_keys_part(const KeyboardSourceMap& map);

}  // namespace arranger
