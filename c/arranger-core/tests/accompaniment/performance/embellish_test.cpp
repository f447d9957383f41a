/*
 * Tests the quiet extra strokes that embellish_drum_part appends to a drum part. The seed, drum
 * feel and variation decide which strokes a bar gets, and the strokes already in the bar decide
 * how loud they are. The first test runs a table of those choices over one fixed groove; the
 * second keeps the choice fixed and varies the groove, the feel and the song's bounds. In both,
 * new events stand behind the old ones, so the tests split the result at the original size.
 */
#include "arranger/accompaniment/performance/embellish.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../generate/catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

DrumEvent hit(std::uint64_t tick, DrumPiece piece, std::uint8_t velocity,
              std::uint8_t articulation = 0) {
    DrumEvent e;
    e.tick = tick;
    e.piece = piece;
    e.velocity = velocity;
    e.articulation = articulation;
    return e;
}

// The part of an added stroke that differs between cases. The fields that are the same for all of
// them are checked one by one in the loop.
struct Added {
    std::uint64_t tick;
    DrumPiece piece;
    std::uint8_t velocity;

    bool operator==(const Added&) const = default;
};

// Lets the test library print readable values on a mismatch. The velocity is widened to int
// because an eight-bit value would be written as a character.
void PrintTo(const Added& a, std::ostream* os) {
    *os << "{" << a.tick << ", " << static_cast<int>(a.piece) << ", " << int{a.velocity} << "}";
}

// Two 4/4 bars: kick 110 and snare 100 in bar 0, snare 80 in bar 1.
struct EmbellishCase {
    const char* name;
    std::uint8_t drum_feel;
    std::uint8_t variation;
    // Added to the default seed, so 0 means the default seed itself.
    std::uint64_t seed_class;
    std::vector<Added> added;
};

TEST(EmbellishDrumPart, StrokesBySeedClassFeelAndVariation) {
    // Velocities are 0.62 of a reference, rounded: the snare of 100 gives 62 and the snare of 80
    // gives 50. An added kick takes the bar's kick, 110, and gives 68; bar 1 has no kick, so its
    // loudest stroke, 80, gives 50. Ticks count 960 to the beat and 3840 to the bar, so 5/4 beats
    // in is 1200, and 5040 in bar 1. Within a bar the country train's own snares come before the
    // seeded stroke, hence 3600 ahead of 2640; the lists are not sorted by tick.
    const EmbellishCase cases[] = {
        {"default seed: nothing", 5, 2, 0, {}},
        {"default seed, country train at variation 2: its two snares",
         8,
         2,
         0,
         {{1680, DrumPiece::Snare, 62},
          {3600, DrumPiece::Snare, 62},
          {5520, DrumPiece::Snare, 50},
          {7440, DrumPiece::Snare, 50}}},
        {"country train at variation 1 is an ordinary feel", 8, 1, 0, {}},
        {"country train, class 2: the snares and the seeded stroke",
         8,
         2,
         2,
         {{1680, DrumPiece::Snare, 62},
          {3600, DrumPiece::Snare, 62},
          {2640, DrumPiece::Snare, 62},
          {5520, DrumPiece::Snare, 50},
          {7440, DrumPiece::Snare, 50},
          {6480, DrumPiece::Snare, 50}}},
        {"class 1: a snare 5/4 beats in",
         5,
         1,
         1,
         {{1200, DrumPiece::Snare, 62}, {5040, DrumPiece::Snare, 50}}},
        {"class 2, feel 2: a snare 13/4 beats in",
         2,
         1,
         2,
         {{3120, DrumPiece::Snare, 62}, {6960, DrumPiece::Snare, 50}}},
        {"class 2, feel 1: a kick 11/4 beats in",
         1,
         1,
         2,
         {{2640, DrumPiece::Kick, 68}, {6480, DrumPiece::Kick, 50}}},
        {"class 1, feel 0: a kick",
         0,
         1,
         1,
         {{1200, DrumPiece::Kick, 68}, {5040, DrumPiece::Kick, 50}}},
        {"variation 0 stops ordinary feels", 5, 0, 1, {}},
        {"jazz swing at variation 0, class 1: even bars", 9, 0, 1, {{1200, DrumPiece::Snare, 62}}},
        {"jazz swing at variation 0, class 2: odd bars", 9, 0, 2, {{6480, DrumPiece::Snare, 50}}},
        {"jazz swing at variation 1: every bar",
         9,
         1,
         1,
         {{1200, DrumPiece::Snare, 62}, {5040, DrumPiece::Snare, 50}}},
        {"jazz swing, class 0: nothing", 9, 2, 0, {}},
    };
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    const std::vector<DrumEvent> groove{hit(0, DrumPiece::Kick, 110),
                                        hit(960, DrumPiece::Snare, 100),
                                        hit(4800, DrumPiece::Snare, 80)};
    for (const EmbellishCase& c : cases) {
        SCOPED_TRACE(c.name);
        GrooveSettings settings;
        settings.engine.drum_feel = c.drum_feel;
        GenerationOptions options;
        options.seed = kDefaultGenerationSeed + c.seed_class;
        options.drum_variation = c.variation;
        std::vector<DrumEvent> events = groove;
        embellish_drum_part(song, settings, options, events);
        // Must hold before the next line, which reads the first three events as the untouched
        // groove.
        ASSERT_GE(events.size(), groove.size());
        EXPECT_EQ(std::vector<DrumEvent>(events.begin(), events.begin() + 3), groove);
        std::vector<Added> added;
        for (std::size_t i = groove.size(); i < events.size(); ++i) {
            const DrumEvent& e = events[i];
            added.push_back({e.tick, e.piece, e.velocity});
            EXPECT_EQ(e.articulation, 0);
            EXPECT_EQ(e.accent, 0);
            EXPECT_EQ(e.fill, 0);
            EXPECT_EQ(e.duration_ticks, 120u);
            EXPECT_EQ(e.section_id, "section-a");
            // The song has one chord per bar, so the bar line at 3840 decides which chord a stroke
            // belongs to.
            EXPECT_EQ(e.chord_id, e.tick < 3840 ? "chord-1" : "chord-2");
        }
        EXPECT_EQ(added, c.added);
    }
}

TEST(EmbellishDrumPart, ReferenceFallbacksNeighboursFeelAndBounds) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GrooveSettings settings;
    settings.engine.drum_feel = 5;
    GenerationOptions options;
    options.seed = kDefaultGenerationSeed + 1;
    // Returns just the appended strokes. Song, settings and options are captured by reference, so
    // each change made to them below takes effect in the next run and stays until it is undone.
    auto run = [&](std::vector<DrumEvent> events) {
        const std::size_t before = events.size();
        embellish_drum_part(song, settings, options, events);
        return std::vector<DrumEvent>(events.begin() + static_cast<std::ptrdiff_t>(before),
                                      events.end());
    };
    // No snare in the bar: the loudest non-ghost stroke (the ghost at 120 is
    // passed over), else 1.
    auto added = run({hit(0, DrumPiece::Kick, 90), hit(500, DrumPiece::ClosedHiHat, 120, 1)});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].velocity, 56);
    EXPECT_EQ(added[1].velocity, 1);
    // A snare within 60 ticks (q / 16) blocks the stroke; 61 away does not.
    added = run({hit(1260, DrumPiece::Snare, 100), hit(5101, DrumPiece::Snare, 100)});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].tick, 5040u);
    // Swing moves the stroke: 240 ticks into a beat becomes 320.
    settings.feel = {rhythm::Feel::kSwing, 2.0f};
    added = run({});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].tick, 1280u);
    // Back to straight time, as the last expectations use unswung ticks.
    settings.feel = {rhythm::Feel::kNone, 0.0f};
    // A stroke past the song's end, or outside every section, is left out;
    // one near the section end lasts to it.
    song.length_ticks = 5000;
    // The stroke at 5040 lies past the length of 5000. The one at 1200 is inside the section, but
    // only 50 ticks remain before 1250, so it gets those in place of its usual 120.
    song.sections = {{"a", "A", 0, 1250, 1.0f, 10}};
    added = run({});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].tick, 1200u);
    EXPECT_EQ(added[0].duration_ticks, 50u);
}

}  // namespace
}  // namespace arranger
