/*
 * Plans strokes for short songs and compares them tick by tick, mostly with positions that can be
 * worked out by hand from a style's sixteenth pattern. Helpers make a one-chord song and a role
 * with straight feel and a seed chosen to leave the pattern unvaried; each test then changes one
 * thing, such as the time mode, meter, feel, fill, chords or chart pulse. The planner returns one
 * list per sounding chord, so the one-chord tests use plan_one to unwrap it. The closing test
 * calls the mapping functions directly at their edges.
 */
#include "arranger/strum/planner/catalog/phrasing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mix.hpp"

namespace arranger {
namespace {

using K = StyleKind;
using sequencer::InstructionPart;
using sequencer::Song;
using sequencer::SongChord;

// One 4/4 bar at 960 ticks a quarter; a sixteenth is 240.
constexpr std::uint64_t kBar = 3840;

// uniform(seed ^ salt ^ index * golden) written out with its own constants.
double uniform(std::uint64_t seed, std::uint64_t salt, std::uint64_t index) {
    return static_cast<double>(base::mix(seed ^ salt ^ (index * 0x9E3779B97F4A7C15ULL)) >> 11) *
           0x1.0p-53;
}

// The first seed whose variation of phrase group `group` is `v`.
std::uint64_t seed_with_variation(std::uint64_t v, std::uint64_t group = 0) {
    for (std::uint64_t seed = 0;; ++seed) {
        if (static_cast<std::uint64_t>(8.0 * uniform(seed, 0x23AB1928000000ULL, group)) == v) {
            return seed;
        }
    }
}

// One section and one chord cover the whole length, so every stroke belongs to the same list.
Song song_of(std::uint8_t numerator, std::uint8_t denominator, std::uint64_t length) {
    Song song;
    song.time_signature = {numerator, denominator};
    song.length_ticks = length;
    song.sections.push_back({"a", "A", 0, length, 1.0f, 10});
    SongChord chord;
    chord.id = "c1";
    chord.symbol = "C";
    chord.length_ticks = length;
    song.chords.push_back(chord);
    return song;
}

// The default seed gives variation 0 for the first phrase group, which leaves the written pattern
// alone. Tests that count ticks rely on this.
GuitarRole role_of(K kind, std::uint8_t mode = kNoPlayingMode, float fill = 0.0f,
                   std::uint64_t seed = seed_with_variation(0)) {
    GuitarRole role;
    role.manifest.catalog_recipe = kind;
    role.manifest.maximum_bpm = 120.0f;
    role.configuration.playing_mode = mode;
    role.configuration.fill = fill;
    role.configuration.seed = seed;
    role.configuration.feel = {rhythm::Feel::kStraight, 1.0f};
    role.time_mode = kTimeModeNormal;
    return role;
}

std::vector<std::uint64_t> ticks(const std::vector<CatalogStroke>& strokes) {
    std::vector<std::uint64_t> out;
    for (const CatalogStroke& s : strokes) out.push_back(s.tick);
    return out;
}

// Returns an empty list after a refusal or when the song has other than one sounding chord, so
// callers that index into the result check for emptiness or size first.
std::vector<CatalogStroke> plan_one(const Song& song, const GuitarRole& role) {
    auto lists = plan_catalog_strokes(song, role);
    EXPECT_TRUE(lists.has_value()) << lists.error().to_string();
    if (!lists || lists->size() != 1) return {};
    return (*lists)[0];
}

TEST(CatalogStrokePlan, ModernPopInFourFour) {
    const Song song = song_of(4, 4, kBar);
    const auto strokes = plan_one(song, role_of(K::ModernPop));
    // 0D0.0! 3U1.0 4D0.0 8D0.0! 10U1.0 14U1.0 on sixteenths of 240 ticks.
    EXPECT_EQ(strokes, (std::vector<CatalogStroke>{{0, 0, 0, kDownStroke, 1, 1, 0},
                                                   {720, 1, 0, kUpStroke, 0, 0, 0},
                                                   {960, 0, 0, kDownStroke, 0, 0, 0},
                                                   {1920, 0, 0, kDownStroke, 1, 1, 0},
                                                   {2400, 1, 0, kUpStroke, 0, 0, 0},
                                                   {3360, 1, 0, kUpStroke, 0, 0, 0}}));

    // Half time spreads the pattern over two bars.
    const Song two = song_of(4, 4, 2 * kBar);
    // Each position doubles: 720 becomes 1440, and 2400 becomes 4800, which is 960 into the second
    // bar.
    GuitarRole half = role_of(K::ModernPop);
    half.time_mode = kTimeModeHalf;
    EXPECT_EQ(ticks(plan_one(two, half)),
              (std::vector<std::uint64_t>{0, 1440, 1920, kBar, kBar + 960, kBar + 2880}));
    // Double time plays two pattern bars in one.
    GuitarRole twice = role_of(K::ModernPop);
    // Positions are halved and the pattern runs twice: 720 becomes 360 in the first pass and 1920
    // + 360 = 2280 in the second.
    twice.time_mode = kTimeModeDouble;
    EXPECT_EQ(ticks(plan_one(song, twice)),
              (std::vector<std::uint64_t>{0, 360, 480, 960, 1200, 1680, 1920, 2280, 2400, 2880,
                                          3120, 3600}));
}

TEST(CatalogStrokePlan, VariationOfAPhrase) {
    // Bit 2 flips every unanchored direction; bit 0 moves sub-position 2 to 3
    // only on a phrase end (bar 3).
    const Song song = song_of(4, 4, 4 * kBar);
    // 5 is binary 101, so bits 0 and 2 are set and both effects appear in one plan.
    const auto strokes =
        plan_one(song, role_of(K::ModernPop, kNoPlayingMode, 0.0f, seed_with_variation(5)));
    ASSERT_FALSE(strokes.empty());
    std::vector<std::uint64_t> bar3;
    for (const CatalogStroke& s : strokes) {
        if (s.tick >= 3 * kBar) bar3.push_back(s.tick - 3 * kBar);
        // In the written pattern 720 is an up stroke and 960 a down stroke. Neither is anchored,
        // so both turn round.
        if (s.tick == 720) {
            EXPECT_EQ(s.direction, kDownStroke);
        }
        if (s.tick == 960) {
            EXPECT_EQ(s.direction, kUpStroke);
        }
    }
    // Written 2400 and 3360 sit on sub-position 2 of their beats; moving each to 3 adds 240,
    // giving 2640 and 3600. The stroke at 720 is on 3 already and stays.
    EXPECT_EQ(bar3, (std::vector<std::uint64_t>{0, 720, 960, 1920, 2640, 3600}));
    // Bar 0 is no phrase end: its sub-positions stay.
    const std::vector<std::uint64_t> all = ticks(strokes);
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(std::vector<std::uint64_t>(all.begin(), all.begin() + 6),
              (std::vector<std::uint64_t>{0, 720, 960, 1920, 2400, 3360}));
}

TEST(CatalogStrokePlan, BeatGroupsOfOtherMeters) {
    // 6/8: two compound groups of three eighths; sub-positions 0, 0, 1/3, 2/3.
    EXPECT_EQ(ticks(plan_one(song_of(6, 8, 2880), role_of(K::ModernPop))),
              (std::vector<std::uint64_t>{0, 960, 1440}));
    // 5/8 groups 2 + 3 eighths: group 0 of 960, group 1 (compound) of 1440.
    EXPECT_EQ(ticks(plan_one(song_of(5, 8, 2400), role_of(K::ModernPop))),
              (std::vector<std::uint64_t>{0, 720, 960}));
    // 5/4: five one-beat groups; the fifth plays pattern group 0 again.
    EXPECT_EQ(ticks(plan_one(song_of(5, 4, 4800), role_of(K::ModernPop))),
              (std::vector<std::uint64_t>{0, 720, 960, 1920, 2400, 3360, 3840, 4560}));
}

TEST(CatalogStrokePlan, SwingLeavesTheGroupStart) {
    GuitarRole role = role_of(K::ModernPop);
    // At 2:1 the first half of a 960-tick beat takes 640 ticks, so an offbeat moves from 480 to
    // 640 while the beat itself stays.
    role.configuration.feel = {rhythm::Feel::kSwing, 2.0f};
    const auto swung = ticks(plan_one(song_of(4, 4, kBar), role));
    ASSERT_EQ(swung.size(), 6u);
    EXPECT_EQ(swung[0], 0u);
    EXPECT_EQ(swung[2], 960u);
    EXPECT_EQ(swung[3], 1920u);
    EXPECT_EQ(swung[4], 1920u + 640u);  // half a group at 2:1
    EXPECT_EQ(swung[5], 2880u + 640u);
    EXPECT_NE(swung[1], 720u);
    // Without its own feel the role takes the style's.
    role.configuration.feel = {rhythm::Feel::kNone, 1.0f};
    role.manifest.engine.groove_feel = {rhythm::Feel::kSwing, 2.0f};
    EXPECT_EQ(ticks(plan_one(song_of(4, 4, kBar), role)), swung);
}

TEST(CatalogStrokePlan, Fills) {
    const Song song = song_of(4, 4, 4 * kBar);
    // Classic rock 0D0.0! 4D0.0 8D0.0! 12U1.0, fill 1: the phrase end (bar 3)
    // gets one optional up stroke at seven eighths of the bar.
    const auto rock = plan_one(song, role_of(K::ClassicRock, kNoPlayingMode, 1.0f));
    // Four strokes in each of four bars make 16, and the fill adds one.
    ASSERT_EQ(rock.size(), 17u);
    // Seven eighths of 3840 is 3360, after the bar's last written stroke at 2880. The closing 1
    // marks it optional.
    EXPECT_EQ(rock.back(), (CatalogStroke{3 * kBar + 3360, kStrokeTopTwo, 5, kUpStroke, 0, 0, 1}));
    for (std::size_t i = 0; i + 1 < rock.size(); ++i) EXPECT_EQ(rock[i].optional, 0);

    // A figure mode replaces the last two groups of the phrase end with the
    // fill figure instead; every stroke there is optional.
    const GuitarRole figures = role_of(K::ClassicRock, 4, 1.0f);
    const auto strokes = plan_one(song, figures);
    std::vector<CatalogStroke> expected;
    for (const CatalogCell& cell : bar_figure(figures, 3)) {
        // Positions from 8 on lie in the last two beats, which the fill takes over.
        if (cell.position >= 8) continue;
        const StrokeChoice choice = adapt_cell_for_mode(figures, cell.stroke_type, cell.string_set);
        // The position splits into beat and sixteenth: 6 is one beat and two sixteenths, 960 + 480
        // = 1440.
        expected.push_back({3 * kBar + (cell.position / 4) * 960 + (cell.position % 4) * 240,
                            choice.stroke_kind, choice.string_set, cell.direction, cell.accent,
                            cell.anchored, 0});
    }
    for (const CatalogCell& cell : fill_figure(figures, 3)) {
        const StrokeChoice choice = adapt_cell_for_mode(figures, cell.stroke_type, cell.string_set);
        // Fill positions count from the middle of the bar, hence the added 1920: position 6 lands
        // at 3360.
        expected.push_back({3 * kBar + 1920 + (cell.position / 4) * 960 + (cell.position % 4) * 240,
                            choice.stroke_kind, choice.string_set, cell.direction, cell.accent,
                            cell.anchored, 1});
    }
    // The cells are gathered figure by figure, so they need the planner's own order and its one
    // stroke per tick before they can be compared.
    order_catalog_strokes(expected);
    std::vector<CatalogStroke> bar3;
    for (const CatalogStroke& s : strokes) {
        if (s.tick >= 3 * kBar) bar3.push_back(s);
    }
    EXPECT_EQ(bar3, expected);

    // Fill 0 never fills.
    const auto plain = plan_one(song, role_of(K::ClassicRock, kNoPlayingMode, 0.0f));
    EXPECT_EQ(plain.size(), 16u);
}

TEST(CatalogStrokePlan, AnchoredStrokeWinsItsTick) {
    // At 480 an unanchored stroke stands first, yet an anchored one wins. Where two candidates are
    // equally anchored, as both at 0 are, the one listed first is kept here. The result is in tick
    // order with one stroke per tick.
    std::vector<CatalogStroke> strokes{{480, 1, 5, kUpStroke, 0, 0, 1},
                                       {0, 3, 2, kDownStroke, 0, 0, 0},
                                       {480, 0, 0, kDownStroke, 1, 1, 0},
                                       {480, 2, 0, kDownStroke, 0, 1, 0},
                                       {0, 1, 0, kUpStroke, 0, 0, 0}};
    order_catalog_strokes(strokes);
    EXPECT_EQ(strokes, (std::vector<CatalogStroke>{{0, 3, 2, kDownStroke, 0, 0, 0},
                                                   {480, 0, 0, kDownStroke, 1, 1, 0}}));
}

TEST(CatalogStrokePlan, FirstAttackOfEveryChord) {
    // The chords run 0 to 100, 100 to 300, 700 to the end, with N.C. from 300 to 700. The lengths
    // are chosen against the pattern strokes at 0, 720 and 960: the second chord contains none,
    // and the third starts just before one.
    Song song = song_of(4, 4, kBar);
    song.chords[0].length_ticks = 100;
    SongChord second = song.chords[0];
    second.id = "c2";
    second.start_tick = 100;
    second.length_ticks = 200;
    SongChord rest = second;
    rest.id = "n";
    rest.symbol = "N.C.";
    rest.quality = sequencer::kUnknownChordQuality;
    rest.start_tick = 300;
    rest.length_ticks = 400;
    SongChord third = second;
    third.id = "c3";
    third.start_tick = 700;
    third.length_ticks = kBar - 700;
    song.chords = {song.chords[0], second, rest, third};
    song.schema = 3;
    // Action 3 is a silence from 900 to 1000, which covers the pattern stroke at 960 alone.
    song.playback_instructions = {{900, 1000, 3, InstructionPart::Comping}};

    auto lists = plan_catalog_strokes(song, role_of(K::ModernPop, 3));
    ASSERT_TRUE(lists.has_value()) << lists.error().to_string();
    ASSERT_EQ(lists->size(), 3u);  // none for the no-chord
    // Mode 3 strums for the gate alone (116 ticks): the 100-tick chord at 0
    // keeps one anchored pick at its start.
    EXPECT_EQ((*lists)[0],
              (std::vector<CatalogStroke>{{0, kStrokeSingle, 0, kDownStroke, 1, 1, 0}}));
    // A chord between strokes gets one at its start.
    EXPECT_EQ((*lists)[1],
              (std::vector<CatalogStroke>{{100, kStrokeSingle, 0, kDownStroke, 1, 1, 0}}));
    // The third chord's first stroke (720) becomes the anchored attack; the
    // one at 960 lies in the rest and is gone.
    ASSERT_FALSE((*lists)[2].empty());
    // The stroke at 720 is unanchored and upward in the pattern. As the chord's first attack it is
    // turned into an anchored down stroke with accent, and it keeps its own tick instead of moving
    // to 700.
    EXPECT_EQ((*lists)[2][0], (CatalogStroke{720, kStrokeSingle, 0, kDownStroke, 1, 1, 0}));
    EXPECT_EQ((*lists)[2][1].tick, 1920u);

    // A chord starting inside the rest with no stroke outside it gets none.
    song.chords = {song.chords[0]};
    // The chord lies at 900 to 950, wholly within the silence. The list is still returned, only
    // empty, so lists stay matched to sounding chords.
    song.chords[0].start_tick = 900;
    song.chords[0].length_ticks = 50;
    lists = plan_catalog_strokes(song, role_of(K::ModernPop));
    ASSERT_TRUE(lists.has_value());
    ASSERT_EQ(lists->size(), 1u);
    EXPECT_TRUE((*lists)[0].empty());
}

TEST(CatalogStrokePlan, PickupBar) {
    Song song = song_of(4, 4, 960 + kBar);
    song.schema = 3;
    // The song enters the bar at 2880, so 3840 - 2880 = 960 ticks of pickup come before the full
    // bar.
    song.meter_points = {{0, 2880, {4, 4}, {}}};
    const auto strokes = plan_one(song, role_of(K::ModernPop));
    // The pickup keeps 14U1.0 alone (at 3360 - 2880), which becomes the
    // chord's anchored down attack; the full bar follows from 960.
    EXPECT_EQ(ticks(strokes), (std::vector<std::uint64_t>{480, 960, 1680, 1920, 2880, 3360, 4320}));
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes[0], (CatalogStroke{480, kStrokeAll, 0, kDownStroke, 1, 1, 0}));
    // The same song is refused once a pulse is set, because its first bar is incomplete.
    GuitarRole pulse = role_of(K::ModernPop);
    pulse.chart_pulse = ChartPulse{1, 0};
    const auto refused = plan_catalog_strokes(song, pulse);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar song: new chart-pulse source planning needs a downbeat start and complete "
              "internal bars; captured partial occurrences must use source composition");
}

TEST(CatalogStrokePlan, ChartPulseInSevenEight) {
    GuitarRole role = role_of(K::ModernPop);
    role.chart_pulse = ChartPulse{1, 0};
    // Measures 2/4 and 3/8: groups 960, 960, 480, 480, 480, continuing the
    // pattern groups across bars.
    EXPECT_EQ(ticks(plan_one(song_of(7, 8, 6720), role)),
              (std::vector<std::uint64_t>{0, 720, 960, 1920, 2160, 2640, 2880, 3240, 3360, 4320,
                                          4800, 5520, 5760, 6120, 6240}));
    // This pulse does not fit the meter, and the refusal comes back as an error of the song kind.
    role.chart_pulse = ChartPulse{2, 0};
    const auto refused = plan_catalog_strokes(song_of(7, 8, 6720), role);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, GuitarCaptureError::Kind::Song);
}

TEST(CatalogStrokePlan, CompingOtherThanSilenceIsRefused) {
    Song song = song_of(4, 4, kBar);
    song.schema = 3;
    // Action 1 is a hold, which the stroke planner cannot carry out by itself.
    song.playback_instructions = {{0, 960, 1, InstructionPart::Comping}};
    const auto refused = plan_catalog_strokes(song, role_of(K::ModernPop));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar control: guitar Hold/Shot/SuppressAttacks requires an explicit performed "
              "instruction adapter");
    // The same action on the bass part does not concern the guitar, so planning goes ahead.
    song.playback_instructions[0].part = InstructionPart::Bass;
    EXPECT_TRUE(plan_catalog_strokes(song, role_of(K::ModernPop)).has_value());
}

TEST(CatalogStrokePlan, TimeModeMapping) {
    // Normal time returns the tick unchanged, and the bar index plays no part.
    EXPECT_EQ(map_time_mode(700, kTimeModeNormal, 0, kBar, 5), 700u);
    // In half time an even bar plays the first half of the pattern and an odd bar the second. Tick
    // 1919 in bar 0 becomes 3838, while 1920 belongs to bar 1, where it lands at 0; the wrong bar
    // returns nothing.
    EXPECT_EQ(map_time_mode(1919, kTimeModeHalf, 0, kBar, 0), 3838u);
    EXPECT_EQ(map_time_mode(1920, kTimeModeHalf, 0, kBar, 0), std::nullopt);
    EXPECT_EQ(map_time_mode(1919, kTimeModeHalf, 0, kBar, 1), std::nullopt);
    EXPECT_EQ(map_time_mode(1920, kTimeModeHalf, 0, kBar, 1), 0u);
    // Half of 3 is 1.5, which becomes 2. The second pass adds half a bar, 1920 + 2 = 1922.
    EXPECT_EQ(map_time_mode(3, kTimeModeDouble, 0, kBar, 0), 2u);  // rounds up
    EXPECT_EQ(map_time_mode(3, kTimeModeDouble, 1, kBar, 0), 1922u);
    // A compound group has three places for four sub-positions, so 1 falls together with 0 on the
    // group start, and 3 is at two thirds of 1440.
    EXPECT_EQ(group_offset(1440, 3, true, {}), 960u);
    EXPECT_EQ(group_offset(1440, 1, true, {}), 0u);
    // The group start is not shifted by swing, however strong the ratio.
    EXPECT_EQ(group_offset(960, 0, false, {rhythm::Feel::kSwing, 3.0f}), 0u);
    // A ratio of 9 is out of range and is returned as an error, not clamped.
    const auto bad = group_offset(960, 2, false, {rhythm::Feel::kSwing, 9.0f});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, GuitarCaptureError::Kind::Song);
}

}  // namespace
}  // namespace arranger
