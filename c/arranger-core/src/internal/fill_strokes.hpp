#pragma once
// Shorthands for writing fill templates as tables, shared by the legacy and
// the catalog fill tables.
#include "arranger/accompaniment/performance/policy.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace arranger::internal::fill_strokes {

using sequencer::DrumPiece;

constexpr FillStroke plain(DrumPiece piece, float level) {
    return {level, piece, false, false};
}
constexpr FillStroke accented(DrumPiece piece, float level) {
    return {level, piece, true, false};
}
constexpr FillStroke ghost(DrumPiece piece, float level) {
    return {level, piece, false, true};
}

constexpr DrumPiece kSnare = DrumPiece::Snare;
constexpr DrumPiece kClosed = DrumPiece::ClosedHiHat;
constexpr DrumPiece kOpen = DrumPiece::OpenHiHat;
constexpr DrumPiece kHigh = DrumPiece::HighTom;
constexpr DrumPiece kLowMid = DrumPiece::LowMidTom;
constexpr DrumPiece kLow = DrumPiece::LowTom;

}  // namespace arranger::internal::fill_strokes
