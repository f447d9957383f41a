/*
 * Checks the passes that thin out drum hits sharing a tick: whether one stroke makes another
 * redundant, which closed hi-hats an open one masks, the priority order of hits, and the limit of
 * two hands per tick. Tests build events from short positional rows; the passes that change a list
 * do so in place, and the result is compared as whole events or as a compact text. The priority
 * order carries over to the two-hand limit, where hits that rank first keep a hand and later ones
 * are dropped.
 */
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arranger {
namespace {

using sequencer::DrumPiece;
using P = DrumPiece;

// Table rows fill this aggregate by position, so reordering the fields silently changes every row:
// {0, P::Snare, 0, 0, 1, 4} means articulation 1 and velocity 4. Omitted fields fall back to
// velocity 90 and duration 120, so a row giving 89 or 119 is just one step below a default hit.
struct Hit {
    std::uint64_t tick;
    DrumPiece piece;
    std::uint8_t accent = 0;
    std::uint8_t fill = 0;
    std::uint8_t articulation = 0;
    std::uint8_t velocity = 90;
    std::uint64_t duration = 120;
};

DrumEvent event(const Hit& h) {
    DrumEvent e;
    e.tick = h.tick;
    e.piece = h.piece;
    e.accent = h.accent;
    e.fill = h.fill;
    e.articulation = h.articulation;
    e.velocity = h.velocity;
    e.duration_ticks = h.duration;
    return e;
}

std::vector<DrumEvent> events(std::initializer_list<Hit> hits) {
    std::vector<DrumEvent> out;
    for (const Hit& h : hits) out.push_back(event(h));
    return out;
}

// "tick:piece" per event; velocities tell equal pieces apart where needed.
std::string render(const std::vector<DrumEvent>& list) {
    std::string out;
    for (const DrumEvent& e : list) {
        if (!out.empty()) out += ' ';
        // The letter is picked by the numeric value of the piece, so the string must follow the
        // enumerator order and grow with it. A snare of velocity 5 on tick 0 gives "0:S5".
        out += fmt::format("{}:{}{}", e.tick, "KShopRCLMT"[static_cast<int>(e.piece)], e.velocity);
    }
    return out;
}

TEST(EventDominatedByExisting, PairsTickLengthLoudnessAndAccent) {
    struct Case {
        const char* name;
        Hit candidate, existing;
        std::uint8_t mode;
        bool dominated;
    };
    // Mode 0 lets an open hi-hat cover a closed one, and mode 1 lets a ride with articulation 5
    // cover a plain ride; neither holds in the other mode or with the hits swapped. Equal length
    // and loudness suffice. Articulation 2 makes the candidate count as accented, but the existing
    // hit answers only with its accent field.
    const Case cases[] = {
        {"same stroke, plain", {0, P::Snare}, {0, P::Snare}, 0, true},
        {"accented existing covers an accent",
         {0, P::Snare, 1, 0, 2},
         {0, P::Snare, 1, 0, 2},
         0,
         true},
        {"plain existing does not cover an accent", {0, P::Snare, 1}, {0, P::Snare}, 0, false},
        {"nor an accented articulation", {0, P::Snare, 0, 0, 2}, {0, P::Snare, 0, 0, 2}, 0, false},
        {"other tick", {0, P::Snare}, {1, P::Snare}, 0, false},
        {"existing shorter", {0, P::Snare}, {0, P::Snare, 0, 0, 0, 90, 119}, 0, false},
        {"existing quieter", {0, P::Snare}, {0, P::Snare, 0, 0, 0, 89}, 0, false},
        {"other articulation", {0, P::Snare, 0, 0, 1}, {0, P::Snare}, 0, false},
        {"closed under open", {0, P::ClosedHiHat}, {0, P::OpenHiHat}, 0, true},
        {"closed under open, ride mode", {0, P::ClosedHiHat}, {0, P::OpenHiHat}, 1, false},
        {"open under closed", {0, P::OpenHiHat}, {0, P::ClosedHiHat}, 0, false},
        {"ride under bell", {0, P::Ride}, {0, P::Ride, 0, 0, 5}, 1, true},
        {"ride under bell, hi-hat mode", {0, P::Ride}, {0, P::Ride, 0, 0, 5}, 0, false},
        {"bell under ride", {0, P::Ride, 0, 0, 5}, {0, P::Ride}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(event_dominated_by_existing(event(c.candidate), event(c.existing), c.mode),
                  c.dominated);
    }
}

TEST(DropClosedHatsUnderOpenHats, ARingingOpenHatMasksTheClosedOne) {
    struct Case {
        const char* name;
        Hit closed, open;
        bool kept;
    };
    // Loudness is not compared for an unaccented closed hat: an open one at 40 masks it at 90. An
    // accented closed hat yields only to an accented open hat at least as loud and as long.
    // Articulation 6 is the choke, and a choked hat neither masks nor is masked.
    const Case cases[] = {
        {"plain closed", {0, P::ClosedHiHat}, {0, P::OpenHiHat, 0, 0, 0, 40}, false},
        {"accented closed, plain open", {0, P::ClosedHiHat, 1}, {0, P::OpenHiHat}, true},
        {"accented closed, louder than the accented open",
         {0, P::ClosedHiHat, 1, 0, 0, 100},
         {0, P::OpenHiHat, 1},
         true},
        {"accented closed, longer than the accented open",
         {0, P::ClosedHiHat, 1},
         {0, P::OpenHiHat, 1, 0, 0, 90, 60},
         true},
        {"accented closed, accented open as long and loud",
         {0, P::ClosedHiHat, 1},
         {0, P::OpenHiHat, 1},
         false},
        {"silent open", {0, P::ClosedHiHat}, {0, P::OpenHiHat, 0, 0, 0, 0}, true},
        {"choked open", {0, P::ClosedHiHat}, {0, P::OpenHiHat, 0, 0, 6}, true},
        {"choked closed", {0, P::ClosedHiHat, 0, 0, 6}, {0, P::OpenHiHat}, true},
        {"open on another tick", {0, P::ClosedHiHat}, {10, P::OpenHiHat}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DrumEvent> list{event({0, P::Kick}), event(c.closed), event(c.open)};
        drop_closed_hats_under_open_hats(list, open_hi_hats_by_tick(list));
        // The kick is a bystander on the same tick. Comparing whole lists also proves that the
        // survivors keep their order and fields.
        std::vector<DrumEvent> expected{event({0, P::Kick})};
        if (c.kept) expected.push_back(event(c.closed));
        expected.push_back(event(c.open));
        EXPECT_EQ(list, expected);
    }
}

TEST(DrumConflictOrder, TickThenRankThenFillThenGhostThenPiece) {
    auto list = events({
        {1, P::Kick},
        {0, P::ClosedHiHat, 0, 0, 0, 1},  // plain timekeeping: late
        {0, P::Ride, 0, 0, 2, 2},         // accented articulation: early
        {0, P::HighTom, 0, 1, 0, 3},      // fill: late, before the hat
        {0, P::Snare, 0, 0, 1, 4},        // ghost: after the plain snare
        {0, P::Snare, 0, 0, 0, 5},
        {0, P::OpenHiHat, 0, 0, 6, 6},    // choke: early
        {0, P::ClosedHiHat, 1, 0, 0, 7},  // accented: early
    });
    sort_drum_events_by_priority(list);
    // The kick comes last because tick outweighs everything. Within the early rank the fill T3
    // goes behind the rest, then the ghost S4 behind the non-ghosts, and only then does piece
    // value order S5, h7, o6, R2. The plain hat h1 has the late rank, so it follows even the fill.
    EXPECT_EQ(render(list), "0:S5 0:h7 0:o6 0:R2 0:S4 0:T3 0:h1 1:K90");
}

TEST(ResolveSimultaneousHits, TwoHandsAndOneStrokePerPiece) {
    struct Case {
        const char* name;
        std::vector<DrumEvent> input;
        const char* kept;
    };
    // With three drums the crash beats the low tom by its lower piece value, 6 against 7, not by
    // its place in the list. In the last row the open hat is lost as well: its piece value is
    // below the crash's, but as plain timekeeping it ranks behind snare and crash, which take both
    // hands.
    const Case cases[] = {
        {"feet never count against the hands",
         events({{0, P::Crash}, {0, P::Snare}, {0, P::PedalHiHat}, {0, P::Kick}}),
         "0:K90 0:S90 0:p90 0:C90"},
        {"a plain hat loses to snare and crash",
         events({{0, P::ClosedHiHat}, {0, P::Crash}, {0, P::Snare}, {0, P::Kick}}),
         "0:K90 0:S90 0:C90"},
        {"three drums keep the two lowest pieces",
         events({{0, P::Crash, 0, 0, 0, 1}, {0, P::LowTom, 0, 0, 0, 2}, {0, P::Snare, 0, 0, 0, 3}}),
         "0:S3 0:C1"},
        {"a fill yields to groove drums",
         events({{0, P::LowTom, 0, 1, 0, 1}, {0, P::Crash, 0, 0, 0, 2}, {0, P::Snare, 0, 0, 0, 3}}),
         "0:S3 0:C2"},
        {"a non-ghost snare wins", events({{0, P::Snare, 0, 0, 1, 1}, {0, P::Snare, 0, 0, 0, 2}}),
         "0:S2"},
        {"equal snares keep the first",
         events({{0, P::Snare, 0, 0, 0, 1}, {0, P::Snare, 0, 0, 0, 2}}), "0:S1"},
        {"a fill hat before a groove hat",
         events({{0, P::ClosedHiHat, 0, 0, 0, 1}, {0, P::ClosedHiHat, 0, 1, 0, 2}}), "0:h2"},
        {"each tick has its own hands",
         events({{0, P::Snare}, {0, P::Crash}, {1, P::Ride}, {0, P::HighTom}, {1, P::Snare}}),
         "0:S90 0:C90 1:S90 1:R90"},
        {"closed under open is dropped first",
         events({{0, P::ClosedHiHat}, {0, P::OpenHiHat}, {0, P::Snare}, {0, P::Crash}}),
         "0:S90 0:C90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DrumEvent> list = c.input;
        resolve_simultaneous_hits(list);
        EXPECT_EQ(render(list), c.kept);
    }
}

TEST(ResolveSimultaneousHits, EmptyListStaysEmpty) {
    std::vector<DrumEvent> list;
    resolve_simultaneous_hits(list);
    EXPECT_TRUE(list.empty());
}

TEST(KickTicks, EveryKickInListOrder) {
    const auto list =
        events({{960, P::Kick}, {0, P::Snare}, {0, P::Kick}, {480, P::PedalHiHat}, {960, P::Kick}});
    // Ticks are neither sorted nor made unique: the two kicks on 960 both appear, around the one
    // on 0. The pedal hi-hat is not a kick.
    EXPECT_EQ(kick_ticks(list), (std::vector<std::uint64_t>{960, 0, 960}));
}

}  // namespace
}  // namespace arranger
