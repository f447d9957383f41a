/*
 * Tests how a drum part is thinned out to make room for a fill, and how the peak velocities in a
 * window are found. Clearing depends on the style: a catalog style gives up only plain cymbal
 * strokes that share a tick with a fill note, while the legacy setting gives up the hand strokes
 * in the whole window. Windows include their start and exclude their end.
 */
#include "arranger/accompaniment/performance/fills.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequencer/kit/drum_kit.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

DrumEvent hit(std::uint64_t tick, DrumPiece piece, std::uint8_t velocity = 80,
              std::uint8_t articulation = 0, std::uint8_t accent = 0, std::uint8_t fill = 0) {
    DrumEvent e;
    e.tick = tick;
    e.piece = piece;
    e.velocity = velocity;
    e.articulation = articulation;
    e.accent = accent;
    e.fill = fill;
    return e;
}

// The part around a fill window [1000, 2000) and one fill note on 1200.
class FillWindow : public ::testing::Test {
  protected:
    // Each entry stands for one reason to be kept or removed, and the tests refer to them by
    // index. No two entries may be equal, because survivors() identifies an event by its value.
    std::vector<DrumEvent> part{
        hit(999, DrumPiece::Snare),                      // 0 before the window
        hit(1000, DrumPiece::Kick),                      // 1
        hit(1100, DrumPiece::PedalHiHat),                // 2
        hit(1200, DrumPiece::Ride),                      // 3 plain ride on the fill's tick
        hit(1200, DrumPiece::ClosedHiHat, 80, 0, 1),     // 4 accented
        hit(1200, DrumPiece::OpenHiHat, 80, 2),          // 5 articulation accented
        hit(1200, DrumPiece::Ride, 80, 6),               // 6 choke
        hit(1200, DrumPiece::ClosedHiHat, 80, 0, 0, 1),  // 7 a fill hit
        hit(1300, DrumPiece::Ride),                      // 8 no fill note on its tick
        hit(1300, DrumPiece::Snare),                     // 9
        hit(1400, DrumPiece::Crash),                     // 10
        hit(2000, DrumPiece::Ride),                      // 11 at the window's end: outside
    };
    std::vector<DrumEvent> fill{hit(1200, DrumPiece::LowTom, 90, 0, 0, 1)};

    // Turns the kept events back into indices of part. The order of the kept events is preserved,
    // so the comparison would also notice a reordering.
    std::vector<std::size_t> survivors(const std::vector<DrumEvent>& kept) const {
        std::vector<std::size_t> indices;
        for (const DrumEvent& e : kept) {
            for (std::size_t i = 0; i < part.size(); ++i) {
                if (part[i] == e) {
                    indices.push_back(i);
                    break;
                }
            }
        }
        return indices;
    }
};

TEST_F(FillWindow, CatalogStylesLosePlainCymbalsUnderFillNotesOnly) {
    std::vector<DrumEvent> events = part;
    clear_fill_window(events, 1000, 2000, StyleKind{5}, fill);
    // Only 3 is gone. The other strokes on tick 1200 are kept by their accent, articulation or
    // fill mark, and the ride at 1300 has no fill note on its tick.
    EXPECT_EQ(survivors(events), (std::vector<std::size_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    // Without fill notes nothing in the window goes.
    std::vector<DrumEvent> untouched = part;
    clear_fill_window(untouched, 1000, 2000, StyleKind{5}, {});
    EXPECT_EQ(untouched, part);
}

TEST_F(FillWindow, LegacyStylesLoseEveryHandStrokeInTheWindow) {
    std::vector<DrumEvent> events = part;
    clear_fill_window(events, 1000, 2000, StyleKind::NoStyle, {});
    // Kick and pedal hi-hat are played by the feet and stay. Accents, chokes, the crash and even
    // the earlier fill hit go, although the fill list is empty.
    EXPECT_EQ(survivors(events), (std::vector<std::size_t>{0, 1, 2, 11}));
}

TEST(VelocityReferences, PeaksInsideTheWindow) {
    // The arguments 100 and 200 are a start and a length, so the window is 100 up to but not
    // including 300. The two snares of 127 at 99 and 300 lie just outside and would show up at
    // once if a bound were off by one.
    const std::vector<DrumEvent> events{
        hit(100, DrumPiece::Snare, 70),  hit(150, DrumPiece::Snare, 110, 1),
        hit(200, DrumPiece::Kick, 120),  hit(299, DrumPiece::Snare, 90),
        hit(300, DrumPiece::Snare, 127), hit(99, DrumPiece::Snare, 127),
    };
    // The ghost stroke of 110 counts here. The last argument is a lower limit: 115 wins over 110,
    // and 42 is returned when the piece is absent.
    EXPECT_EQ(peak_velocity_in_window(events, 100, 200, DrumPiece::Snare, 1), 110);
    EXPECT_EQ(peak_velocity_in_window(events, 100, 200, DrumPiece::Snare, 115), 115);
    EXPECT_EQ(peak_velocity_in_window(events, 100, 200, DrumPiece::Ride, 42), 42);
    // Ghost notes do not count, even when loudest.
    EXPECT_EQ(peak_nonghost_velocity_in_window(events, 100, 200, 1), 120);
    // The window from 140 to 160 holds only the ghost stroke, so the given minimum is returned.
    EXPECT_EQ(peak_nonghost_velocity_in_window(events, 140, 20, 5), 5);
    // A window reaching past the largest tick saturates.
    EXPECT_EQ(peak_velocity_in_window(events, 250, ~std::uint64_t{0}, DrumPiece::Snare, 1), 127);
}

}  // namespace
}  // namespace arranger
