#include "player/chart/grid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using player::parse_chord_chart;

struct Slot {
    std::string symbol;
    std::uint64_t start;
    std::uint64_t length;
};

std::vector<Slot> slots_of(const sequencer::Song& song) {
    std::vector<Slot> slots;
    for (const auto& c : song.chords) slots.push_back({c.symbol, c.start_tick, c.length_ticks});
    return slots;
}

void expect_slots(std::string_view chart, const std::vector<Slot>& expected) {
    const auto song = parse_chord_chart(chart, 106);
    ASSERT_TRUE(song) << chart << ": " << song.error().to_string();
    const auto got = slots_of(*song);
    ASSERT_EQ(got.size(), expected.size()) << chart;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].symbol, expected[i].symbol) << chart << " #" << i;
        EXPECT_EQ(got[i].start, expected[i].start) << chart << " #" << i;
        EXPECT_EQ(got[i].length, expected[i].length) << chart << " #" << i;
    }
}

TEST(ChordChart, FillsEachBarOnTheGrid) {
    const auto song = parse_chord_chart("C | G D | Am F G | C G Am F", 106);
    ASSERT_TRUE(song) << song.error().to_string();
    EXPECT_EQ(song->name, "Accompaniment");
    EXPECT_EQ(song->tempo_bpm, 106.0f);
    EXPECT_EQ(song->ticks_per_quarter, 960);
    EXPECT_EQ(song->length_ticks, 15360u);
    ASSERT_EQ(song->sections.size(), 1u);
    EXPECT_EQ(song->sections[0].id, "section-a");
    EXPECT_EQ(song->sections[0].end_tick, 15360u);
    const std::vector<Slot> expected = {
        {"C", 0, 3840},     {"G", 3840, 1920}, {"D", 5760, 1920}, {"Am", 7680, 1920},
        {"F", 9600, 960},   {"G", 10560, 960}, {"C", 11520, 960}, {"G", 12480, 960},
        {"Am", 13440, 960}, {"F", 14400, 960},
    };
    const auto got = slots_of(*song);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].symbol, expected[i].symbol);
        EXPECT_EQ(got[i].start, expected[i].start);
        EXPECT_EQ(got[i].length, expected[i].length);
        EXPECT_EQ(song->chords[i].id, "chord-" + std::to_string(i + 1));
        EXPECT_EQ(song->chords[i].source, "user");
    }
    // Harmony comes from the chord parser: Am is A (9) minor, D/F# has F# (6) in the bass.
    EXPECT_EQ(song->chords[3].root, 9);
    const auto slash = parse_chord_chart("D/F#", 106);
    ASSERT_TRUE(slash);
    EXPECT_EQ(slash->chords[0].root, 2);
    EXPECT_EQ(slash->chords[0].bass, 6);
    EXPECT_EQ(slash->chords[0].symbol, "D/F#");
}

TEST(ChordChart, BarredAndPlainForms) {
    // Without '|' every token is a bar.
    expect_slots("G D Em C",
                 {{"G", 0, 3840}, {"D", 3840, 3840}, {"Em", 7680, 3840}, {"C", 11520, 3840}});
    // One '|' anywhere makes the barred form: here one bar of four.
    expect_slots("G D Em C |",
                 {{"G", 0, 960}, {"D", 960, 960}, {"Em", 1920, 960}, {"C", 2880, 960}});
    // One leading and one trailing '|' are dropped.
    expect_slots("| G | D |", {{"G", 0, 3840}, {"D", 3840, 3840}});
    // Line breaks only separate the chords of a bar.
    expect_slots("G D\nEm | C",
                 {{"G", 0, 1920}, {"D", 1920, 960}, {"Em", 2880, 960}, {"C", 3840, 3840}});
    // Unicode white space (no-break space, ideographic space) separates too.
    expect_slots("\u3000G\u00a0D\u3000", {{"G", 0, 3840}, {"D", 3840, 3840}});
    EXPECT_EQ(parse_chord_chart("| G | D |", 106).value().chords,
              parse_chord_chart("G | D", 106).value().chords);
}

TEST(ChordChart, RefusalsInTheirOrder) {
    const std::string long_chart(2049, 'C');
    const std::string chord48 = "C" + std::string(47, 'x');
    const std::string chord49 = "C" + std::string(48, 'x');
    // 16 flat signs of three bytes each: 48 bytes, 49 with the root.
    std::string flats;
    for (int i = 0; i < 16; ++i) flats += "\u266d";
    struct Case {
        std::string chart;
        std::uint16_t bpm;
        std::string text;
    };
    const Case cases[] = {
        {"G", 39, "Outside the supported tempo or chart length"},
        {"G", 221, "Outside the supported tempo or chart length"},
        {long_chart, 120, "Outside the supported tempo or chart length"},
        {"", 120, "Enter a chord progression"},
        {" \n\t\u3000", 120, "Enter a chord progression"},
        {"|", 120, "Enter one to four chords per bar"},
        {"||", 120, "Enter one to four chords per bar"},
        {"G || D", 120, "Enter one to four chords per bar"},
        {"G D Em C D |", 120, "Enter one to four chords per bar"},
        {chord49 + " | G", 120, "Chord symbol is too long"},
        {"B" + flats, 120, "Chord symbol is too long"},
        // The length test passes at 48 bytes; the parser then refuses.
        {chord48, 120, "invalid chord: "},
        {"G | Hm7", 120, "invalid chord: "},
        // The first bad token of the first bad bar is reported.
        {"G | Xq " + chord49 + " | " + chord49, 120, "invalid chord: "},
        {"G | " + chord49 + " Xq", 120, "Chord symbol is too long"},
        // Tempo and length come before anything in the text.
        {"", 39, "Outside the supported tempo or chart length"},
        {"G || Xq", 221, "Outside the supported tempo or chart length"},
        // A bar's token count comes before its tokens are looked at.
        {"Xq G D Em C |", 120, "Enter one to four chords per bar"},
        {chord49 + " G D Em C |", 120, "Enter one to four chords per bar"},
        // An earlier bar's fault wins over a later one's.
        {"G | | Xq", 120, "Enter one to four chords per bar"},
        {"Xq | G D Em C D", 120, "invalid chord: "},
        // The plain form reads each token as a bar with the same checks.
        {"G " + chord49 + " Xq", 120, "Chord symbol is too long"},
        {"G Xq " + chord49, 120, "invalid chord: "},
    };
    for (const Case& c : cases) {
        const auto song = parse_chord_chart(c.chart, c.bpm);
        ASSERT_FALSE(song) << c.chart;
        const std::string text = song.error().to_string();
        if (c.text.ends_with(": ")) {
            EXPECT_TRUE(text.starts_with(c.text)) << c.chart << " gave " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.chart;
        }
    }
}

TEST(ChordChart, ThirtyTwoBarsAtMost) {
    std::string chart = "C";
    for (int i = 1; i < 32; ++i) chart += " | C";
    const auto song = parse_chord_chart(chart, 40);
    ASSERT_TRUE(song) << song.error().to_string();
    EXPECT_EQ(song->length_ticks, 32u * 3840u);
    EXPECT_EQ(song->tempo_bpm, 40.0f);
    // A 33rd bar is refused before it is read, even when it is empty.
    EXPECT_EQ(parse_chord_chart(chart + " | C", 220).error().to_string(), "Too many measures");
    EXPECT_EQ(parse_chord_chart(chart + " | | C", 220).error().to_string(), "Too many measures");
    // The plain form counts its tokens as bars.
    std::string plain;
    for (int i = 0; i < 33; ++i) plain += "C ";
    EXPECT_EQ(parse_chord_chart(plain, 220).error().to_string(), "Too many measures");
}

TEST(ChordChart, SameInputSameSong) {
    const auto a = parse_chord_chart("G | D/F# | Em C | D", 106);
    const auto b = parse_chord_chart("G | D/F# | Em C | D", 106);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

}  // namespace
