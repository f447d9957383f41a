/*
 * Pins down how the touch settings reshape finished drum and bass events in place. Drum tests run
 * `apply_drum_touch` and compare velocity, accent and articulation, first for the touch levels,
 * then for the accents around chord changes. Bass tests run `shape_bass_touch`, which also changes
 * durations and needs the song's chords, sections and clock, the nearby kicks and the next note.
 * `apply_bass_touch` is the variant that looks up re-fingering allowances by section and source
 * index. Many inputs sit exactly on a limit or one tick past it, so the expected values fix
 * whether a limit is inclusive.
 */
#include "arranger/accompaniment/generate/engine/touch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../playability/fixtures.hpp"
#include "arranger/bassline/line.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using testing::drum;

// Accents are off by default, so tests of the touch levels see no effect from chord changes;
// passing touch 0 with accents 1 isolates the other half.
GenerationOptions touch_options(std::uint8_t drum_touch, std::uint8_t accents = 0) {
    GenerationOptions options;
    options.drum_touch = drum_touch;
    options.chord_change_accents = accents;
    return options;
}

// Holds just the fields that the touch may change, so a table row stays short. Where an event must
// be left alone, the tests compare the whole event instead.
struct Shaped {
    std::uint8_t velocity;
    std::uint8_t accent;
    std::uint8_t articulation;
    bool operator==(const Shaped&) const = default;
};

Shaped shaped(const DrumEvent& e) {
    return {e.velocity, e.accent, e.articulation};
}

TEST(DrumTouch, TheTouchTable) {
    const sequencer::Song song = testing::bare_song(1);
    struct Case {
        const char* name;
        DrumEvent stroke;
        // Indexed by touch minus 1; touch 0 has no column because it must leave the stroke as it
        // is.
        Shaped touch[3];
    };
    // The trailing arguments of `drum` are articulation, accent and fill. Ghost, fill and accented
    // strokes get their own rows because they depart from the plain ones: a plain snare goes from
    // 100 to 115 with an accent under touch 2, while the fill snare stays at 100.
    const DrumEvent ghost = drum(DrumPiece::Snare, 0, 60, sequencer::kArticulationGhost);
    const DrumEvent fill_snare = drum(DrumPiece::Snare, 0, 100, 0, 0, 1);
    const DrumEvent accented_hat = drum(DrumPiece::ClosedHiHat, 0, 100, 0, 1);
    const std::vector<Case> cases = {
        {"kick", drum(DrumPiece::Kick, 0, 100), {{100, 0, 0}, {105, 0, 0}, {93, 0, 0}}},
        {"ghost snare", ghost, {{44, 0, 1}, {60, 0, 1}, {60, 0, 1}}},
        {"snare", drum(DrumPiece::Snare, 0, 100), {{105, 0, 0}, {115, 1, 2}, {84, 0, 4}}},
        {"fill snare", fill_snare, {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}}},
        {"closed hat", drum(DrumPiece::ClosedHiHat, 0, 100), {{92, 0, 0}, {90, 0, 0}, {87, 0, 0}}},
        {"accented closed hat", accented_hat, {{100, 1, 0}, {90, 1, 0}, {87, 1, 0}}},
        {"open hat", drum(DrumPiece::OpenHiHat, 0, 100), {{92, 0, 0}, {90, 0, 0}, {87, 0, 0}}},
        {"pedal hat", drum(DrumPiece::PedalHiHat, 0, 100), {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}}},
        {"ride", drum(DrumPiece::Ride, 0, 100), {{100, 0, 0}, {90, 0, 0}, {87, 0, 0}}},
        {"crash", drum(DrumPiece::Crash, 0, 100), {{100, 0, 0}, {100, 0, 0}, {87, 0, 0}}},
        {"low tom", drum(DrumPiece::LowTom, 0, 100), {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}}},
        {"high tom", drum(DrumPiece::HighTom, 0, 100), {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}}},
        {"crash choke",
         drum(DrumPiece::Crash, 0, 0, sequencer::kArticulationChoke),
         {{0, 0, 6}, {0, 0, 6}, {0, 0, 6}}},
        {"hat choke",
         drum(DrumPiece::OpenHiHat, 0, 90, sequencer::kArticulationChoke),
         {{90, 0, 6}, {90, 0, 6}, {90, 0, 6}}},
    };
    for (const Case& c : cases) {
        for (std::uint8_t touch = 1; touch <= 3; ++touch) {
            std::vector<DrumEvent> drums = {c.stroke};
            apply_drum_touch(song, touch_options(touch), drums);
            EXPECT_EQ(shaped(drums[0]), c.touch[touch - 1]) << c.name << " touch " << int(touch);
        }
        // Compares the full event, so touch 0 may not alter even a field that `Shaped` leaves out.
        std::vector<DrumEvent> untouched = {c.stroke};
        apply_drum_touch(song, touch_options(0), untouched);
        EXPECT_EQ(untouched[0], c.stroke) << c.name;
    }
}

TEST(DrumTouch, VelocitiesStayInRange) {
    const sequencer::Song song = testing::bare_song(1);
    struct Case {
        DrumEvent stroke;
        std::uint8_t touch;
        std::uint8_t velocity;
    };
    // The shifts are fixed amounts that are clamped before they are stored in 8 bits. A kick at
    // 125 gains 5 under touch 2 and stops at 127; one at 5 loses 7 under touch 3 and stops at 1,
    // not 0, which would no longer be an audible stroke. Ghost snares under touch 1 end at 24 from
    // 10 and at 44 from 60.
    for (const Case& c : {
             Case{drum(DrumPiece::Snare, 0, 10, sequencer::kArticulationGhost), 1, 24},
             Case{drum(DrumPiece::Snare, 0, 60, sequencer::kArticulationGhost), 1, 44},
             Case{drum(DrumPiece::OpenHiHat, 0, 70, 0, 1), 1, 70},
             Case{drum(DrumPiece::Kick, 0, 125), 2, 127},
             Case{drum(DrumPiece::Kick, 0, 5), 3, 1},
             Case{drum(DrumPiece::ClosedHiHat, 0, 6), 1, 1},
         }) {
        std::vector<DrumEvent> drums = {c.stroke};
        apply_drum_touch(song, touch_options(c.touch), drums);
        EXPECT_EQ(drums[0].velocity, c.velocity);
    }
}

// The symbol is "C" whatever the root, and the id differs with the start tick. Neither can
// therefore decide whether two chords are the same; the tests vary root, quality and bass for
// that.
sequencer::SongChord chord(std::uint64_t start, std::uint64_t length, std::uint8_t root,
                           std::uint8_t quality = 0) {
    sequencer::SongChord c;
    c.id = "c" + std::to_string(start);
    c.symbol = "C";
    c.start_tick = start;
    c.length_ticks = length;
    c.root = root;
    c.quality = quality;
    return c;
}

// A 4/4 bar at 960 per quarter with a chord change on beat 3 (tick 1920).
sequencer::Song changing_song(sequencer::SongChord second) {
    sequencer::Song song = testing::bare_song(1);
    song.chords = {chord(0, 1920, 0), std::move(second)};
    return song;
}

std::vector<DrumEvent> hats_around_beat_3() {
    std::vector<DrumEvent> drums;
    // Distances from the change at 1920 are 601, 600, 420, 121 and 120 ticks before, 0, then 120
    // and 121 after, which puts a hat on both sides of each limit.
    for (std::uint64_t tick : {1319u, 1320u, 1500u, 1799u, 1800u, 1920u, 2040u, 2041u}) {
        drums.push_back(drum(DrumPiece::ClosedHiHat, tick, 80));
    }
    return drums;
}

TEST(ChordChangeAccents, AroundAMidBarChange) {
    const sequencer::Song song = changing_song(chord(1920, 1920, 7));
    std::vector<DrumEvent> drums = hats_around_beat_3();
    // Touch 0 with accents on shows that the chord accents work without a touch level.
    apply_drum_touch(song, touch_options(0, 1), drums);
    std::vector<Shaped> got;
    for (const DrumEvent& e : drums) got.push_back(shaped(e));
    // Softened from 600 ticks before the change up to 121 before; accented
    // within 120 ticks on either side; untouched beyond.
    EXPECT_EQ(got, (std::vector<Shaped>{{80, 0, 0},
                                        {75, 0, 0},
                                        {75, 0, 0},
                                        {75, 0, 0},
                                        {86, 1, 0},
                                        {86, 1, 0},
                                        {86, 1, 0},
                                        {80, 0, 0}}));

    // The first four strokes lie within 120 ticks of the change and gain an accent, the kick by 10
    // and the others by 6. The two at 1400 fall in the softening range, where an accented ride and
    // an open hat keep their velocity. Crash, tom, fill, ghost and choke are left alone even right
    // on the change.
    std::vector<DrumEvent> pieces = {
        drum(DrumPiece::Kick, 1920, 100),
        drum(DrumPiece::Snare, 1900, 100),
        drum(DrumPiece::OpenHiHat, 1930, 100),
        drum(DrumPiece::Ride, 2000, 100),
        drum(DrumPiece::Crash, 1920, 100),
        drum(DrumPiece::LowTom, 1920, 100),
        drum(DrumPiece::Ride, 1400, 100, 0, 1),
        drum(DrumPiece::OpenHiHat, 1400, 100),
        drum(DrumPiece::Snare, 1920, 100, 0, 0, 1),
        drum(DrumPiece::Snare, 1920, 30, sequencer::kArticulationGhost),
        drum(DrumPiece::Crash, 1920, 0, sequencer::kArticulationChoke)};
    apply_drum_touch(song, touch_options(0, 1), pieces);
    std::vector<Shaped> shapes;
    for (const DrumEvent& e : pieces) shapes.push_back(shaped(e));
    EXPECT_EQ(shapes, (std::vector<Shaped>{{110, 1, 0},
                                           {106, 1, 0},
                                           {106, 1, 0},
                                           {106, 1, 0},
                                           {100, 0, 0},
                                           {100, 0, 0},
                                           {100, 1, 0},
                                           {100, 0, 0},
                                           {100, 0, 0},
                                           {30, 0, 1},
                                           {0, 0, 6}}));
}

TEST(ChordChangeAccents, OnlyRealMidBarChanges) {
    struct Case {
        const char* name;
        sequencer::Song song;
    };
    // The second chord starts one tick after the first ends, so they don't meet; its length is one
    // shorter to keep the end at 3840.
    sequencer::Song gap = changing_song(chord(1921, 1919, 7));
    sequencer::Song same = changing_song(chord(1920, 1920, 0));
    sequencer::Song slash = changing_song(chord(1920, 1920, 0));
    // The root stays equal and only the bass note differs, which must still count as a change.
    slash.chords[1].bass = 4;
    sequencer::Song free_label = changing_song(chord(1920, 1920, 7, 21));
    sequencer::Song weightless = changing_song(chord(1920, 1920, 7));
    weightless.chords[0].weight = 0.0f;
    sequencer::Song bar_line = testing::bare_song(2);
    // The chords do change here, but at tick 3840, where the second bar starts, and accents are
    // meant for changes inside a bar.
    bar_line.chords = {chord(0, 3840, 0), chord(3840, 3840, 7)};
    sequencer::Song broken_clock = changing_song(chord(1920, 1920, 7));
    // With zero ticks per quarter no bar position can be worked out, so the call has to leave the
    // drums alone without dividing by it.
    broken_clock.ticks_per_quarter = 0;
    const std::vector<Case> quiet = {{"gap between the chords", gap}, {"same chord", same},
                                     {"free label", free_label},      {"weight 0", weightless},
                                     {"on the bar line", bar_line},   {"no clock", broken_clock}};
    for (const Case& c : quiet) {
        std::vector<DrumEvent> drums = hats_around_beat_3();
        if (c.song.length_ticks > 3840) {
            // Moves the hats from around 1920 to around 3840, the change in the two-bar song.
            // Without this they would be too far away to be accented, and the case would pass for
            // the wrong reason.
            for (DrumEvent& e : drums) e.tick += 1920;
        }
        const std::vector<DrumEvent> before = drums;
        apply_drum_touch(c.song, touch_options(0, 1), drums);
        EXPECT_EQ(drums, before) << c.name;
    }
    // Another bass note is another chord.
    std::vector<DrumEvent> drums = hats_around_beat_3();
    apply_drum_touch(slash, touch_options(0, 1), drums);
    // Index 5 is the hat at tick 1920, right on the change.
    EXPECT_EQ(drums[5].accent, 1);
}

TEST(DrumTouch, LockedDrumsAreLeftAlone) {
    const sequencer::Song song = changing_song(chord(1920, 1920, 7));
    std::vector<DrumEvent> drums = hats_around_beat_3();
    drums.push_back(drum(DrumPiece::Kick, 1920, 100));
    const std::vector<DrumEvent> before = drums;
    // Both the touch and the accents are on, and either would alter these strokes, so only the
    // lock can explain an unchanged result.
    GenerationOptions options = touch_options(2, 1);
    options.drums_locked = 1;
    apply_drum_touch(song, options, drums);
    EXPECT_EQ(drums, before);
}

// Duration comes before velocity here, whereas `testing::bass` takes the accent before the
// duration.
BassEvent bass_note(std::uint64_t tick, std::uint64_t duration, std::uint8_t velocity = 100,
                    std::uint8_t accent = 0,
                    BassArticulation articulation = BassArticulation::Finger) {
    BassEvent e = testing::bass(tick, 40, accent, duration);
    e.velocity = velocity;
    e.articulation = static_cast<std::uint8_t>(articulation);
    return e;
}

// Adds the duration to what is compared, since the bass touch shortens and stretches notes as
// well.
struct BassShape {
    std::uint64_t duration;
    std::uint8_t velocity;
    std::uint8_t accent;
    std::uint8_t articulation;
    bool operator==(const BassShape&) const = default;
};

std::vector<BassShape> shapes_of(const std::vector<BassEvent>& bass) {
    std::vector<BassShape> out;
    for (const BassEvent& e : bass)
        out.push_back({e.duration_ticks, e.velocity, e.accent, e.articulation});
    return out;
}

// At 120 BPM and 960 per quarter the kick window is round(53.76) = 54 ticks.
TEST(BassTouch, LockedToTheKick) {
    const sequencer::Song song = testing::bare_song(2);
    const std::vector<DrumEvent> drums = {drum(DrumPiece::Kick, 1000, 100),
                                          drum(DrumPiece::Snare, 2000, 100),
                                          drum(DrumPiece::Kick, 3000, 100)};
    // The notes at 1054 and 946 are exactly 54 ticks from the kick at 1000 and count as locked;
    // 1055 and 945 are one tick too far. The note at 2000 coincides with a snare, which doesn't
    // count as a kick.
    std::vector<BassEvent> bass = {bass_note(1054, 500),   bass_note(1055, 500, 120),
                                   bass_note(946, 501, 5), bass_note(945, 500),
                                   bass_note(2000, 500),   bass_note(3000, 1, 100)};
    shape_bass_touch(song, 0, bass, drums, 1, {});
    // Locked notes keep their length, gain 11 in velocity and get an accent. The others shrink to
    // 3/5 of their length and lose 12: 500 becomes 300 and 120 becomes 108.
    EXPECT_EQ(shapes_of(bass), (std::vector<BassShape>{{500, 111, 1, 0},
                                                       {300, 108, 0, 0},
                                                       {501, 16, 1, 0},
                                                       {300, 88, 0, 0},
                                                       {300, 88, 0, 0},
                                                       {1, 111, 1, 0}}));
    // With no drums there is no kick to lock to. The length goes from 5 to 3, and velocity 3 minus
    // 12 stops at 1.
    std::vector<BassEvent> quiet = {bass_note(0, 5, 3)};
    shape_bass_touch(song, 0, quiet, {}, 1, {});
    EXPECT_EQ(shapes_of(quiet), (std::vector<BassShape>{{3, 1, 0, 0}}));
}

TEST(BassTouch, Staccato) {
    const sequencer::Song song = testing::bare_song(2);
    std::vector<BassEvent> bass = {bass_note(0, 960), bass_note(960, 600, 100, 1),
                                   bass_note(1600, 1), bass_note(1700, 2, 4),
                                   bass_note(1800, 960, 100, 0, BassArticulation::Pick)};
    // Plain notes keep 2/5 of their length and lose 8, so 960 becomes 384 and 100 becomes 92.
    // Accented ones keep 3/5 and gain 4, so 600 becomes 360 and 100 becomes 104. Length and
    // velocity don't drop below 1, and a picked note keeps its articulation.
    shape_bass_touch(song, 0, bass, {}, 2, {});
    EXPECT_EQ(
        shapes_of(bass),
        (std::vector<BassShape>{
            {384, 92, 0, 2}, {360, 104, 1, 2}, {1, 92, 0, 2}, {1, 1, 0, 2}, {384, 92, 0, 1}}));
}

TEST(BassTouch, LegatoWithinChordSectionAndRests) {
    sequencer::Song song = testing::bare_song(2);
    song.chords = {chord(0, 1920, 0), chord(1920, 5760, 7)};
    sequencer::SongSection verse;
    verse.id = "verse";
    verse.start_tick = 0;
    verse.end_tick = 3840;
    sequencer::SongSection chorus = verse;
    chorus.id = "chorus";
    chorus.start_tick = 3840;
    chorus.end_tick = 7680;
    song.sections = {verse, chorus};
    std::vector<BassEvent> bass = {
        bass_note(0, 400),            // next at 480 in the same chord: stretched
        bass_note(480, 100, 100, 1),  // a 970-tick rest before the next: kept
        bass_note(1550, 100),         // next after the chord change at 1920: kept
        bass_note(2000, 100),         // a 780-tick rest, same chord: stretched
        bass_note(2880, 100, 100, 0, BassArticulation::Pick),  // stays picked
        bass_note(3360, 100),  // next after the section boundary: kept
        bass_note(3900, 100),  // the last note is never stretched
    };
    shape_bass_touch(song, 0, bass, {}, 3, {});
    // A stretched note reaches 97/100 of the distance to the next start, rounded down: 480 gives
    // 465, and 880 gives 853. It loses 7 in velocity and turns legato unless it was picked. Notes
    // that can't be stretched keep their velocity too.
    EXPECT_EQ(shapes_of(bass), (std::vector<BassShape>{{465, 93, 0, 6},
                                                       {100, 100, 1, 0},
                                                       {100, 100, 0, 0},
                                                       {853, 93, 0, 6},
                                                       {465, 93, 0, 1},
                                                       {100, 100, 0, 0},
                                                       {100, 100, 0, 0}}));

    // A rest of exactly one quarter, and a next note right on the chord
    // change, still allow it; an accented note loses 2.
    std::vector<BassEvent> edges = {bass_note(480, 100, 100, 1), bass_note(1540, 100),
                                    bass_note(1920, 100)};
    // The first note ends at 580 and the next starts at 1540, a rest of exactly 960. The distance
    // between starts is 1060, and 97/100 of it rounds down to 1028. The second reaches from 1540
    // towards 1920, 380 ticks, giving 368.
    shape_bass_touch(song, 0, edges, {}, 3, {});
    EXPECT_EQ(shapes_of(edges),
              (std::vector<BassShape>{{1028, 98, 1, 6}, {368, 93, 0, 6}, {100, 100, 0, 0}}));
}

TEST(BassTouch, LegatoLeavesTheReFingeringAllowance) {
    const sequencer::Song song = testing::bare_song(2);
    const auto line = [] {
        return std::vector<BassEvent>{bass_note(0, 400), bass_note(1000, 400),
                                      bass_note(2000, 400)};
    };
    // Gap 1000: an allowance of 100 keeps 900 >= 9/10 of the gap (legato);
    // 101 does not, and the note only stretches to 899.
    std::vector<BassEvent> bass = line();
    // Entries go by note position. Two are enough for three notes, as the last note is never
    // stretched. Without an allowance the first two would reach 970, so the smaller limit, 1000
    // minus the allowance, wins.
    const std::vector<std::optional<std::uint64_t>> allowances = {100, 101};
    shape_bass_touch(song, 0, bass, {}, 3, allowances);
    EXPECT_EQ(shapes_of(bass),
              (std::vector<BassShape>{{900, 93, 0, 6}, {899, 93, 0, 0}, {400, 100, 0, 0}}));

    // The section road looks the allowance up by section and source index.
    BassTouchAllowances map;
    map.ticks[{"verse", 7}] = 100;
    // Same source index as the second note but another section. Were it used, that note could
    // reach no further than 500; the expected 970 shows that it counts as having no allowance.
    map.ticks[{"chorus", 8}] = 500;
    map.ticks[{"verse", 9}] = 101;
    map.section = "verse";
    // Links notes to the map by position, so the first note is source 7 and gets the allowance of
    // 100, while the second is source 8 and has none under "verse".
    map.source_indices = {7, 8};
    bass = line();
    apply_bass_touch(song, 0, bass, {}, 3, map);
    EXPECT_EQ(shapes_of(bass),
              (std::vector<BassShape>{{900, 93, 0, 6}, {970, 93, 0, 6}, {400, 100, 0, 0}}));
}

TEST(BassTouch, WindowTicksAreRelativeToTheWindowStart) {
    sequencer::Song song = testing::bare_song(4);
    song.chords = {chord(0, 5000, 0), chord(5000, 10360, 7)};
    // On the song the window starts at 4000: the note at 500 sounds at 4500
    // in the first chord, which ends at window tick 1000.
    std::vector<BassEvent> bass = {bass_note(500, 100), bass_note(1000, 100), bass_note(1200, 100)};
    shape_bass_touch(song, 4000, bass, {}, 3, {});
    // The next note starts at song tick 5000, exactly where the chord ends, which still permits
    // the stretch: 97/100 of 500 is 485.
    EXPECT_EQ(bass[0].duration_ticks, 485u);
    // Now inside the second chord, the note has 200 ticks to the next start, giving 194.
    EXPECT_EQ(bass[1].duration_ticks, 194u);
}

TEST(BassTouch, LeavesRestsAndGhostsAlone) {
    const sequencer::Song song = testing::bare_song(1);
    std::vector<BassEvent> bass = {bass_note(0, 100), bass_note(200, 100), bass_note(400, 100),
                                   bass_note(600, 100)};
    // Three separate marks exempt a note: no pitch, the ghost role, or the ghost articulation. The
    // fourth note carries none of them and serves as the ordinary one.
    bass[0].pitch.reset();
    bass[1].role = kBassRoleGhost;
    bass[2].articulation = static_cast<std::uint8_t>(BassArticulation::Ghost);
    const std::vector<BassEvent> before = bass;
    // Levels 0 and 4 lie outside the 1 to 3 that have a shape, so even the ordinary fourth note
    // must stay as it was.
    for (std::uint8_t touch : {0, 4}) {
        shape_bass_touch(song, 0, bass, {}, touch, {});
        EXPECT_EQ(bass, before);
    }
    // The fourth note isn't compared here because a working touch level is allowed to change it.
    for (std::uint8_t touch = 1; touch <= 3; ++touch) {
        std::vector<BassEvent> shaped = before;
        shape_bass_touch(song, 0, shaped, {}, touch, {});
        EXPECT_EQ(shaped[0], before[0]);
        EXPECT_EQ(shaped[1], before[1]);
        EXPECT_EQ(shaped[2], before[2]);
    }
    // A note followed by a rest has no next note to reach.
    std::vector<BassEvent> before_rest = {bass_note(0, 100), bass_note(200, 100)};
    // Clearing the pitch makes the following event a rest. Its start tick must not serve as a
    // target, or the first note would stretch to 194.
    before_rest[1].pitch.reset();
    shape_bass_touch(song, 0, before_rest, {}, 3, {});
    EXPECT_EQ(before_rest[0].duration_ticks, 100u);
}

}  // namespace
}  // namespace arranger
