/*
 * Turns bytes into drum pieces and drum pieces into MIDI notes, and lists the whole kit. The byte
 * check and the listing both treat the piece values as running without gaps from 0 up to
 * kDrumPieceCount.
 */
#include "sequencer/kit/drum_kit.hpp"

#include <cstdio>
#include <cstdlib>

namespace sequencer {

std::optional<DrumPiece> drum_piece_from_byte(std::uint8_t value) noexcept {
    // Must come before the cast: a byte equal to the count is already out of range and gives
    // nothing.
    if (value >= kDrumPieceCount) return std::nullopt;
    return static_cast<DrumPiece>(value);
}

// Only the snare and the ride look at the articulation; other pieces ignore it, and an
// unrecognised one gives the plain note, 38 or 51.
std::uint8_t drum_piece_midi_note(DrumPiece piece, std::uint8_t articulation) noexcept {
    switch (piece) {
        case DrumPiece::Kick:
            return 36;
        case DrumPiece::Snare:
            return articulation == kArticulationSideStick ||
                           articulation == kArticulationSideStickAlternate
                       ? 37
                       : 38;
        case DrumPiece::ClosedHiHat:
            return 42;
        case DrumPiece::OpenHiHat:
            return 46;
        case DrumPiece::PedalHiHat:
            return 44;
        case DrumPiece::Ride:
            return articulation == kArticulationBell ? 53 : 51;
        case DrumPiece::Crash:
            return 49;
        case DrumPiece::LowTom:
            return 45;
        case DrumPiece::LowMidTom:
            return 47;
        case DrumPiece::HighTom:
            return 50;
    }
    // Pieces enter through drum_piece_from_byte, so this is a programming error.
    std::fprintf(stderr, "drum piece %u is not a kit piece\n", static_cast<unsigned>(piece));
    std::abort();
}

std::array<DrumPiece, kDrumPieceCount> drum_kit_pieces() noexcept {
    std::array<DrumPiece, kDrumPieceCount> pieces{};
    for (std::size_t i = 0; i < kDrumPieceCount; ++i) pieces[i] = static_cast<DrumPiece>(i);
    return pieces;
}

}  // namespace sequencer
