/*
 * Exercises the bass fretboard solver from input checks through search to the edited line, and the
 * transition rule it depends on in isolation. A successful solve rewrites the event list in place
 * by dropping, shortening or moving notes by octaves, while the refusals compared here leave it as
 * it was. Result indices for omitted, shortened and moved notes refer to the input list, not the
 * edited one. Most expected numbers come from ticks = ms x BPM x 960 / 60000, rounded up for the
 * time a hand needs and down for the time a note may give away. Many cases therefore come in pairs
 * one step either side of a limit.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/solving.hpp"
#include "arranger/bassline/line.hpp"
#include "base/mix.hpp"
#include "fixtures.hpp"
#include "golden/golden.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using testing::bare_song;

// Cases copy this baseline and change single fields. At 120 BPM its 30 ms attack is 57.6, so 58
// ticks, and one fret of shift at 18 ms is 35 ticks.
constexpr BassHandLimits kPlucked = kStandardBassHandSettings.plucked;

// The argument order differs from the fixture's, which takes the accent before the duration. The
// default root role makes a note required, so a test that expects a note to be dropped must pass
// an optional role such as Other, Ghost or Approach without an accent.
BassEvent note(std::uint64_t tick, std::uint8_t pitch, std::uint64_t duration,
               std::uint8_t role = kBassRoleRoot, std::uint8_t accent = 0,
               BassArticulation articulation = BassArticulation::Finger) {
    BassEvent event = testing::bass(tick, pitch, accent, duration);
    event.role = role;
    event.articulation = static_cast<std::uint8_t>(articulation);
    return event;
}

// The list is taken by reference so that callers can inspect the edits afterwards. The defaults of
// release 0 and gate 100 rule out shortening, and the tempo ceiling falls back to the song's own
// tempo.
std::string solve_text(const BassHandLimits& limits, const sequencer::Song& song,
                       std::vector<BassEvent>& events, std::uint16_t release = 0,
                       std::uint8_t gate = 100, bool motion = true,
                       std::optional<float> tempo = std::nullopt) {
    auto result = solve_bass_fretboard_reachability(limits, song, events, release, gate, motion,
                                                    tempo.value_or(song.tempo_bpm));
    return result ? std::string("ok") : result.error().to_string();
}

// Several rows break more than one rule so that the text reveals which check runs first. The first
// row has bad limits, song, tempo and pitch, and the limits win; the second has a bad tempo and
// pitch, and the tempo wins.
TEST(BassFretboardChecks, RefuseBadInputInOrderWithTheirTexts) {
    const sequencer::Song song = bare_song(1);
    BassHandLimits narrow = kPlucked;
    narrow.hand_width = 0;
    sequencer::Song broken = song;
    broken.ticks_per_quarter = 10;
    struct Case {
        const char* name;
        BassHandLimits limits;
        const sequencer::Song* song;
        std::vector<BassEvent> events;
        float tempo;
        std::string text;
    };
    // Events are checked one at a time, with pitch ahead of timing inside each event. An empty
    // event 0 is reported before the bad pitch of event 1, yet event 1 with both pitch 56 and zero
    // duration is reported for its pitch. Likewise an unsupported articulation on event 0 comes
    // before a bad pitch on event 1.
    const std::vector<Case> cases = {
        {"limits first",
         narrow,
         &broken,
         {note(0, 20, 10)},
         10.0f,
         "invalid fretboard policy: hand width 1..=4, attack 1..=1000 ms, repeat 1..=2 attack "
         "periods, crossing 0..=250 ms, shift 1..=1000 ms/fret, leap 1..=24 semitones required"},
        {"tempo below the song",
         kPlucked,
         &song,
         {note(0, 20, 10)},
         119.9f,
         "invalid fretboard policy: tempo ceiling must cover the song tempo and be at most 320 "
         "BPM"},
        {"tempo above 320",
         kPlucked,
         &song,
         {},
         320.5f,
         "invalid fretboard policy: tempo ceiling must cover the song tempo and be at most 320 "
         "BPM"},
        {"tempo not finite",
         kPlucked,
         &song,
         {},
         std::numeric_limits<float>::quiet_NaN(),
         "invalid fretboard policy: tempo ceiling must cover the song tempo and be at most 320 "
         "BPM"},
        {"pitch before timeline",
         kPlucked,
         &song,
         {note(0, 40, 0), note(0, 56, 0)},
         120.0f,
         "invalid fretboard timeline: event 0 must be nonempty, in bounds, ordered and "
         "monophonic"},
        {"pitch above 55",
         kPlucked,
         &song,
         {note(0, 40, 10), note(10, 56, 0)},
         120.0f,
         "bass event 1 must be a pitched note in MIDI range 28..=55"},
        {"pitch below 28",
         kPlucked,
         &song,
         {note(0, 27, 10)},
         120.0f,
         "bass event 0 must be a pitched note in MIDI range 28..=55"},
        {"overlap",
         kPlucked,
         &song,
         {note(0, 40, 100), note(99, 40, 10)},
         120.0f,
         "invalid fretboard timeline: event 1 must be nonempty, in bounds, ordered and "
         "monophonic"},
        {"beyond the song",
         kPlucked,
         &song,
         {note(3000, 40, 841)},
         120.0f,
         "invalid fretboard timeline: event 0 must be nonempty, in bounds, ordered and "
         "monophonic"},
        {"slap",
         kPlucked,
         &song,
         {note(0, 40, 10, 0, 0, BassArticulation::Slap)},
         120.0f,
         "bass event 0 uses unsupported articulation Slap for Fingerstyle"},
        {"pick under fingerstyle before a later bad pitch",
         kPlucked,
         &song,
         {note(0, 40, 10, 0, 0, BassArticulation::Pick), note(10, 60, 10)},
         120.0f,
         "bass event 0 uses unsupported articulation Pick for Fingerstyle"},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> events = c.events;
        // The solver may edit its argument, so a copy is kept to show that a refusal changes
        // nothing.
        const std::vector<BassEvent> before = events;
        EXPECT_EQ(solve_text(c.limits, *c.song, events, 0, 100, true, c.tempo), c.text) << c.name;
        EXPECT_EQ(events, before) << c.name;
    }

    std::vector<BassEvent> bad_song = {note(0, 40, 10)};
    const std::string text = solve_text(kPlucked, broken, bad_song);
    // Only the prefix is compared, since the rest of the text comes from the song model's own
    // validation. Searching backwards from position 0 yields 0 exactly when the text starts with
    // the prefix.
    EXPECT_EQ(text.rfind("invalid fretboard timeline: invalid song model: ", 0), 0u) << text;

    // These 16385 notes all start at tick 0 and so overlap as well. Getting the count error shows
    // that the size is checked before the timeline.
    std::vector<BassEvent> many(kMaxFretboardEvents + 1, note(0, 40, 1));
    EXPECT_EQ(solve_text(kPlucked, song, many), "fretboard input exceeds 16384 events");

    // Pick attacks become acceptable once the technique is AlternatePick, whereas Pop is still
    // refused, so the allowed articulations depend on the technique.
    BassHandLimits pick = kPlucked;
    pick.technique = BassTechnique::AlternatePick;
    std::vector<BassEvent> picked = {note(0, 40, 10, 0, 0, BassArticulation::Pick)};
    EXPECT_EQ(solve_text(pick, song, picked), "ok");
    std::vector<BassEvent> popped = {note(0, 40, 10, 0, 0, BassArticulation::Pop)};
    EXPECT_EQ(solve_text(pick, song, popped),
              "bass event 0 uses unsupported articulation Pop for AlternatePick");
}

TEST(BassFretboardChecks, ReleaseAndGateBounds) {
    const sequencer::Song song = bare_song(1);
    const std::string text =
        "invalid fretboard policy: phrase release must be 0..=1000 ms and retained gate 1..=100 "
        "percent";
    struct Case {
        std::uint16_t release;
        std::uint8_t gate;
        bool ok;
    };
    // Each bound is tried on both sides: release 1000 against 1001, gate 1 against 0, and gate 100
    // against 101. A gate of 0 is invalid even when the release is 0 and nothing could be
    // shortened.
    for (const Case& c : {Case{1001, 50, false}, Case{1000, 50, true}, Case{0, 0, false},
                          Case{0, 1, true}, Case{0, 100, true}, Case{0, 101, false}}) {
        std::vector<BassEvent> events = {note(0, 40, 10)};
        auto result =
            plan_bass_fretboard_with_release(kPlucked, song, events, c.release, c.gate, 120.0f);
        EXPECT_EQ(result.has_value(), c.ok) << c.release << " " << int(c.gate);
        if (!c.ok) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().to_string(), text);
        }
    }
}

// At 320 BPM and 960 per quarter 30 ms are 153.6 ticks, so two onsets need 154.
TEST(BassFretboardSearch, OnsetsCloserThanTheAttackAtTheCeiling) {
    const sequencer::Song song = bare_song(1, 320.0f);
    // Both notes share a pitch, so one hand position can serve both and the onset gap is what
    // decides.
    const auto line = [](std::uint64_t gap, std::uint8_t first_role, std::uint8_t second_role) {
        return std::vector<BassEvent>{note(0, 40, 100, first_role),
                                      note(gap, 40, 100, second_role)};
    };

    // The same finger would need 60 ms, which is 307.2 and so 308 ticks. A gap of 154 therefore
    // fits only if the second note uses the other finger.
    std::vector<BassEvent> apart = line(154, kBassRoleRoot, kBassRoleRoot);
    auto placed = solve_bass_fretboard_reachability(kPlucked, song, apart, 0, 100, true, 320.0f);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->positions.size(), 2u);
    // The two onsets alternate fingers.
    EXPECT_NE(placed->positions[0].state.technique_option,
              placed->positions[1].state.technique_option);

    // One tick short of the minimum, the later note gives way because its role is optional. The
    // solve still succeeds and the note is removed from the caller's list.
    std::vector<BassEvent> optional_second = line(153, kBassRoleRoot, kBassRoleOther);
    auto dropped =
        solve_bass_fretboard_reachability(kPlucked, song, optional_second, 0, 100, true, 320.0f);
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->omitted, std::vector<std::uint64_t>{1});
    ASSERT_EQ(optional_second.size(), 1u);
    EXPECT_EQ(optional_second[0].tick, 0u);

    std::vector<BassEvent> both_required = line(150, kBassRoleRoot, kBassRoleRoot);
    const std::vector<BassEvent> before = both_required;
    EXPECT_EQ(solve_text(kPlucked, song, both_required, 0, 100, true, 320.0f),
              "required bass event 1 at tick 150 has no reachable fingering under this policy");
    EXPECT_EQ(both_required, before);

    // Here the earlier note is the optional one, so the required note displaces it. The survivor
    // keeps input index 1 but takes output index 0, and code that mixes the two numberings would
    // address the wrong event.
    std::vector<BassEvent> optional_first = line(150, kBassRoleApproach, kBassRoleRoot);
    auto replaced =
        solve_bass_fretboard_reachability(kPlucked, song, optional_first, 0, 100, true, 320.0f);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->omitted, std::vector<std::uint64_t>{0});
    ASSERT_EQ(replaced->positions.size(), 1u);
    EXPECT_EQ(replaced->positions[0].input_index, 1u);
    EXPECT_EQ(replaced->positions[0].output_index, 0u);
    EXPECT_EQ(replaced->positions[0].start_tick, 150u);

    // An accented approach is required.
    std::vector<BassEvent> accented = line(150, kBassRoleApproach, kBassRoleRoot);
    // An accent overrides the optional role, so neither note may go and the solve is refused with
    // the later one named.
    accented[0].accent = 1;
    EXPECT_EQ(solve_text(kPlucked, song, accented, 0, 100, true, 320.0f),
              "required bass event 1 at tick 150 has no reachable fingering under this policy");
}

// Optional notes kept since the last required note go when a required note
// needs the room; notes before that required note stay.
TEST(BassFretboardSearch, RequiredNoteCutsBackToTheLastRequiredLayer) {
    const sequencer::Song song = bare_song(1, 320.0f);
    // Required notes are 0 and 3. Note 4 starts at 554, exactly 154 ticks after note 3, so it is
    // kept although it is optional: the cut removes notes before the required one, not those after
    // it.
    std::vector<BassEvent> events = {
        note(0, 40, 90, kBassRoleRoot), note(154, 40, 90, kBassRoleOther),
        note(308, 40, 90, kBassRoleGhost), note(400, 40, 90, kBassRoleRoot),
        note(554, 40, 90, kBassRoleApproach)};
    auto result = solve_bass_fretboard_reachability(kPlucked, song, events, 0, 100, true, 320.0f);
    ASSERT_TRUE(result.has_value());
    // Note 3 is 92 ticks after note 2 and 246 after note 1: both optional
    // notes go, the search restarts from note 0's layer.
    EXPECT_EQ(result->omitted, (std::vector<std::uint64_t>{1, 2}));
    std::vector<std::uint64_t> kept;
    for (const BassPosition& position : result->positions) kept.push_back(position.input_index);
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{0, 3, 4}));
}

TEST(BassFretboardSearch, OneNoteTakesItsCheapestFirstState) {
    const sequencer::Song song = bare_song(1);
    // C2 is on the A string at fret 3 (anchors 1..=3) or the E string at fret
    // 8 (anchors 5..=8); the first layer costs its anchor.
    std::vector<BassEvent> events = {note(0, 36, 480)};
    auto result = solve_bass_fretboard_reachability(kPlucked, song, events, 0, 100, true, 120.0f);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->positions.size(), 1u);
    // Anchor 1 is the cheapest of 1..=3 and 5..=8. Both plucking options cost the same there, so
    // the first, option 0, is taken. The second field is fret + 1 - anchor, here 3 + 1 - 1 = 3.
    EXPECT_EQ(result->positions[0].state, (BassHandState{1, 3, 0, 36, 2, 3, 1}));
    EXPECT_TRUE(result->omitted.empty());
    EXPECT_TRUE(result->reregistered.empty());
    EXPECT_TRUE(result->shortened.empty());
    EXPECT_EQ(result->position_shifts, 0u);
    EXPECT_EQ(events, std::vector<BassEvent>{note(0, 36, 480)});

    std::vector<BassEvent> none;
    auto empty = solve_bass_fretboard_reachability(kPlucked, song, none, 0, 100, true, 120.0f);
    ASSERT_TRUE(empty.has_value());
    // An empty line is a success with an empty result, not an error.
    EXPECT_EQ(*empty, BassReachability{});
}

// F1 sits only under the first hand position and C3 needs the hand at fret 2
// or higher: one fret of shift is ceil(18 x 120 x 960 / 60000) = 35 ticks.
TEST(BassFretboardSearch, ShiftsAreTakenFromTheEarlierNoteWithinReleaseAndGate) {
    const sequencer::Song song = bare_song(1);
    BassHandLimits wide = kPlucked;
    // C3 is 19 semitones above F1, beyond the standard leap of 12. With octave moves switched off
    // as well, the solver cannot avoid the shift by playing C2 at fret 3 under the first position.
    wide.leap = 24;
    wide.octave_free = 0;
    const auto line = [] { return std::vector<BassEvent>{note(0, 29, 480), note(480, 48, 480)}; };

    std::vector<BassEvent> events = line();
    // The release allows floor(32 x 1.92) = 61 ticks and the gate allows 480 - 240 = 240, so the
    // limit is 61. The shift needs 35, and only those 35 are taken: 480 - 35 = 445.
    auto released = solve_bass_fretboard_reachability(wide, song, events, 32, 50, true, 120.0f);
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(released->shortened, (std::vector<BassShortening>{{0, 35}}));
    EXPECT_EQ(released->position_shifts, 1u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].duration_ticks, 445u);
    EXPECT_EQ(events[1].duration_ticks, 480u);
    EXPECT_EQ(released->positions[1].state.anchor, 2);

    // The release allowance: floor(960 x 120 x 18 / 60000) = 34 < 35.
    events = line();
    EXPECT_EQ(solve_text(wide, song, events, 18, 50),
              "required bass event 1 at tick 480 has no reachable fingering under this policy");
    // A successful solve shortens the first note in place, so the line is built afresh before each
    // attempt.
    events = line();
    EXPECT_EQ(solve_text(wide, song, events, 19, 50), "ok");  // 36 ticks

    // Release 0 ms or gate 100 percent never shortens.
    for (const auto& [release, gate] : {std::pair<int, int>{0, 50}, {32, 100}}) {
        events = line();
        // As a ghost note the second event may be dropped. That turns the refusal into a success
        // whose result can show that nothing was shortened.
        events[1].role = kBassRoleGhost;
        auto kept = solve_bass_fretboard_reachability(
            wide, song, events, static_cast<std::uint16_t>(release),
            static_cast<std::uint8_t>(gate), true, 120.0f);
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(kept->shortened.empty());
        EXPECT_EQ(kept->omitted, std::vector<std::uint64_t>{1});
    }

    // The gate keeps ceil(duration x gate / 100) of the note: 156 of 190
    // ticks at 82 percent leave 34 to release, 154 at 81 percent leave 36.
    events = {note(0, 29, 190), note(190, 48, 480)};
    EXPECT_EQ(solve_text(wide, song, events, 32, 82),
              "required bass event 1 at tick 190 has no reachable fingering under this policy");
    events = {note(0, 29, 190), note(190, 48, 480)};
    EXPECT_EQ(solve_text(wide, song, events, 32, 81), "ok");

    // A rest before the next note counts towards the shift.
    events = {note(0, 29, 445), note(480, 48, 480)};
    auto rested = solve_bass_fretboard_reachability(wide, song, events, 0, 100, true, 120.0f);
    ASSERT_TRUE(rested.has_value());
    EXPECT_TRUE(rested->shortened.empty());
}

TEST(BassTransitionRule, AnOpenStringCannotBeReleasedEarly) {
    // After the limits come ticks per quarter, tempo, release in ms, gate percent and whether
    // written motion is enforced. The second rule has nearly unlimited release, so a refusal from
    // it cannot be blamed on the allowance.
    const BassTransitionRule rule(kPlucked, 960, 120.0f, 32, 50, true);
    const BassTransitionRule generous(kPlucked, 960, 120.0f, 1000, 1, true);
    const BassHandState open_a{0, 0, 0, 33, 2, 0, 1};
    const BassHandState fret1_a{1, 1, 0, 34, 2, 1, 1};
    // B1 at fret 2 under anchor 2: one fret of shift, 35 ticks.
    const BassHandState b1{1, 1, 1, 35, 2, 2, 2};
    // C#2 at fret 4 under anchor 3: two frets, 70 ticks.
    const BassHandState c2{1, 2, 1, 37, 2, 4, 3};

    // The pair holds the timing shared by all candidate fingerings: 100 ticks between onsets, and
    // no rest because the first note ends where the second starts. A move then combines it with
    // two hand states and returns a cost and the ticks to release.
    const BassNotePair legato_open = rule.pair(note(0, 33, 100), note(100, 35, 100));
    EXPECT_EQ(legato_open.onset_gap, 100u);
    EXPECT_EQ(legato_open.after_release, 0u);
    EXPECT_EQ(legato_open.release_limit, 50u);  // min(61, 100 - 50)
    // The open string frees the hand at its onset: nothing is released.
    EXPECT_EQ(rule.move(legato_open, open_a, b1), (BassMove{20, 0}));
    // A fretted note holds the hand to its end: the shift is released early.
    const BassNotePair legato_fretted = rule.pair(note(0, 34, 100), note(100, 35, 100));
    EXPECT_EQ(rule.move(legato_fretted, fret1_a, b1), (BassMove{21, 35}));

    // A shift longer than the onset gap never fits after an open string,
    // however much release is allowed.
    const BassNotePair close_open = generous.pair(note(0, 33, 60), note(60, 37, 100));
    // The gate of 1 percent keeps a single tick of the 60, so 59 could be released. The 58-tick
    // attack fits in the gap too, which leaves the 70-tick shift as the reason for the refusal.
    EXPECT_FALSE(generous.move(close_open, open_a, c2).has_value());
    const BassNotePair wider_open = generous.pair(note(0, 33, 60), note(70, 37, 100));
    // The gap now equals the shift, ceil(36 x 1.92) = 70. Attack and shift run side by side: added
    // together they would need 58 + 70 = 128 ticks and would not fit.
    EXPECT_EQ(generous.move(wider_open, open_a, c2), (BassMove{40, 0}));
}

TEST(BassTransitionRule, CostsAndTimingOfAMove) {
    // The two pitches are 15 semitones apart, so the standard leap of 12 would refuse the move
    // before its timing mattered.
    BassHandLimits wide = kPlucked;
    wide.leap = 24;
    const BassTransitionRule rule(wide, 960, 120.0f, 0, 100, true);
    // E string fret 5 to G string fret 5, same anchor: 3 strings crossed.
    const BassHandState a{1, 1, 0, 33, 1, 5, 5};
    // The two targets differ only in the plucking option. Reusing the finger lengthens the minimum
    // gap and also raises the cost from 15 to 17.
    const BassHandState other{1, 1, 1, 48, 4, 5, 5};
    const BassHandState same{1, 1, 0, 48, 4, 5, 5};
    // 30 + 3 x 8 = 54 ms = 103.68 -> 104 ticks with another finger,
    // 60 + 24 = 84 ms = 161.28 -> 162 ticks with the same one.
    EXPECT_FALSE(rule.move(rule.pair(note(0, 33, 50), note(103, 48, 50)), a, other));
    EXPECT_EQ(rule.move(rule.pair(note(0, 33, 50), note(104, 48, 50)), a, other),
              (BassMove{15, 0}));
    EXPECT_FALSE(rule.move(rule.pair(note(0, 33, 50), note(161, 48, 50)), a, same));
    EXPECT_EQ(rule.move(rule.pair(note(0, 33, 50), note(162, 48, 50)), a, same), (BassMove{17, 0}));
    // A leap beyond the limit.
    BassHandLimits short_leap = wide;
    short_leap.leap = 14;
    const BassTransitionRule tight(short_leap, 960, 120.0f, 0, 100, true);
    // A gap of 400 ticks is ample for the crossing, so the refusal comes from 15 semitones
    // exceeding a leap of 14. Extra time does not buy a larger leap.
    EXPECT_FALSE(tight.move(tight.pair(note(0, 33, 50), note(400, 48, 50)), a, other));
}

TEST(BassTransitionRule, WrittenMotionRules) {
    const BassTransitionRule rule(kPlucked, 960, 120.0f, 0, 100, true);
    const BassTransitionRule free(kPlucked, 960, 120.0f, 0, 100, false);
    // The anchor stays at 5, so no case involves a shift. For an open string 0 + 1 - 5 is negative
    // and the cast wraps it to 252, the same unsigned wrapping that position tables use for open
    // strings.
    const auto state = [](std::uint8_t pitch, std::uint8_t string, std::uint8_t fret,
                          std::uint8_t option) {
        return BassHandState{
            1, static_cast<std::uint8_t>(fret + 1 - 5), option, pitch, string, fret, 5};
    };
    const BassHandState a = state(38, 2, 5, 0);  // D2
    // The written second pitch is kept apart from the state actually played, because the rules
    // compare the two. A written step from 38 to 40 played as 46 spans 8 semitones and is refused,
    // while the same 8 semitones are accepted when 46 is what was written.
    struct Case {
        const char* name;
        std::uint8_t e_role;
        std::uint8_t f_role;
        std::uint8_t written_f;
        BassHandState b;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"approach resolves by a whole step", kBassRoleApproach, 0, 40, state(40, 2, 7, 1), true},
        {"approach may not leap a third", kBassRoleApproach, 0, 41, state(41, 2, 8, 1), false},
        {"passing motion stays within a fifth", kBassRoleOther, 0, 45, state(45, 3, 7, 1), true},
        {"passing motion may not widen", 0, kBassRoleOther, 40, state(46, 3, 8, 1), false},
        {"a wide written passing step is free", 0, kBassRoleOther, 46, state(46, 3, 8, 1), true},
        {"written octave kept", kBassRoleOctave, 0, 50, state(50, 4, 7, 1), true},
        {"written octave not flattened", 0, kBassRoleOctave, 50, state(38, 3, 0, 1), false},
        {"other roles are free", kBassRoleFifth, kBassRoleThird, 50, state(38, 3, 0, 1), true},
    };
    for (const Case& c : cases) {
        const BassEvent e = note(0, 38, 100, c.e_role);
        const BassEvent f = note(480, c.written_f, 100, c.f_role);
        EXPECT_EQ(rule.move(rule.pair(e, f), a, c.b).has_value(), c.allowed) << c.name;
        // With motion rules off every row is allowed. This shows that the refusals above come from
        // those rules and not from leap, crossing or timing.
        EXPECT_TRUE(free.move(free.pair(e, f), a, c.b).has_value()) << c.name;
    }
}

TEST(BassFretboardSearch, OctavesMoveOnlyWhenAllowedAndAtAHighCost) {
    const sequencer::Song song = bare_song(1);
    // D3 lies 21 semitones above F1, beyond the 12-semitone leap; D2 does not.
    const auto line = [] { return std::vector<BassEvent>{note(0, 29, 300), note(480, 50, 480)}; };
    BassHandLimits exact = kPlucked;
    exact.octave_free = 0;
    std::vector<BassEvent> events = line();
    EXPECT_EQ(solve_text(exact, song, events),
              "required bass event 1 at tick 480 has no reachable fingering under this policy");

    events = line();
    // D2 is 9 semitones above F1 and within the leap, so the required note is moved down an octave
    // instead of being refused. The new pitch is written back into the event and its input index
    // is recorded.
    auto moved = solve_bass_fretboard_reachability(kPlucked, song, events, 0, 100, true, 120.0f);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->reregistered, std::vector<std::uint64_t>{1});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(38));
    EXPECT_EQ(moved->positions[1].state.pitch, 38);

    // Within reach (three frets of shift in the 180-tick rest) the written
    // pitch wins over any cheaper hand movement.
    BassHandLimits leap = kPlucked;
    // A leap of 21 just covers F1 to D3. G string fret 7 needs at least anchor 4, three frets
    // away: 54 ms is 103.68, so 104 of the 180 ticks. The open D string would need no shift at
    // all, yet the octave change still loses.
    leap.leap = 21;
    events = line();
    auto written = solve_bass_fretboard_reachability(leap, song, events, 0, 100, true, 120.0f);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->reregistered.empty());
    EXPECT_EQ(events, line());
}

TEST(BassFretboardSearch, AWrittenOctaveIsRealizedWithItsDirectionAndSize) {
    const sequencer::Song song = bare_song(1);
    // 60 ticks leave no time to cross to F2 on the A or D string; F1 again
    // on the same string would fit.
    const auto line = [] {
        // Crossing one string takes 30 + 8 = 38 ms, which is 72.96 and so 73 ticks, more than the
        // 60 available. Plucking the same string again with the other finger needs 58 and fits.
        return std::vector<BassEvent>{note(0, 29, 60), note(60, 41, 60, kBassRoleOctave)};
    };
    std::vector<BassEvent> events = line();
    // Octave moves are enabled, but repeating F1 would turn the written octave into a unison. The
    // motion rule forbids that, so the required note has no fingering left.
    EXPECT_EQ(solve_text(kPlucked, song, events),
              "required bass event 1 at tick 60 has no reachable fingering under this policy");
    events = line();
    // Only the motion flag differs from the solve above. Without it the octave may collapse, and
    // F2 is rewritten as F1.
    auto flattened =
        solve_bass_fretboard_reachability(kPlucked, song, events, 0, 100, false, 120.0f);
    ASSERT_TRUE(flattened.has_value());
    EXPECT_EQ(flattened->reregistered, std::vector<std::uint64_t>{1});
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(29));
}

}  // namespace
}  // namespace arranger
