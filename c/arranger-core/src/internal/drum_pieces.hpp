#pragma once
// Drum-piece groups that several arranger modules share.
#include "sequencer/kit/drum_kit.hpp"

namespace arranger::internal {

// The pieces that keep time: closed and open hi-hat and ride.
inline bool is_timekeeping(sequencer::DrumPiece piece) noexcept {
    return piece == sequencer::DrumPiece::ClosedHiHat || piece == sequencer::DrumPiece::OpenHiHat ||
           piece == sequencer::DrumPiece::Ride;
}

}  // namespace arranger::internal
