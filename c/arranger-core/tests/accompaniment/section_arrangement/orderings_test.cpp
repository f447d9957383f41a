/*
 * Checks the orderings and small calculations that section arrangement relies on for repeatable
 * results. The first tests sort shuffled keys, offsets and drum events and compare the exact
 * order, ties included. The later ones work out the ticks a hand shift takes, the cost of realized
 * notes that differ from the written ones, and the conversion of mapped notes and plan notices
 * into their output form.
 */
#include "arranger/accompaniment/section_arrangement/orderings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "section_fixtures.hpp"

namespace arranger {
namespace {

using namespace section_testing;

TEST(SectionOrderings, TextKeysPutPrefixesAndHyphensFirst) {
    // A hyphen has a lower character code than b, so a-b comes before ab, and the shorter a comes
    // before both. Equal texts are ordered by their number.
    std::vector<std::pair<std::string, std::uint64_t>> keys{
        {"ab", 0}, {"a-b", 0}, {"a", 2}, {"a", 1}};
    stable_sort_by(keys, text_value_order);
    const std::vector<std::pair<std::string, std::uint64_t>> expected{
        {"a", 1}, {"a", 2}, {"a-b", 0}, {"ab", 0}};
    EXPECT_EQ(keys, expected);
}

TEST(SectionOrderings, OffsetsByValueThenMagnitudeThenSign) {
    // The first value decides before the offset does, so {0, 12} leads despite its large offset.
    // At equal size the negative offset comes first: -3 before 3.
    std::vector<std::pair<std::uint64_t, std::int16_t>> pairs{{1, 3}, {1, -3}, {0, 12}, {1, 0}};
    stable_sort_by(pairs, value_offset_order);
    const std::vector<std::pair<std::uint64_t, std::int16_t>> expected{
        {0, 12}, {1, 0}, {1, -3}, {1, 3}};
    EXPECT_EQ(pairs, expected);
}

TEST(SectionOrderings, DrumsOnOneTickKeepTheirOrder) {
    std::vector<DrumEvent> drums(3);
    drums[0].tick = 480;
    drums[0].piece = sequencer::DrumPiece::Kick;
    drums[1].tick = 0;
    drums[1].piece = sequencer::DrumPiece::Snare;
    drums[2].tick = 0;
    drums[2].piece = sequencer::DrumPiece::Kick;  // a lower piece stays behind
    // The sort must be stable and look at the tick alone; adding the piece as a tie-break would
    // put the kick before the snare at tick 0.
    sort_drum_events_by_tick(drums);
    EXPECT_EQ(drums[0].piece, sequencer::DrumPiece::Snare);
    EXPECT_EQ(drums[1].piece, sequencer::DrumPiece::Kick);
    EXPECT_EQ(drums[2].tick, 480u);
}

TEST(SectionOrderings, ShiftTicks) {
    FretWitnessEntry from;
    from.fretted = 1;
    from.anchor = 2;
    FretWitnessEntry to;
    to.anchor = 5;
    // ceil(12 x 3 x 120 x 960 / 60000) = ceil(69.12)
    EXPECT_EQ(shift_ticks(song(), 12, from, to), 70u);
    // The starting position decides whether time is needed. `to` never had `fretted` set, so
    // leaving it costs nothing even though the anchors are three frets apart.
    EXPECT_EQ(shift_ticks(song(), 12, to, from), 0u);  // not held
    from.fretted = 0;
    EXPECT_EQ(shift_ticks(song(), 12, from, to), 0u);
}

TEST(SectionOrderings, ProjectionDifferenceCost) {
    struct Case {
        const char* what;
        std::optional<BassEvent> realized;
        std::uint64_t cost;
    };
    const BassEvent written = note(0, 40, 0, 2000, 0, 90);
    // Each semitone of difference costs 1000 and each tick of shortening 1, capped at 999 so that
    // length never outweighs a semitone. An octave down and 10 ticks shorter is 12 x 1000 + 10 =
    // 12010.
    const std::vector<Case> cases{
        {"1500 shorter is capped", note(0, 40, 0, 500), 999},
        {"longer costs nothing", note(0, 40, 0, 2100), 0},
        {"an octave and 10 shorter", note(0, 28, 0, 1990), 12010},
        {"unpitched counts as 0", note(0, std::nullopt, 0, 2000), 40000},
        {"dropped", std::nullopt, 109000},
    };
    for (const Case& c : cases) {
        SourceBassMap sources{{"A", source({written})}};
        sources["A"].realized[0] = c.realized;
        // The second argument is a starting cost that the result is added to, hence the extra 7.
        EXPECT_EQ(projection_difference_cost(sources, 7), c.cost + 7) << c.what;
    }
    // Pairs run over the shorter list.
    SourceBassMap sources{{"A", source({written, written})}};
    // Two notes are written but one is realized, so the second written note has no partner and
    // adds no cost; the total is that of a single dropped note.
    sources["A"].realized.resize(1);
    sources["A"].realized[0].reset();
    EXPECT_EQ(projection_difference_cost(sources, 0), 109000u);
}

TEST(SectionOrderings, LabelledEventsAndSectionNotes) {
    MappedBassNote mapped;
    mapped.source_key = "A";
    mapped.note_index = 4;
    mapped.chord_label = "c";
    mapped.occurrence_label = "o";
    mapped.tick = 10;
    mapped.duration = 20;
    mapped.pitch = 40;
    mapped.accent = 1;
    mapped.role = 5;
    mapped.articulation = 1;
    mapped.section_role = 3;
    mapped.velocity = 77;
    const std::vector<BassEvent> events = labelled_bass_events(std::vector<MappedBassNote>{mapped});
    ASSERT_EQ(events.size(), 1u);
    BassEvent expected = note(10, 40, 5, 20, 1, 77);
    // The chord label becomes the chord id, and the occurrence label becomes the section id.
    expected.chord_id = "c";
    expected.section_id = "o";
    expected.articulation = 1;
    expected.section_role = 3;
    EXPECT_EQ(events[0], expected);

    AccompanimentPlan plan;
    plan.notices = {"one", "two"};
    std::vector<std::string> out{"before"};
    // Notices are appended behind the existing entries, each with the section's name in front, and
    // keep their order.
    collect_section_notes("verse", plan, out);
    EXPECT_EQ(out, (std::vector<std::string>{"before", "verse: one", "verse: two"}));
}

}  // namespace
}  // namespace arranger
