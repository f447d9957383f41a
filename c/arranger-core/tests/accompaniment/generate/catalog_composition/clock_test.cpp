/*
 * Checks how a song's meter becomes the bars, pulses and steps on which catalog patterns are laid,
 * and how single ticks are then moved. A clock takes one of two forms: a uniform one leaves its
 * measure list empty and has its bars calculated from one length, while a chart clock lists the
 * written measures with a running step count. A tick's measure is looked up first and then used to
 * number steps or place a pattern, and the feel and the humanizer shift ticks around that grid.
 * The clock for bass lines in small meters comes last.
 */
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "rhythm/feel/groove.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using catalog_test::bar_song;

struct UniformCase {
    std::uint8_t numerator;
    std::uint8_t denominator;
    std::uint64_t bars;
    // Ticks after the last full bar. They form a short bar that the bar count still includes.
    std::uint64_t extra_ticks;
    // From here on the fields are expected results; the four before them build the song.
    std::uint64_t bar_length;
    std::uint64_t pulse;
    std::uint64_t bar_count;
};

TEST(UniformCatalogClock, GroupsShortMetersAndPulsesCompoundMetersInDottedUnits) {
    // A 2/4 bar is 1920 ticks, so two fill a clock bar of 3840; seven of them are 13,440 ticks, or
    // 3.5 clock bars, counted as 4. Four 3/8 bars of 1440 make 5760. Bars of 2880 ticks, in 3/4
    // and 6/8, stay single.
    const UniformCase cases[] = {
        {4, 4, 8, 0, 3840, 960, 8},   {2, 4, 8, 0, 3840, 960, 4},  // two written bars per clock bar
        {2, 4, 7, 0, 3840, 960, 4},                                // an odd bar count rounds up
        {3, 8, 8, 0, 5760, 1440, 2},  // four written bars per clock bar
        {6, 8, 4, 0, 2880, 1440, 4},  // two dotted-quarter pulses: 16 steps
        {12, 8, 2, 0, 5760, 1440, 2}, {3, 4, 4, 0, 2880, 960, 4},   {7, 8, 3, 0, 3360, 480, 3},
        {5, 4, 2, 0, 4800, 960, 2},   {4, 4, 2, 100, 3840, 960, 3},  // a short last bar counts
        {2, 2, 2, 0, 3840, 1920, 2},
    };
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.numerator} << "/" << int{c.denominator});
        const auto clock =
            uniform_catalog_clock(bar_song(c.numerator, c.denominator, c.bars, c.extra_ticks));
        ASSERT_TRUE(clock.has_value());
        // The empty list is what marks a clock as uniform.
        EXPECT_TRUE(clock->measures.empty());
        EXPECT_EQ(clock->bar_length, c.bar_length);
        EXPECT_EQ(clock->pulse, c.pulse);
        EXPECT_EQ(clock->bar_count, c.bar_count);
    }
}

TEST(UniformCatalogClock, RefusesMoreThan4096WrittenBarsEvenWhenGrouped) {
    // Grouped in twos, 4097 bars would make just 2049 clock bars, so the limit must be applied to
    // the written bars, before grouping.
    const auto grouped = uniform_catalog_clock(bar_song(2, 4, 4097));
    ASSERT_FALSE(grouped.has_value());
    EXPECT_EQ(grouped.error().to_string(),
              "invalid generation options: catalog composition supports at most 4096 bars");
    EXPECT_FALSE(uniform_catalog_clock(bar_song(4, 4, 4097)).has_value());
    const auto limit = uniform_catalog_clock(bar_song(2, 4, 4096));
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->bar_count, 2048u);
}

TEST(CatalogMeasureAt, SynthesizesUniformBarsAndSearchesWrittenMeasures) {
    const auto clock = uniform_catalog_clock(bar_song(4, 4, 3));
    ASSERT_TRUE(clock.has_value());
    const CatalogMeasure last = catalog_measure_at(*clock, 2 * 3840 + 5);
    // Tick 7685 lies in the third bar, which starts at 7680 and has ordinal 2, counted from 0; the
    // eighth value marks it as final. The second value is the step number at the start, 0 here
    // because uniform bars number their steps afresh.
    EXPECT_EQ(last, (CatalogMeasure{0, 0, 7680, 3840, 960, 2, 960, 1, 1}));
    EXPECT_EQ(catalog_measure_at(*clock, 3839).ordinal, 0u);
    EXPECT_EQ(catalog_measure_at(*clock, 3839).is_final, 0);

    CatalogClock written;
    // The list starts at 100 so that a tick before the first measure can be asked for. The lookup
    // takes the last measure that starts at or before the tick and holds to the ends: 0 gives the
    // first measure, and 99999 the last, although that one ends at 2600.
    written.measures = {CatalogMeasure{1, 0, 100, 1000, 250, 0, 250, 0, 0},
                        CatalogMeasure{1, 32, 1100, 500, 250, 0, 250, 0, 1},
                        CatalogMeasure{1, 48, 1600, 1000, 250, 1, 250, 1, 1}};
    EXPECT_EQ(catalog_measure_at(written, 0).start, 100u);  // before the first measure
    EXPECT_EQ(catalog_measure_at(written, 1099).start, 100u);
    EXPECT_EQ(catalog_measure_at(written, 1100).start, 1100u);
    EXPECT_EQ(catalog_measure_at(written, 1599).start, 1100u);
    EXPECT_EQ(catalog_measure_at(written, 99999).start, 1600u);
}

TEST(CatalogStepIndex, CountsWrittenStepsFromTheSongStartAndUniformStepsPerBar) {
    const CatalogMeasure uniform{0, 0, 3840, 3840, 960, 1, 960, 0, 1};
    // A pulse has eight steps, so the index is the distance from the start x 8 / pulse, rounded
    // down: 1440 x 8 / 960 = 12, while 1439 gives 11.99 and so 11.
    EXPECT_EQ(catalog_step_index(uniform, 3840 + 1440), 12u);
    EXPECT_EQ(catalog_step_index(uniform, 3840 + 1439), 11u);
    // 1920 is two pulses into the bar, an even number; 960 is one.
    EXPECT_TRUE(on_even_pulse(uniform, 3840 + 1920));
    EXPECT_FALSE(on_even_pulse(uniform, 3840 + 960));

    const CatalogMeasure written{1, 40, 5000, 1440, 480, 3, 480, 0, 1};
    EXPECT_EQ(catalog_step_index(written, 5000), 40u);
    // The measure starts at step 40, and 480 ticks at a pulse of 480 add 8. Two pulses are 16
    // steps, which is why 48 is even and 40 is not.
    EXPECT_EQ(catalog_step_index(written, 5000 + 480), 48u);
    EXPECT_TRUE(on_even_pulse(written, 5000 + 480));  // step 48 is a multiple of 16
    EXPECT_FALSE(on_even_pulse(written, 5000));

    // A pulse of zero cannot be divided by, so only the answers are pinned down: true on the
    // measure's start, false 5 ticks later.
    const CatalogMeasure no_pulse{0, 0, 0, 100, 0, 0, 0, 0, 1};
    EXPECT_TRUE(on_even_pulse(no_pulse, 0));
    EXPECT_FALSE(on_even_pulse(no_pulse, 5));
}

TEST(CatalogStepPositions, TwoBarPatternsTakeTheirSecondBarInOddUniformBars) {
    const std::uint8_t pattern[] = {0, 12, 40, 63};
    const CatalogMeasure even{0, 0, 0, 3840, 960, 2, 960, 0, 1};
    const CatalogMeasure odd{0, 0, 3840, 3840, 960, 3, 960, 0, 1};
    // Each result pairs a tick with a pattern step. Ordinal 2 takes bytes 0..31, and ordinal 3
    // takes 32..63 less 32: 40 becomes step 8 at 8 x 120 = 960, and 63 becomes step 31 at 3720.
    EXPECT_EQ(catalog_step_positions(even, 2, pattern),
              (std::vector<StepPosition>{{0, 0}, {1440, 12}}));
    EXPECT_EQ(catalog_step_positions(odd, 2, pattern),
              (std::vector<StepPosition>{{3840 + 960, 8}, {3840 + 3720, 31}}));
    // A one-bar pattern plays every bar.
    const std::uint8_t one_bar[] = {0, 16};
    EXPECT_EQ(catalog_step_positions(odd, 1, one_bar),
              (std::vector<StepPosition>{{3840, 0}, {3840 + 1920, 16}}));
}

TEST(CatalogStepPositions, UniformBarsWiderThanFourPulsesRepeatThePatternPerGroup) {
    // 7/8: seven eighth-note pulses, two groups of four; steps stop at 56.
    const CatalogMeasure seven{0, 0, 0, 3360, 480, 0, 480, 0, 1};
    const std::uint8_t pattern[] = {0, 24, 30};
    // A step is 480 / 8 = 60 ticks. The second group adds 32, so byte 0 returns as step 32 at
    // 1920, while 24 + 32 = 56 would land on 3360, the start of the next bar, and is dropped.
    EXPECT_EQ(catalog_step_positions(seven, 1, pattern),
              (std::vector<StepPosition>{{0, 0}, {1440, 24}, {1800, 30}, {1920, 32}}));
    // 6/8: two pulses, the second half of the pattern falls past the bar.
    const CatalogMeasure six{0, 0, 2880, 2880, 1440, 1, 1440, 0, 1};
    const std::uint8_t backbeat[] = {8, 15, 16, 24};
    // Two pulses are 16 steps of 180 ticks, so step 15 at 2700 is the last that fits; step 16
    // would be at 2880, the bar's length.
    EXPECT_EQ(catalog_step_positions(six, 1, backbeat),
              (std::vector<StepPosition>{{2880 + 1440, 8}, {2880 + 2700, 15}}));
}

TEST(CatalogStepPositions, WrittenMeasuresContinueThePatternAcrossMeasures) {
    // Measures of three eighth-note pulses (24 steps) one after the other.
    const CatalogMeasure first{1, 0, 0, 1440, 480, 0, 480, 0, 0};
    const CatalogMeasure second{1, 24, 1440, 1440, 480, 0, 480, 0, 1};
    const std::uint8_t pattern[] = {0, 8, 28};
    EXPECT_EQ(catalog_step_positions(first, 1, pattern),
              (std::vector<StepPosition>{{0, 0}, {480, 8}}));
    // Steps 24..47: step 28 of the first cycle, then steps 32 and 40.
    EXPECT_EQ(
        catalog_step_positions(second, 1, pattern),
        (std::vector<StepPosition>{{1440 + 4 * 60, 28}, {1440 + 8 * 60, 0}, {1440 + 16 * 60, 8}}));
    // A two-bar pattern cycles every 64 steps: byte 40 is step 40.
    const std::uint8_t two_bar[] = {0, 40};
    // Step 40 belongs to the second half of the cycle and is reported as 40 - 32 = 8. The position
    // in the 64-step cycle picks the half, whatever the measure's ordinal.
    EXPECT_EQ(catalog_step_positions(second, 2, two_bar),
              (std::vector<StepPosition>{{1440 + 16 * 60, 8}}));
    const CatalogMeasure later{1, 60, 4320, 1440, 480, 2, 480, 0, 1};  // steps 60..83
    // Step 64 begins a new cycle and lies 4 steps after the measure's first step, 60.
    EXPECT_EQ(catalog_step_positions(later, 2, two_bar),
              (std::vector<StepPosition>{{4320 + 4 * 60, 0}}));
}

sequencer::Song chart_song(std::uint64_t bars, std::uint64_t extra_ticks = 0) {
    return bar_song(4, 4, bars, extra_ticks);
}

TEST(ChartCatalogClock, ListsOneMeasurePerWrittenBarAndMarksTheEnd) {
    // The numbers after the song are the policy revision and the pulse choice, and the flag
    // selects double eighth pulses. The song is 9600 ticks long, two and a half bars.
    const auto clock = chart_catalog_clock(chart_song(2, 1920), 1, 0, false);
    ASSERT_TRUE(clock.has_value());
    ASSERT_EQ(clock->measures.size(), 3u);
    EXPECT_EQ(clock->bar_count, 3u);
    EXPECT_EQ(clock->bar_length, 3840u);
    EXPECT_EQ(clock->pulse, 960u);
    EXPECT_EQ(clock->measures[0], (CatalogMeasure{1, 0, 0, 3840, 960, 0, 960, 0, 1}));
    EXPECT_EQ(clock->measures[1], (CatalogMeasure{1, 32, 3840, 3840, 960, 1, 960, 0, 1}));
    // The short last bar is accepted: it is final and does not close a bar.
    EXPECT_EQ(clock->measures[2], (CatalogMeasure{1, 64, 7680, 3840, 960, 2, 960, 1, 0}));
}

TEST(ChartCatalogClock, SevenEightPulsesInQuartersOnlyWithDoubleEighthPulses) {
    // 7/8 is written as a 2/4 measure and a 3/8 measure.
    const sequencer::Song song = bar_song(7, 8, 2);
    const auto eighths = chart_catalog_clock(song, 1, 0, false);
    const auto quarters = chart_catalog_clock(song, 1, 0, true);
    ASSERT_TRUE(eighths.has_value());
    ASSERT_TRUE(quarters.has_value());
    // Each bar gives two measures, but the count is of written bars. Both measures of a bar share
    // its ordinal, and only the second closes it.
    EXPECT_EQ(eighths->bar_count, 2u);
    EXPECT_EQ(eighths->measures,
              (std::vector<CatalogMeasure>{{1, 0, 0, 1920, 960, 0, 960, 0, 0},
                                           {1, 16, 1920, 1440, 480, 0, 480, 0, 1},
                                           {1, 40, 3360, 1920, 960, 1, 960, 0, 0},
                                           {1, 56, 5280, 1440, 480, 1, 480, 1, 1}}));
    // At a pulse of 960 the 3/8 measure holds 1440 / 120 = 12 steps instead of 24, so the next bar
    // starts at step 28, not 40. The unit, the seventh value, stays 480, so the feel still works
    // in eighths.
    EXPECT_EQ(quarters->measures,
              (std::vector<CatalogMeasure>{{1, 0, 0, 1920, 960, 0, 960, 0, 0},
                                           {1, 16, 1920, 1440, 960, 0, 480, 0, 1},
                                           {1, 28, 3360, 1920, 960, 1, 960, 0, 0},
                                           {1, 44, 5280, 1440, 960, 1, 480, 1, 1}}));
}

TEST(ChartCatalogClock, CountsWrittenBarsUpTo4096) {
    const auto limit = chart_catalog_clock(chart_song(4096), 1, 0, false);
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->bar_count, 4096u);
    const auto over = chart_catalog_clock(chart_song(4097), 1, 0, false);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().to_string(),
              "invalid generation options: chart composition exceeds 4096 written bars");
}

TEST(ChartCatalogClock, RefusesBrokenBarsAndPassesClockAndPolicyErrors) {
    const std::string partial =
        "invalid generation options: chart source composition needs a downbeat start and complete "
        "internal measures; partial source phases cannot be restarted";
    // A meter change in the middle of the first bar cuts it short.
    sequencer::Song cut = chart_song(3);
    // Both points say 4/4, so it is the place of the second one, 1920 ticks into a bar of 3840,
    // that breaks the bar and not a new signature.
    cut.meter_points = {{0, 0, {4, 4}, {}}, {1920, 0, {4, 4}, {}}};
    const auto cut_clock = chart_catalog_clock(cut, 1, 0, false);
    ASSERT_FALSE(cut_clock.has_value());
    EXPECT_EQ(cut_clock.error().to_string(), partial);

    sequencer::Song outside = bar_song(11, 8, 2);
    const auto policy = chart_catalog_clock(outside, 1, 0, false);
    ASSERT_FALSE(policy.has_value());
    EXPECT_EQ(policy.error().kind, BandError::Kind::InvalidGenerationOptions);
    EXPECT_EQ(
        policy.error().to_string(),
        "invalid generation options: this written meter is outside the published fourteen-meter "
        "policy: TimeSignature { numerator: 11, denominator: 8 }");

    const auto revision = chart_catalog_clock(chart_song(1), 2, 0, false);
    ASSERT_FALSE(revision.has_value());
    EXPECT_EQ(revision.error().to_string(),
              "invalid generation options: unsupported published chart-meter revision 2");

    const auto pulse = chart_catalog_clock(chart_song(1), 1, 2, false);
    ASSERT_FALSE(pulse.has_value());
    EXPECT_EQ(pulse.error().to_string(), "invalid generation options: chart pulse must be 0 or 1");

    sequencer::Song broken = chart_song(2);
    // The second point lies far past the song's 7680 ticks. This error has the song model's kind,
    // not that of the options, so a caller can tell a bad song from a bad request.
    broken.meter_points = {{0, 0, {4, 4}, {}}, {99999, 0, {3, 4}, {}}};
    const auto clock_error = chart_catalog_clock(broken, 1, 0, false);
    ASSERT_FALSE(clock_error.has_value());
    EXPECT_EQ(clock_error.error().kind, BandError::Kind::InvalidSongModel);
}

TEST(FeltCatalogTick, SwingsUniformBarsInTheSongMeterAndWrittenMeasuresPerUnit) {
    const sequencer::Song song = bar_song(4, 4, 2);
    const auto clock = uniform_catalog_clock(song);
    ASSERT_TRUE(clock.has_value());
    const rhythm::Feel swing{rhythm::Feel::kSwing, 2.0f};
    const rhythm::Feel none{rhythm::Feel::kNone, 0.0f};
    // A swing of 2 splits the pulse two to one, so the off-beat 480 moves to 960 x 2 / 3 = 640,
    // while the pulse at 960 stays.
    EXPECT_EQ(felt_catalog_tick(*clock, song, swing, 480), 640u);
    EXPECT_EQ(felt_catalog_tick(*clock, song, swing, 960), 960u);
    EXPECT_EQ(felt_catalog_tick(*clock, song, none, 480), 480u);
    // With a swing amount of 9 the tick comes back unchanged; the call reports no error.
    EXPECT_EQ(felt_song_tick(song, rhythm::Feel{rhythm::Feel::kSwing, 9.0f}, 480), 480u);

    CatalogClock written;
    written.measures = {CatalogMeasure{1, 0, 0, 1000, 200, 0, 200, 1, 1}};
    // Inside a unit of 200 ticks the off-beat at 100 swings to two thirds.
    const std::uint64_t swung = felt_catalog_tick(written, song, swing, 300);
    EXPECT_GT(swung, 300u);
    EXPECT_LT(swung, 400u);
    EXPECT_EQ(felt_catalog_tick(written, song, none, 300), 300u);
}

TEST(HumanizedCatalogTick, StaysInsideMeasureChordAndSectionAndPinsUnits) {
    sequencer::Song song = bar_song(4, 4, 2);
    song.chords[0].length_ticks = 1000;  // the first chord ends at 1000
    // The section border at 3000 is off the pulse grid, since 3 x 960 is 2880, so holding that
    // tick in place tests the section rule and not the pulse rule.
    song.sections = {{"a", "A", 0, 3000, 1.0f, 0}, {"b", "B", 3000, 7680, 1.0f, 1}};
    const auto clock = uniform_catalog_clock(song);
    ASSERT_TRUE(clock.has_value());
    const auto humanizer = rhythm::new_humanizer(7, 960, 1.0f, 2.0f);
    ASSERT_TRUE(humanizer.has_value());
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        // Each round works on its own copy with another seed, so the bounds are tried against 40
        // different shifts.
        rhythm::Humanizer h = *humanizer;
        h.seed = seed;
        // Off-unit ticks move only inside their windows.
        const std::uint64_t in_chord = humanized_catalog_tick(*clock, song, h, 990);
        EXPECT_LT(in_chord, 1000u);
        const std::uint64_t in_gap = humanized_catalog_tick(*clock, song, h, 1100);
        EXPECT_GE(in_gap, 1000u);  // no chord: the measure and section window
        EXPECT_LT(in_gap, 3000u);
        // 7679 is the song's last tick: a shift may take it earlier within the second bar, but not
        // onto 7680.
        const std::uint64_t at_end = humanized_catalog_tick(*clock, song, h, 7679);
        EXPECT_GE(at_end, 3840u);
        EXPECT_LT(at_end, 7680u);
        // 3010 lies just after the start of the second section and in the first bar, so the window
        // is 3000..3840, the overlap of the two.
        const std::uint64_t past_section = humanized_catalog_tick(*clock, song, h, 3010);
        EXPECT_GE(past_section, 3000u);
        EXPECT_LT(past_section, 3840u);
        // Units, chord and section starts never move.
        EXPECT_EQ(humanized_catalog_tick(*clock, song, h, 960), 960u);
        EXPECT_EQ(humanized_catalog_tick(*clock, song, h, 3000), 3000u);
    }
}

TEST(SmallMeterBassClock, RaisesThePulseToAQuarterAndGathersShortBars) {
    const auto six_eight = small_meter_bass_clock(bar_song(6, 8, 4));
    ASSERT_TRUE(six_eight.has_value());
    EXPECT_EQ(six_eight->pulse, 1440u);
    EXPECT_EQ(six_eight->bar_length, 2880u);

    const auto seven_eight = small_meter_bass_clock(bar_song(7, 8, 4));
    ASSERT_TRUE(seven_eight.has_value());
    // The eighth pulse of 480 is doubled to reach a quarter. The bar keeps its 3360 ticks, which
    // is 3.5 of the new pulses.
    EXPECT_EQ(seven_eight->pulse, 960u);
    EXPECT_EQ(seven_eight->bar_length, 3360u);
    EXPECT_EQ(seven_eight->bar_count, 4u);

    // 1/32 bars of 120 ticks: clock bars of four quarter pulses.
    const sequencer::Song tiny = bar_song(1, 32, 40);
    const auto gathered = small_meter_bass_clock(tiny);
    ASSERT_TRUE(gathered.has_value());
    // 120 is doubled three times to reach 960, and four such pulses make the clock bar of 3840.
    // The 4800 ticks of the song fill one and a quarter of them, counted as 2.
    EXPECT_EQ(gathered->pulse, 960u);
    EXPECT_EQ(gathered->bar_length, 3840u);
    EXPECT_EQ(gathered->bar_count, 2u);  // 4800 ticks
    EXPECT_TRUE(chord_start_on_pulse(tiny, *gathered, 1920));
    EXPECT_FALSE(chord_start_on_pulse(tiny, *gathered, 120));
    // The same clock and tick fail for the 1/32 song and pass for one in 4/4, so the song's own
    // meter decides whether a chord start has to be on a pulse.
    EXPECT_TRUE(chord_start_on_pulse(bar_song(4, 4, 1), *gathered, 120));

    // 3/16 bars of 720 ticks pulse once per bar (doubled to 1440):
    // lcm(720, 5760) = 5760.
    const auto three_sixteen = small_meter_bass_clock(bar_song(3, 16, 16));
    ASSERT_TRUE(three_sixteen.has_value());
    EXPECT_EQ(three_sixteen->pulse, 1440u);
    EXPECT_EQ(three_sixteen->bar_length, 5760u);
    EXPECT_EQ(three_sixteen->bar_count, 2u);

    // The bass clock refuses 4097 bars just as the uniform clock does.
    EXPECT_FALSE(small_meter_bass_clock(bar_song(4, 4, 4097)).has_value());
}

}  // namespace
}  // namespace arranger
