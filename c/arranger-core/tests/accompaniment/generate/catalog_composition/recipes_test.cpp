/*
 * Checks the recipe that catalog_groove_recipe returns for a kind number, without scoring any
 * song. One test holds the 54 kinds to the ranges a row must respect, a second pins traits shared
 * by groups of kinds, and a third compares chosen rows as text and the whole table by digest. The
 * text comes from render, so its field order is part of the expected strings and of the golden
 * file.
 */
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "golden/golden.hpp"

namespace arranger {
namespace {

using Steps = std::vector<std::uint8_t>;

// Copies the span into a vector, since Steps can be compared with == against a literal list and a
// span cannot.
Steps list(std::span<const std::uint8_t> steps) {
    return {steps.begin(), steps.end()};
}

// Flattens a recipe to one line: bass, kick, snare, cymbal and extra hits in brackets, then eight
// numbers. For kind 5 the tail "1 2 0 82 1 0 0 1" reads one pattern bar, cymbal piece 2, snare
// articulation 0, bass length 82 percent, and so on. Changing the format changes the golden digest
// too.
std::string render(const CatalogGrooveRecipe& r) {
    std::string extra;
    for (const CatalogExtraHit& h : r.extra_hits) {
        // The leading space belongs to each hit, so a filled list renders as "[ 5/4/5 5/20/5]" and
        // an empty one as "[]".
        extra += fmt::format(" {}/{}/{}", h.piece, h.step, h.articulation);
    }
    return fmt::format(
        "[{}] [{}] [{}] [{}] [{}] {} {} {} {} {} {} {} {}", fmt::join(r.bass_steps, " "),
        fmt::join(r.kick_steps, " "), fmt::join(r.snare_steps, " "), fmt::join(r.cymbal_steps, " "),
        extra, r.pattern_bars, r.cymbal_piece, r.snare_articulation, r.bass_length_percent,
        r.bass_articulation, r.bass_line_mode, r.soft_backbone, r.bass_on_chord_changes);
}

TEST(CatalogGrooveRecipe, EveryRowIsWellFormed) {
    for (int kind = 0; kind < 54; ++kind) {
        SCOPED_TRACE(kind);
        const CatalogGrooveRecipe r = catalog_groove_recipe(static_cast<std::uint8_t>(kind));
        // A bar has 32 steps, so a one-bar row may use steps 0 to 31 and a two-bar row 0 to 63.
        const std::uint64_t limit = 32 * r.pattern_bars;
        for (const auto steps : {r.bass_steps, r.kick_steps, r.snare_steps, r.cymbal_steps}) {
            for (const std::uint8_t s : steps) EXPECT_LT(s, limit);
        }
        for (const CatalogExtraHit& h : r.extra_hits) {
            EXPECT_LE(h.piece, 9);
            EXPECT_LT(h.step, limit);
        }
        EXPECT_GE(r.cymbal_piece, 2);
        EXPECT_LE(r.cymbal_piece, 5);
        EXPECT_TRUE(r.snare_articulation == 0 || r.snare_articulation == 4);
        EXPECT_LE(r.bass_line_mode, 5);
        EXPECT_LE(r.bass_length_percent, 100u);
        // Kick, snare and cymbal lists may be empty, as for kinds 40 and 50, but a row must have a
        // bass step.
        EXPECT_FALSE(r.bass_steps.empty());
    }
}

TEST(CatalogGrooveRecipe, RowFamilies) {
    // Bluegrass: pedal hi-hat on the backbeats, no kick or snare.
    const CatalogGrooveRecipe bluegrass = catalog_groove_recipe(40);
    EXPECT_TRUE(bluegrass.kick_steps.empty());
    EXPECT_TRUE(bluegrass.snare_steps.empty());
    EXPECT_EQ(list(bluegrass.cymbal_steps), (Steps{8, 24}));
    EXPECT_EQ(bluegrass.cymbal_piece, 4);
    EXPECT_EQ(bluegrass.soft_backbone, 1);

    // The orchestral kinds play extra hits only; cinematic adds two kicks.
    for (const std::uint8_t kind : {49, 50, 51, 52, 53}) {
        SCOPED_TRACE(int{kind});
        const CatalogGrooveRecipe r = catalog_groove_recipe(kind);
        EXPECT_TRUE(r.snare_steps.empty());
        EXPECT_TRUE(r.cymbal_steps.empty());
        EXPECT_FALSE(r.extra_hits.empty());
        EXPECT_EQ(r.soft_backbone, 1);
        EXPECT_EQ(list(r.kick_steps), kind == 51 ? (Steps{0, 16}) : Steps{});
    }
    EXPECT_EQ(catalog_groove_recipe(53).extra_hits.size(), 6u);
    EXPECT_EQ(catalog_groove_recipe(50).extra_hits[0], (CatalogExtraHit{7, 0, 2}));

    // Exactly five two-bar kinds; they use the second bar.
    const std::set<int> two_bar{15, 22, 26, 45, 47};
    for (int kind = 0; kind < 54; ++kind) {
        const CatalogGrooveRecipe r = catalog_groove_recipe(static_cast<std::uint8_t>(kind));
        EXPECT_EQ(r.pattern_bars, two_bar.contains(kind) ? 2u : 1u) << kind;
        if (two_bar.contains(kind)) {
            // Step 60 is step 28 of the second bar, which proves that the row reaches past step
            // 31.
            EXPECT_EQ(r.cymbal_steps.back(), 60) << kind;
        }
    }

    // Soft backbone only for bluegrass and the orchestral kinds.
    for (int kind = 0; kind < 54; ++kind) {
        const bool soft = kind == 40 || kind >= 49;
        EXPECT_EQ(catalog_groove_recipe(static_cast<std::uint8_t>(kind)).soft_backbone,
                  soft ? 1 : 0);
    }
}

TEST(CatalogGrooveRecipe, SelectedRowsAndKindsWithoutARow) {
    EXPECT_EQ(render(catalog_groove_recipe(5)),
              "[0 4 8 12 16 20 24 28] [0 12 16] [8 24] [0 4 8 12 16 20 24 28] [] 1 2 0 82 1 0 0 1");
    EXPECT_EQ(render(catalog_groove_recipe(28)),
              "[0 14 16 27] [0 14 22 27] [16] [0 4 8 12 16 20 24 28] [ 2/25/0 2/26/0 2/27/0 2/29/0 "
              "2/30/0 2/31/0] 1 2 0 98 7 0 0 1");
    EXPECT_EQ(
        render(catalog_groove_recipe(47)),
        "[12 24 44 56] [0 16 32 48] [0 12 24 40 48] [0 4 8 12 16 20 24 28 32 36 40 44 48 52 56 "
        "60] [ 5/4/5 5/20/5 5/36/5 5/52/5] 2 5 4 94 0 5 0 0");
    // Kind numbers beyond the table, from the first one (54) to the largest byte (255), get row 0.
    const std::string row0 = render(catalog_groove_recipe(0));
    EXPECT_EQ(render(catalog_groove_recipe(54)), row0);
    EXPECT_EQ(render(catalog_groove_recipe(255)), row0);

    // The digest covers the 54 rows in kind order, so a change in any rendered field shows up. Row
    // 19 is stored beside it as readable text.
    std::string table;
    for (int kind = 0; kind < 54; ++kind) {
        table += render(catalog_groove_recipe(static_cast<std::uint8_t>(kind))) + "\n";
    }
    const std::string digest =
        base::sha256_hex({reinterpret_cast<const std::uint8_t*>(table.data()), table.size()});
    EXPECT_GOLDEN("c/arranger-core/tests/golden/catalog_groove_recipes.txt",
                  "sha256 " + digest + "\n" + render(catalog_groove_recipe(19)) + "\n");
}

}  // namespace
}  // namespace arranger
