/*
 * Checks the steps that lay section bass lines out over a performance and judge whether a hand can
 * play the result. map_source_bass places a source's realized notes at the ticks of its performed
 * parts, and positions in the returned list are the indices that group_hand_runs,
 * contour_preserved and technique_change_notes work with. Pitches and technique flags are read
 * from the sources map again in the later steps, so several tests alter that map after mapping and
 * call a step twice on the same list.
 */
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "section_fixtures.hpp"

namespace arranger {
namespace {

using namespace section_testing;

const char* const kNoSource = "invalid generation options: occurrence has no source bass";

TEST(SectionBassMapping, TwoOccurrencesGiveSixNotes) {
    BassEvent first = note(0, 40);
    first.chord_id = "c1";
    first.section_id = "A";
    // Source A is performed twice and B once, so three notes of A and one of B give 3 + 3 + 1 = 7
    // mapped entries. The parts are listed out of tick order, with the second A starting at 1920
    // before B starts at 3840.
    SourceBassMap sources{{"A", source({first, note(960, 43), note(1920, 45)})},
                          {"B", source({note(0, 38)})}};
    const std::vector<sequencer::PerformedPart> parts{
        part("s1", "A", 0, 3840), part("s2", "B", 3840, 960), part("s1", "A", 1920, 3840, 1)};
    const auto mapped = map_source_bass(sources, parts, false);
    ASSERT_TRUE(mapped.has_value());
    struct Expect {
        const char* key;
        std::uint64_t index;
        std::uint64_t tick;
    };
    // Equal ticks keep occurrence order.
    const std::vector<Expect> expected{{"A", 0, 0},    {"A", 1, 960},  {"A", 2, 1920},
                                       {"A", 0, 1920}, {"A", 1, 2880}, {"B", 0, 3840},
                                       {"A", 2, 3840}};
    // An ASSERT, because the loop below indexes mapped by the expected size and would read past
    // the end of a shorter list.
    ASSERT_EQ(mapped->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*mapped)[i].source_key, expected[i].key) << i;
        EXPECT_EQ((*mapped)[i].note_index, expected[i].index) << i;
        EXPECT_EQ((*mapped)[i].tick, expected[i].tick) << i;
    }
    // With the flag false, labels are rebuilt from the part's id and occurrence number, so the
    // same source note gets distinct labels in its two performances. The number is one higher than
    // the part's last argument: 1 gives "s1:2".
    EXPECT_EQ((*mapped)[0].chord_label, "performance-chord:s1:1:c1");
    EXPECT_EQ((*mapped)[0].occurrence_label, "performance-section:s1:1");
    EXPECT_EQ((*mapped)[3].chord_label, "performance-chord:s1:2:c1");
    EXPECT_EQ((*mapped)[3].occurrence_label, "performance-section:s1:2");
    // Only the first note of A was given a chord id; a note without one stays without a chord
    // label.
    EXPECT_FALSE((*mapped)[1].chord_label.has_value());

    const auto kept = map_source_bass(sources, parts, true);
    ASSERT_TRUE(kept.has_value());
    // With the flag true the source's own labels survive, so both performances of A carry "c1" and
    // "A". Entry 3 is the first note of the second performance, at tick 1920.
    EXPECT_EQ((*kept)[3].chord_label, "c1");
    EXPECT_EQ((*kept)[3].occurrence_label, "A");
}

TEST(SectionBassMapping, DroppedSlotsKeepNumberingAndErrorsAreReported) {
    SourceBassMap sources{{"A", source({note(0, 40), note(960, 43), note(1920, 45)})}};
    // An emptied slot yields no mapped note but still counts in the numbering: the third note
    // keeps index 2 and lands at 100 + 1920 = 2020. Renumbering would break the link back to the
    // written note.
    sources["A"].realized[1].reset();
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 100, 3840)};
    const auto mapped = map_source_bass(sources, parts, true);
    ASSERT_TRUE(mapped.has_value());
    ASSERT_EQ(mapped->size(), 2u);
    EXPECT_EQ((*mapped)[1].note_index, 2u);
    EXPECT_EQ((*mapped)[1].tick, 2020u);

    // No parts means an empty list and not an error, whereas a part that names an unknown source
    // is refused.
    const auto none = map_source_bass(sources, {}, true);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    const std::vector<sequencer::PerformedPart> missing{part("s", "Z", 0, 10)};
    EXPECT_EQ(error_text(map_source_bass(sources, missing, true)), kNoSource);
    // The first note still fits at this start, but the one at 1920 would lie 920 past the largest
    // 64-bit value, so the mapping must refuse instead of wrapping round to a small tick.
    const std::vector<sequencer::PerformedPart> far{part("s", "A", UINT64_MAX - 1000, 10)};
    EXPECT_EQ(error_text(map_source_bass(sources, far, true)),
              "invalid generation options: source bass mapping overflows");

    // 65,536 sounding notes is the whole budget.
    std::vector<BassEvent> many(16384, note(0, 40));
    SourceBassMap big{{"A", source(many)}};
    // The budget counts notes as performed, not as written: 16,384 notes played four times make
    // 65,536 and pass, and the single note of B then tips the total over.
    std::vector<sequencer::PerformedPart> four(4, part("s", "A", 0, 10));
    const auto full = map_source_bass(big, four, true);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), 65536u);
    big.emplace("B", source({note(0, 40)}));
    four.push_back(part("s", "B", 0, 10));
    EXPECT_EQ(error_text(map_source_bass(big, four, true)),
              "invalid generation options: section arrangement exceeds the supported total note "
              "count");
}

TEST(SectionHandRuns, TechniqueRunsAndAcousticGroup) {
    BassEvent picked = note(960, 43);
    picked.articulation = static_cast<std::uint8_t>(BassArticulation::Pick);
    // F mixes finger and pick, U is acoustic, and S and Q contribute nothing to the groups: S is a
    // synth, and Q holds a note without pitch and one of velocity 0.
    SourceBassMap sources{
        {"F", source({note(0, 40), picked, note(2880, 45)})},
        {"U", source({note(480, 33), note(1440, 35)}, true, BassInstrumentKind::Acoustic)},
        {"S", source({note(100, 40)}, true, BassInstrumentKind::Synth)},
        {"Q", source({note(200, std::nullopt), note(300, 40, 0, 480, 0, 0)})}};
    sources["F"].mixed_technique = true;
    const std::vector<sequencer::PerformedPart> parts{
        part("f", "F", 0, 3840), part("u", "U", 0, 3840), part("s", "S", 0, 3840),
        part("q", "Q", 0, 3840)};
    const auto mapped = map_source_bass(sources, parts, true);
    ASSERT_TRUE(mapped.has_value());
    // Positions: 0 F0@0, 1 S0@100, 2 Q0@200, 3 Q1@300, 4 U0@480, 5 F1@960,
    // 6 U1@1440, 7 F2@2880.
    const HandRuns runs = group_hand_runs(*mapped, sources);
    // Groups are ordered by their first position and may interleave: the acoustic group {4, 6}
    // spans position 5, which belongs to F. The picked note splits F into three runs.
    const std::vector<HandGroup> groups{{{0}, BassInstrumentKind::Finger},
                                        {{4, 6}, BassInstrumentKind::Acoustic},
                                        {{5}, BassInstrumentKind::Pick},
                                        {{7}, BassInstrumentKind::Finger}};
    EXPECT_EQ(runs.groups, groups);
    // A boundary joins the last note of one run to the first of the next within the same source,
    // so F gives 0 to 5 and 5 to 7, and the unbroken acoustic run gives none.
    EXPECT_EQ(runs.boundaries, (std::vector<TechniqueBoundary>{{0, 5}, {5, 7}}));

    // Without mixed technique a picked note of a Finger source stays Finger.
    sources["F"].mixed_technique = false;
    // The mapped list is reused unchanged, which shows that the flag is read from the sources at
    // grouping time.
    const HandRuns plain = group_hand_runs(*mapped, sources);
    EXPECT_TRUE(plain.boundaries.empty());
    EXPECT_EQ(plain.groups.front().members, (std::vector<std::uint64_t>{0, 5, 7}));
}

TEST(SectionContour, ThreeRules) {
    struct Case {
        const char* what;
        BassEvent first;
        BassEvent second;
        int realized_first;
        int realized_second;
        bool kept;
    };
    const auto r = [](BassNoteRole x) { return role(x); };
    // The note pitches are the written line and the two numbers after them the played one. An
    // approach may resolve by at most 2 semitones; a written octave must keep its direction; a
    // passing step written within 7 must not be played wider than 7, while one written as 8 is
    // exempt. The octave and passing rules apply when either note of the pair has the role.
    const std::vector<Case> cases{
        {"approach resolves by 3", note(0, 40, r(BassNoteRole::Approach)), note(480, 41), 40, 43,
         false},
        {"approach resolves by 2", note(0, 40, r(BassNoteRole::Approach)), note(480, 41), 40, 42,
         true},
        {"written octave down played up", note(0, 45, r(BassNoteRole::Octave)), note(480, 33), 33,
         45, false},
        {"written octave kept", note(0, 45), note(480, 33, r(BassNoteRole::Octave)), 45, 33, true},
        {"passing 7 played as 8", note(0, 40, r(BassNoteRole::PassingTone)), note(480, 47), 40, 48,
         false},
        {"passing 8 played as 20", note(0, 40), note(480, 48, r(BassNoteRole::PassingTone)), 40, 60,
         true},
        {"no rule", note(0, 40), note(480, 47), 28, 55, true},
    };
    for (const Case& c : cases) {
        SourceBassMap sources{{"A", source({c.first, c.second})}};
        // Only the realized pitch is overwritten, so the written interval stays available for
        // comparison with the played one.
        sources["A"].realized[0]->pitch = static_cast<std::uint8_t>(c.realized_first);
        sources["A"].realized[1]->pitch = static_cast<std::uint8_t>(c.realized_second);
        const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
        const auto mapped = map_source_bass(sources, parts, true);
        ASSERT_TRUE(mapped.has_value());
        const std::vector<HandGroup> groups{{{0, 1}, BassInstrumentKind::Finger}};
        EXPECT_EQ(contour_preserved(sources, *mapped, groups), c.kept) << c.what;
    }
    // With no groups there is no pair to break a rule, so the contour counts as preserved.
    EXPECT_TRUE(contour_preserved({}, {}, {}));
}

TEST(SectionContour, DroppedMembersAreSkipped) {
    SourceBassMap sources{
        {"A", source({note(0, 40, role(BassNoteRole::Approach)), note(480, 50), note(960, 41)})}};
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
    const auto mapped = map_source_bass(sources, parts, true);
    ASSERT_TRUE(mapped.has_value());
    const std::vector<HandGroup> groups{{{0, 1, 2}, BassInstrumentKind::Finger}};
    // The approach at 40 is followed by 50, a leap of 10. Once the middle note is dropped, its
    // neighbour becomes 41, one semitone away, even though the group still lists position 1.
    EXPECT_FALSE(contour_preserved(sources, *mapped, groups));
    sources["A"].realized[1].reset();  // the approach now resolves to 41
    EXPECT_TRUE(contour_preserved(sources, *mapped, groups));
}

TEST(SectionTechniqueNotes, WitnessDecidesBothTexts) {
    std::vector<MappedBassNote> notes(2);
    notes[0].source_key = "A";
    notes[0].tick = 0;
    notes[0].duration = 100;
    notes[1].source_key = "B";
    notes[1].tick = 200;
    const std::vector<TechniqueBoundary> boundaries{{0, 1}};
    const std::string unverified =
        "Electric bass technique change A \u2192 B at tick 200: attack spacing remains "
        "unverified; the fretting transition remains unverified. Switching between finger and "
        "pick is not yet modeled.";
    // An empty witness says nothing about strings or frets, so both parts of the text stay
    // unverified although the notes lie 200 ticks apart.
    EXPECT_EQ(technique_change_notes(boundaries, notes, {}, song()),
              std::vector<std::string>{unverified});

    // 120 BPM, 960 per quarter: one string crossed needs ceil(1.92 x 38) = 73
    // ticks; 5 frets need ceil(1.92 x 90) = 173 ticks.
    FretWitnessEntry from;
    // A quarter lasts 500 ms at 120 BPM, hence 960 / 500 = 1.92 ticks per millisecond. From string
    // 1 to 2 and anchor 1 to 6, the 200 ticks between the attacks cover both the 73 and the 173
    // needed.
    from.string_number = 1;
    from.anchor = 1;
    FretWitnessEntry to;
    to.string_number = 2;
    to.anchor = 6;
    FretWitnessMap witness{{0, from}, {1, to}};
    const auto fits = technique_change_notes(boundaries, notes, witness, song());
    EXPECT_EQ(fits, std::vector<std::string>{
                        "Electric bass technique change A \u2192 B at tick 200: attack spacing "
                        "fits the base policy; the selected fretting transition fits. Switching "
                        "between finger and pick is not yet modeled."});
    // Held until its end (tick 100), the note leaves 100 ticks: too few.
    witness[0].fretted = 1;
    const auto held = technique_change_notes(boundaries, notes, witness, song());
    // The attack spacing is measured from attack to attack and still has its 200 ticks; only the
    // fretting hand loses time while it holds the note.
    EXPECT_NE(held[0].find("attack spacing fits the base policy; the fretting transition remains "
                           "unverified"),
              std::string::npos);
    // 60 ticks are too few for the attack spacing.
    notes[1].tick = 60;
    // Clearing the flag again leaves the shorter distance as the one thing that changed for the
    // attack: 60 is below 73.
    witness[0].fretted = 0;
    const auto close = technique_change_notes(boundaries, notes, witness, song());
    EXPECT_NE(close[0].find("attack spacing remains unverified"), std::string::npos);
}

TEST(SectionAdmissionModel, RoleNamesAndMessage) {
    EXPECT_EQ(bass_note_role_name(0), "Root");
    EXPECT_EQ(bass_note_role_name(4), "PassingTone");
    EXPECT_EQ(bass_note_role_name(6), "GhostNote");
    EXPECT_EQ(bass_note_role_name(7), "Sustain");
    // A number without a name is returned as its digits, so an unknown role still gives a readable
    // text.
    EXPECT_EQ(bass_note_role_name(9), "9");
    EXPECT_EQ(admission_message("x").to_string(), "invalid generation options: x");
}

}  // namespace
}  // namespace arranger
