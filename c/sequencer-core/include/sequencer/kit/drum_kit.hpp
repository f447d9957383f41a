#pragma once
// The ten drum kit pieces and the General MIDI percussion note each one
// sounds as. The drum part, the limb planner, the score builder and the MIDI
// export all read this one table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sequencer {

enum class DrumPiece : std::uint8_t {
    Kick = 0,
    Snare = 1,
    ClosedHiHat = 2,
    OpenHiHat = 3,
    PedalHiHat = 4,
    Ride = 5,
    Crash = 6,
    LowTom = 7,
    LowMidTom = 8,
    HighTom = 9,
};

inline constexpr std::size_t kDrumPieceCount = 10;

// Articulation codes that a drum event carries beside its piece. Codes 3 and
// 4 both sound as side stick on the snare; 5 is the ride's bell.
inline constexpr std::uint8_t kArticulationPlain = 0;
inline constexpr std::uint8_t kArticulationGhost = 1;
inline constexpr std::uint8_t kArticulationAccented = 2;
inline constexpr std::uint8_t kArticulationSideStick = 3;
inline constexpr std::uint8_t kArticulationSideStickAlternate = 4;
inline constexpr std::uint8_t kArticulationBell = 5;
inline constexpr std::uint8_t kArticulationChoke = 6;
inline constexpr std::uint8_t kMaxArticulation = kArticulationChoke;

// The piece of a stored byte, or nothing for a byte above 9. Bytes from
// outside enter through here.
std::optional<DrumPiece> drum_piece_from_byte(std::uint8_t value) noexcept;

// The General MIDI note: kick 36, snare 38 (37 side stick), closed hi-hat 42,
// open hi-hat 46, pedal hi-hat 44, ride 51 (53 bell), crash 49, low tom 45,
// low-mid tom 47, high tom 50. Only snare and ride read the articulation.
std::uint8_t drum_piece_midi_note(DrumPiece piece, std::uint8_t articulation) noexcept;

// The ten pieces in value order, 0 to 9.
std::array<DrumPiece, kDrumPieceCount> drum_kit_pieces() noexcept;

}  // namespace sequencer
