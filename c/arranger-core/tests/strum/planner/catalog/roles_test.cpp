/*
 * Checks how a guitar role is turned into the cells of a bar and how a cell is turned into the
 * strings that sound. The tests follow that path: a base pattern is chosen by style kind or
 * recipe, reshaped by playing mode, possibly replaced by an authored or seeded figure, and then
 * resolved against a chord grip. Small builders create roles and grips, and two formatters turn
 * results into short text, so that expected values can be written as tables. The playing mode's
 * parity runs through it: odd modes pick single strings, even modes strum. No state is shared
 * between tests apart from one constant table of picking orders.
 */
#include "arranger/strum/planner/catalog/roles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/mix.hpp"

namespace arranger {
namespace {

using K = StyleKind;
using fret::StringState;

// The field names cross over here: the style kind goes into catalog_recipe, while the recipe
// number goes into texture. Recipe 0 is the default, so a role built with K::NoStyle and no third
// argument still has a recipe pattern.
GuitarRole role_of(StyleKind kind, std::uint8_t mode, std::uint8_t recipe = 0) {
    GuitarRole role;
    role.manifest.catalog_recipe = kind;
    role.configuration.playing_mode = mode;
    role.texture = recipe;
    return role;
}

// Cells in the tables' own notation: "0D0.0! 3U1.0"; a cell accented but
// not anchored (or the reverse) shows '?'.
std::string notation(const std::vector<CatalogCell>& cells) {
    std::string text;
    for (const CatalogCell& c : cells) {
        if (!text.empty()) text += ' ';
        // A direction other than kUpStroke prints as D. The text reads position, direction, stroke
        // type, string set, so 10U3.5 is position 10, up, type 3, set 5.
        text += std::to_string(c.position) + (c.direction == kUpStroke ? "U" : "D") +
                std::to_string(c.stroke_type) + "." + std::to_string(c.string_set);
        if (c.accent && c.anchored) text += '!';
        if (c.accent != c.anchored) text += '?';
    }
    return text;
}

std::vector<std::uint8_t> string_sets(const std::vector<CatalogCell>& cells) {
    std::vector<std::uint8_t> sets;
    for (const CatalogCell& c : cells) sets.push_back(c.string_set);
    return sets;
}

TEST(CatalogPatterns, StylePatternOfEveryKind) {
    // Cells per style kind, in catalog order.
    const std::uint8_t counts[kStyleKindCount] = {
        6, 6, 11, 5, 4, 4, 4, 4, 6, 8, 6, 12, 12, 6, 6, 6, 6, 6, 2, 4, 4, 4, 5, 3, 5, 4, 6,
        3, 4, 3,  4, 4, 4, 4, 8, 6, 3, 8, 5,  4,  8, 4, 4, 4, 4, 6, 6, 5, 6, 8, 2, 2, 3, 6,
    };
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        const auto kind = static_cast<K>(i);
        const auto cells = select_catalog_pattern(role_of(kind, kNoPlayingMode));
        EXPECT_EQ(cells.size(), counts[i]) << style_kind_id(kind);
        // Mode 0 and no mode must give the same style pattern, which lets later tests use either
        // one as the baseline.
        EXPECT_EQ(cells, select_catalog_pattern(role_of(kind, 0))) << style_kind_id(kind);
        // The '?' mark appears where accent and anchor disagree, so its absence shows that the two
        // flags coincide in the style patterns.
        EXPECT_EQ(notation(cells).find('?'), std::string::npos);
    }
    const std::map<K, std::string> samples = {
        {K::ModernPop, "0D0.0! 3U1.0 4D0.0 8D0.0! 10U1.0 14U1.0"},
        {K::HeavyMetal,
         "0D3.0! 2D3.0 3D3.0 4D3.0 6D3.0 7D3.0 8D0.0! 10D3.0 11D3.0 12D3.0 "
         "14D3.0 15D3.0"},
        {K::ThrashMetal,
         "0D3.0! 1D3.0 2D3.0 4U1.0! 5D3.0 6D3.0 8D0.0! 9D3.0 10D3.0 12U1.0! "
         "13D3.0 14D3.0"},
        {K::Soul, "2D0.0! 8U1.0!"},
        {K::Trap, "0D3.5! 6D3.3 11D3.0 14D3.5"},
        {K::NeoSoul, "0U1.0! 3D3.3 6D3.5 10D0.0!"},
        {K::Salsa, "0U1.0! 4U1.0 6U1.0 10U1.0! 12U1.0"},
        {K::World, "0D3.0! 3U1.0 6D3.3! 8D3.0 11U1.0 12D3.5!"},
    };
    for (const auto& [kind, text] : samples) {
        EXPECT_EQ(notation(select_catalog_pattern(role_of(kind, kNoPlayingMode))), text)
            << style_kind_id(kind);
    }
}

TEST(CatalogPatterns, RecipePatternWithoutStyleKind) {
    // The index is the recipe number and the value is the style kind whose pattern that recipe
    // borrows. Two recipes may share one: 6 and 10 both lead to House.
    const K by_recipe[kGuitarRecipeCount] = {
        K::ModernPop,
        K::ClassicRock,
        K::TraditionalBlues,
        K::Funk,
        K::Swing,
        K::Country,
        K::House,
        K::BossaNova,
        K::Cinematic,
        K::SynthPop,
        K::House,
        K::Techno,
        K::DrumAndBass,
        K::Ambient,
        K::HardRock,
        K::Punk,
        K::HeavyMetal,
        K::GrooveMetal,
        K::ProgressiveMetal,
        K::Bebop,
        K::Trap,
        K::Bluegrass,
        K::Samba,
        K::Salsa,
        K::Classical,
        K::Orchestral,
        K::World,
    };
    for (std::uint8_t recipe = 0; recipe < kGuitarRecipeCount; ++recipe) {
        EXPECT_EQ(select_catalog_pattern(role_of(K::NoStyle, kNoPlayingMode, recipe)),
                  select_catalog_pattern(role_of(by_recipe[recipe], kNoPlayingMode)))
            << int{recipe};
        // Modes 2 and 4 leave a recipe pattern as it is.
        EXPECT_EQ(select_catalog_pattern(role_of(K::NoStyle, 2, recipe)),
                  select_catalog_pattern(role_of(K::NoStyle, 0, recipe)));
    }
    // A style kind wins over the recipe.
    EXPECT_EQ(notation(select_catalog_pattern(role_of(K::Soul, kNoPlayingMode, 26))),
              "2D0.0! 8U1.0!");
}

TEST(CatalogPatterns, ArpeggiosByRecipe) {
    const std::map<char, std::string> patterns = {
        {'A', "2D3.0! 4D3.2 6D3.5 10D3.3! 12D3.4 14D3.1"},
        {'B', "0D3.0! 2D3.3 4D3.5 6D3.1 8D3.4! 10D3.2 12D3.5 14D3.3"},
        {'C', "0D3.0! 3D3.2 6D3.5 8D3.3! 11D3.4 14D3.1"},
        {'D', "0D3.0! 2D3.1 4D3.2 8D3.3! 10D3.4 12D3.5"},
        {'E', "0D3.0! 2D3.2 4D3.3 6D3.5 8D3.4! 10D3.3 12D3.2 14D3.1"},
    };
    // One letter per recipe, naming an entry of the table above: recipe 0 plays E, recipe 3 plays
    // A, recipe 7 plays C. The array also holds the terminating zero, hence the minus one in the
    // length check, which must pass before the loop indexes by recipe.
    const char by_recipe[] = "EEEAABACDEAEEDEEEEEAEBCCEDC";
    ASSERT_EQ(sizeof(by_recipe) - 1, kGuitarRecipeCount);
    for (std::uint8_t recipe = 0; recipe < kGuitarRecipeCount; ++recipe) {
        // Mode 1 reads the recipe even when the role has a style kind.
        EXPECT_EQ(notation(select_catalog_pattern(role_of(K::ModernPop, 1, recipe))),
                  patterns.at(by_recipe[recipe]))
            << int{recipe};
    }
}

// Picking orders of modes 3 and 5 as the tables write them.
const std::map<std::string, std::vector<K>>& style_orders() {
    // The key is a cycle of string sets, one digit per cell, and the value lists the kinds that
    // share it. Building the map once in a local static spares the repeated calls in the test
    // below.
    static const std::map<std::string, std::vector<K>> orders = {
        {"032153", {K::ModernPop}},
        {"024135", {K::PopRock, K::LatinJazz, K::World}},
        {"05350353035", {K::SynthPop}},
        {"02435", {K::IndiePop, K::Folk}},
        {"0245", {K::Ballad, K::ContemporaryRnB, K::House, K::FolkRock}},
        {"0243", {K::ClassicRock}},
        {"0425", {K::Alternative, K::Funk, K::Ska}},
        {"0352", {K::IndieRock, K::NeoSoul}},
        {"003104", {K::HardRock}},
        {"02451245", {K::Punk}},
        {"013045", {K::GarageRock}},
        {"003004113115", {K::HeavyMetal}},
        {"024135024135", {K::ThrashMetal}},
        {"003142", {K::GrooveMetal}},
        {"032054", {K::AlternativeMetal}},
        {"025134", {K::ProgressiveMetal, K::BossaNova}},
        {"035124", {K::TraditionalBlues}},
        {"025130", {K::BluesRock}},
        {"04", {K::Soul, K::Orchestral}},
        {"0315", {K::Motown, K::Trap, K::Country}},
        {"0325", {K::Swing}},
        {"03152", {K::Bebop}},
        {"025", {K::CoolJazz}},
        {"02534", {K::JazzFusion}},
        {"0345", {K::SmoothJazz}},
        {"042", {K::BoomBap}},
        {"053", {K::ModernHipHop}},
        {"0242", {K::Techno}},
        {"02351345", {K::Trance}},
        {"035214", {K::DrumAndBass}},
        {"035", {K::Downtempo, K::Ambient}},
        {"05351345", {K::Synthwave}},
        {"03503514", {K::Bluegrass}},
        {"0524", {K::Americana}},
        {"0534", {K::Reggae}},
        {"035142", {K::Samba}},
        {"03524", {K::Salsa}},
        {"034125", {K::LatinPop}},
        {"02351235", {K::Classical}},
        {"05", {K::Cinematic}},
    };
    return orders;
}

// Repeats the order until count cells are served, or cuts it short. "0245" over six cells gives 0
// 2 4 5 0 2, while "025134" over five gives 0 2 5 1 3. The order must not be empty, since its
// length is the divisor.
std::vector<std::uint8_t> cycled(const std::string& order, std::size_t count) {
    std::vector<std::uint8_t> sets;
    for (std::size_t c = 0; c < count; ++c) {
        sets.push_back(static_cast<std::uint8_t>(order[c % order.size()] - '0'));
    }
    return sets;
}

TEST(CatalogPatterns, PickingOrdersByStyle) {
    // A map silently drops a repeated key from its initializer, so this count catches an order
    // that was entered twice and lost its second list of kinds.
    EXPECT_EQ(style_orders().size(), 40u);
    std::set<K> seen;
    for (const auto& [order, kinds] : style_orders()) {
        for (const K kind : kinds) {
            // insert reports false for a kind listed under two orders. Together with the final
            // size check this proves that each style kind has exactly one order.
            EXPECT_TRUE(seen.insert(kind).second) << style_kind_id(kind);
            const auto base = select_catalog_pattern(role_of(kind, kNoPlayingMode));
            for (const std::uint8_t mode : {3, 5, 7}) {
                const auto cells = select_catalog_pattern(role_of(kind, mode));
                // The cells are compared index by index below, so a different length has to stop
                // the test first.
                ASSERT_EQ(cells.size(), base.size());
                EXPECT_EQ(string_sets(cells), cycled(order, cells.size()))
                    << style_kind_id(kind) << " mode " << int{mode};
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    // A picking order replaces just the stroke type and the string set. Position,
                    // direction and anchoring must come through from the base pattern, so the
                    // rhythm survives the change of mode.
                    EXPECT_EQ(cells[c].stroke_type, kStrokeSingle);
                    EXPECT_EQ(cells[c].position, base[c].position);
                    EXPECT_EQ(cells[c].direction, base[c].direction);
                    EXPECT_EQ(cells[c].anchored, base[c].anchored);
                }
            }
        }
    }
    EXPECT_EQ(seen.size(), kStyleKindCount);
    // Worked through: the base cells sit at 0D, 3U, 4D, 8D, 10U and 14U, and the order 0 3 2 1 5 3
    // is laid over them one by one, with every type set to 3.
    EXPECT_EQ(notation(select_catalog_pattern(role_of(K::ModernPop, 3))),
              "0D3.0! 3U3.3 4D3.2 8D3.1! 10U3.5 14U3.3");
}

TEST(CatalogPatterns, PickingOrdersByRecipe) {
    // These orders apply when no style kind is set and are not taken from the style whose rhythm
    // the recipe borrows. Recipe 0 has ModernPop's pattern but picks 024315, where ModernPop
    // itself picks 032153.
    const std::map<std::string, std::vector<std::uint8_t>> orders = {
        {"024315", {0, 1}},     {"035124", {2}},
        {"0325", {3, 4, 19}},   {"0315", {5, 20}},
        {"0534", {6, 10}},      {"035", {8, 13, 25}},
        {"05351345", {9}},      {"0242", {11}},
        {"035214", {12}},       {"02451245", {14, 15}},
        {"003004113115", {16}}, {"03503514", {21}},
        {"02351235", {24}},     {"025134", {7, 17, 18, 22, 23, 26}},
    };
    EXPECT_EQ(orders.size(), 14u);
    std::set<std::uint8_t> seen;
    for (const auto& [order, recipes] : orders) {
        for (const std::uint8_t recipe : recipes) {
            // As with the styles, a recipe listed twice fails here and a forgotten one fails the
            // size check after the loop.
            EXPECT_TRUE(seen.insert(recipe).second);
            const auto cells = select_catalog_pattern(role_of(K::NoStyle, 5, recipe));
            EXPECT_EQ(string_sets(cells), cycled(order, cells.size())) << int{recipe};
        }
    }
    EXPECT_EQ(seen.size(), kGuitarRecipeCount);
}

// The change concerns the anchored full strum on the bass. Folk has 8D0.0! in mode 0 and 8D3.0! in
// mode 2: the cell becomes a single pick on set 0 and the other cells stay as they are. FolkRock
// shows the same outcome in mode 6.
TEST(CatalogPatterns, FolkBassNoteInModesTwoAndFour) {
    EXPECT_EQ(notation(select_catalog_pattern(role_of(K::Folk, 2))),
              "0D3.0! 4U1.0 8D3.0! 12U1.0 14D3.5");
    EXPECT_EQ(notation(select_catalog_pattern(role_of(K::Americana, 4))),
              "0D3.0! 3D3.5 8U3.0! 12D0.0");
    EXPECT_EQ(notation(select_catalog_pattern(role_of(K::FolkRock, 6))),
              "0D3.0! 4U1.0 8D3.0! 12U1.0");
    // Other styles and other modes keep the pattern.
    EXPECT_EQ(select_catalog_pattern(role_of(K::Country, 2)),
              select_catalog_pattern(role_of(K::Country, kNoPlayingMode)));
    // The contrast to the first check: in mode 0 the cell at position 8 remains a full strum.
    EXPECT_EQ(notation(select_catalog_pattern(role_of(K::Folk, 0))),
              "0D3.0! 4U1.0 8D0.0! 12U1.0 14D3.5");
}

TEST(AdaptCellForMode, Table) {
    struct Case {
        K kind;
        // Column order matters when adding rows: recipe comes before mode here, while role_of
        // takes mode before recipe, and the call below swaps them back.
        std::uint8_t recipe, mode, type, set;
        StrokeChoice choice;
    };
    // Read a row as cell in, choice out. In odd modes type 0 becomes a pick on set 0 and type 1 a
    // pick on set 5, whatever set the cell named; type 2 survives in modes 1 and 3 but turns into
    // a pick on set 2 in modes 5 and 7. In even modes a type 3 cell becomes a strum again, and its
    // set chooses which: set 3 gives type 1, sets 0 and 2 give type 0.
    const Case cases[] = {
        // No mode: as written, whatever the cell.
        {K::ModernPop, 0, 8, 0, 4, {0, 4}},
        {K::ModernPop, 0, 8, 3, 0, {3, 0}},
        // Odd modes pick single strings.
        {K::ModernPop, 0, 1, 0, 4, {3, 0}},
        {K::ModernPop, 0, 3, 1, 0, {3, 5}},
        {K::ModernPop, 0, 3, 2, 4, {2, 4}},
        {K::ModernPop, 0, 1, 2, 4, {2, 4}},
        {K::ModernPop, 0, 5, 2, 4, {3, 2}},
        {K::ModernPop, 0, 7, 2, 4, {3, 2}},  // 7 reads as 5
        {K::ModernPop, 0, 5, 3, 4, {3, 4}},
        {K::ModernPop, 0, 3, 3, 0, {3, 0}},
        // Even modes strum.
        {K::ModernPop, 0, 0, 0, 4, {0, 4}},
        {K::ModernPop, 0, 2, 1, 3, {1, 3}},
        {K::ModernPop, 0, 4, 2, 1, {2, 1}},
        {K::ModernPop, 0, 0, 3, 3, {1, 3}},
        {K::ModernPop, 0, 2, 3, 2, {0, 2}},
        {K::ModernPop, 0, 0, 3, 0, {0, 0}},
        {K::ModernPop, 0, 2, 3, 0, {0, 0}},
        // A bass pick stays single for some recipes and styles in modes 2 and 4.
        {K::NoStyle, 2, 2, 3, 0, {3, 0}},
        {K::NoStyle, 26, 6, 3, 0, {3, 0}},
        {K::NoStyle, 2, 0, 3, 0, {0, 0}},
        {K::GarageRock, 1, 4, 3, 0, {3, 0}},
        {K::BluesRock, 1, 2, 3, 0, {3, 0}},
        {K::FolkRock, 1, 2, 3, 0, {3, 0}},
        {K::ClassicRock, 1, 2, 3, 0, {0, 0}},
        // Types 4 and up pass unchanged.
        {K::ModernPop, 0, 3, 4, 6, {4, 6}},
        {K::ModernPop, 0, 2, 4, 6, {4, 6}},
        {K::ModernPop, 0, 2, 7, 1, {7, 1}},
    };
    for (const Case& c : cases) {
        // The braces around the small integers in the message make them print as numbers; a
        // uint8_t would be streamed as a character.
        EXPECT_EQ(adapt_cell_for_mode(role_of(c.kind, c.mode, c.recipe), c.type, c.set), c.choice)
            << style_kind_id(c.kind) << " recipe " << int{c.recipe} << " mode " << int{c.mode}
            << " cell " << int{c.type} << "." << int{c.set};
    }
}

TEST(FigureFamily, StylesAndRecipes) {
    // Indexed by recipe. Family 15 does not occur in this table, so it can be reached here just
    // through a style kind of its own.
    const std::uint8_t by_recipe[kGuitarRecipeCount] = {
        0, 0, 2, 3, 4, 1, 5, 6, 14, 8, 5, 8, 11, 14, 9, 9, 10, 11, 11, 4, 14, 13, 6, 7, 12, 14, 6};
    for (std::uint8_t recipe = 0; recipe < kGuitarRecipeCount; ++recipe) {
        EXPECT_EQ(figure_family(role_of(K::NoStyle, 4, recipe)), by_recipe[recipe]);
        // A style without its own family takes its recipe's.
        EXPECT_EQ(figure_family(role_of(K::ModernPop, 4, recipe)), by_recipe[recipe]);
    }
    const std::map<K, std::uint8_t> own = {
        {K::Ballad, 12},  {K::GarageRock, 9},       {K::BluesRock, 2}, {K::Soul, 15},
        {K::Motown, 15},  {K::ContemporaryRnB, 15}, {K::NeoSoul, 15},  {K::Americana, 1},
        {K::FolkRock, 1}, {K::DrumAndBass, 8},
    };
    for (const auto& [kind, family] : own) {
        // Recipe 26 belongs to family 6, which no entry of the table above uses, so a match can
        // come from the style kind alone.
        EXPECT_EQ(figure_family(role_of(kind, 4, 26)), family) << style_kind_id(kind);
    }
}

// A role of a given figure family 0..=15.
GuitarRole family_role(std::uint8_t family, std::uint8_t mode) {
    // The inverse of the recipe table in the FigureFamily test, giving one recipe for each of
    // families 0 to 14: family 7 uses recipe 23, whose entry there is 7. A family above 15 would
    // read past the end.
    const std::uint8_t recipe_of_family[15] = {0, 5, 2, 3, 4, 6, 7, 23, 9, 14, 16, 12, 24, 21, 8};
    GuitarRole role = family == 15 ? role_of(K::Soul, mode, 8)
                                   : role_of(K::NoStyle, mode, recipe_of_family[family]);
    // Confirms the inverse at each use, so a change in the family mapping fails here with a clear
    // cause and not as a puzzling cell list later.
    EXPECT_EQ(figure_family(role), family);
    return role;
}

TEST(FigureCells, ListSizesOfEveryFamily) {
    // family, plain 1, fill 1, plain 2, fill 2
    const std::uint8_t pairs[16][5] = {
        {0, 8, 4, 7, 4},  {1, 8, 4, 8, 4},  {2, 8, 4, 7, 4},    {3, 4, 2, 4, 2},
        {4, 4, 3, 4, 3},  {5, 4, 2, 4, 2},  {6, 6, 3, 6, 3},    {7, 5, 3, 6, 3},
        {8, 8, 4, 8, 4},  {9, 8, 4, 8, 4},  {10, 12, 4, 10, 4}, {11, 6, 3, 6, 3},
        {12, 8, 4, 8, 4}, {13, 8, 4, 8, 4}, {14, 3, 2, 3, 2},   {15, 8, 3, 7, 3},
    };
    const std::uint8_t triples[16][5] = {
        {0, 6, 4, 6, 3},  {1, 6, 4, 6, 3},  {2, 6, 4, 6, 3},    {3, 4, 3, 4, 3},
        {4, 4, 3, 4, 3},  {5, 4, 2, 4, 2},  {6, 6, 3, 6, 3},    {7, 5, 3, 6, 3},
        {8, 8, 4, 8, 4},  {9, 8, 4, 8, 4},  {10, 12, 4, 10, 4}, {11, 6, 3, 6, 3},
        {12, 6, 4, 6, 4}, {13, 8, 4, 8, 4}, {14, 3, 2, 3, 2},   {15, 5, 3, 5, 3},
    };
    for (std::uint8_t family = 0; family < 16; ++family) {
        // Mode 5 is checked against the pair table and mode 4 against the triple table. Each row
        // decays to a pointer, so sizes[1] to sizes[4] are the four counts after the label.
        for (const auto& [mode, sizes] : {std::pair{std::uint8_t{5}, pairs[family]},
                                          std::pair{std::uint8_t{4}, triples[family]}}) {
            const GuitarRole role = family_role(family, mode);
            EXPECT_EQ(figure_cells(role, 1, false).size(), sizes[1]) << int{family};
            EXPECT_EQ(figure_cells(role, 1, true).size(), sizes[2]) << int{family};
            EXPECT_EQ(figure_cells(role, 2, false).size(), sizes[3]) << int{family};
            EXPECT_EQ(figure_cells(role, 2, true).size(), sizes[4]) << int{family};
            for (const bool fill : {false, true}) {
                for (const CatalogCell& cell : figure_cells(role, 1, fill)) {
                    // A plain figure may use the sixteen positions of a bar, while a fill is
                    // limited to the first eight and so covers half of one. A fill cell at
                    // position 8 or later would break that.
                    EXPECT_LT(cell.position, fill ? 8 : 16);
                }
            }
        }
    }
}

TEST(FigureCells, PairsBecomeSinglePicks) {
    // Family 1, variant 1: 0:0 2:3 4:6 6:5 8:0 10:2 12:6 14:4 / 0:6 2:5 4:3 6:2.
    const GuitarRole role = family_role(1, 5);
    // A pair holds a position and a string set; the rest is derived. Set 6 becomes type 4 and
    // other sets type 3. Bit 1 of the position makes an up stroke, so 2 and 6 go up while 4 goes
    // down. Positions 0 and 8 carry the accent. Thus 4:6 turns into 4D4.6 and 6:5 into 6U3.5.
    EXPECT_EQ(notation(figure_cells(role, 1, false)),
              "0D3.0! 2U3.3 4D4.6 6U3.5 8D3.0! 10U3.2 12D4.6 14U3.4");
    EXPECT_EQ(notation(figure_cells(role, 1, true)), "0D4.6! 2U3.5 4D3.3 6U3.2");
    // Family 10 borrows family 9's fills; family 0 plays the "other" rows.
    EXPECT_EQ(figure_cells(family_role(10, 7), 2, true), figure_cells(family_role(9, 7), 2, true));
    // Position 3 has bit 1 set and goes up, just like 6, 10 and 14; the accent at 8 stays even
    // though that cell is type 4.
    EXPECT_EQ(notation(figure_cells(family_role(0, 3), 2, false)),
              "0D3.0! 3U3.3 6U3.5 8D4.6! 10U3.4 12D3.2 14U3.3");
    // Family 4, variant 1: 2:2 6:4 10:3 13:5 (13 = bit 1 clear: down).
    EXPECT_EQ(notation(figure_cells(family_role(4, 5), 1, false)), "2U3.2 6U3.4 10U3.3 13D3.5");
}

// Unlike the pairs, these figures bring their own stroke type and stay on set 0 in the lists
// below. Direction goes with the type rather than the position: type 1 cells are up strokes and
// the others down, so position 2 can be 2D2.0 in one family and 2U1.0 in another.
TEST(FigureCells, TriplesStrumWithFamilyAccents) {
    // Families 3 and 5 accent the off-beat eighths.
    EXPECT_EQ(notation(figure_cells(family_role(3, 4), 1, false)), "2D2.0! 6U1.0! 10D2.0! 14U1.0!");
    // A fill keeps its family's accent rule: positions 2 and 6 are marked, and not 0 and 4.
    EXPECT_EQ(notation(figure_cells(family_role(5, 6), 2, true)), "2D2.0! 6U1.0!");
    // Others accent every half bar, and fills also position 4.
    EXPECT_EQ(notation(figure_cells(family_role(12, 4), 1, true)), "0D4.0! 2U1.0 4D2.0! 6U1.0");
    // In a plain figure the accents fall on 0 and 8 alone; position 4, accented in the fill above,
    // is unmarked here.
    EXPECT_EQ(notation(figure_cells(family_role(9, 2), 2, false)),
              "0D0.0! 3D3.0 4D2.0 6U1.0 8D0.0! 10D3.0 12D2.0 14U1.0");
    // Family 0 plain is the "other" row; families 1 and 2 fill with it.
    EXPECT_EQ(notation(figure_cells(family_role(0, 4), 1, false)),
              "0D0.0! 4D0.0 6U1.0 10U1.0 12D0.0 14U1.0");
    // The accent depends on position and not on direction, so the up stroke at 4 is marked.
    EXPECT_EQ(notation(figure_cells(family_role(2, 4), 2, true)), "0D4.0! 4U1.0! 6D2.0");
    // Family 13 borrows family 12's fills.
    EXPECT_EQ(figure_cells(family_role(13, 4), 1, true), figure_cells(family_role(12, 4), 1, true));
}

// The result is optional: an empty one means the role has no authored figure for that bar. The bar
// number matters through its parity in the cases below, so 0 and 2 stand for even bars and 1 and 3
// for odd ones.
TEST(AuthoredBarFigure, ModesSixAndSeven) {
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::ModernPop, 6), 4)),
              "0D0.0! 3U1.0 6D2.0! 10U1.0 12D0.0!");
    // An empty result differs from a base pattern. On odd bars this style has nothing authored at
    // all, whereas Salsa's even bars below return its base pattern as a real result.
    EXPECT_EQ(authored_bar_figure(role_of(K::ModernPop, 6), 5), std::nullopt);
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::ClassicRock, 6), 1)),
              "0D0.0! 4D0.0! 7U1.0 8D0.0! 12D2.0");
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::ClassicRock, 6), 2)),
              "0D0.0! 4D0.0! 6D2.0 8D0.0! 14D0.0");
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::Salsa, 6), 3)),
              "2D2.0! 4U1.0 8D2.0! 10U1.0 14D2.0!");
    // Salsa has no even figure: its base pattern.
    EXPECT_EQ(authored_bar_figure(role_of(K::Salsa, 6), 0),
              select_catalog_pattern(role_of(K::Salsa, 6)));
    // These two styles play the same figure on both parities, so both bars are compared with one
    // text.
    for (const std::uint64_t bar : {0u, 1u}) {
        EXPECT_EQ(notation(*authored_bar_figure(role_of(K::Reggae, 6), bar)),
                  "2U1.0! 6D2.0! 10U1.0! 14D2.0!");
        EXPECT_EQ(notation(*authored_bar_figure(role_of(K::Ska, 6), bar)),
                  "2U1.0! 6D0.0! 10U1.0! 14D0.0!");
    }
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::Country, 6), 0)),
              "0D3.0! 4D2.0! 6U1.0 8D4.0! 12D0.0! 14U1.0");
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::Swing, 6), 0)),
              "0D2.0 4D2.0! 8D2.0 12D2.0!");
    // Twelve figures in all: ska's repeats its own pattern on both parities,
    // so it is not told apart here, while reggae counts twice.
    std::size_t figures = 0;
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        const GuitarRole role = role_of(static_cast<K>(i), 6);
        for (const std::uint64_t bar : {0u, 1u}) {
            const auto cells = authored_bar_figure(role, bar);
            // An empty result and a fallback to the base pattern are both left out, so the sum
            // covers figures that really differ from the role's own pattern.
            if (cells && *cells != select_catalog_pattern(role)) ++figures;
        }
    }
    EXPECT_EQ(figures, 12u);

    // Folk has no figure: its base pattern (bass note included) on even bars.
    EXPECT_EQ(notation(*authored_bar_figure(role_of(K::Folk, 6), 2)),
              "0D3.0! 4U1.0 8D3.0! 12U1.0 14D3.5");
    EXPECT_EQ(authored_bar_figure(role_of(K::Folk, 6), 3), std::nullopt);

    // Mode 7: the base pattern on even bars except for the quiet styles.
    EXPECT_EQ(authored_bar_figure(role_of(K::ModernPop, 7), 2),
              select_catalog_pattern(role_of(K::ModernPop, 7)));
    EXPECT_EQ(authored_bar_figure(role_of(K::ModernPop, 7), 3), std::nullopt);
    // Bar 0 is the bar on which other styles would return their base pattern in mode 7, so an
    // empty result shows the exception.
    for (const K quiet : {K::Ballad, K::Folk, K::Classical, K::Orchestral, K::Ambient}) {
        EXPECT_EQ(authored_bar_figure(role_of(quiet, 7), 0), std::nullopt);
    }
    // Other modes and roles without a style kind have none.
    EXPECT_EQ(authored_bar_figure(role_of(K::ModernPop, 4), 0), std::nullopt);
    EXPECT_EQ(authored_bar_figure(role_of(K::ModernPop, 8), 0), std::nullopt);
    // Mode 6 on an even bar yields a figure for many styles, so the missing style kind is what
    // makes this empty.
    EXPECT_EQ(authored_bar_figure(role_of(K::NoStyle, 6, 0), 0), std::nullopt);
}

// The seeded figure choice of a bar, drawn here from the mixer directly.
std::uint64_t choice_of(std::uint64_t seed, std::uint64_t bar) {
    const std::uint64_t key = seed ^ 0x23AB19A8000000ULL ^ ((bar / 4) * 0x9E3779B97F4A7C15ULL);
    const double u = static_cast<double>(base::mix(key) >> 11) * 0x1.0p-53;
    return static_cast<std::uint64_t>(std::floor(3.0 * u));
}

TEST(BarFigure, HashedChoiceForCustomStyles) {
    std::set<std::uint64_t> choices;
    for (const std::uint64_t seed : {0x1234ULL, 0xFEEDFACECAFEULL, 7ULL}) {
        for (const std::uint8_t mode : {4, 5, 6, 7}) {
            // Without a style kind there is no authored figure, even in modes 6 and 7, so the
            // seeded choice is what decides in this loop.
            GuitarRole role = role_of(K::NoStyle, mode, 7);
            role.configuration.seed = seed;
            for (std::uint64_t bar = 0; bar < 16; ++bar) {
                const std::uint64_t drawn = choice_of(seed, bar);
                choices.insert(drawn);
                // Parity shifts the draw, so neighbouring bars differ within a group of four. A
                // draw of 1 gives figure 1 on even bars and figure 2 on odd ones; a draw of 2
                // gives figure 2 and then, as 3 % 3 is 0, the base pattern.
                const std::uint64_t c = (bar % 2 + drawn) % 3;
                const auto expected = c == 0
                                          ? select_catalog_pattern(role)
                                          : figure_cells(role, static_cast<std::uint8_t>(c), false);
                EXPECT_EQ(bar_figure(role, bar), expected) << seed << " bar " << bar;
                // A fill has no base pattern to fall back on, so remainders 0 and 1 both take
                // variant 1 and just 2 takes variant 2. With a draw of 2 on an odd bar f is 3, its
                // remainder 0 and the variant 1.
                const std::uint64_t f = bar % 2 + drawn;
                EXPECT_EQ(fill_figure(role, bar), figure_cells(role, f % 3 < 2 ? 1 : 2, true))
                    << seed << " bar " << bar;
            }
        }
    }
    // Three seeds with four groups of bars give twelve draws; if they were all equal, the
    // comparisons above would cover just part of the choices.
    EXPECT_GT(choices.size(), 1u);  // the draw varies
    // An authored figure comes first.
    EXPECT_EQ(bar_figure(role_of(K::Reggae, 6), 1), *authored_bar_figure(role_of(K::Reggae, 6), 1));
}

HarmonicEntry entry_of(std::initializer_list<std::pair<int, int>> frets) {
    // (string, fret) pairs; fret 0 open; other strings muted. Standard tuning.
    HarmonicEntry entry;
    // MIDI pitches of the open strings from low E2 to high E4. A sounding pitch is the open one
    // plus the fret: string 3 at fret 2 is 55 + 2 = 57, or A3.
    const std::uint8_t open[6] = {40, 45, 50, 55, 59, 64};
    for (const auto& [string, fret] : frets) {
        entry.fingering[string] =
            fret == 0 ? StringState::open() : StringState::fretted(static_cast<std::uint8_t>(fret));
        entry.pitches[string] = static_cast<std::uint8_t>(open[string] + fret);
    }
    return entry;
}

// Keeps the order of the list, so comparing this text also checks the order in which a stroke
// crosses the strings.
std::string strings_of(const std::vector<StrokeString>& strings) {
    std::string text;
    for (const StrokeString& s : strings) {
        if (!text.empty()) text += ' ';
        text += std::to_string(s.string) + "@" + std::to_string(s.fret);
    }
    return text;
}

TEST(SelectStrokeStrings, SmallChords) {
    const HarmonicEntry none = entry_of({});
    const HarmonicEntry one = entry_of({{3, 2}});
    const HarmonicEntry two = entry_of({{1, 0}, {4, 3}});
    struct Case {
        const HarmonicEntry* entry;
        std::uint8_t kind, set;
        std::string strings;
    };
    // Kind 3 turns the set into an index among the n sounding strings: set x (n - 1) div 5. With
    // two strings, set 4 gives 4 div 5 = 0, the lower one, and set 5 gives 1, the upper one. Kinds
    // 1 and 2 find nothing on a single string, while kinds 0, 3 and 4 still play it. With no
    // sounding strings each kind returns an empty list.
    const Case cases[] = {
        {&none, 0, 0, ""},       {&none, 1, 0, ""},   {&none, 2, 0, ""},       {&none, 3, 5, ""},
        {&none, 4, 0, ""},       {&one, 0, 0, "3@2"}, {&one, 1, 0, ""},        {&one, 2, 0, ""},
        {&one, 3, 5, "3@2"},     {&one, 4, 0, "3@2"}, {&two, 0, 0, "1@0 4@3"}, {&two, 1, 0, "4@3"},
        {&two, 2, 0, "1@0 4@3"}, {&two, 3, 0, "1@0"}, {&two, 3, 4, "1@0"},     {&two, 3, 5, "4@3"},
        {&two, 4, 0, "1@0"},  // 45 to 62 is neither an octave nor a fifth
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings_of(select_stroke_strings(*c.entry, c.kind, c.set, kDownStroke)),
                  c.strings)
            << "kind " << int{c.kind} << " set " << int{c.set} << " on "
            << (c.entry == &none  ? 0
                : c.entry == &one ? 1
                                  : 2)
            << " strings";
    }
}

TEST(SelectStrokeStrings, Chords) {
    // Four sounding strings: D major on the top four.
    const HarmonicEntry d = entry_of({{2, 0}, {3, 2}, {4, 3}, {5, 2}});
    EXPECT_EQ(strings_of(select_stroke_strings(d, 0, 0, kDownStroke)), "2@0 3@2 4@3 5@2");
    // An up stroke meets the same strings from the top, so the list is reversed and not
    // reselected.
    EXPECT_EQ(strings_of(select_stroke_strings(d, 0, 0, kUpStroke)), "5@2 4@3 3@2 2@0");
    // Kind 1 takes the upper half: two of four strings here, one of two and none of one in the
    // test above. Kind 2 below takes the middle pair, indices 1 and 2 of four.
    EXPECT_EQ(strings_of(select_stroke_strings(d, 1, 0, kDownStroke)), "4@3 5@2");
    EXPECT_EQ(strings_of(select_stroke_strings(d, 1, 0, kUpStroke)), "5@2 4@3");
    EXPECT_EQ(strings_of(select_stroke_strings(d, 2, 0, kDownStroke)), "3@2 4@3");
    EXPECT_EQ(strings_of(select_stroke_strings(d, 3, 2, kDownStroke)), "3@2");  // 2 x 3 div 5 = 1
    EXPECT_EQ(strings_of(select_stroke_strings(d, 3, 5, kDownStroke)), "5@2");
    EXPECT_EQ(strings_of(select_stroke_strings(d, 3, 6, kDownStroke)), "5@2");  // held to the top
    EXPECT_EQ(strings_of(select_stroke_strings(d, 4, 0, kDownStroke)),
              "3@2");  // A3 a fifth over D3
    // A kind outside the known range plays the full grip, just like kind 0.
    EXPECT_EQ(strings_of(select_stroke_strings(d, 9, 0, kDownStroke)), "2@0 3@2 4@3 5@2");
    // Set 5 is always the highest sounding string.
    const std::pair<HarmonicEntry, std::uint8_t> highest[] = {
        {entry_of({{0, 3}, {1, 2}, {2, 0}, {3, 0}, {4, 0}, {5, 3}}), 5},
        {entry_of({{1, 3}, {2, 2}, {3, 0}}), 3},
        {entry_of({{4, 1}, {5, 0}}), 5},
        {entry_of({{2, 5}}), 2},
    };
    for (const auto& [entry, string] : highest) {
        const auto top = select_stroke_strings(entry, 3, 5, kDownStroke);
        // top[0] below is valid just when something was selected, so an empty list has to stop the
        // test.
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].string, string);
    }
    // Six strings: the middle two are indices 2 and 3.
    const HarmonicEntry g = entry_of({{0, 3}, {1, 2}, {2, 0}, {3, 0}, {4, 0}, {5, 3}});
    EXPECT_EQ(strings_of(select_stroke_strings(g, 2, 0, kDownStroke)), "2@0 3@0");
    EXPECT_EQ(strings_of(select_stroke_strings(g, 3, 3, kDownStroke)), "3@0");  // 3 x 5 div 5
}

TEST(SelectStrokeStrings, RootFifthOfEMajor) {
    // Open E major: E2, B2 (fifth), E3, G#3, B3, E4.
    HarmonicEntry e = entry_of({{0, 0}, {1, 2}, {2, 2}, {3, 1}, {4, 0}, {5, 0}});
    // Searching upward from the bass E2 = 40, string 1 at fret 2 is 47, seven semitones higher,
    // and is taken before the octave on string 2 is reached. The stroke plays that string alone,
    // without the bass.
    EXPECT_EQ(strings_of(select_stroke_strings(e, 4, 0, kDownStroke)), "1@2");
    // Without the A string the D string's octave qualifies.
    e.fingering[1] = StringState::muted();
    // A grip keeps fingering and pitch separately, so muting a string means clearing both. Then
    // string 2 at 50 + 2 = 52 is the first match, twelve semitones above 40.
    e.pitches[1].reset();
    EXPECT_EQ(strings_of(select_stroke_strings(e, 4, 0, kDownStroke)), "2@2");
    // A grip with no octave or fifth over its bass plays the bass.
    const HarmonicEntry thirds = entry_of({{0, 0}, {3, 1}});  // E2 and G#3
    // G#3 is 56, sixteen semitones above 40, so neither interval fits and the bass string itself
    // is returned.
    EXPECT_EQ(strings_of(select_stroke_strings(thirds, 4, 0, kUpStroke)), "0@0");
}

TEST(FigureLetsRing, ByModeAndFamily) {
    // The three strokes differ in stroke type and string set alone: a pick on an upper set, a pick
    // on the bass set, and a root-fifth stroke.
    const CatalogStroke single{0, kStrokeSingle, 2, kDownStroke, 0, 0, 0};
    const CatalogStroke bass{0, kStrokeSingle, 0, kDownStroke, 0, 0, 0};
    const CatalogStroke root_fifth{0, kStrokeRootFifth, 6, kDownStroke, 0, 0, 0};
    for (const std::uint8_t mode : {0, 2, 4, 6, 8}) {
        EXPECT_FALSE(figure_lets_ring(family_role(1, mode), single)) << int{mode};
    }
    // Family 3 is used because it does not ring in modes 5 and 7 below, so ringing here shows that
    // modes 1 and 3 do not go by the family.
    for (const std::uint8_t mode : {1, 3}) {
        EXPECT_TRUE(figure_lets_ring(family_role(3, mode), single)) << int{mode};
    }
    for (const std::uint8_t mode : {5, 7}) {
        // This list, families 6 and 7, and the list that rings together name each of the sixteen
        // families once; a new family has to join one of them.
        for (const std::uint8_t family : {3, 4, 5, 9, 10, 11}) {
            EXPECT_FALSE(figure_lets_ring(family_role(family, mode), single)) << int{family};
        }
        for (const std::uint8_t family : {6, 7}) {
            // In these two families the answer depends on the stroke as well: an upper string is
            // cut off, while the bass and the root-fifth string ring on.
            EXPECT_FALSE(figure_lets_ring(family_role(family, mode), single));
            EXPECT_TRUE(figure_lets_ring(family_role(family, mode), bass));
            EXPECT_TRUE(figure_lets_ring(family_role(family, mode), root_fifth));
        }
        for (const std::uint8_t family : {0, 1, 2, 8, 12, 13, 14, 15}) {
            EXPECT_TRUE(figure_lets_ring(family_role(family, mode), single)) << int{family};
        }
    }
}

TEST(GestureMatchesFigure, Rules) {
    // Sounding strings 1..5 of an open C major: C3 (1), E3 (2), G3 (3), C4 (4), E4 (5).
    const HarmonicEntry c = entry_of({{1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}});
    using S = std::vector<std::uint8_t>;
    struct Case {
        std::uint8_t family, mode;
        S strings;
        bool matches;
    };
    // Families 1 and 13 accept a lone bass string in even modes and family 3 does not. For groups,
    // "neighbours" counts sounding strings: 1 and 3 fail because string 2 sounds between them, 0
    // and 1 fail because string 0 is muted, and the repeated 2, 2 fails although the string itself
    // sounds.
    const Case cases[] = {
        // Only the figure modes accept.
        {1, 0, S{1, 2, 3}, false},
        {1, 3, S{2}, false},
        {1, 8, S{1, 2}, false},
        // Odd modes: one sounding string.
        {1, 5, S{3}, true},
        {1, 7, S{0}, false},  // muted
        {1, 5, S{2, 3}, false},
        // Even modes, one string: the bass or the root-fifth string, for the bass families.
        {1, 4, S{1}, true},
        {1, 6, S{3}, true},  // G3 a fifth over C3
        {1, 4, S{2}, false},
        {3, 4, S{1}, false},  // not a bass family
        {13, 6, S{1}, true},
        // Even modes, several strings: neighbours among the sounding strings.
        {3, 4, S{1, 2, 3}, true},
        {3, 4, S{3, 2}, true},  // a set: order of play does not count
        {3, 6, S{4, 5}, true},
        {3, 4, S{1, 3}, false},
        {3, 4, S{0, 1}, false},
        {3, 4, S{1, 2, 3, 4, 5}, true},
        {3, 4, S{2, 2}, false},
        {3, 4, S{}, false},
    };
    for (const Case& k : cases) {
        // The conditional in the message mixes -1 with a uint8_t, so its type is int and the
        // string prints as a number, with -1 for an empty gesture.
        EXPECT_EQ(gesture_matches_figure(family_role(k.family, k.mode), c, k.strings), k.matches)
            << "family " << int{k.family} << " mode " << int{k.mode} << " first "
            << (k.strings.empty() ? -1 : k.strings[0]);
    }
    // A grip without sounding strings matches nothing.
    EXPECT_FALSE(gesture_matches_figure(family_role(1, 4), entry_of({}), S{0}));
}

}  // namespace
}  // namespace arranger
