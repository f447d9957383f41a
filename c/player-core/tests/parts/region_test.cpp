/*
 * Checks how a newly made region is merged into an existing score, and when two takes count as
 * different. Most inputs come from score_of, which finalizes a hand-written two-bar score, so both
 * functions under test receive finished data. Merge results are reduced by notes to timing, pitch
 * and lane before they are compared, with pedal and grips checked directly. Regions are given in
 * beats of 960 ticks with the end excluded, so beats 2 to 4 cover ticks 1920 up to 3840.
 */
#include "player/parts/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plan_fixtures.hpp"

namespace player {
namespace {

using test::event_of;

// Leaves out velocity, take and fret, so an expected list does not depend on them. The defaulted
// equality is what lets whole vectors be compared.
struct Note {
    std::uint64_t start, end;
    std::uint8_t pitch, lane;
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Note.
// The casts to int matter because a std::uint8_t would be streamed as a character.
void PrintTo(const Note& n, std::ostream* os) {
    *os << "{" << n.start << ".." << n.end << " p" << int(n.pitch) << " l" << int(n.lane) << "}";
}

std::vector<Note> notes(const Score& s) {
    std::vector<Note> out;
    for (const ScoreEvent& e : s.events) out.push_back({e.start_tick, e.end_tick, e.pitch, e.lane});
    return out;
}

// A finished two-bar score of `role` (eight beats at 960).
Score score_of(Role role, std::vector<ScoreEvent> events, std::vector<HandAction> actions = {}) {
    Score s;
    s.role = role;
    s.length_ticks = 7680;
    s.chords = {{"C", 0, 3840}, {"G", 3840, 7680}};
    s.events = std::move(events);
    s.actions = std::move(actions);
    // Finalizing works on s in place. The check is EXPECT because an ASSERT needs a function
    // returning void; after a failure the score is still returned and the test goes on.
    const auto finished = finalize_score(s);
    EXPECT_TRUE(finished.has_value());
    return s;
}

TEST(MergeRegionScore, RefusesMismatchedRegions) {
    const Score base = score_of(Role::bass, {event_of(0, 960, 40)});
    // The first three cases leave the region equal to the base, so only the beat range can cause
    // the refusal. The others use the valid range 0..4 and change one property. Beat 9 would be
    // tick 8640, past the length of 7680, while the accepted call further down ends at beat 8,
    // exactly 7680. The NaN case matters because NaN is neither below nor above any tempo, so a
    // check built on < and > would let it through.
    struct Case {
        const char* name;
        std::uint16_t first, end;
        void (*change)(Score&);
    } cases[] = {
        {"empty region", 4, 4, [](Score&) {}},
        {"reversed region", 5, 4, [](Score&) {}},
        {"beyond the last beat", 6, 9, [](Score&) {}},
        {"other length", 0, 4, [](Score& s) { s.length_ticks = 3840; }},
        {"other resolution", 0, 4, [](Score& s) { s.ticks_per_quarter = 480; }},
        {"other role", 0, 4, [](Score& s) { s.role = Role::keys; }},
        {"other tempo", 0, 4, [](Score& s) { s.tempo = 121.0f; }},
        {"NaN tempo", 0, 4, [](Score& s) { s.tempo = std::numeric_limits<float>::quiet_NaN(); }},
        {"other chord", 0, 4, [](Score& s) { s.chords[1].symbol = "G7"; }},
        {"other chord count", 0, 4, [](Score& s) { s.chords.pop_back(); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        Score region = base;
        c.change(region);
        const auto merged = merge_region_score(base, c.first, c.end, region);
        // ASSERT leaves the test on an unexpected success, so the error below is read only when
        // there is one.
        ASSERT_FALSE(merged.has_value()) << c.name;
        EXPECT_EQ(merged.error().to_string(), "Mismatched performance region") << c.name;
    }
    // The last beat itself is inside the score.
    EXPECT_TRUE(merge_region_score(base, 7, 8, base).has_value());
}

TEST(MergeRegionScore, BassNoteHeldIntoTheRegionKeepsTheOneVoice) {
    // Region: beats 2..4 = [1920, 3840).
    const Score base = score_of(Role::bass, {event_of(0, 960, 40), event_of(960, 2500, 43),
                                             event_of(1920, 2400, 45), event_of(3840, 4800, 47)});
    // Notes 50 and 52 start at 1920 and 2400, both before 2500, so they are dropped whole; 52 is
    // not shortened to begin at 2500 although it lasts until 2880. Note 57 starts at 4000, past
    // the region. Four notes remain, and one strike plus one release for each makes the eight
    // actions expected below.
    const Score region = score_of(Role::bass, {event_of(1920, 2400, 50), event_of(2400, 2880, 52),
                                               event_of(2880, 4000, 55), event_of(4000, 4500, 57)});
    const auto merged = merge_region_score(base, 2, 4, region);
    ASSERT_TRUE(merged.has_value()) << merged.error().to_string();
    // The base note 43 sounds to 2500: region notes starting before then go.
    // The region's last note is cut at the region end; base notes after the
    // region stay; nothing of the region after it is taken.
    EXPECT_EQ(notes(*merged),
              (std::vector<Note>{
                  {0, 960, 40, 0}, {960, 2500, 43, 0}, {2880, 3840, 55, 0}, {3840, 4800, 47, 0}}));
    // Strikes and releases are rebuilt for the merged notes only.
    EXPECT_EQ(merged->actions.size(), 8u);
}

TEST(MergeRegionScore, RegionNoteCutAtTheRegionEndLeavesTheNextBaseNote) {
    const Score base = score_of(Role::keys, {event_of(0, 960, 60, 1), event_of(3840, 4800, 64, 1)});
    // Runs from 1920 to 6000, across the onset of the same key in the base at 3840. Cut to 3840 it
    // ends just as that note starts, so the two touch without overlapping.
    const Score region = score_of(Role::keys, {event_of(1920, 6000, 64, 1)});
    const auto merged = merge_region_score(base, 2, 4, region);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(notes(*merged),
              (std::vector<Note>{{0, 960, 60, 1}, {1920, 3840, 64, 1}, {3840, 4800, 64, 1}}));
}

TEST(MergeRegionScore, KeepsTheBasePedalAndDropsTheRegions) {
    // The pedal lifts at 2000, inside the region, and that change must survive too: the pedal
    // follows the base over the whole score, not only outside the region.
    const Score base =
        score_of(Role::keys, {event_of(0, 960, 60, 1)},
                 {{HandActionKind::PedalDown, 0, 100}, {HandActionKind::PedalUp, 0, 2000}});
    const Score region =
        score_of(Role::keys, {event_of(1920, 2400, 62, 1)},
                 {{HandActionKind::PedalDown, 0, 1950}, {HandActionKind::ReleaseAll, 0, 3000}});
    const auto merged = merge_region_score(base, 2, 4, region);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->pedal, (std::vector<PedalState>{{100, true}, {2000, false}}));
}

TEST(MergeRegionScore, GuitarGripsAreSplitAroundTheRegion) {
    // Only the fret on the second string varies, so it shows where a piece came from: 3 is the
    // base, 5 and 7 are the region.
    auto grip = [](std::uint64_t start, std::uint64_t end, std::uint8_t fret) {
        GuitarGrip g;
        g.start_tick = start;
        g.end_tick = end;
        g.frets = {std::nullopt, 3, 2, 0, 1, 0};
        g.frets[1] = fret;
        g.open_pitches = {40, 45, 50, 55, 59, 64};
        return g;
    };
    Score base = score_of(Role::guitar, {event_of(0, 500, 48, 1), event_of(1920, 2400, 52, 2)});
    // Set after score_of has finalized the score, so these grips reach the merge exactly as
    // written.
    base.grips = {grip(0, 7680, 3)};
    Score region = score_of(Role::guitar, {event_of(1920, 2400, 55, 3)});
    // Both grips reach beyond the region and are clipped to it: 0..2400 becomes 1920..2400 and
    // 2400..7680 becomes 2400..3840. The base grip fills the ticks on either side, which makes
    // four pieces.
    region.grips = {grip(0, 2400, 5), grip(2400, 7680, 7)};
    const auto merged = merge_region_score(base, 2, 4, region);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->grips, (std::vector<GuitarGrip>{grip(0, 1920, 3), grip(1920, 2400, 5),
                                                      grip(2400, 3840, 7), grip(3840, 7680, 3)}));
    EXPECT_EQ(notes(*merged), (std::vector<Note>{{0, 500, 48, 1}, {1920, 2400, 55, 3}}));
}

TEST(TakeScoresDiffer, ComparesOnsetsToTheEighthPitchesAndLanes) {
    const Score previous = score_of(
        Role::drums,
        {event_of(0, 100, 36, 36), event_of(1920, 2000, 38, 38), event_of(2400, 2500, 42, 42)});
    const Beats region{2, 4};
    // An eighth here is an eighth of a beat, 960 / 8 = 120 ticks. Onset 1950 is 16.25 eighths and
    // rounds to 16, the same as 1920, while 2040 is exactly 17 and counts as moved. A next take
    // with no notes in the compared range reports no difference even though the previous one has
    // some, but losing one note of two does.
    struct Case {
        const char* name;
        std::vector<ScoreEvent> events;
        std::optional<Beats> region;
        bool want;
    } cases[] = {
        {"velocity only",
         {event_of(0, 100, 36, 36, 40), event_of(1920, 2000, 38, 38, 20),
          event_of(2400, 2500, 42, 42, 9)},
         region,
         false},
        {"within an eighth's rounding",
         {event_of(1950, 2000, 38, 38), event_of(2400, 2500, 42, 42)},
         region,
         false},
        {"one eighth later",
         {event_of(2040, 2100, 38, 38), event_of(2400, 2500, 42, 42)},
         region,
         true},
        {"another pitch",
         {event_of(1920, 2000, 37, 37), event_of(2400, 2500, 42, 42)},
         region,
         true},
        {"a note fewer", {event_of(1920, 2000, 38, 38)}, region, true},
        {"silent in the region", {event_of(0, 100, 40, 40)}, region, false},
        {"change outside the region",
         {event_of(100, 300, 40, 40), event_of(1920, 2000, 38, 38), event_of(2400, 2500, 42, 42)},
         region,
         false},
        {"whole take changed",
         {event_of(100, 300, 40, 40), event_of(1920, 2000, 38, 38), event_of(2400, 2500, 42, 42)},
         std::nullopt,
         true},
        {"whole take silent", {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const Score next = score_of(Role::drums, c.events);
        EXPECT_EQ(take_scores_differ(next, previous, c.region), c.want) << c.name;
    }
}

TEST(TakeScoresDiffer, OtherRolesResolutionsOrChordsAlwaysDiffer) {
    const Score previous = score_of(Role::drums, {event_of(0, 100, 36, 36)});
    // Each check starts again from a copy of the previous score, so the notes match and only the
    // one changed property can make the result true. The altered chord end, 3000, lies beyond the
    // compared beat and still counts. The last check shows that a score does not differ from
    // itself.
    Score next = previous;
    next.role = Role::keys;
    EXPECT_TRUE(take_scores_differ(next, previous, Beats{0, 1}));
    next = previous;
    next.ticks_per_quarter = 480;
    EXPECT_TRUE(take_scores_differ(next, previous, Beats{0, 1}));
    next = previous;
    next.chords[0].end_tick = 3000;
    EXPECT_TRUE(take_scores_differ(next, previous, Beats{0, 1}));
    EXPECT_FALSE(take_scores_differ(previous, previous, std::nullopt));
}

}  // namespace
}  // namespace player
