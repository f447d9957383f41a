/*
 * Checks how proposed changes to a bass line are tried out on its sources, and how the outcomes
 * are stored for a repair search. Fixture holds the sources, the mapped notes and the windows
 * together, and its move passes them to project, which edits the sources in place and returns true
 * for a change, false for no usable move, or an error for a forbidden one. The snapshot test then
 * covers the other half: a state is reduced to an assignment, applied to a fresh copy and pushed
 * on a stack unless already known.
 */
#include "arranger/accompaniment/section_arrangement/bass_projection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "section_fixtures.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {
namespace {

using namespace section_testing;

const char* const kMetrical =
    "invalid generation options: canonical repair attempted to omit a required or metrical bass "
    "attack";

// The mapped notes are made once from the sources and are not refreshed by move, so one Fixture
// can take several moves in a row but keeps its first mapping.
struct Fixture {
    SourceBassMap sources;
    std::vector<MappedBassNote> notes;
    std::vector<HandGroup> windows;

    std::expected<bool, BandError> move(const ProposalMap& proposals, const SourceNoteSet& release,
                                        bool max_tempo_pass,
                                        std::optional<PinnedNote> pinned = std::nullopt) {
        return project(song(), sources, notes, windows,
                       ProjectionMove{proposals, release, 0, max_tempo_pass, pinned});
    }
};

// One physical source "A" in one window.
Fixture fixture(std::vector<BassEvent> line, bool physical = true) {
    Fixture f;
    f.sources.emplace("A", source(std::move(line), physical));
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 15360)};
    f.notes = map_source_bass(f.sources, parts, true).value();
    HandGroup window;
    // The window takes in every mapped note, so the whole line is judged together.
    for (std::uint64_t i = 0; i < f.notes.size(); ++i) window.members.push_back(i);
    f.windows.push_back(window);
    return f;
}

TEST(BassProjection, OctaveDomainStaysInTheBassRange) {
    // A note written at 50 may sound at 50 or 38 only.
    struct Case {
        std::int16_t pin;
        bool changes;
        int pitch;
    };
    // The pin is an offset in semitones from the written pitch. From 50, +12 would give 62 and -24
    // would give 26, both outside the range, and the answer is then false with the pitch left
    // alone. A pin of 0 is false as well because the note already sounds there.
    for (const Case& c : {Case{0, false, 50}, Case{-12, true, 38}, Case{12, false, 50},
                          Case{-24, false, 50}, Case{24, false, 50}}) {
        Fixture f = fixture({note(0, 50)});
        const auto moved = f.move({}, {}, true, PinnedNote{{"A", 0}, c.pin});
        ASSERT_TRUE(moved.has_value());
        EXPECT_EQ(*moved, c.changes) << c.pin;
        EXPECT_EQ(f.sources["A"].realized[0]->pitch, c.pitch) << c.pin;
    }
    // A fixed source never moves.
    Fixture fixed = fixture({note(0, 50)}, false);
    // The same pin of -12 succeeds above on a physical source, so the source's kind alone decides
    // here.
    EXPECT_EQ(fixed.move({}, {}, true, PinnedNote{{"A", 0}, -12}), false);
}

TEST(BassProjection, NativePassKeepsTheChosenOffsets) {
    // A written octave merged into one component whose notes currently
    // sound different offsets: no offset serves both.
    Fixture f = fixture({note(0, 45, role(BassNoteRole::Octave)), note(480, 33)});
    // The written notes are 45 and 33, both now sounding at 45, so their offsets are 0 and +12.
    // Tied together as an octave they would need one shared offset, and the failed move must leave
    // the sources as they were.
    f.sources["A"].realized[1]->pitch = 45;
    const SourceBassMap before = f.sources;
    EXPECT_EQ(f.move({}, {}, false, PinnedNote{{"A", 0}, 0}), false);
    EXPECT_EQ(f.sources, before);
    // In the native pass only the sounding pitch is a candidate.
    Fixture g = fixture({note(0, 40)});
    g.sources["A"].realized[0]->pitch = 28;
    // The note sounds at 28, an offset of -12 from its written 40. Pin 0 asks for a pitch that is
    // no candidate, and pin -12 asks for what already sounds, so both return false for different
    // reasons.
    EXPECT_EQ(g.move({}, {}, false, PinnedNote{{"A", 0}, 0}), false);
    EXPECT_EQ(g.move({}, {}, false, PinnedNote{{"A", 0}, -12}), false);  // no change
    EXPECT_EQ(g.sources["A"].realized[0]->pitch, 28);
}

TEST(BassProjection, ShorteningLimit) {
    // 120 BPM, 960 per quarter: floor(120 x 32 x 960 / 60000) = 61 ticks.
    EXPECT_EQ(shortening_limit(song()), 61u);
    struct Case {
        std::uint64_t written;
        std::uint64_t proposed;
        bool allowed;
    };
    // Two limits meet here. 480 may shrink by 61 to 419 but not to 418, and a note must keep half
    // its written length rounded up: 100 allows 50 and 101 allows 51, although those cuts stay
    // below 61 ticks.
    for (const Case& c : {Case{480, 419, true}, Case{480, 418, false}, Case{100, 50, true},
                          Case{100, 49, false}, Case{101, 51, true}, Case{101, 50, false}}) {
        Fixture f = fixture({note(0, 40, 0, c.written)});
        // The second proposal is five ticks shorter and decides the outcome. With 423 and 418 the
        // first alone would pass, yet the move is refused.
        const ProposalMap proposals{
            {{"A", 0}, {Proposal{0, c.proposed + 5, 40}, Proposal{3, c.proposed, 40}}}};
        const auto moved = f.move(proposals, {}, true);
        if (c.allowed) {
            ASSERT_TRUE(moved.has_value()) << c.proposed;
            EXPECT_TRUE(*moved);
            EXPECT_EQ(f.sources["A"].realized[0]->duration_ticks, c.proposed);
        } else {
            ASSERT_FALSE(moved.has_value()) << c.proposed;
            EXPECT_EQ(moved.error().to_string(),
                      "invalid generation options: source A note 0 would exceed its original "
                      "active-clock gate budget");
        }
    }
}

TEST(BassProjection, Releases) {
    const std::uint8_t passing = role(BassNoteRole::PassingTone);
    const std::uint8_t ghost = role(BassNoteRole::GhostNote);
    struct Case {
        const char* what;
        BassEvent ornament;
        bool physical;
        const char* error;
    };
    // A release needs a physical source, an ornamental role, no accent and a place off the beat.
    // The first four cases each miss one of these and give the same text; a null error marks the
    // case that is allowed.
    const std::vector<Case> cases{
        {"accented passing tone", note(100, 43, passing, 100, 1), true, kMetrical},
        {"ghost on the beat", note(960, 43, ghost, 100, 0), true, kMetrical},
        {"root off the beat", note(100, 43, 0, 100, 0), true, kMetrical},
        {"fixed source", note(100, 43, ghost, 100, 0), false, kMetrical},
        {"ghost off the beat", note(100, 43, ghost, 100, 0), true, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f = fixture({note(0, 40, 0, 100, 1), c.ornament}, c.physical);
        const auto moved = f.move({}, SourceNoteSet{{"A", 1}}, true);
        if (c.error) {
            ASSERT_FALSE(moved.has_value()) << c.what;
            EXPECT_EQ(moved.error().to_string(), c.error) << c.what;
        } else {
            ASSERT_TRUE(moved.has_value()) << c.what;
            EXPECT_TRUE(*moved);
            // Releasing empties the slot instead of erasing it, so later notes keep their index.
            EXPECT_FALSE(f.sources["A"].realized[1].has_value());
        }
    }
    // Written as an ornament but realized accented.
    Fixture f = fixture({note(0, 40, 0, 100, 1), note(100, 43, ghost, 100, 0)});
    // The written note qualifies for release, but the accent now on its realization makes it
    // required, which is reported with a different text from the cases above.
    f.sources["A"].realized[1]->accent = 1;
    EXPECT_EQ(error_text(f.move({}, SourceNoteSet{{"A", 1}}, true)),
              "invalid generation options: canonical repair attempted to omit a required note");
}

TEST(BassProjection, NothingChangedIsNoMove) {
    // False means that the sources are as before, so a caller can tell a pointless move from a
    // real one.
    Fixture f = fixture({note(0, 40), note(480, 43)});
    EXPECT_EQ(f.move({}, {}, true), false);
    // The proposal that repeats the realization changes nothing either.
    const ProposalMap same{{{"A", 1}, {Proposal{1, 480, 43}}}};
    EXPECT_EQ(f.move(same, {}, true), false);
    // A proposal an octave down is taken.
    const ProposalMap down{{{"A", 1}, {Proposal{1, 480, 31}}}};
    EXPECT_EQ(f.move(down, {}, true), true);
    // Only the note named in the proposal moves, from 43 to 31; its neighbour keeps its pitch.
    EXPECT_EQ(f.sources["A"].realized[1]->pitch, 31);
    EXPECT_EQ(f.sources["A"].realized[0]->pitch, 40);
}

TEST(BassProjection, SnapshotApplyAndSuccessors) {
    BassEvent labelled = note(0, 40, 0, 480, 0, 90);
    labelled.chord_id = "c";
    Fixture f = fixture({labelled, note(480, 43, role(BassNoteRole::GhostNote), 480, 0, 50)});
    f.sources.emplace("B", source({note(0, std::nullopt, 0, 200)}));
    f.sources["A"].realized[0]->pitch = 28;
    f.sources["A"].realized[0]->duration_ticks = 470;
    f.sources["A"].realized[1].reset();
    // Slots follow source key and then note order. A dropped note stores zeros, and an unpitched
    // one keeps its duration with a zero pitch, so the slot kind is needed to tell them apart.
    const Assignment assignment = snapshot(f.sources);
    EXPECT_EQ(
        assignment,
        (Assignment{{kSlotPitched, 28, 470}, {kSlotDropped, 0, 0}, {kSlotUnpitched, 0, 200}}));

    SourceBassMap rebuilt = f.sources;
    // Starting again from the written notes puts back the old pitch, durations and dropped note,
    // so equality afterwards shows that the assignment alone restores the state. The chord label
    // is not part of it and comes from the written note.
    for (auto& [key, s] : rebuilt) s.realized.assign(s.written.begin(), s.written.end());
    arranger::apply(rebuilt, assignment);
    EXPECT_EQ(rebuilt, f.sources);
    EXPECT_EQ(rebuilt["A"].realized[0]->chord_id, "c");

    std::vector<RepairState> stack;
    VisitedAssignments visited;
    push_successor(f.sources, 7, visited, stack);
    // The same state offered again with another number adds nothing, and the entry made with 7
    // stays.
    push_successor(f.sources, 9, visited, stack);
    ASSERT_EQ(stack.size(), 1u);
    // 12 semitones and 10 ticks; a dropped note of velocity 50.
    EXPECT_EQ(stack[0], (RepairState{assignment, 1, 7, 12010 + 105000}));
    // The octave shift from 40 to 28 and the cut from 480 to 470 give 12 x 1000 + 10 = 12010 in
    // the cost above. With the stack emptied, the visited set alone must now keep the state out.
    stack.clear();
    visited.insert(assignment);
    push_successor(f.sources, 7, visited, stack);
    EXPECT_TRUE(stack.empty());
}

TEST(BassProjection, OnBeatNotes) {
    Fixture f = fixture({note(0, 40), note(100, 41), note(960, 43), note(1440, 45)});
    const auto clock = sequencer::song_clock(song());
    ASSERT_TRUE(clock.has_value());
    const auto on_beat = on_beat_notes(*clock, f.notes);
    ASSERT_TRUE(on_beat.has_value());
    // Quarters are 960 ticks long, so 0 and 960 fall on a beat, while 100 and the half-beat at
    // 1440 do not.
    EXPECT_EQ(*on_beat, (SourceNoteSet{{"A", 0}, {"A", 2}}));
    EXPECT_TRUE(is_releasable(f.sources, *on_beat, {"A", 1}) == false);  // a root
    // One tick past the end of the song cannot be placed on the clock, and the whole call fails
    // instead of leaving that note out.
    f.notes[0].tick = song().length_ticks + 1;
    EXPECT_FALSE(on_beat_notes(*clock, f.notes).has_value());
}

}  // namespace
}  // namespace arranger
