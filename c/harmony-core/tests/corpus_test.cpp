// Every chord symbol of a corpus of real jazz charts goes through the parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "harmony/harmony.hpp"
#include "print.hpp"

namespace {

struct Entry {
    std::string symbol;
    std::uint64_t count = 0;
};

std::vector<Entry> read_corpus() {
    const std::string path =
        std::string(VANTORELLE_SOURCE_DIR) + "/c/harmony-core/tests/data/real-chords.tsv";
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<Entry> entries;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "symbol\tcount");
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            ADD_FAILURE() << "malformed line: " << line;
            continue;
        }
        entries.push_back({line.substr(0, tab), std::stoull(line.substr(tab + 1))});
    }
    return entries;
}

// Reviewed golden values: a change here is a change of what the parser
// accepts, and is reviewed like a code change. The rejected symbols are
// printed so that a review can see them.
constexpr std::size_t kCorpusSymbols = 1535;
constexpr std::size_t kAcceptedSymbols = 1297;
constexpr std::uint64_t kAcceptedOccurrences = 130437;
// Symbols spelled with a capital M before "7b5" ("EbM7b5", "BbM7b5/A"): major
// sevenths with a flat fifth, never half-diminished chords.
constexpr std::size_t kMajorSevenFlatFiveSymbols = 17;

TEST(Corpus, RealChordSymbolsParseAndReparse) {
    const auto entries = read_corpus();
    ASSERT_EQ(entries.size(), kCorpusSymbols);
    std::size_t accepted = 0;
    std::uint64_t occurrences = 0;
    std::string rejected;
    std::size_t major_seven_flat_five = 0;
    for (const auto& entry : entries) {
        const auto chord = harmony::parse_chord_name(entry.symbol);
        if (!chord) {
            rejected += " " + entry.symbol;
            continue;
        }
        ++accepted;
        occurrences += entry.count;
        // The canonical name reads back as the same chord.
        EXPECT_EQ(harmony::parse_chord_name(chord->name), chord) << entry.symbol;
        EXPECT_FALSE(chord->intervals.empty()) << entry.symbol;
        EXPECT_LT(chord->root, 12) << entry.symbol;
        if (entry.symbol.find("M7b5") != std::string::npos) {
            ++major_seven_flat_five;
            EXPECT_EQ(chord->kind, harmony::ChordKind::Major7) << entry.symbol;
            EXPECT_EQ(chord->intervals, (std::vector<std::uint8_t>{0, 4, 6, 11})) << entry.symbol;
        }
        // What the vocabulary accepts keeps its canonical text too.
        if (const auto symbol = harmony::parse_chord_symbol(entry.symbol)) {
            EXPECT_EQ(harmony::parse_chord_symbol(symbol->text), symbol) << entry.symbol;
        }
    }
    EXPECT_EQ(accepted, kAcceptedSymbols) << "rejected:" << rejected;
    EXPECT_EQ(occurrences, kAcceptedOccurrences);
    EXPECT_EQ(major_seven_flat_five, kMajorSevenFlatFiveSymbols);
}

}  // namespace
