/*
 * Checks the drum part from its smallest steps up to whole songs. The first tests cover the
 * helpers: seconds become ticks, a seeded humanizer shifts ticks and leaves strong positions
 * alone, and a groove slot becomes an event with length, velocity and labels. The later ones run
 * build_drum_part over the legacy and catalog roads, compare fills with values worked by hand, and
 * pin complete listings in golden files. The last test calls the composed score's finishing step
 * directly. Many of them turn humanizing off first, because exact ticks can be expected only then.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/bass_score.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/performance/policy.hpp"
#include "arranger/accompaniment/playability/drum_recovery/witness.hpp"
#include "arranger/groove/generation/clocking.hpp"
#include "arranger/style/builtin.hpp"
#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

// At 120 BPM a second has 1920 ticks, so 3.9 s gives 7488. NaN, both infinities and negative times
// all give tick 0, while a huge finite time is held at the song's length. That length is 7680, one
// past the last playable tick, so a caller that needs a start inside the song must limit it
// further.
TEST(SecondsToSongTick, NearestTickInsideTheSong) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);  // 120 BPM, 960 per quarter
    struct Case {
        double seconds;
        std::uint64_t tick;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {-1.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::denorm_min(), 0},
        {0.5, 960},
        {0.25, 480},
        {1.0 / 1920.0 * 7.0, 7},
        {3.9, 7488},
        {4.0, 7680},
        {1e300, 7680},  // held at the song's length
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seconds_to_song_tick(song, c.seconds), c.tick) << c.seconds;
    }
    // Halves round away from zero: 24 per quarter at 60 BPM, 1.5 and 2.5 ticks.
    song.ticks_per_quarter = 24;
    // Now a second has 24 ticks. The 2.5 is the telling case: rounding halves to even would give 2
    // instead of 3. The last time is exactly one tick and shows that whole values are kept.
    song.tempo_bpm = 60.0f;
    EXPECT_EQ(seconds_to_song_tick(song, 0.0625), 2u);
    EXPECT_EQ(seconds_to_song_tick(song, 0.10416666666666667), 3u);
    EXPECT_EQ(seconds_to_song_tick(song, 0.041666666666666664), 1u);
}

// Seed and amount are taken over from the options, while the spread is worked out from the
// engine's scale and the song's resolution.
TEST(DrumHumanizer, SeedAmountAndSpread) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GrooveSettings settings;
    settings.engine.humanize_scale = 0.5f;
    GenerationOptions options;
    options.seed = 77;
    options.humanize = 0.25f;
    rhythm::Humanizer h = drum_humanizer(song, settings, options);
    EXPECT_EQ(h.seed, 77u);
    EXPECT_EQ(h.amount, 0.25);
    EXPECT_EQ(h.timing_range, 6.0);  // 0.5 x 960 x 0.0125
    // Turning the style timing off sets the spread to zero, so ticks no longer move.
    options.style_timing_off = 1;
    EXPECT_EQ(drum_humanizer(song, settings, options).timing_range, 0.0);
    // A scale outside the validated bounds gives no noise at all.
    options.style_timing_off = 0;
    settings.engine.humanize_scale = 3.0f;
    h = drum_humanizer(song, settings, options);
    EXPECT_EQ(h.amount, 0.0);
    EXPECT_EQ(h.timing_range, 0.0);
}

// One tick in one meter. When pinned is set, the tick must come back unchanged; otherwise it must
// move by exactly the humanizer's offset.
struct TimingCase {
    std::uint8_t numerator;
    std::uint8_t denominator;
    std::uint64_t tick;
    bool pinned;
};

// Beats and quarters pin separately. In 6/8 tick 1440 is the second dotted beat and 960 is a
// quarter inside the first, and both stay, while 480 is neither and may move. In 9/16 the beat is
// three sixteenths, so 720 stays and 240 does not.
TEST(TimeDrumEvent, PinsBeatsQuartersChordAndSectionStarts) {
    const TimingCase cases[] = {
        {4, 4, 0, true},     {4, 4, 960, true},   {4, 4, 480, false},  {4, 4, 1440, false},
        {4, 4, 1700, false}, {3, 4, 960, true},   {3, 4, 1440, false}, {6, 8, 1440, true},
        {6, 8, 480, false},  {6, 8, 720, false},  {6, 8, 960, true},   {6, 8, 2400, false},
        {12, 8, 4320, true}, {3, 8, 1440, true},  {9, 16, 720, true},  {9, 16, 240, false},
        {5, 8, 1440, true},  {5, 8, 1200, false},
    };
    rhythm::Humanizer humanizer = *rhythm::new_humanizer(12345, 960, 1.0f, 2.0f);  // 24 ticks
    int moved = 0;
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int{c.numerator} << "/" << int{c.denominator} << " " << c.tick);
        sequencer::Song song = catalog_test::bar_song(c.numerator, c.denominator, 4);
        // One chord over the song: only beats and quarters pin.
        song.chords.resize(1);
        song.chords[0].length_ticks = song.length_ticks;
        // The offset depends on the humanizer and the tick alone, so it can be computed here and
        // compared with what time_drum_event applied.
        const std::int64_t offset = rhythm::humanize_tick_offset(humanizer, c.tick, false);
        const std::uint64_t expected =
            c.pinned ? c.tick
                     : static_cast<std::uint64_t>(static_cast<std::int64_t>(c.tick) + offset);
        EXPECT_EQ(time_drum_event(song, humanizer, c.tick), expected);
        if (!c.pinned && offset != 0) ++moved;
    }
    // An offset of zero looks just like a pinned tick. Nine of the eighteen cases are free, and at
    // least five must really have moved for the comparison to mean something.
    EXPECT_GE(moved, 5);
}

// Chords change at 490 and 730 and the section at 1330, none of them on a quarter. Between 730 and
// 1330 a hit must satisfy both bounds, so its window is 730 to 1329: the start of the chord and
// the last tick of the section.
TEST(TimeDrumEvent, StaysInsideChordAndSection) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    song.chords = {{"c1", "C", "user", 0, 490, 1.0f, 0, 12, 0},
                   {"c2", "G", "user", 490, 240, 1.0f, 7, 12, 0},
                   {"c3", "F", "user", 730, 6950, 1.0f, 5, 12, 0}};
    song.sections = {{"a", "A", 0, 1330, 1.0f, 10}, {"b", "B", 1330, 7680, 1.0f, 10}};
    const rhythm::Humanizer humanizer = *rhythm::new_humanizer(99, 960, 1.0f, 2.0f);
    // Chord and section starts pin; a window of at most 240 ticks (c2) pins.
    EXPECT_EQ(time_drum_event(song, humanizer, 490), 490u);
    EXPECT_EQ(time_drum_event(song, humanizer, 1330), 1330u);
    // Tick 600 is neither a beat nor a start. It stays because its chord lasts just 240 ticks,
    // from 490 to 730.
    EXPECT_EQ(time_drum_event(song, humanizer, 600), 600u);
    // Elsewhere the offset is held to the narrowed window.
    for (std::uint64_t tick = 731; tick < 1400; tick += 7) {
        if (tick == 960 || tick == 1330) continue;
        const std::uint64_t t = time_drum_event(song, humanizer, tick);
        if (tick < 1330) {
            EXPECT_GE(t, 730u);
            EXPECT_LE(t, 1329u);
        } else {
            EXPECT_GE(t, 1330u);
        }
        const std::int64_t offset = rhythm::humanize_tick_offset(humanizer, tick, false);
        const auto free = static_cast<std::int64_t>(tick) + offset;
        // Where the free offset already lands inside the window, it must be used as it is; the
        // limits may only act on offsets that leave the window.
        if (free >= 730 && free <= 1329 && tick < 1330) {
            EXPECT_EQ(t, static_cast<std::uint64_t>(free));
        }
    }
    // Three ticks from either edge an offset can easily reach outside, as the spread here is 24
    // ticks. These two calls test the upper and the lower limit at close range.
    EXPECT_LE(time_drum_event(song, humanizer, 1327), 1329u);
    EXPECT_GE(time_drum_event(song, humanizer, 733), 730u);
}

// Times are in seconds. The piece and the articulation are fixed at values the test can recognise
// when they come out of the conversion.
GrooveSlot slot(float start, float end, float level, bool accent = false) {
    GrooveSlot s;
    s.start_seconds = start;
    s.end_seconds = end;
    s.level = level;
    s.accent = accent;
    s.piece = DrumPiece::Snare;
    s.articulation = 1;
    return s;
}

// Each case changes the time, the level or the intensity of one slot. Lengths shrink by S at
// intensity 0 and by half of it at 0.5: 480 ticks give 403 and 442. Accents gain what plain hits
// lose above intensity 0.5, and below it the relation turns round, so 64 becomes 70 accented and
// 61 plain at 1, but 23 and 27 at 0.
TEST(GrooveSlotEvent, TicksLengthsAndVelocities) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    song.sections = {{"a", "A", 0, 3840, 1.0f, 10}, {"b", "B", 3840, 7680, 1.0f, 5}};
    struct Case {
        const char* name;
        GrooveSlot slot;
        float intensity;
        std::uint64_t tick;
        std::uint64_t duration;
        std::uint8_t velocity;
    };
    // Feel kind 0: S 0.16, A 0.20. Level 0.5 is byte 64.
    const Case cases[] = {
        {"intensity 1: full length, accent x 1.1", slot(0.5f, 0.75f, 0.5f, true), 1.0f, 960, 480,
         70},
        {"intensity 1: plain x 0.95", slot(0.5f, 0.75f, 0.5f), 1.0f, 960, 480, 61},
        {"intensity 0: 84 %, factor 0.4, accent x 0.9", slot(0.5f, 0.75f, 0.5f, true), 0.0f, 960,
         403, 23},
        {"intensity 0: plain x 1.05", slot(0.5f, 0.75f, 0.5f), 0.0f, 960, 403, 27},
        {"intensity 0.5: no spread", slot(0.5f, 0.75f, 0.5f, true), 0.5f, 960, 442, 53},
        {"intensity 0.5: no spread, plain", slot(0.5f, 0.75f, 0.5f), 0.5f, 960, 442, 53},
        {"role 5: 16 % louder (74 before the factor)", slot(2.5f, 2.75f, 0.5f), 1.0f, 4800, 480,
         70},
        {"end rounds to the start", slot(0.5f, 0.5001f, 0.5f), 1.0f, 960, 1, 61},
        {"end before start", slot(0.5f, 0.1f, 0.5f), 1.0f, 960, 1, 61},
        {"past the song end", slot(100.0f, 101.0f, 0.5f), 1.0f, 7679, 1, 70},
        {"end past the song", slot(3.9f, 9.0f, 0.5f), 1.0f, 7488, 192, 70},
        {"level NaN", slot(0.5f, 0.75f, std::nanf("")), 1.0f, 960, 480, 1},
        {"level above 1", slot(0.5f, 0.75f, 4.0f), 1.0f, 960, 480, 121},
        {"negative start", slot(-1.0f, 0.25f, 0.5f), 1.0f, 0, 480, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Default settings give feel kind 0, on which the expected numbers rest.
        GrooveSettings settings;
        GenerationOptions options;
        options.intensity = c.intensity;
        const DrumEvent e = groove_slot_event(song, settings, options, c.slot);
        EXPECT_EQ(e.tick, c.tick);
        EXPECT_EQ(e.duration_ticks, c.duration);
        EXPECT_EQ(e.velocity, c.velocity);
        EXPECT_EQ(e.piece, DrumPiece::Snare);
        EXPECT_EQ(e.articulation, 1);
        EXPECT_EQ(e.fill, 0);
        EXPECT_EQ(e.accent, c.slot.accent ? 1 : 0);
        // Section and chord both change at tick 3840, so the event's tick alone decides which
        // labels it must have. They follow the limited tick: a slot at 100 s lands on 7679 and
        // takes those of the second bar.
        EXPECT_EQ(e.section_role, e.tick < 3840 ? 10 : 5);
        EXPECT_EQ(e.section_id, e.tick < 3840 ? "a" : "b");
        EXPECT_EQ(e.chord_id, e.tick < 3840 ? "chord-1" : "chord-2");
    }
    // Outside every chord and section: no labels and role 10.
    song.chords.clear();
    // With nothing to look up the ids must stay empty, and the role falls back to the same 10 that
    // section "a" carries above.
    song.sections.clear();
    const DrumEvent bare = groove_slot_event(song, {}, {}, slot(0.5f, 0.75f, 0.5f));
    EXPECT_FALSE(bare.chord_id);
    EXPECT_FALSE(bare.section_id);
    EXPECT_EQ(bare.section_role, 10);
}

// A manifest's groove settings with its own feel.
GrooveSettings manifest_settings(const StyleManifest& manifest) {
    GrooveSettings settings;
    settings.feel = manifest.engine.groove_feel;
    settings.swing = manifest.engine.swing;
    settings.engine = manifest.engine;
    // Both recipe fields must come along. The catalog recipe decides which road build_drum_part
    // takes, and the phrase recipe decides on the legacy road whether a motif replaces the
    // embellishment.
    settings.phrase_recipe = manifest.phrase_recipe;
    settings.catalog_recipe = manifest.catalog_recipe;
    return settings;
}

// Lists the position of each chord in song order. An empty list is valid too and leaves the groove
// without chords, which the error test uses.
std::vector<std::uint64_t> all_chords(const sequencer::Song& song) {
    std::vector<std::uint64_t> positions;
    for (std::uint64_t i = 0; i < song.chords.size(); ++i) positions.push_back(i);
    return positions;
}

// The table is indexed by the enum's value, so the codes must stand in the order of DrumPiece and
// a new piece needs its code here.
const char* piece_code(DrumPiece piece) {
    static const char* const kCodes[] = {"K", "S", "CH", "OH", "PH", "R", "C", "LT", "MT", "HT"};
    return kCodes[static_cast<int>(piece)];
}

// Prints timing, piece, velocity, articulation and the accent and fill marks. Chord and section
// labels are left out, so the golden files do not pin them and the tests check them separately.
std::string listing(const std::vector<DrumEvent>& events) {
    std::string text;
    for (const DrumEvent& e : events) {
        text += fmt::format("{} +{} {} v{} a{}{}{}\n", e.tick, e.duration_ticks,
                            piece_code(e.piece), e.velocity, e.articulation,
                            e.accent != 0 ? " acc" : "", e.fill != 0 ? " fill" : "");
    }
    return text;
}

std::string digest(const std::vector<DrumEvent>& events) {
    const std::string text = listing(events);
    return base::sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The legacy manifests: rock's engine block without a phrase recipe, and the
// rock family manifest itself (phrase recipe 0); the catalog one: classic rock.
struct Road {
    const char* name;
    StyleManifest manifest;
};

// The order is part of the contract: tests pick entries by index, and the hand-worked fills are
// listed in the same order. Entries 0 and 1 differ only in the phrase recipe; entry 2 is the
// catalog road.
std::vector<Road> roads() {
    StyleManifest plain = family_default_manifest(family_engine_row(StyleFamily::Rock));
    plain.phrase_recipe = kNoPhraseRecipe;
    return {{"legacy without phrase recipe", plain},
            {"legacy rock", family_default_manifest(family_engine_row(StyleFamily::Rock))},
            {"catalog classic rock", builtin_manifest(StyleKind::ClassicRock)}};
}

// Holds for both roads: events lie inside the song, last at least one tick, have a velocity from 1
// to 127 and are sorted by tick. Hits on one tick follow the order of DrumPiece, which keeps the
// listings stable.
void expect_part_invariants(const sequencer::Song& song, const std::vector<DrumEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const DrumEvent& e = events[i];
        EXPECT_LT(e.tick, song.length_ticks);
        EXPECT_GE(e.duration_ticks, 1u);
        EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks);
        EXPECT_GE(e.velocity, 1);
        EXPECT_LE(e.velocity, 127);
        if (i > 0) {
            const DrumEvent& p = events[i - 1];
            EXPECT_TRUE(p.tick < e.tick || (p.tick == e.tick && p.piece <= e.piece)) << i;
        }
    }
}

// Runs the three roads over three meters with one and two bars, the shortest songs in which a fill
// must still find room. Humanizing and style timing are off, so the listings show the written
// positions.
TEST(BuildDrumPart, BothRoadsOnShortSongsWithoutHumanizing) {
    struct Meter {
        std::uint8_t n;
        std::uint8_t d;
    };
    std::string text;
    for (const Road& road : roads()) {
        const GrooveSettings settings = manifest_settings(road.manifest);
        GenerationOptions options = drum_part_policy(default_generation_options());
        options.humanize = 0.0f;
        options.style_timing_off = 1;
        options.fill_level = 1.0f;
        for (const Meter meter : {Meter{4, 4}, Meter{3, 4}, Meter{6, 8}}) {
            for (std::uint64_t bars : {1, 2}) {
                SCOPED_TRACE(testing::Message() << road.name << " " << int{meter.n} << "/"
                                                << int{meter.d} << " x" << bars);
                const sequencer::Song song = catalog_test::bar_song(meter.n, meter.d, bars);
                const auto events = build_drum_part(song, all_chords(song), settings, options,
                                                    road.manifest.maximum_bpm);
                ASSERT_TRUE(events) << events.error().to_string();
                expect_part_invariants(song, *events);
                // Fills lead into the song's end, over its last quarter.
                std::size_t fills = 0;
                for (const DrumEvent& e : *events) {
                    if (e.fill == 0) continue;
                    ++fills;
                    // The fill window is the last 960 ticks: in one bar of 6/8, which has 2880
                    // ticks, no fill stroke may come before 1920.
                    EXPECT_GE(e.tick, song.length_ticks - 960);
                }
                EXPECT_GE(fills, 1u);
                EXPECT_LE(fills, 4u);
                text += fmt::format("{} {}/{} x{}: {} events {}\n", road.name, meter.n, meter.d,
                                    bars, events->size(), digest(*events));
                // One-bar songs are listed in full so that a difference can be read directly.
                // Two-bar songs are represented by their count and digest alone.
                if (bars == 1) text += listing(*events);
            }
        }
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/drum_part_short_songs.txt", text);
}

// The fills of one 4/4 bar, worked by hand. Drum intensity 1, fill level 1,
// fill density 0.72 (three strokes), the rock feel (level 0.92, S 0.18, A
// 0.24) at intensity 0.82: lengths 180 x (1 - 0.18 x 0.18) = 174, velocities
// byte x 0.9433 x 0.9616 (plain) or x 1.0769 (accented).
TEST(BuildDrumPart, HandWorkedFillsOfOneBar) {
    struct Expected {
        std::uint64_t tick;
        DrumPiece piece;
        std::uint8_t velocity;
        std::uint8_t articulation;
    };
    // One list for each entry of roads(), in that order. The strokes fall on the last three
    // sixteenths of the bar: 3840 less 720, 480 and 240. For the first one, 0.58 x 0.92 x 127 is
    // byte 68, and 68 x 0.9433 x 0.9616 = 61.7 gives velocity 62.
    const std::vector<Expected> expected[] = {
        // Kind 1 form B (draw): snare 0.58 (byte 68), low-mid 0.64 (75),
        // snare 0.84 accented (98).
        {{3120, DrumPiece::Snare, 62, 0},
         {3360, DrumPiece::LowMidTom, 68, 0},
         {3600, DrumPiece::Snare, 100, 2}},
        // Random fill: high tom 0.52 (61), low tom 0.60 (70), low tom 0.78
        // accented (91).
        {{3120, DrumPiece::HighTom, 55, 0},
         {3360, DrumPiece::LowTom, 63, 0},
         {3600, DrumPiece::LowTom, 92, 2}},
        // Standard variant 1: snare 0.56 (65), low-mid 0.66 (77), low tom 0.82
        // accented (96).
        {{3120, DrumPiece::Snare, 59, 0},
         {3360, DrumPiece::LowMidTom, 70, 0},
         {3600, DrumPiece::LowTom, 98, 2}},
    };
    const std::vector<Road> all = roads();
    for (std::size_t r = 0; r < all.size(); ++r) {
        SCOPED_TRACE(all[r].name);
        GenerationOptions options = drum_part_policy(default_generation_options());
        options.humanize = 0.0f;
        options.style_timing_off = 1;
        options.fill_level = 1.0f;
        const sequencer::Song song = catalog_test::bar_song(4, 4, 1);
        const auto events =
            build_drum_part(song, all_chords(song), manifest_settings(all[r].manifest), options,
                            all[r].manifest.maximum_bpm);
        ASSERT_TRUE(events);
        std::vector<DrumEvent> fills;
        for (const DrumEvent& e : *events) {
            if (e.fill != 0) fills.push_back(e);
        }
        // The sizes must agree before the loop indexes the expected list.
        ASSERT_EQ(fills.size(), expected[r].size());
        for (std::size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i].tick, expected[r][i].tick);
            EXPECT_EQ(fills[i].duration_ticks, 174u);
            EXPECT_EQ(fills[i].piece, expected[r][i].piece);
            EXPECT_EQ(fills[i].velocity, expected[r][i].velocity);
            EXPECT_EQ(fills[i].articulation, expected[r][i].articulation);
            EXPECT_EQ(fills[i].section_id, "section-a");
        }
        // The plain hi-hats under the fill are gone: all of them on the
        // legacy roads, those on fill ticks on the catalog road.
        for (const DrumEvent& e : *events) {
            if (e.piece == DrumPiece::ClosedHiHat && e.tick >= 3120) {
                // A closed hi-hat from the first stroke onwards is accepted only on the catalog
                // road, and there only between the three strokes.
                EXPECT_TRUE(r == 2 && e.tick != 3120 && e.tick != 3360 && e.tick != 3600) << e.tick;
            }
        }
    }
}

// From the first fill stroke to the end of the song, only the pieces played by the feet may keep
// their groove hits. Snare, cymbals, toms and the closed hi-hat must give way to the fill.
TEST(BuildDrumPart, LegacyFillsReplaceTheHandStrokesOfTheirWindow) {
    const Road road = roads()[0];
    GenerationOptions options = drum_part_policy(default_generation_options());
    options.humanize = 0.0f;
    options.fill_level = 1.0f;
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    const auto events =
        build_drum_part(song, all_chords(song), manifest_settings(road.manifest), options, 200.0f);
    ASSERT_TRUE(events);
    // The song's length serves as the mark for no fill found, since no event can start there. The
    // assertion after the loop rejects that value, as the second loop would otherwise check
    // nothing.
    std::uint64_t first_fill = song.length_ticks;
    for (const DrumEvent& e : *events) {
        if (e.fill != 0) first_fill = std::min(first_fill, e.tick);
    }
    ASSERT_LT(first_fill, song.length_ticks);
    for (const DrumEvent& e : *events) {
        if (e.fill != 0 || e.tick < first_fill) continue;
        EXPECT_TRUE(e.piece == DrumPiece::Kick || e.piece == DrumPiece::PedalHiHat) << e.tick;
    }
    // Fill level 0: no fill at all.
    options.fill_level = 0.0f;
    const auto plain =
        build_drum_part(song, all_chords(song), manifest_settings(road.manifest), options, 200.0f);
    ASSERT_TRUE(plain);
    for (const DrumEvent& e : *plain) EXPECT_EQ(e.fill, 0);
}

// The kick is expected at 5/4 x 960 = 1200 in the first bar and at 3840 + 1200 = 5040 in the
// second. The two legacy roads differ only in the phrase recipe, so its presence alone must remove
// both kicks.
TEST(BuildDrumPart, EmbellishmentOnlyWithoutPhraseRecipe) {
    // Seed class 1 embellishes the rock feel (kind 1) with a kick 5/4 beats
    // into each bar; the phrase recipe's motif takes its place.
    const std::vector<Road> all = roads();
    GenerationOptions options = drum_part_policy(default_generation_options());
    options.seed = kDefaultGenerationSeed + 1;
    options.humanize = 0.0f;
    options.fill_level = 0.0f;
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    auto kicks_at = [&](const Road& road, std::uint64_t tick) {
        const auto events = build_drum_part(song, all_chords(song),
                                            manifest_settings(road.manifest), options, 200.0f);
        // ASSERT macros return void and cannot be used in a lambda that returns a count, so this
        // one only records the failure.
        EXPECT_TRUE(events);
        return std::count_if(events->begin(), events->end(), [tick](const DrumEvent& e) {
            return e.piece == DrumPiece::Kick && e.tick == tick;
        });
    };
    EXPECT_EQ(kicks_at(all[0], 1200), 1);
    EXPECT_EQ(kicks_at(all[0], 5040), 1);
    EXPECT_EQ(kicks_at(all[1], 1200), 0);
    EXPECT_EQ(kicks_at(all[1], 5040), 0);
}

// Starts with a valid part that has no groove and then provokes three errors, each from a
// different stage: the groove clock, the tempo check and the limit on bars. The exact texts are
// compared, so rewording a message means changing it here too.
TEST(BuildDrumPart, EmptyGrooveAndErrors) {
    const std::vector<Road> all = roads();
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GenerationOptions options = drum_part_policy(default_generation_options());
    options.fill_level = 1.0f;
    // No chord to play: only the fill.
    const auto empty =
        build_drum_part(song, {}, manifest_settings(all[0].manifest), options, 200.0f);
    ASSERT_TRUE(empty);
    ASSERT_FALSE(empty->empty());
    for (const DrumEvent& e : *empty) EXPECT_EQ(e.fill, 1);
    // A swing ratio the groove clock refuses.
    GrooveSettings bad = manifest_settings(all[0].manifest);
    bad.feel = {rhythm::Feel::kSwing, 5.0f};
    const auto timing = build_drum_part(song, all_chords(song), bad, options, 200.0f);
    ASSERT_FALSE(timing);
    EXPECT_EQ(timing.error().to_string(), "invalid drum timing");
    // The catalog road's recovery check refuses a ceiling below the song.
    const auto ceiling =
        build_drum_part(song, {}, manifest_settings(all[2].manifest), options, 100.0f);
    ASSERT_FALSE(ceiling);
    EXPECT_EQ(ceiling.error().to_string(),
              "invalid generation options: playability tempo ceiling must cover the song tempo "
              "and be at most 320 BPM");
    // The catalog score's own limit.
    const sequencer::Song long_song = catalog_test::bar_song(4, 4, 4097);
    const auto bars =
        build_drum_part(long_song, {}, manifest_settings(all[2].manifest), options, 200.0f);
    ASSERT_FALSE(bars);
    EXPECT_EQ(bars.error().to_string(),
              "invalid generation options: catalog composition supports at most 4096 bars");
}

// Builds each catalog kind and then each family default in three meters, with two sections of
// different roles, fills and a drum variation. A golden line holds the manifest's id, three event
// counts and one digest over all three listings.
TEST(BuildDrumPart, EveryBuiltInStyle) {
    std::vector<StyleManifest> manifests;
    for (std::uint8_t kind = 0; kind < kStyleKindCount; ++kind) {
        manifests.push_back(builtin_manifest(static_cast<StyleKind>(kind)));
    }
    for (std::uint8_t family = 0; family < kStyleFamilyCount; ++family) {
        manifests.push_back(
            family_default_manifest(family_engine_row(static_cast<StyleFamily>(family))));
    }
    struct Meter {
        std::uint8_t n;
        std::uint8_t d;
    };
    std::string text;
    for (const StyleManifest& manifest : manifests) {
        std::string line = manifest.id.text();
        std::string all_events;
        for (const Meter meter : {Meter{4, 4}, Meter{3, 4}, Meter{6, 8}}) {
            SCOPED_TRACE(testing::Message()
                         << manifest.id.text() << " " << int{meter.n} << "/" << int{meter.d});
            sequencer::Song song = catalog_test::bar_song(meter.n, meter.d, 9);
            // Dividing the length by the nine bars gives the bar's ticks in whatever meter is
            // being tested, so the section change always falls on a barline, after the fifth bar.
            const std::uint64_t bar = song.length_ticks / 9;
            song.sections = {{"verse", "Verse", 0, 5 * bar, 1.0f, 2},
                             {"chorus", "Chorus", 5 * bar, 9 * bar, 1.0f, 5}};
            song.chords[3].symbol = "Am7";
            song.chords[6].symbol = "G/B";
            const GrooveSettings settings = manifest_settings(manifest);
            GenerationOptions options = drum_part_policy(default_generation_options());
            options.seed = 0xABCDEF;
            options.fill_level = 0.8f;
            options.drum_variation = 2;
            // The ceiling must not exceed 320 BPM. The same value goes to the builder and to the
            // witness, so both judge the part against one limit.
            const float tempo = std::min(manifest.maximum_bpm, 320.0f);
            const auto events = build_drum_part(song, all_chords(song), settings, options, tempo);
            ASSERT_TRUE(events) << events.error().to_string();
            EXPECT_FALSE(events->empty());
            expect_part_invariants(song, *events);
            if (manifest.has_catalog_recipe()) {
                // Only the catalog road promises that a player can recover between hits. The
                // finished events are therefore tested once more: a witness must exist for them
                // and must pass its own verification with the same arguments.
                const auto witness = build_drum_recovery_witness(55, 70, song, *events, tempo);
                ASSERT_TRUE(witness) << witness.error().to_string();
                EXPECT_TRUE(verify_drum_recovery_witness(55, 70, song, *events, tempo, *witness));
            }
            // Humanizing is drawn from the seed, so a second build must repeat the first exactly,
            // including its shifted ticks.
            const auto again = build_drum_part(song, all_chords(song), settings, options, tempo);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *events);
            // Soft backbones play their fills on the toms, bluegrass on the
            // pedal hi-hat.
            const auto kind = static_cast<std::uint8_t>(manifest.catalog_recipe);
            for (const DrumEvent& e : *events) {
                if (e.fill == 0) continue;
                if (kind == 40) {
                    EXPECT_EQ(e.piece, DrumPiece::PedalHiHat);
                } else if (kind >= 49 && kind <= 53) {
                    EXPECT_TRUE(e.piece == DrumPiece::LowTom || e.piece == DrumPiece::LowMidTom ||
                                e.piece == DrumPiece::HighTom);
                }
            }
            line += fmt::format(" {}", events->size());
            all_events += listing(*events);
        }
        text += line + " " +
                base::sha256_hex(
                    {reinterpret_cast<const std::uint8_t*>(all_events.data()), all_events.size()}) +
                "\n";
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/drum_part_every_style.txt", text);
}

// The finishing step limits lengths, applies the humanizer and sorts. The first half runs with
// amount 0 to see lengths and order alone, the second with a wide spread to see ticks and
// velocities move.
TEST(FinishComposedDrumEvents, HumanizesOnTheClockAndOrders) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    const CatalogClock clock = *uniform_catalog_clock(song);
    const CatalogTimingContext context{clock, song, {rhythm::Feel::kNone, 0.0f}};
    GrooveSettings settings;
    GenerationOptions options;
    options.humanize = 0.0f;
    auto make = [](std::uint64_t tick, DrumPiece piece, std::uint64_t duration, std::uint8_t fill) {
        DrumEvent e;
        e.tick = tick;
        e.piece = piece;
        e.duration_ticks = duration;
        e.fill = fill;
        e.velocity = 90;
        return e;
    };
    // Given out of order, with two hits on tick 3000, so the kick must come before the tom by
    // piece. The long durations all have to be cut.
    std::vector<DrumEvent> events{make(5000, DrumPiece::Snare, 9000, 0),
                                  make(3000, DrumPiece::LowTom, 5000, 1),
                                  make(3000, DrumPiece::Kick, 10, 0)};
    sequencer::Song sectioned = song;
    sectioned.sections = {{"a", "A", 0, 3840, 1.0f, 10}, {"b", "B", 3840, 7680, 1.0f, 10}};
    finish_composed_drum_events(sectioned, settings, options, events, context);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].piece, DrumPiece::Kick);
    EXPECT_EQ(events[1].piece, DrumPiece::LowTom);
    // The section ends at 3840, so a fill from 3000 keeps 840 ticks of its 5000. The snare at 5000
    // is no fill and runs to the song's end at 7680, which leaves 2680.
    EXPECT_EQ(events[1].duration_ticks, 840u);   // a fill ends with its section
    EXPECT_EQ(events[2].duration_ticks, 2680u);  // others with the song
    EXPECT_EQ(events[2].velocity, 90);
    // With humanizing, velocities move and ticks stay on the clock's grid
    // rules: the quarters stay put.
    options.humanize = 1.0f;
    // A scale of 2 allows 24 ticks of movement. The hit at 1000 can therefore come no earlier than
    // 976 and stays behind the one at 960, so the indices used below still name the same hits
    // after sorting.
    settings.engine.humanize_scale = 2.0f;
    settings.engine.velocity_variation = {0, 20};
    std::vector<DrumEvent> moved{make(960, DrumPiece::Snare, 10, 0),
                                 make(1000, DrumPiece::Snare, 10, 0)};
    finish_composed_drum_events(sectioned, settings, options, moved, context);
    EXPECT_EQ(moved[0].tick, 960u);
    EXPECT_EQ(moved[1].tick,
              humanized_catalog_tick(clock, song, drum_humanizer(song, settings, options), 1000));
    // The pinned quarter keeps its tick but not its velocity: the two are varied independently.
    EXPECT_NE(moved[0].velocity, 90);
}

}  // namespace
}  // namespace arranger
