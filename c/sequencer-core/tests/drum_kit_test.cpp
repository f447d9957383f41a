/*
 * Pins the conversions from a byte to a drum piece and from a piece with an articulation to a MIDI
 * note, looping over every possible articulation byte.
 */
#include "sequencer/kit/drum_kit.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using sequencer::DrumPiece;

TEST(DrumKit, PiecesInValueOrderWithTheirNotes) {
    // Position is the piece's byte value, so this follows the enum and not pitch: piece 5 plays 51
    // and piece 6 plays 49.
    const std::uint8_t notes[] = {36, 38, 42, 46, 44, 51, 49, 45, 47, 50};
    const auto pieces = sequencer::drum_kit_pieces();
    ASSERT_EQ(pieces.size(), 10u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(pieces[i]), i);
        EXPECT_EQ(sequencer::drum_piece_from_byte(static_cast<std::uint8_t>(i)), pieces[i]);
        EXPECT_EQ(sequencer::drum_piece_midi_note(pieces[i], sequencer::kArticulationPlain),
                  notes[i]);
    }
    EXPECT_EQ(sequencer::drum_piece_from_byte(10), std::nullopt);
    EXPECT_EQ(sequencer::drum_piece_from_byte(255), std::nullopt);
}

TEST(DrumKit, OnlySideStickAndBellChangeTheNote) {
    for (unsigned code = 0; code < 256; ++code) {
        const auto articulation = static_cast<std::uint8_t>(code);
        // Codes 3 and 4 move the snare from 38 to 37, while bytes with no effect on a piece,
        // however large, must fall back to its plain note.
        const bool side_stick = articulation == 3 || articulation == 4;
        EXPECT_EQ(sequencer::drum_piece_midi_note(DrumPiece::Snare, articulation),
                  side_stick ? 37 : 38);
        EXPECT_EQ(sequencer::drum_piece_midi_note(DrumPiece::Ride, articulation),
                  articulation == 5 ? 53 : 51);
        for (const DrumPiece piece : sequencer::drum_kit_pieces()) {
            if (piece == DrumPiece::Snare || piece == DrumPiece::Ride) continue;
            EXPECT_EQ(sequencer::drum_piece_midi_note(piece, articulation),
                      sequencer::drum_piece_midi_note(piece, 0));
        }
    }
}

}  // namespace
