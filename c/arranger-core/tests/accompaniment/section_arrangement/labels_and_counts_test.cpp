/*
 * Checks two small parts of section arrangement: the chord labels that tie a source chord to one
 * occurrence of its section, and the limits on the total number of notes in a performance. Labels
 * gain a prefix made from the step id and the repeat number, and stripping removes it only for the
 * matching occurrence. Counts are added with overflow checks, per call or over a whole list of
 * occurrences, and bass and drums share one error text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "arranger/accompaniment/section_arrangement/chord_labels.hpp"
#include "arranger/accompaniment/section_arrangement/note_counts.hpp"

namespace arranger {
namespace {

const char* const kTooMany =
    "invalid generation options: section arrangement exceeds the supported total note count";

// Sets just the three fields given here; the others keep their defaults.
SectionOccurrence occurrence(std::string step, std::string source, std::uint16_t repeat) {
    SectionOccurrence o;
    o.occurrence_id = std::move(step);
    o.source_section = std::move(source);
    o.repeat_index = repeat;
    return o;
}

TEST(SectionChordLabels, RoundTrip) {
    const SectionOccurrence second = occurrence("verse-step", "verse", 1);
    // The stored repeat index starts at 0 and the label counts from 1, so index 1 is written as 2.
    // The prefix uses the step id, not the source section's name.
    EXPECT_EQ(performance_chord_label(second, std::string("c3")),
              "performance-chord:verse-step:2:c3");
    EXPECT_FALSE(performance_chord_label(second, std::nullopt).has_value());
    EXPECT_EQ(strip_performance_chord_label(performance_chord_label(second, "c3"), second), "c3");
    // An empty label is still a label: it gets a prefix and comes back as an empty string, unlike
    // a missing one, which stays missing.
    EXPECT_EQ(strip_performance_chord_label(performance_chord_label(second, ""), second), "");
    // Another repeat's or step's prefix, or none, is kept whole.
    const SectionOccurrence first = occurrence("verse-step", "verse", 0);
    EXPECT_EQ(strip_performance_chord_label(performance_chord_label(first, "c3"), second),
              "performance-chord:verse-step:1:c3");
    EXPECT_EQ(strip_performance_chord_label(std::string("c3"), second), "c3");
    // This prefix has the right repeat number but names the section, verse, instead of the step,
    // verse-step, so it does not match.
    EXPECT_EQ(strip_performance_chord_label(std::string("performance-chord:verse:2:c3"), second),
              "performance-chord:verse:2:c3");
    EXPECT_FALSE(strip_performance_chord_label(std::nullopt, second).has_value());
    EXPECT_EQ(performance_chord_label(occurrence("s", "a", 31), "x"), "performance-chord:s:32:x");
}

TEST(SectionNoteCounts, Bounds) {
    struct Case {
        std::uint64_t bass;
        std::uint64_t drums;
        bool passes;
    };
    // Both limits are inclusive, and going one over either is enough to fail: 65537 bass notes are
    // refused even with no drums.
    for (const Case& c : {Case{65536, 262144, true}, Case{65537, 0, false}, Case{0, 262145, false},
                          Case{0, 0, true}}) {
        const auto checked = check_total_note_count(c.bass, c.drums);
        EXPECT_EQ(checked.has_value(), c.passes) << c.bass << " " << c.drums;
        if (!checked) {
            EXPECT_EQ(checked.error().to_string(), kTooMany);
        }
    }
    // 65000 + 536 = 65536 and 262000 + 144 = 262144, exactly at both limits. One more bass note
    // below breaks the sum while the drums still fit.
    const auto sum = add_note_counts({65000, 262000}, 536, 144);
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(*sum, (NoteCounts{65536, 262144}));
    EXPECT_FALSE(add_note_counts({65000, 262000}, 537, 144).has_value());
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Overflowing sums fail even though they would wrap below the limits.
    for (const NoteCounts& totals : {NoteCounts{1, 0}, NoteCounts{0, 1}}) {
        // Multiplying by the totals puts the maximum on one side and 0 on the other, so bass and
        // drums overflow in turn. Unchecked, 1 + max would wrap to 0 and pass.
        const auto overflow = add_note_counts(totals, totals.bass * max, totals.drums * max);
        ASSERT_FALSE(overflow.has_value());
        EXPECT_EQ(overflow.error().to_string(), kTooMany);
    }
}

TEST(SectionNoteCounts, RepeatsCountPerOccurrence) {
    std::map<std::string, AccompanimentPlan, std::less<>> sections;
    sections["a"].bass_events.resize(16384);
    sections["a"].drum_events.resize(65536);
    sections["b"];  // a section without events
    // Section a is played four times, twice of them as repeats of step 1, and b adds nothing. That
    // gives 4 x 16384 = 65536 bass and 4 x 65536 = 262144 drum events, again both limits.
    const std::vector<SectionOccurrence> four = {occurrence("1", "a", 0), occurrence("2", "b", 0),
                                                 occurrence("1", "a", 1), occurrence("3", "a", 0),
                                                 occurrence("4", "a", 0)};
    const auto totals = check_performance_note_counts(four, sections);
    ASSERT_TRUE(totals.has_value());
    EXPECT_EQ(*totals, (NoteCounts{4 * 16384, 4 * 65536}));
    std::vector<SectionOccurrence> five(four.begin(), four.end());
    // A fifth playing of a brings the bass to 81920 and the drums to 327680, although the stored
    // sections have not grown.
    five.push_back(occurrence("5", "a", 0));
    const auto over = check_performance_note_counts(five, sections);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().to_string(), kTooMany);
}

}  // namespace
}  // namespace arranger
