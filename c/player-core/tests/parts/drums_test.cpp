/*
 * Checks how drum hits become score notes, how chokes cut them and which recorded take a hit
 * plays. A choke either ends what still rings on its piece or, where the revision in force does
 * not honour it, sounds as a hit; choke_is_honoured settles which, asking the section before the
 * plan. Takes are drawn by hash from seed and tick, with a state that keeps successive hits apart
 * and starts again at a new section. drums_of returns the score unfinished, so overlapping notes
 * stay visible.
 */
#include "player/parts/drums.hpp"

#include <gtest/gtest.h>

#include "arranger/style/assembly/registry.hpp"
#include "arranger/style/builtin.hpp"
#include "base/mix.hpp"
#include "plan_fixtures.hpp"
#include "player/parts/drum_takes.hpp"
#include "player/parts/role_score.hpp"

namespace player {
namespace {

using sequencer::DrumPiece;
using test::drum;
using test::kBar;
using test::plan_of;
using test::song_of;

constexpr std::uint8_t kChoke = sequencer::kArticulationChoke;

// Holds what a choke can change and what tells the pieces apart. Velocity and take are left out,
// so tests that care about them compare them separately.
struct Note {
    std::uint64_t start, end;
    std::uint8_t pitch;
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this function through the namespace of Note and uses it to print failed
// comparisons, so the two must stay in the same namespace.
void PrintTo(const Note& n, std::ostream* os) {
    *os << "{" << n.start << ".." << n.end << " p" << int(n.pitch) << "}";
}

std::vector<Note> notes(const Score& s) {
    std::vector<Note> out;
    for (const ScoreEvent& e : s.events) out.push_back({e.start_tick, e.end_tick, e.pitch});
    return out;
}

Score drums_of(const arranger::AccompanimentPlan& plan) {
    Score score;
    score.role = Role::drums;
    score.length_ticks = plan.length_ticks;
    build_drum_events(plan, score);
    return score;
}

// Chokes act before hits at the same tick, whatever their order in the plan. At 960 the choke ends
// the first crash and the new crash survives until the choke at 1200. The kick's end at 1940 comes
// from the fixture's default length of 240.
TEST(DrumEvents, HonouredChokesCutTheLastHitBeforeSimultaneousHits) {
    const sequencer::Song song = song_of(1, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.sampled_revision = 3;
    plan.drum_events = {
        drum(0, DrumPiece::Crash, 100, 0, 3000),
        drum(960, DrumPiece::Crash, 100, 0, 3000),  // listed before the choke at its tick
        drum(960, DrumPiece::Crash, 0, kChoke),
        drum(1200, DrumPiece::Crash, 0, kChoke),
        drum(1500, DrumPiece::Crash, 0, kChoke),  // nothing left to cut
        drum(1600, DrumPiece::Kick, 0),           // silent: dropped
        drum(1700, DrumPiece::Kick, 90),
    };
    const Score score = drums_of(plan);
    EXPECT_EQ(notes(score), (std::vector<Note>{{0, 960, 49}, {960, 1200, 49}, {1700, 1940, 36}}));
}

// Bow (51) and bell (53) are separate pitches, yet one ride choke ends both at 960, while the
// crash rings on to 480 + 2000 = 2480. At tick 480 the crash comes out before the bell although it
// is listed after it, in order of pitch.
TEST(DrumEvents, RideChokeCutsBowAndBell) {
    const sequencer::Song song = song_of(1, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.sampled_revision = 3;
    plan.drum_events = {
        drum(0, DrumPiece::Ride, 100, 0, 2000),
        drum(480, DrumPiece::Ride, 100, sequencer::kArticulationBell, 2000),
        drum(480, DrumPiece::Crash, 100, 0, 2000),
        drum(960, DrumPiece::Ride, 0, kChoke),
    };
    const Score score = drums_of(plan);
    EXPECT_EQ(notes(score), (std::vector<Note>{{0, 960, 51}, {480, 2480, 49}, {480, 960, 53}}));
}

// Both sections hold the same crash and choke; just their revisions differ. The plan's own 3 does
// not help section one, where the choke sounds for 100 ticks at velocity 90. In section two it
// cuts the crash and leaves no note of its own, in spite of its velocity.
TEST(DrumEvents, UnhonouredChokeSoundsAsItsPiece) {
    const sequencer::Song song = song_of(2, {});
    arranger::AccompanimentPlan plan = plan_of(song, {{"one", 0, kBar}, {"two", kBar, 2 * kBar}});
    plan.sampled_revision = 3;
    plan.sampled_laws.emplace("one", 2);
    plan.sampled_laws.emplace("two", 3);
    plan.drum_events = {
        drum(0, DrumPiece::Crash, 100, 0, 3000),
        drum(960, DrumPiece::Crash, 90, kChoke, 100),  // revision 2: a crash hit
        drum(kBar, DrumPiece::Crash, 100, 0, 3000),
        drum(kBar + 960, DrumPiece::Crash, 90, kChoke, 100),  // revision 3: a cut
    };
    const Score score = drums_of(plan);
    // Unfinished: the sounding choke would cut the first crash only on finishing.
    EXPECT_EQ(notes(score),
              (std::vector<Note>{{0, 3000, 49}, {960, 1060, 49}, {kBar, kBar + 960, 49}}));
    EXPECT_EQ(score.events[1].velocity, 90);
}

// The cases follow an order of precedence. An event that is no choke is refused, then the
// section's own revision decides if it has one, then the plan's, which must be present. Even with
// plan revision 3, a recorded style can still refuse: one without a catalog recipe, one of recipe
// revision 5 or one with an unknown id.
TEST(ChokeIsHonoured, FollowsTheSectionsThenThePlansRevision) {
    const sequencer::Song song = song_of(2, {});
    const arranger::StyleManifest compatible = arranger::compatibility_manifests().front();
    const std::string compatible_id = compatible.id.text();
    // A case below relies on this: with a catalog recipe, the manifest would no longer test what
    // that case is named for.
    ASSERT_FALSE(compatible.has_catalog_recipe());
    arranger::StyleManifest revision_five = arranger::builtin_manifest(arranger::StyleKind{0});
    revision_five.recipe_revision = 5;

    struct Case {
        const char* name;
        std::uint8_t articulation;
        std::optional<std::uint32_t> own;
        std::optional<std::uint32_t> plan;
        std::optional<std::string> style;  // the section's record
        std::optional<arranger::StyleManifest> manifest;
        std::uint64_t tick;
        bool want;
    };
    const Case cases[] = {
        {"not a choke", 0, 3, 3, {}, {}, 0, false},
        {"own revision 3", kChoke, 3, {}, {}, {}, 0, true},
        {"own revision 2 wins over the plan's 3", kChoke, 2, 3, {}, {}, 0, false},
        {"plan revision 2", kChoke, {}, 2, {}, {}, 0, false},
        {"no revision at all", kChoke, {}, {}, {}, {}, 0, false},
        {"plan revision 3 without a record", kChoke, {}, 3, {}, {}, 0, true},
        {"catalog style of revision 4", kChoke, {}, 3, "pop", {}, 0, true},
        {"style without a catalog recipe", kChoke, {}, 3, compatible_id, compatible, 0, false},
        {"catalog style of revision 5",
         kChoke,
         {},
         3,
         std::string(revision_five.id.text()),
         revision_five,
         0,
         false},
        {"unknown style", kChoke, {}, 3, "no-such-style", {}, 0, false},
        {"after the occurrences, plan 3", kChoke, 3, 3, {}, {}, kBar + 10, true},
        {"after the occurrences, plan 2", kChoke, 3, 2, {}, {}, kBar + 10, false},
    };
    for (const Case& c : cases) {
        // Just the first of the song's two bars has an occurrence, so tick kBar + 10 lies outside
        // it and the revision stored for "one" cannot apply there.
        arranger::AccompanimentPlan plan = plan_of(song, {{"one", 0, kBar}});
        if (c.own) plan.sampled_laws.emplace("one", *c.own);
        plan.sampled_revision = c.plan;
        if (c.style) {
            arranger::SectionBandSettings record;
            record.style_id = *c.style;
            record.manifest = c.manifest;
            plan.section_settings.emplace("one", record);
        }
        EXPECT_EQ(choke_is_honoured(plan, drum(c.tick, DrumPiece::Crash, 0, c.articulation)),
                  c.want)
            << c.name;
    }
}

// Some notes have three recordings in a layer and borrow one for take 3. On 46, velocity 70 owns
// slots 6 to 8, so its take 3 is 9, the first slot of the layer above; velocity 100 has no layer
// above and borrows 6 from below. Note 36 has four per layer and needs no loan: its hardest hit
// reaches slot 15.
TEST(DrumSampleSlot, LayersAndBorrowedFourthTakes) {
    struct Case {
        std::uint8_t note, velocity, take;
        std::uint16_t slot;
    } cases[] = {
        {38, 100, 2, 33}, {38, 20, 0, 4},   {38, 40, 0, 13}, {38, 64, 3, 25}, {46, 100, 3, 6},
        {46, 70, 3, 9},   {46, 31, 3, 3},   {46, 70, 1, 7},  {53, 100, 3, 3}, {53, 50, 3, 6},
        {53, 42, 3, 3},   {53, 86, 2, 8},   {49, 90, 2, 10}, {51, 43, 1, 5},  {44, 42, 3, 3},
        {36, 20, 1, 1},   {36, 127, 3, 15}, {42, 95, 0, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drum_sample_slot(c.note, c.velocity, c.take), c.slot)
            << int(c.note) << " v" << int(c.velocity) << " t" << int(c.take);
    }
}

// A new state on each tick means no take is ruled out. The 400 draws average 100 per take, so 50
// is a loose floor, and the fixed seed makes the counts the same on each run.
TEST(ChooseDrumTake, FirstHitPicksAmongAllFourTakes) {
    const std::uint64_t seed = 0xABCDEF;
    std::array<int, 4> seen{};
    for (std::uint64_t tick = 0; tick < 4000; tick += 10) {
        DrumTakeState state;
        const arranger::DrumEvent snare = drum(tick, DrumPiece::Snare, 100);
        const std::uint8_t take = choose_drum_take(state, snare, seed);
        // i = 38 x 6 + group 0; the pick is floor(4u).
        const std::uint64_t h = seed ^ ((228 + 0x54414B45ULL) << 23) ^ (tick * base::kGolden);
        const double u = static_cast<double>(base::mix(h) >> 11) * 0x1.0p-53;
        EXPECT_EQ(take, static_cast<int>(4 * u)) << tick;
        ++seen[take];
    }
    for (int count : seen) EXPECT_GT(count, 50);
}

// Take and slot are compared separately, because a borrowed take in one layer can be the same
// recording as a different take in the next. The velocities jump between layers, with 64 directly
// before 63, to bring such neighbours together.
TEST(ChooseDrumTake, NeverRepeatsATakeOrARecording) {
    DrumTakeState state;
    const std::uint8_t velocities[] = {100, 20, 40, 70, 100, 33, 127, 64, 63, 96};
    std::uint8_t last_take = 0xFF;
    std::uint16_t last_slot = 0xFFFF;
    for (std::uint64_t k = 0; k < 300; ++k) {
        const std::uint8_t v = velocities[k % std::size(velocities)];
        const std::uint8_t take = choose_drum_take(state, drum(k * 120, DrumPiece::Snare, v), 99);
        EXPECT_NE(take, last_take) << k;
        EXPECT_NE(drum_sample_slot(38, v, take), last_slot) << k;
        last_take = take;
        last_slot = drum_sample_slot(38, v, take);
    }
}

TEST(ChooseDrumTake, OtherDrumsSeedsGiveOtherSequences) {
    auto sequence = [](std::uint64_t seed) {
        // Each sequence starts from an empty state, so the seed is the one thing that can make two
        // of them differ.
        DrumTakeState state;
        std::vector<std::uint8_t> out;
        for (std::uint64_t k = 0; k < 32; ++k) {
            out.push_back(choose_drum_take(state, drum(k * 240, DrumPiece::ClosedHiHat, 80), seed));
        }
        return out;
    };
    EXPECT_EQ(sequence(1000), sequence(1000));
    EXPECT_NE(sequence(1000), sequence(1001));
}

TEST(DrumEvents, EachSectionStartsItsTakesAfresh) {
    const sequencer::Song song = song_of(2, {});
    arranger::AccompanimentPlan plan = plan_of(song, {{"one", 0, kBar}, {"two", kBar, 2 * kBar}});
    // Both sections share the seeds. Find a second snare whose fresh choice
    // repeats the first snare's take: only a reset lets it.
    const std::uint64_t seed = arranger::section_part_seeds(plan, "two").drum_seed;
    DrumTakeState first_state;
    const std::uint8_t first = choose_drum_take(first_state, drum(0, DrumPiece::Snare), seed);
    std::uint64_t tick = kBar;
    // Walks through section two until a fresh draw gives the first snare's take. The ASSERT ends
    // the search at the section's end, as the loop has no limit of its own.
    for (;; tick += 10) {
        ASSERT_LT(tick, 2 * kBar);
        DrumTakeState fresh;
        if (choose_drum_take(fresh, drum(tick, DrumPiece::Snare), seed) == first) break;
    }
    plan.drum_events = {drum(0, DrumPiece::Snare), drum(tick, DrumPiece::Snare)};
    Score score = drums_of(plan);
    ASSERT_EQ(score.events.size(), 2u);
    EXPECT_EQ(test::takes(score), (std::vector<std::uint8_t>{first, first}));

    // Within one long section the second snare must move to another take.
    plan.occurrences = {test::occurrence_of({"one", 0, 2 * kBar})};
    score = drums_of(plan);
    ASSERT_EQ(score.events.size(), 2u);
    EXPECT_NE(score.events[1].take, first);
}

}  // namespace
}  // namespace player
