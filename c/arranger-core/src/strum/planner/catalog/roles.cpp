/*
 * Turns text tables of strum patterns, picking orders and figures into fixed arrays at compile
 * time, then picks and adapts them per role and bar. A malformed row, or a style or recipe missing
 * from an index, fails a static_assert. At run time a role is reduced to its style kind, its
 * recipe and its playing mode; the style wins where it has an entry. bar_figure asks for an
 * authored figure first and otherwise draws between the base pattern and two family variants;
 * fill_figure uses the same draw. select_stroke_strings finally maps a stroke onto the strings
 * that sound in a harmony entry.
 */
#include "arranger/strum/planner/catalog/roles.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/family.hpp"

namespace arranger {
namespace {

using K = StyleKind;

// ---------------------------------------------------------------------------
// Notation. The tables below are written as text and read at compile time:
//   cells     "0D0.0! 3U1.0": position, D (down) or U (up), stroke type '.'
//             string set, and '!' for an accented, anchored cell;
//   pairs     "2:4 6:2": position ':' string set (single picks);
//   triples   "0:3 4:1": position ':' stroke type (string set 0);
//   orders    "0,3,2,5": string sets.
// A row that fails to read stops the build (see the static_asserts).

inline constexpr std::size_t kMaxCells = 16;

// Fixed capacity lets a parsed row live in a constexpr table. Entries at or past count are default
// cells and not part of the pattern, so readers stop at count. An empty Cells still says valid; it
// is parse_cells that turns an empty row into an invalid one.
struct Cells {
    std::array<CatalogCell, kMaxCells> items{};
    std::uint8_t count = 0;
    bool valid = true;
};

// One entry of a figure list. The value is a string set in the pair lists and a stroke type in the
// triple lists, so its meaning depends on which table the list came from.
struct Point {
    std::uint8_t position = 0;
    std::uint8_t value = 0;
};

// Same layout and rules as Cells: entries past count are padding, and valid is the outcome of the
// parse.
struct Points {
    std::array<Point, kMaxCells> items{};
    std::uint8_t count = 0;
    bool valid = true;
};

// A cycle of string sets. A parsed order is valid with at least one entry, which
// select_catalog_pattern relies on when it takes an index modulo count.
struct Order {
    std::array<std::uint8_t, kMaxCells> sets{};
    std::uint8_t count = 0;
    bool valid = true;
};

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number at `at`, advancing it; false when there is none.
constexpr bool read_number(std::string_view text, std::size_t& at, std::uint8_t& value) {
    if (at >= text.size() || !is_digit(text[at])) return false;
    unsigned number = 0;
    while (at < text.size() && is_digit(text[at])) {
        number = number * 10 + static_cast<unsigned>(text[at] - '0');
        // The test runs after each digit, so the accumulator stays small however long the digit
        // run is: "300" passes 3 and 30 and fails at 300. On failure the cursor may already have
        // moved, so callers give up on the whole row rather than try another reading.
        if (number > 255) return false;
        ++at;
    }
    value = static_cast<std::uint8_t>(number);
    return true;
}

// Moves the cursor on a match and leaves it alone on a mismatch. That makes it usable both for
// required separators and as a test for the optional '!' in a cell.
constexpr bool read_char(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

// Positions strictly ascending and below `limit`.
template <typename Item>
constexpr bool ascending(const std::array<Item, kMaxCells>& items, std::uint8_t count,
                         std::uint8_t limit) {
    for (std::uint8_t i = 0; i < count; ++i) {
        if (items[i].position >= limit) return false;
        // Equality fails too, so two entries at one position are rejected along with entries out
        // of order.
        if (i > 0 && items[i - 1].position >= items[i].position) return false;
    }
    return true;
}

// Reads one cell per pass: "3U1.0" gives position 3, an up stroke, stroke type 1 and string set 0.
// Any error returns an invalid result at once instead of a partial pattern, and the static_asserts
// on the parsed tables turn that into a build failure.
constexpr Cells parse_cells(std::string_view text) {
    Cells cells;
    std::size_t at = 0;
    while (at < text.size()) {
        // Tested before a cell is read, so a seventeenth cell fails the row instead of being
        // written past the array.
        if (cells.count == kMaxCells) return Cells{.valid = false};
        CatalogCell cell;
        // The second condition makes sure a character is left for the direction, since the next
        // statement indexes the text without a test of its own.
        if (!read_number(text, at, cell.position) || at >= text.size()) {
            return Cells{.valid = false};
        }
        const char direction = text[at++];
        if (direction != 'D' && direction != 'U') return Cells{.valid = false};
        cell.direction = direction == 'U' ? kUpStroke : kDownStroke;
        if (!read_number(text, at, cell.stroke_type) || !read_char(text, at, '.') ||
            !read_number(text, at, cell.string_set)) {
            return Cells{.valid = false};
        }
        // One mark sets both flags; the notation has no way to accent a cell without anchoring it.
        if (read_char(text, at, '!')) cell.accent = cell.anchored = 1;
        // String set 6 passes here although picking orders stop at 5: figure pairs use 6 as the
        // root-or-fifth marker, and a single pick with a larger set is held to the highest string.
        if (cell.stroke_type > kStrokeRootFifth || cell.string_set > 6) {
            return Cells{.valid = false};
        }
        cells.items[cells.count++] = cell;
        if (at < text.size() && !read_char(text, at, ' ')) return Cells{.valid = false};
    }
    // A row without cells is an error, which also catches table entries left out at the end of an
    // array. Positions run from 0 to 15 within the bar.
    cells.valid = cells.count > 0 && ascending(cells.items, cells.count, 16);
    return cells;
}

// Shared by both figure tables. The caller sets limit to 16 for a whole bar or 8 for a fill, and
// max_value to the largest string set or stroke type the table may hold. "2:4 6:2" yields (2, 4)
// and (6, 2).
constexpr Points parse_points(std::string_view text, std::uint8_t limit, std::uint8_t max_value) {
    Points points;
    std::size_t at = 0;
    while (at < text.size()) {
        if (points.count == kMaxCells) return Points{.valid = false};
        Point point;
        if (!read_number(text, at, point.position) || !read_char(text, at, ':') ||
            !read_number(text, at, point.value) || point.value > max_value) {
            return Points{.valid = false};
        }
        points.items[points.count++] = point;
        if (at < text.size() && !read_char(text, at, ' ')) return Points{.valid = false};
    }
    points.valid = points.count > 0 && ascending(points.items, points.count, limit);
    return points;
}

// Unlike cells and points, an order is a sequence and not a timeline, so values may repeat and go
// down, as in "0,0,3,1,0,4". The root-or-fifth marker 6 is refused, because each entry becomes a
// plain single pick.
constexpr Order parse_order(std::string_view text) {
    Order order;
    std::size_t at = 0;
    while (at < text.size()) {
        if (order.count == kMaxCells) return Order{.valid = false};
        std::uint8_t set = 0;
        if (!read_number(text, at, set) || set > 5) return Order{.valid = false};
        order.sets[order.count++] = set;
        if (at < text.size() && !read_char(text, at, ',')) return Order{.valid = false};
    }
    order.valid = order.count > 0;
    return order;
}

// Keeps the order of the texts, so the index of a parsed pattern equals the index of its source
// row.
template <std::size_t N>
constexpr std::array<Cells, N> parse_all_cells(const std::array<std::string_view, N>& texts) {
    std::array<Cells, N> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = parse_cells(texts[i]);
    return all;
}

template <std::size_t N>
constexpr bool all_valid(const std::array<Cells, N>& all) {
    for (const Cells& cells : all) {
        if (!cells.valid) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Style patterns, by style kind in catalog order.

constexpr std::array<std::string_view, kStyleKindCount> kStylePatternText{
    "0D0.0! 3U1.0 4D0.0 8D0.0! 10U1.0 14U1.0",                                  // modern_pop
    "0D0.0! 4D0.0 6U1.0 8D0.0! 12D0.0 14U1.0",                                  // pop_rock
    "0D3.0! 1D3.5 3D3.3 4D3.5 6D3.0 7D3.3 8D3.5! 10D3.3 11D3.0 12D3.3 14D3.5",  // synth_pop
    "2U1.0! 4D3.0 8D0.0! 11U1.0 14D3.5",                                        // indie_pop
    "0D3.0! 4D3.3 8D3.5! 12U1.0",                                               // ballad
    "0D0.0! 4D0.0 8D0.0! 12U1.0",                                               // classic_rock
    "0D0.0! 4U1.0 8D0.0! 14U1.0",                                               // alternative
    "0D0.0! 3U1.0 8D0.0! 11U1.0",                                               // indie_rock
    "0D0.0! 2D3.0 4D0.0 8D0.0! 10D3.0 12U1.0",                                  // hard_rock
    "0D0.0! 2D0.0 4D0.0 6U1.0 8D0.0! 10D0.0 12D0.0 14U1.0",                     // punk
    "0D0.0! 2D3.0 4D0.0 8D0.0! 12D0.0 14U1.0",                                  // garage_rock
    "0D3.0! 2D3.0 3D3.0 4D3.0 6D3.0 7D3.0 8D0.0! 10D3.0 11D3.0 12D3.0 14D3.0 15D3.0",  // heavy_metal
    "0D3.0! 1D3.0 2D3.0 4U1.0! 5D3.0 6D3.0 8D0.0! 9D3.0 10D3.0 12U1.0! 13D3.0 14D3.0",  // thrash_metal
    "0D3.0! 3U1.0 6D0.0! 8D3.0 10U1.0 12D0.0!",              // groove_metal
    "0D3.0! 2U1.0 6D0.0! 8D3.0 11U1.0 14D0.0!",              // alternative_metal
    "0D0.0! 3D3.0 6U1.0! 8D3.0 10D0.0! 13U1.0",              // progressive_metal
    "0D3.0! 2U1.0 4D0.0 8D3.0! 10U1.0 12D0.0",               // traditional_blues
    "0D3.0! 2D0.0 4U1.0 8D0.0! 10U1.0 12D3.0",               // blues_rock
    "2D0.0! 8U1.0!",                                         // soul
    "2U1.0! 6U1.0 10U1.0! 14U1.0",                           // funk
    "0D0.0! 4U1.0 8D3.0! 12U1.0",                            // motown
    "2D0.0! 7U1.0 10D0.0! 14U1.0",                           // swing
    "2D0.0! 5U1.0 10D0.0! 13U1.0 15U1.0",                    // bebop
    "0D0.0! 7U1.0 10D0.0!",                                  // cool_jazz
    "0D3.0! 3U1.0 6D3.5 10D0.0! 14D3.5",                     // jazz_fusion
    "0D0.0! 6U1.0 10D0.0! 14U1.0",                           // smooth_jazz
    "0D3.0! 3U1.0 6D0.0 8D3.0! 11U1.0 14U1.0",               // latin_jazz
    "0D3.0! 6U1.0 10D0.0!",                                  // boom_bap
    "0D3.5! 6D3.3 11D3.0 14D3.5",                            // trap
    "0D3.0! 7D3.5 12U1.0!",                                  // modern_hip_hop
    "0D0.0! 6U1.0 10U1.0! 14D3.5",                           // contemporary_rn_b
    "0U1.0! 3D3.3 6D3.5 10D0.0!",                            // neo_soul
    "2U1.0! 6U1.0! 10U1.0! 14U1.0!",                         // house
    "0D3.0! 4D3.0 8D3.0! 12D3.0",                            // techno
    "0D3.0! 2D3.5 4D3.3 6D3.5 8D3.0! 10D3.3 12D3.5 14D3.3",  // trance
    "0D3.0! 3U1.0 6D3.5! 8U1.0 11D3.0 14U1.0!",              // drum_and_bass
    "0D3.0! 5D3.3 10D3.5",                                   // downtempo
    "0D3.0! 3D3.5 4D3.3 7D3.5 8D3.0! 11D3.3 12D3.5 15D3.5",  // synthwave
    "0D3.0! 4U1.0 8D0.0! 12U1.0 14D3.5",                     // folk
    "0D3.0! 4U1.0 8D3.0! 12D0.0",                            // country
    "0D3.0! 2D3.3 4D3.5 6D3.0 8D3.3! 10D3.5 12D3.0 14D3.3",  // bluegrass
    "0D3.0! 3D3.5 8U1.0! 12D0.0",                            // americana
    "0D3.0! 4U1.0 8D0.0! 12U1.0",                            // folk_rock
    "2U1.0! 6U1.0! 10U1.0! 14U1.0!",                         // reggae
    "2U1.0! 6D0.0! 10U1.0! 14D0.0!",                         // ska
    "0D3.0! 3U1.0 6U1.0 8D3.0! 11U1.0 14U1.0",               // bossa_nova
    "0D3.0! 2U1.0 6U1.0 8D3.0! 12U1.0 14U1.0",               // samba
    "0U1.0! 4U1.0 6U1.0 10U1.0! 12U1.0",                     // salsa
    "0D3.0! 3U1.0 6D0.0 8D3.0! 11U1.0 14D0.0",               // latin_pop
    "0D3.0! 2D3.5 4D3.3 6D3.5 8D3.0! 10D3.3 12D3.5 14D3.3",  // classical
    "0D0.0! 8U1.0",                                          // orchestral
    "0D0.0! 12U1.0",                                         // cinematic
    "0D3.0! 6D3.3 10D3.5",                                   // ambient
    "0D3.0! 3U1.0 6D3.3! 8D3.0 11U1.0 12D3.5!",              // world
};
// The index is the numeric StyleKind, so the texts must follow the order of the enum. A missing
// row at the end leaves an empty text and fails the check below, but two swapped rows still build
// and give both styles the wrong pattern.
constexpr auto kStylePatterns = parse_all_cells(kStylePatternText);
static_assert(all_valid(kStylePatterns));

// The pattern of a recipe when the role has no style kind: a style's pattern.
constexpr std::array<StyleKind, kGuitarRecipeCount> kRecipePatternStyles{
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

// ---------------------------------------------------------------------------
// Arpeggio patterns (mode 1), by recipe; every cell a single down pick.

struct RecipeRow {
    // One text shared by several recipes. The same row type carries arpeggio cells in one table
    // and picking orders in another, so the table decides which parser applies.
    std::string_view text;
    std::array<std::uint8_t, 13> recipes;
    // Needed because 0 is a real recipe: the unused tail of recipes is filled with zeros, and
    // reading past count would claim recipe 0 again.
    std::uint8_t count;
};

// The five recipe lists together name recipes 0 to 26 once each. A new recipe has to be added to
// one of them, or the coverage check on the index fails.
constexpr std::array<RecipeRow, 5> kArpeggioRows{{
    {"2D3.0! 4D3.2 6D3.5 10D3.3! 12D3.4 14D3.1", {3, 4, 6, 10, 19}, 5},
    {"0D3.0! 2D3.3 4D3.5 6D3.1 8D3.4! 10D3.2 12D3.5 14D3.3", {5, 21}, 2},
    {"0D3.0! 3D3.2 6D3.5 8D3.3! 11D3.4 14D3.1", {7, 22, 23, 26}, 4},
    {"0D3.0! 2D3.1 4D3.2 8D3.3! 10D3.4 12D3.5", {8, 13, 25}, 3},
    {"0D3.0! 2D3.2 4D3.3 6D3.5 8D3.4! 10D3.3 12D3.2 14D3.1",
     {0, 1, 2, 9, 11, 12, 14, 15, 16, 17, 18, 20, 24},
     13},  // every other recipe
}};

// ---------------------------------------------------------------------------
// Picking orders (modes 3 and 5): by style kind, and by recipe for a role
// without a style kind.

struct StyleOrderRow {
    // The kinds are packed to the front and padded with kEnd; a row that uses all four places has
    // no terminator.
    std::string_view order;
    std::array<StyleKind, 4> kinds;
};

// Padding for the kind lists. index_styles stops there and so leaves its own slot unset, which
// means the coverage check would fail if this value were below kStyleKindCount. It therefore lies
// outside the style range and cannot equal a kind returned by style_kind.
constexpr StyleKind kEnd = K::NoStyle;

// For a role with a style, each order is as long as that style's base pattern, so the cycle comes
// out even: Ballad has four cells and plays sets 0, 2, 4, 5.
constexpr std::array<StyleOrderRow, 40> kStyleOrderRows{{
    {"0,3,2,1,5,3", {K::ModernPop, kEnd, kEnd, kEnd}},
    {"0,2,4,1,3,5", {K::PopRock, K::LatinJazz, K::World, kEnd}},
    {"0,5,3,5,0,3,5,3,0,3,5", {K::SynthPop, kEnd, kEnd, kEnd}},
    {"0,2,4,3,5", {K::IndiePop, K::Folk, kEnd, kEnd}},
    {"0,2,4,5", {K::Ballad, K::ContemporaryRnB, K::House, K::FolkRock}},
    {"0,2,4,3", {K::ClassicRock, kEnd, kEnd, kEnd}},
    {"0,4,2,5", {K::Alternative, K::Funk, K::Ska, kEnd}},
    {"0,3,5,2", {K::IndieRock, K::NeoSoul, kEnd, kEnd}},
    {"0,0,3,1,0,4", {K::HardRock, kEnd, kEnd, kEnd}},
    {"0,2,4,5,1,2,4,5", {K::Punk, kEnd, kEnd, kEnd}},
    {"0,1,3,0,4,5", {K::GarageRock, kEnd, kEnd, kEnd}},
    {"0,0,3,0,0,4,1,1,3,1,1,5", {K::HeavyMetal, kEnd, kEnd, kEnd}},
    {"0,2,4,1,3,5,0,2,4,1,3,5", {K::ThrashMetal, kEnd, kEnd, kEnd}},
    {"0,0,3,1,4,2", {K::GrooveMetal, kEnd, kEnd, kEnd}},
    {"0,3,2,0,5,4", {K::AlternativeMetal, kEnd, kEnd, kEnd}},
    {"0,2,5,1,3,4", {K::ProgressiveMetal, K::BossaNova, kEnd, kEnd}},
    {"0,3,5,1,2,4", {K::TraditionalBlues, kEnd, kEnd, kEnd}},
    {"0,2,5,1,3,0", {K::BluesRock, kEnd, kEnd, kEnd}},
    {"0,4", {K::Soul, K::Orchestral, kEnd, kEnd}},
    {"0,3,1,5", {K::Motown, K::Trap, K::Country, kEnd}},
    {"0,3,2,5", {K::Swing, kEnd, kEnd, kEnd}},
    {"0,3,1,5,2", {K::Bebop, kEnd, kEnd, kEnd}},
    {"0,2,5", {K::CoolJazz, kEnd, kEnd, kEnd}},
    {"0,2,5,3,4", {K::JazzFusion, kEnd, kEnd, kEnd}},
    {"0,3,4,5", {K::SmoothJazz, kEnd, kEnd, kEnd}},
    {"0,4,2", {K::BoomBap, kEnd, kEnd, kEnd}},
    {"0,5,3", {K::ModernHipHop, kEnd, kEnd, kEnd}},
    {"0,2,4,2", {K::Techno, kEnd, kEnd, kEnd}},
    {"0,2,3,5,1,3,4,5", {K::Trance, kEnd, kEnd, kEnd}},
    {"0,3,5,2,1,4", {K::DrumAndBass, kEnd, kEnd, kEnd}},
    {"0,3,5", {K::Downtempo, K::Ambient, kEnd, kEnd}},
    {"0,5,3,5,1,3,4,5", {K::Synthwave, kEnd, kEnd, kEnd}},
    {"0,3,5,0,3,5,1,4", {K::Bluegrass, kEnd, kEnd, kEnd}},
    {"0,5,2,4", {K::Americana, kEnd, kEnd, kEnd}},
    {"0,5,3,4", {K::Reggae, kEnd, kEnd, kEnd}},
    {"0,3,5,1,4,2", {K::Samba, kEnd, kEnd, kEnd}},
    {"0,3,5,2,4", {K::Salsa, kEnd, kEnd, kEnd}},
    {"0,3,4,1,2,5", {K::LatinPop, kEnd, kEnd, kEnd}},
    {"0,2,3,5,1,2,3,5", {K::Classical, kEnd, kEnd, kEnd}},
    {"0,5", {K::Cinematic, kEnd, kEnd, kEnd}},
}};

// Lengths here need not match the pattern. Recipe 1 borrows the four-cell ClassicRock pattern and
// uses the first four of its six entries, while recipe 19 has five Bebop cells for four entries
// and wraps to the first.
constexpr std::array<RecipeRow, 14> kRecipeOrderRows{{
    {"0,2,4,3,1,5", {0, 1}, 2},
    {"0,3,5,1,2,4", {2}, 1},
    {"0,3,2,5", {3, 4, 19}, 3},
    {"0,3,1,5", {5, 20}, 2},
    {"0,5,3,4", {6, 10}, 2},
    {"0,3,5", {8, 13, 25}, 3},
    {"0,5,3,5,1,3,4,5", {9}, 1},
    {"0,2,4,2", {11}, 1},
    {"0,3,5,2,1,4", {12}, 1},
    {"0,2,4,5,1,2,4,5", {14, 15}, 2},
    {"0,0,3,0,0,4,1,1,3,1,1,5", {16}, 1},
    {"0,3,5,0,3,5,1,4", {21}, 1},
    {"0,2,3,5,1,2,3,5", {24}, 1},
    {"0,2,5,1,3,4", {7, 17, 18, 22, 23, 26}, 6},  // every other recipe
}};

// Index of each style's (or recipe's) row, checked to cover every one once.
template <std::size_t Rows>
constexpr std::array<std::uint8_t, kGuitarRecipeCount> index_recipes(
    const std::array<RecipeRow, Rows>& rows) {
    std::array<std::uint8_t, kGuitarRecipeCount> index{};
    // 0xFF means no row yet. It serves both to spot duplicates and, in covers_all, to spot gaps,
    // so a table must have fewer than 256 rows and no row numbered 255.
    index.fill(0xFF);
    for (std::size_t r = 0; r < Rows; ++r) {
        for (std::uint8_t i = 0; i < rows[r].count; ++i) {
            const std::uint8_t recipe = rows[r].recipes[i];
            // An unknown or repeated recipe returns an index of zeros instead of a partial one,
            // which covers_all recognises as failure. The range test comes first because the
            // second test indexes the array with the same value.
            if (recipe >= kGuitarRecipeCount || index[recipe] != 0xFF) return {};
            index[recipe] = static_cast<std::uint8_t>(r);
        }
    }
    return index;
}

// The same check as index_recipes, but a row's list ends at kEnd instead of at a count.
constexpr std::array<std::uint8_t, kStyleKindCount> index_styles() {
    std::array<std::uint8_t, kStyleKindCount> index{};
    index.fill(0xFF);
    for (std::size_t r = 0; r < kStyleOrderRows.size(); ++r) {
        for (const StyleKind kind : kStyleOrderRows[r].kinds) {
            // Kinds placed after a kEnd would be ignored here and then show up as a gap in the
            // coverage check.
            if (kind == kEnd) break;
            const auto k = static_cast<std::size_t>(kind);
            if (index[k] != 0xFF) return {};
            index[k] = static_cast<std::uint8_t>(r);
        }
    }
    return index;
}

// Rejects both ways an index can fail: a gap left at 0xFF, and the all-zero result that stands for
// a bad or repeated entry. A table with one row for everything would look the same as the second
// case, so each indexed table needs at least two rows in use.
template <std::size_t N>
constexpr bool covers_all(const std::array<std::uint8_t, N>& index) {
    for (const std::uint8_t row : index) {
        if (row == 0xFF) return false;
    }
    // An empty (failed) index is all zeros: no row 0 covers everything.
    for (const std::uint8_t row : index) {
        if (row != 0) return true;
    }
    return false;
}

// These map a recipe or style to a row number, not to a pattern. Rows can be reordered freely
// because the indexes are rebuilt from the tables.
constexpr auto kArpeggioIndex = index_recipes(kArpeggioRows);
constexpr auto kRecipeOrderIndex = index_recipes(kRecipeOrderRows);
constexpr auto kStyleOrderIndex = index_styles();
static_assert(covers_all(kArpeggioIndex));
static_assert(covers_all(kRecipeOrderIndex));
static_assert(covers_all(kStyleOrderIndex));

// Parsed in row order, so a row number from kArpeggioIndex selects the parsed cells directly.
constexpr std::array<Cells, kArpeggioRows.size()> parse_arpeggios() {
    std::array<Cells, kArpeggioRows.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = parse_cells(kArpeggioRows[i].text);
    return all;
}
constexpr auto kArpeggios = parse_arpeggios();
static_assert(all_valid(kArpeggios));

// Orders are not stored in parsed form, so picking_order reads the same texts again at run time.
// This check is what lets it use the result without looking at valid.
constexpr bool orders_valid() {
    for (const StyleOrderRow& row : kStyleOrderRows) {
        if (!parse_order(row.order).valid) return false;
    }
    for (const RecipeRow& row : kRecipeOrderRows) {
        if (!parse_order(row.text).valid) return false;
    }
    return true;
}
static_assert(orders_valid());

// ---------------------------------------------------------------------------
// Figure families (figure modes).

struct FamilyStyles {
    // An index into the first dimension of FigureLists, so it must stay below kFigureFamilies. The
    // kinds are padded with kEnd, which a lookup may scan over because no role's style equals it.
    std::uint8_t family;
    std::array<StyleKind, 4> kinds;
};

// Styles with their own family; every other style takes its recipe's.
constexpr std::array<FamilyStyles, 6> kFamilyStyles{{
    {12, {K::Ballad, kEnd, kEnd, kEnd}},
    {9, {K::GarageRock, kEnd, kEnd, kEnd}},
    {2, {K::BluesRock, kEnd, kEnd, kEnd}},
    {15, {K::Soul, K::Motown, K::ContemporaryRnB, K::NeoSoul}},
    {1, {K::Americana, K::FolkRock, kEnd, kEnd}},
    {8, {K::DrumAndBass, kEnd, kEnd, kEnd}},
}};

// Indexed by recipe, with values from 0 to 14; family 15 is reached through kFamilyStyles alone. A
// style entry can differ from its recipe: a role with the DrumAndBass style has family 8, while
// recipe 12, which borrows that style's pattern, has family 11.
constexpr std::array<std::uint8_t, kGuitarRecipeCount> kRecipeFamilies{
    0, 0, 2, 3, 4, 1, 5, 6, 14, 8, 5, 8, 11, 14, 9, 9, 10, 11, 11, 4, 14, 13, 6, 7, 12, 14, 6,
};

// Families are 0 to 15. The "other" rows take index 16, which is why the list arrays have one slot
// more than there are families.
inline constexpr std::uint8_t kFigureFamilies = 16;
inline constexpr std::uint8_t kOtherFamily = kFigureFamilies;  // the "other" rows

// One figure row: a family's variant with its plain list (a bar) and its
// fill list (the last two beat groups). "as other" and "as family N" borrow
// the list of that row.
struct FigureRow {
    // Family and variant together are the key and may occur once per table. Rows may stand in any
    // order, since a reference is resolved by searching the table.
    std::uint8_t family;
    std::uint8_t variant;
    // Positions cover 0 to 15 here but 0 to 7 in the fill list, which counts from the start of the
    // fill and not of the bar.
    std::string_view plain;
    std::string_view fill;
};

// Pair lists (odd modes): position ':' string set.
constexpr std::array<FigureRow, 32> kPairRows{{
    {1, 1, "0:0 2:3 4:6 6:5 8:0 10:2 12:6 14:4", "0:6 2:5 4:3 6:2"},
    {1, 2, "0:0 2:2 4:6 6:4 8:0 10:5 12:6 14:3", "0:6 2:2 4:4 6:5"},
    {2, 1, "0:0 2:4 4:6 6:3 8:0 10:5 12:6 14:2", "0:6 2:4 4:3 6:2"},
    {2, 2, "0:0 2:2 4:6 8:0 10:4 12:6 14:5", "0:0 2:2 4:4 6:3"},
    {3, 1, "2:2 6:4 10:3 14:5", "2:4 6:2"},
    {3, 2, "2:5 5:3 10:4 14:2", "2:2 6:5"},
    {4, 1, "2:2 6:4 10:3 13:5", "0:3 3:5 6:2"},
    {4, 2, "0:0 5:3 10:5 14:2", "2:5 4:3 6:2"},
    {5, 1, "2:2 6:5 10:3 14:4", "2:4 6:2"},
    {5, 2, "2:5 6:3 10:4 14:2", "2:2 6:5"},
    {6, 1, "0:0 3:3 6:5 8:6 11:2 14:4", "0:6 3:5 6:3"},
    {6, 2, "0:0 2:4 6:2 8:6 10:3 14:5", "0:6 2:3 6:5"},
    {7, 1, "0:2 4:5 6:3 10:4 12:2", "0:3 2:5 6:2"},
    {7, 2, "0:3 2:5 6:2 8:4 12:3 14:5", "0:2 4:5 6:3"},
    {8, 1, "0:0 2:3 4:5 6:3 8:6 10:2 12:4 14:2", "0:0 2:4 4:3 6:5"},
    {8, 2, "0:0 3:5 4:2 7:4 8:6 11:3 12:5 15:3", "0:0 3:5 4:2 7:3"},
    {9, 1, "0:0 2:0 4:3 6:0 8:6 10:0 12:4 14:0", "0:0 2:3 4:0 6:5"},
    {9, 2, "0:0 3:2 4:0 6:4 8:6 10:0 12:3 14:5", "0:0 3:4 4:0 6:2"},
    {10, 1, "0:0 2:0 3:3 4:0 6:0 7:4 8:6 10:0 11:3 12:0 14:0 15:5", "as family 9"},
    {10, 2, "0:0 2:0 3:2 4:0 6:3 8:6 10:0 11:5 12:0 14:2", "as family 9"},
    {11, 1, "0:0 3:3 6:0 8:6 11:5 14:2", "0:0 3:4 6:2"},
    {11, 2, "0:0 2:4 5:2 8:6 10:3 13:5", "0:0 2:3 5:5"},
    {12, 1, "0:0 2:2 4:3 6:5 8:6 10:5 12:3 14:2", "0:6 2:5 4:4 6:2"},
    {12, 2, "0:0 2:5 4:3 6:4 8:6 10:2 12:4 14:3", "0:6 2:2 4:3 6:5"},
    {13, 1, "0:0 2:2 4:5 6:0 8:3 10:5 12:6 14:4", "0:6 2:4 4:5 6:3"},
    {13, 2, "0:0 2:4 4:5 6:0 8:2 10:5 12:6 14:3", "0:6 2:5 4:3 6:2"},
    {14, 1, "0:0 6:4 12:2", "0:3 6:5"},
    {14, 2, "0:0 4:5 10:3", "0:5 4:2"},
    {15, 1, "0:0 2:2 4:4 6:3 8:6 10:3 12:5 14:4", "0:3 3:5 6:2"},
    {15, 2, "0:0 3:3 6:5 8:6 10:4 12:2 14:3", "0:5 2:3 6:4"},
    {kOtherFamily, 1, "0:0 2:2 4:4 6:3 8:6 10:3 12:5 14:4", "0:6 2:5 4:3 6:2"},
    {kOtherFamily, 2, "0:0 3:3 6:5 8:6 10:4 12:2 14:3", "0:6 2:2 4:4 6:5"},
}};

// Triple lists (even modes): position ':' stroke type, string set 0.
constexpr std::array<FigureRow, 34> kTripleRows{{
    {0, 1, "as other", "0:0 2:1 4:2 6:1"},
    {0, 2, "as other", "0:0 3:1 6:2"},
    {1, 1, "0:3 4:1 6:1 8:4 12:0 14:1", "as other"},
    {1, 2, "0:3 3:1 4:2 8:4 10:1 12:0", "as other"},
    {2, 1, "0:3 2:1 4:2 8:4 10:1 12:2", "as other"},
    {2, 2, "0:3 4:2 6:1 8:4 12:2 14:1", "as other"},
    {3, 1, "2:2 6:1 10:2 14:1", "2:1 4:2 6:1"},
    {3, 2, "2:1 5:2 10:1 14:2", "0:2 2:1 6:2"},
    {4, 1, "2:2 6:1 10:2 13:1", "0:2 3:1 6:2"},
    {4, 2, "0:2 5:1 10:2 14:1", "2:1 4:2 6:1"},
    {5, 1, "2:2 6:1 10:2 14:1", "2:1 6:2"},
    {5, 2, "2:1 6:2 10:1 14:2", "2:2 6:1"},
    {6, 1, "0:3 3:2 6:1 8:4 11:1 14:2", "0:4 3:2 6:1"},
    {6, 2, "0:3 2:1 6:2 8:4 10:2 14:1", "0:4 2:1 6:2"},
    {7, 1, "0:2 4:1 6:2 10:1 12:2", "0:2 2:1 6:2"},
    {7, 2, "0:1 2:2 6:1 8:2 12:1 14:2", "0:1 4:2 6:1"},
    {8, 1, "0:2 2:1 4:2 6:1 8:2 10:1 12:2 14:1", "0:3 2:1 4:2 6:1"},
    {8, 2, "0:3 3:1 4:2 7:1 8:3 11:1 12:2 15:1", "0:2 3:1 4:3 7:1"},
    {9, 1, "0:0 2:3 4:0 6:1 8:0 10:3 12:0 14:1", "0:3 2:2 4:0 6:1"},
    {9, 2, "0:0 3:3 4:2 6:1 8:0 10:3 12:2 14:1", "0:0 3:1 4:3 6:2"},
    {10, 1, "0:3 2:3 3:3 4:0 6:3 7:3 8:0 10:3 11:3 12:2 14:3 15:3", "as family 9"},
    {10, 2, "0:0 2:3 3:3 4:2 6:3 8:0 10:3 11:3 12:2 14:3", "as family 9"},
    {11, 1, "0:3 3:2 6:0 8:3 11:1 14:2", "0:3 3:2 6:1"},
    {11, 2, "0:0 2:3 5:2 8:0 10:3 13:1", "0:0 2:2 5:1"},
    {12, 1, "0:3 4:2 6:1 8:4 12:2 14:1", "0:4 2:1 4:2 6:1"},
    {12, 2, "0:3 2:1 6:2 8:4 10:2 14:1", "0:4 2:2 4:1 6:2"},
    {13, 1, "0:3 2:1 4:2 6:3 8:1 10:2 12:4 14:1", "as family 12"},
    {13, 2, "0:3 2:2 4:1 6:3 8:2 10:1 12:4 14:2", "as family 12"},
    {14, 1, "0:2 6:1 12:3", "0:2 6:1"},
    {14, 2, "0:0 4:1 10:2", "0:1 4:2"},
    {15, 1, "0:2 3:1 6:2 10:1 14:2", "0:2 3:1 6:2"},
    {15, 2, "0:1 6:2 8:3 11:1 14:2", "0:1 2:2 6:1"},
    {kOtherFamily, 1, "0:0 4:0 6:1 10:1 12:0 14:1", "0:4 2:1 4:2 6:1"},
    {kOtherFamily, 2, "0:0 2:1 6:1 8:0 12:0 14:1", "0:4 4:1 6:2"},
}};

// The lists of every family (and "other") by variant, references resolved.
struct FigureLists {
    // Indexed by family and then by variant minus one. After build_lists succeeds each slot holds
    // a parsed list of its own, so figure_cells needs neither a reference lookup nor a fallback.
    std::array<std::array<Points, 2>, kFigureFamilies + 1> plain{};
    std::array<std::array<Points, 2>, kFigureFamilies + 1> fill{};
    bool valid = true;
};

// The referenced row's text, or the text itself; a reference must name a row
// with its own list.
template <std::size_t N>
constexpr std::string_view own_text(const std::array<FigureRow, N>& rows, std::uint8_t variant,
                                    std::string_view text, bool fill) {
    std::uint8_t family = 0;
    // The borrowed list comes from the same variant and the same column. In the pair table the
    // fill of family 10, variant 1, is "as family 9" and so becomes "0:0 2:3 4:0 6:5", the fill of
    // family 9, variant 1.
    if (text == "as other") {
        family = kOtherFamily;
    } else if (text.starts_with("as family ")) {
        // The prefix "as family " is ten characters long, so the number starts at index 10 and
        // must reach the end of the text.
        std::size_t at = 10;
        if (!read_number(text, at, family) || at != text.size()) return {};
    } else {
        return text;
    }
    for (const FigureRow& row : rows) {
        if (row.family == family && row.variant == variant) {
            const std::string_view target = fill ? row.fill : row.plain;
            // A reference to another reference gives an empty text instead of being followed, so
            // resolution takes one step and cannot loop. Empty text, here or when no row matches,
            // is refused by parse_points and thereby stops the build.
            return target.starts_with("as ") ? std::string_view{} : target;
        }
    }
    return {};
}

// Works in two passes: it first parses the rows that exist while noting them in seen, then fills
// the gaps from the "other" rows. Any bad row makes the whole result invalid.
template <std::size_t N>
constexpr FigureLists build_lists(const std::array<FigureRow, N>& rows, std::uint8_t max_value) {
    FigureLists lists;
    std::array<std::array<bool, 2>, kFigureFamilies + 1> seen{};
    for (const FigureRow& row : rows) {
        // Checked before the row is used, since both values index arrays just below. The variant
        // is 1 or 2 in the text and becomes 0 or 1 as an index.
        if (row.family > kOtherFamily || row.variant < 1 || row.variant > 2)
            return {.valid = false};
        const std::size_t v = row.variant - 1u;
        if (seen[row.family][v]) return {.valid = false};
        seen[row.family][v] = true;
        const Points plain =
            parse_points(own_text(rows, row.variant, row.plain, false), 16, max_value);
        const Points fill = parse_points(own_text(rows, row.variant, row.fill, true), 8, max_value);
        if (!plain.valid || !fill.valid) return {.valid = false};
        lists.plain[row.family][v] = plain;
        lists.fill[row.family][v] = fill;
    }
    // Both "other" variants must exist before the fallback, or it would copy empty lists into the
    // families without rows.
    if (!seen[kOtherFamily][0] || !seen[kOtherFamily][1]) return {.valid = false};
    // A family without rows plays the "other" rows.
    for (std::size_t family = 0; family < kOtherFamily; ++family) {
        for (std::size_t v = 0; v < 2; ++v) {
            // Decided per variant, so a family with one written variant keeps it and borrows the
            // other. As the tables stand, family 0 of the pair table is the one that falls back,
            // for both variants.
            if (!seen[family][v]) {
                lists.plain[family][v] = lists.plain[kOtherFamily][v];
                lists.fill[family][v] = lists.fill[kOtherFamily][v];
            }
        }
    }
    return lists;
}

// Pair values go up to 6 because 6 stands for the root-or-fifth stroke. Triple values are stroke
// types, so their limit is the last stroke type the notation accepts.
constexpr FigureLists kPairLists = build_lists(kPairRows, 6);
constexpr FigureLists kTripleLists = build_lists(kTripleRows, kStrokeRootFifth);
static_assert(kPairLists.valid);
static_assert(kTripleLists.valid);

// ---------------------------------------------------------------------------
// Authored bar figures (mode 6), by style and bar parity.

enum class Parity : std::uint8_t { Even, Odd, Every };

// Rows of one style must differ in parity, since authored_bar_figure takes the first row that
// matches. Even means a bar index divisible by two, so the first bar, index 0, is even.
struct AuthoredRow {
    StyleKind kind;
    Parity parity;
    std::string_view text;
};

constexpr std::array<AuthoredRow, 12> kAuthoredRows{{
    {K::ModernPop, Parity::Even, "0D0.0! 3U1.0 6D2.0! 10U1.0 12D0.0!"},
    {K::PopRock, Parity::Even, "0D0.0! 2D2.0 4D0.0! 6U1.0 8D0.0! 12D0.0! 14U1.0"},
    {K::ClassicRock, Parity::Odd, "0D0.0! 4D0.0! 7U1.0 8D0.0! 12D2.0"},
    {K::ClassicRock, Parity::Even, "0D0.0! 4D0.0! 6D2.0 8D0.0! 14D0.0"},
    {K::Funk, Parity::Even, "2U1.0! 3D2.0 5U1.0 7D2.0! 10U1.0! 13D2.0 15U1.0"},
    {K::Swing, Parity::Even, "0D2.0 4D2.0! 8D2.0 12D2.0!"},
    {K::CoolJazz, Parity::Even, "2D2.0! 8D2.0 14U1.0"},
    {K::House, Parity::Even, "2D2.0! 6U1.0 10D2.0! 11U1.0 14D2.0!"},
    {K::Country, Parity::Even, "0D3.0! 4D2.0! 6U1.0 8D4.0! 12D0.0! 14U1.0"},
    {K::Reggae, Parity::Every, "2U1.0! 6D2.0! 10U1.0! 14D2.0!"},
    {K::Ska, Parity::Every, "2U1.0! 6D0.0! 10U1.0! 14D0.0!"},
    {K::Salsa, Parity::Odd, "2D2.0! 4U1.0 8D2.0! 10U1.0 14D2.0!"},
}};

// Keeps kAuthored parallel to kAuthoredRows; the lookup searches the rows for style and parity and
// uses the same index here.
constexpr std::array<Cells, kAuthoredRows.size()> parse_authored() {
    std::array<Cells, kAuthoredRows.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = parse_cells(kAuthoredRows[i].text);
    return all;
}
constexpr auto kAuthored = parse_authored();
static_assert(all_valid(kAuthored));

// Styles that play no base pattern on their even bars in mode 7.
constexpr std::array<StyleKind, 5> kMode7QuietStyles{K::Ballad, K::Folk, K::Classical,
                                                     K::Orchestral, K::Ambient};

// Recipes and styles whose bass picks stay single notes in modes 2 and 4.
constexpr std::array<std::uint8_t, 8> kBassPickRecipes{2, 5, 7, 14, 16, 17, 18, 26};
// Consulted together with the recipe list: a match in either one keeps the pick single in
// adapt_cell_for_mode.
constexpr std::array<StyleKind, 3> kBassPickStyles{K::GarageRock, K::BluesRock, K::FolkRock};

// Salt of the figure choice.
inline constexpr std::uint64_t kFigureSalt = 0x23AB19A8000000ULL;

// ---------------------------------------------------------------------------

template <typename T, std::size_t N>
constexpr bool contains(const std::array<T, N>& items, T value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

// Copies just the cells in use, leaving out the padding up to the fixed capacity.
std::vector<CatalogCell> to_vector(const Cells& cells) {
    return {cells.items.begin(), cells.items.begin() + cells.count};
}

// The role's style kind, or none.
std::optional<StyleKind> style_kind(const GuitarRole& role) {
    const StyleKind kind = role.manifest.catalog_recipe;
    // Covers the no-style value and any larger byte alike, so a kind that is returned can index
    // the style tables without a further check.
    if (static_cast<std::size_t>(kind) >= kStyleKindCount) return std::nullopt;
    return kind;
}

// The role's recipe. Bytes above 26 never arrive (the recipe map and the
// admission bound them); they read as recipe 0 rather than past the tables.
std::uint8_t recipe_of(const GuitarRole& role) {
    return role.texture < kGuitarRecipeCount ? role.texture : 0;
}

std::uint8_t mode_of(const GuitarRole& role) {
    return role.configuration.playing_mode;
}

// Returns a reference into the static table, so it stays valid after the call. A role without a
// style borrows one through its recipe: recipe 3 plays the Funk pattern.
const Cells& style_or_recipe_pattern(const GuitarRole& role) {
    const auto kind = style_kind(role);
    const StyleKind pattern = kind ? *kind : kRecipePatternStyles[recipe_of(role)];
    return kStylePatterns[static_cast<std::size_t>(pattern)];
}

// A style's order replaces the recipe's completely. Both texts were checked at compile time, so
// the result has at least one entry and sets from 0 to 5.
Order picking_order(const GuitarRole& role) {
    if (const auto kind = style_kind(role)) {
        return parse_order(
            kStyleOrderRows[kStyleOrderIndex[static_cast<std::size_t>(*kind)]].order);
    }
    return parse_order(kRecipeOrderRows[kRecipeOrderIndex[recipe_of(role)]].text);
}

// Lists string numbers, not pitches. Entries past count are zero and look like string 0, so
// readers have to respect count.
struct Sounding {
    std::array<std::uint8_t, fret::kGuitarStrings> strings{};
    std::uint8_t count = 0;
};

// The entry's sounding strings, lowest first.
Sounding sounding_strings(const HarmonicEntry& entry) {
    Sounding sounding;
    for (std::uint8_t s = 0; s < fret::kGuitarStrings; ++s) {
        if (entry.fingering[s].kind != fret::StringKind::Muted) {
            sounding.strings[sounding.count++] = s;
        }
    }
    return sounding;
}

// The index (into the sounding strings) of the first string above the lowest
// that sounds an octave or a fifth (plus octaves) above it; 0 when none does.
std::uint8_t root_fifth_index(const HarmonicEntry& entry, const Sounding& sounding) {
    // Needs at least one sounding string: with none, slot 0 still holds 0 and would be read as
    // string 0. The callers test the count first. Without a known pitch for the lowest string no
    // interval can be measured, and index 0 stands for that string itself.
    const auto lowest = entry.pitches[sounding.strings[0]];
    if (!lowest) return 0;
    for (std::uint8_t i = 1; i < sounding.count; ++i) {
        const auto pitch = entry.pitches[sounding.strings[i]];
        // Leaves out unisons and lower notes. A unison has interval 0 and would otherwise pass as
        // an octave, and a negative difference would give a negative remainder.
        if (!pitch || *pitch <= *lowest) continue;
        // Folds octaves away: with the lowest pitch at 40, 47 gives 7 and 52 gives 0, so either is
        // accepted, while 45 gives 5 and is passed over.
        const int interval = (*pitch - *lowest) % 12;
        if (interval == 0 || interval == 7) return i;
    }
    return 0;
}

std::uint64_t figure_draw_key(const GuitarRole& role, std::uint64_t bar) {
    // Dividing by four gives bars 8 to 11 one key and therefore one draw. Variation inside such a
    // group comes from the parity of the bar, which the callers add to the draw.
    return draw_key(role.configuration.seed, kFigureSalt, bar / 4);
}

}  // namespace

// Modes 6 and 7 differ from 4 and 5 in where a bar's figure comes from, not in how its cells are
// played. The mapping keeps odd modes odd and even modes even, so tests of parity give the same
// answer on either number.
std::uint8_t effective_playing_mode(std::uint8_t playing_mode) noexcept {
    if (playing_mode == 6) return 4;
    if (playing_mode == 7) return 5;
    return playing_mode;
}

// Builds the base pattern in the form the mode needs. Modes 2, 4 and 6 keep the strokes with one
// exception for folk styles; modes 3, 5 and 7 keep position, direction and accent but turn each
// stroke into a single pick; mode 1 replaces the pattern with the recipe's arpeggio, whatever the
// style.
std::vector<CatalogCell> select_catalog_pattern(const GuitarRole& role) {
    const std::uint8_t m = mode_of(role);
    const std::uint8_t d = effective_playing_mode(m);
    if (m == 1) return to_vector(kArpeggios[kArpeggioIndex[recipe_of(role)]]);
    std::vector<CatalogCell> cells = to_vector(style_or_recipe_pattern(role));
    if (d == 2 || d == 4) {
        const auto kind = style_kind(role);
        // These three styles get a lone bass pick on position 8 instead of a strum; set 0 is the
        // lowest sounding string. Direction and accent stay as written, so the Americana cell
        // "8U1.0!" remains an accented up stroke. A role without a style compares unequal to all
        // three.
        if (kind == K::Folk || kind == K::Americana || kind == K::FolkRock) {
            for (CatalogCell& cell : cells) {
                if (cell.position == 8) {
                    cell.stroke_type = kStrokeSingle;
                    cell.string_set = 0;
                }
            }
        }
    } else if (d == 3 || d == 5) {
        const Order order = picking_order(role);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            cells[c].stroke_type = kStrokeSingle;
            // Cycles by cell number, not by position. Recipe 19 without a style has the five Bebop
            // cells and the order 0,3,2,5, so its cells get sets 0, 3, 2, 5, 0.
            cells[c].string_set = order.sets[c % order.count];
        }
    }
    // Mode 0, no mode (8) and bytes past 8 play the pattern as written.
    return cells;
}

// Converts a stroke into one that fits the mode: odd modes narrow strums to single picks, even
// modes widen single picks to strums. It is a pure mapping of stroke type t and string set s and
// does not look at the harmony.
StrokeChoice adapt_cell_for_mode(const GuitarRole& role, std::uint8_t t, std::uint8_t s) noexcept {
    const std::uint8_t m = mode_of(role);
    // Without a playing mode nothing is changed. Stroke types above the single pick, such as
    // root-or-fifth, also pass through, because they already say which string is meant.
    if (m == kNoPlayingMode || t > kStrokeSingle) return {t, s};
    const std::uint8_t d = effective_playing_mode(m);
    const bool odd = d % 2 == 1;
    switch (t) {
        case kStrokeAll:
            // A full strum narrows to the lowest string and the top-two stroke below to the
            // highest, so a picked version keeps the bass and treble contrast of the strum.
            return odd ? StrokeChoice{kStrokeSingle, 0} : StrokeChoice{kStrokeAll, s};
        case kStrokeTopTwo:
            return odd ? StrokeChoice{kStrokeSingle, 5} : StrokeChoice{kStrokeTopTwo, s};
        case kStrokeMiddleTwo:
            // Narrowed in modes 5 and 7 alone; modes 1 and 3 are odd too but keep both middle
            // strings.
            return d == 5 ? StrokeChoice{kStrokeSingle, 2} : StrokeChoice{kStrokeMiddleTwo, s};
        default:
            break;
    }
    // A single pick.
    if (odd) return {kStrokeSingle, s};
    // Widens by register: in mode 2 a pick on set 4 becomes a top-two stroke and one on set 2 a
    // full strum. The set is passed along, though select_stroke_strings ignores it for these two
    // stroke types.
    if (s != 0) return s > 2 ? StrokeChoice{kStrokeTopTwo, s} : StrokeChoice{kStrokeAll, s};
    // Set 0 is the bass pick. Mode 0 strums it without exception; the other even modes go on to
    // ask whether the recipe or style keeps it single.
    if (d == 0) return {kStrokeAll, 0};
    const auto kind = style_kind(role);
    const bool bass_pick =
        contains(kBassPickRecipes, recipe_of(role)) || (kind && contains(kBassPickStyles, *kind));
    return bass_pick ? StrokeChoice{kStrokeSingle, 0} : StrokeChoice{kStrokeAll, 0};
}

// The style's own entry comes first and the recipe's family is the fallback, so a style absent
// from kFamilyStyles behaves like its recipe. The result is from 0 to 15, within the figure lists.
std::uint8_t figure_family(const GuitarRole& role) noexcept {
    if (const auto kind = style_kind(role)) {
        for (const FamilyStyles& row : kFamilyStyles) {
            if (contains(row.kinds, *kind)) return row.family;
        }
    }
    return kRecipeFamilies[recipe_of(role)];
}

// Turns a family's stored list into cells. Odd modes take the pair lists, where the value names a
// string set; even modes take the triple lists, where it names a stroke type. Fill cells keep
// positions 0 to 7, counted from the start of the fill.
std::vector<CatalogCell> figure_cells(const GuitarRole& role, std::uint8_t variant, bool fill) {
    const std::uint8_t family = figure_family(role);
    // Any variant other than 2 is treated as variant 1, so the index stays within the two stored
    // lists.
    const std::size_t v = variant == 2 ? 1 : 0;
    std::vector<CatalogCell> cells;
    if (mode_of(role) % 2 == 1) {
        const Points& pairs = fill ? kPairLists.fill[family][v] : kPairLists.plain[family][v];
        for (std::uint8_t i = 0; i < pairs.count; ++i) {
            const auto [position, set] = pairs.items[i];
            // Marks the start of each half bar, positions 0 and 8, as both accented and anchored.
            const std::uint8_t marked = position % 8 == 0 ? 1 : 0;
            cells.push_back(
                {static_cast<std::uint8_t>((position & 2) != 0 ? kUpStroke : kDownStroke), marked,
                 marked, set == 6 ? kStrokeRootFifth : kStrokeSingle, set, position});
        }
        return cells;
    }
    const Points& triples = fill ? kTripleLists.fill[family][v] : kTripleLists.plain[family][v];
    for (std::uint8_t i = 0; i < triples.count; ++i) {
        const auto [position, type] = triples.items[i];
        bool marked = false;
        if (family == 3 || family == 5) {
            // Families 3 and 5 put their accents between the beats, on positions 2, 6, 10 and 14;
            // in the other families the weight falls on 0 and 8.
            marked = position % 4 == 2;
        } else {
            // A fill is half a bar long, so it would have one accent at position 0; position 4 is
            // added to mark its second beat.
            marked = position % 8 == 0 || (fill && position == 4);
        }
        const std::uint8_t flag = marked ? 1 : 0;
        // Here the stroke type decides the direction and not the position: top-two strokes go up
        // and all others down.
        cells.push_back({static_cast<std::uint8_t>(type == kStrokeTopTwo ? kUpStroke : kDownStroke),
                         flag, flag, type, 0, position});
    }
    return cells;
}

std::optional<std::vector<CatalogCell>> authored_bar_figure(const GuitarRole& role,
                                                            std::uint64_t bar) {
    const std::uint8_t m = mode_of(role);
    const auto kind = style_kind(role);
    // Modes 6 and 7 need a style to look anything up. No value means that this function has no
    // opinion, and bar_figure goes on to its draw.
    if ((m != 6 && m != 7) || !kind) return std::nullopt;
    const bool even = bar % 2 == 0;
    if (m == 6) {
        for (std::size_t i = 0; i < kAuthoredRows.size(); ++i) {
            const AuthoredRow& row = kAuthoredRows[i];
            // Every has to be tested first, as the second comparison would take it for Odd. For
            // the rest the two sides must agree: an Odd row on an odd bar compares false with
            // false and matches.
            const bool parity = row.parity == Parity::Every || (row.parity == Parity::Even) == even;
            if (row.kind == *kind && parity) return to_vector(kAuthored[i]);
        }
        // An even bar without a row of its own plays the base pattern, while an odd one is left to
        // the draw. Salsa has just an Odd row, so its even bars take the base pattern and its odd
        // bars the authored figure.
        if (even) return select_catalog_pattern(role);
        return std::nullopt;
    }
    // Mode 7 has no authored rows; it fixes even bars to the base pattern, played with picking
    // orders as in mode 5. The quiet styles are exempt, so their even bars go to the draw like the
    // odd ones, and that draw can still choose the base pattern.
    if (even && !contains(kMode7QuietStyles, *kind)) return select_catalog_pattern(role);
    return std::nullopt;
}

std::vector<CatalogCell> bar_figure(const GuitarRole& role, std::uint64_t bar) {
    if (auto authored = authored_bar_figure(role, bar)) return std::move(*authored);
    // The draw is shared by four bars and the parity shifts it by one, so neighbouring bars in the
    // group differ. A draw of 0 alternates base pattern and variant 1, a draw of 1 variants 1 and
    // 2, and a draw of 2 variant 2 and the base pattern.
    const std::uint64_t choice = (bar % 2 + pick(figure_draw_key(role, bar), 3)) % 3;
    if (choice == 0) return select_catalog_pattern(role);
    return figure_cells(role, static_cast<std::uint8_t>(choice), false);
}

// Authored figures are not consulted for fills, even in modes 6 and 7.
std::vector<CatalogCell> fill_figure(const GuitarRole& role, std::uint64_t bar) {
    const std::uint64_t choice = bar % 2 + pick(figure_draw_key(role, bar), 3);
    // Repeats the sum from bar_figure with the same key, so a fill takes the variant the bar's own
    // draw points to. There is no base pattern for fills; where the draw means that, variant 1 is
    // used. A draw of 2 gives variant 2 on even bars and variant 1 on odd ones.
    return figure_cells(role, choice % 3 < 2 ? 1 : 2, true);
}

// Works on positions among the sounding strings, so muted strings are skipped and a stroke adapts
// to thin voicings. The result can be empty: nothing sounds, or fewer strings sound than the
// stroke needs. Callers have to allow for that.
std::vector<StrokeString> select_stroke_strings(const HarmonicEntry& entry,
                                                std::uint8_t stroke_kind, std::uint8_t string_set,
                                                std::uint8_t direction) {
    const Sounding sounding = sounding_strings(entry);
    const std::uint8_t n = sounding.count;
    // [first, first + count) of the sounding strings.
    std::uint8_t first = 0;
    std::uint8_t count = n;
    switch (stroke_kind) {
        case kStrokeTopTwo:
            // All but the lowest below three strings; nothing for one.
            count = n >= 3 ? 2 : (n == 2 ? 1 : 0);
            // Counts back from the top: with six sounding strings the stroke starts at index 4,
            // with two it takes index 1 alone.
            first = static_cast<std::uint8_t>(n - count);
            break;
        case kStrokeMiddleTwo:
            count = n >= 2 ? 2 : 0;
            // Rounds down, so an odd number of strings leans to the low side: six give indexes 2
            // and 3, five give 1 and 2.
            first = n >= 2 ? static_cast<std::uint8_t>((n - 2) / 2) : 0;
            break;
        case kStrokeSingle:
            count = n >= 1 ? 1 : 0;
            // String sets 0..=5 spread over the strings; a larger set is
            // held to the highest string.
            first = n >= 1 ? static_cast<std::uint8_t>(
                                 std::min<unsigned>(string_set * (n - 1u) / 5u, n - 1u))
                           : 0;
            break;
        case kStrokeRootFifth:
            count = n >= 1 ? 1 : 0;
            first = n >= 1 ? root_fifth_index(entry, sounding) : 0;
            break;
        // The full strum, and any unknown stroke kind, keeps the initial range of all sounding
        // strings.
        default:
            break;
    }
    std::vector<StrokeString> strings;
    strings.reserve(count);
    for (std::uint8_t i = first; i < first + count; ++i) {
        const std::uint8_t s = sounding.strings[i];
        const fret::StringState state = entry.fingering[s];
        // Open strings are reported as fret 0; their state's own fret value is not read.
        strings.push_back(
            {s, state.kind == fret::StringKind::Fretted ? state.fret : std::uint8_t{0}});
    }
    // The list is built from low to high, the order of a down stroke, and turned round for an up
    // stroke. Sequence in the result is therefore playing order and not string order.
    if (direction == kUpStroke) std::reverse(strings.begin(), strings.end());
    return strings;
}

// Decides whether a stroke's notes may ring on. Modes 1 and 3 let them ring, the even modes do
// not, and modes 5 and 7 depend on the figure family.
bool figure_lets_ring(const GuitarRole& role, const CatalogStroke& stroke) noexcept {
    const std::uint8_t m = mode_of(role);
    if (m == 1 || m == 3) return true;
    if (m != 5 && m != 7) return false;
    switch (figure_family(role)) {
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
            return false;
        case 6:
        case 7:
            // Families 6 and 7 let just their bass notes ring: the root-or-fifth stroke and the
            // single pick on the lowest string.
            return stroke.stroke_kind == kStrokeRootFifth ||
                   (stroke.stroke_kind == kStrokeSingle && stroke.string_set == 0);
        default:
            return true;
    }
}

// Checks played strings against what the mode's figures can produce: one sounding string in modes
// 5 and 7, and in modes 4 and 6 either a bass pick or a run of neighbouring sounding strings. The
// order of the strings given does not matter.
bool gesture_matches_figure(const GuitarRole& role, const HarmonicEntry& entry,
                            std::span<const std::uint8_t> strings) {
    const std::uint8_t m = mode_of(role);
    // The upper bound on the size also protects the fixed array the strings are copied into
    // further down.
    if (m < 4 || m > 7 || strings.empty() || strings.size() > fret::kGuitarStrings) return false;
    const Sounding sounding = sounding_strings(entry);
    const auto first = sounding.strings.begin();
    const auto last = first + sounding.count;
    const auto sounds = [&](std::uint8_t s) { return std::find(first, last, s) != last; };
    if (m % 2 == 1) return strings.size() == 1 && sounds(strings[0]);
    if (strings.size() == 1) {
        constexpr std::array<std::uint8_t, 8> kBassFamilies{1, 2, 6, 9, 10, 11, 12, 13};
        // The count is tested because the lines below read the lowest sounding string, and
        // root_fifth_index requires one.
        if (!contains(kBassFamilies, figure_family(role)) || sounding.count == 0) return false;
        const std::uint8_t s = strings[0];
        // When no octave or fifth sounds, root_fifth_index returns 0 and both comparisons name the
        // lowest string.
        return s == sounding.strings[0] || s == sounding.strings[root_fifth_index(entry, sounding)];
    }
    // The gesture's strings as a set, lowest first, must be neighbours among
    // the sounding strings.
    std::array<std::uint8_t, fret::kGuitarStrings> played{};
    std::copy(strings.begin(), strings.end(), played.begin());
    std::sort(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(strings.size()));
    const auto run = std::find(first, last, played[0]);
    // The comparison below would otherwise run past the sounding strings. With strings 1, 2, 3 and
    // 5 sounding, the gesture {5, 3} sorts to 3, 5 and matches, since a muted string between them
    // does not count; {1, 3} fails because 2 is left out, and a repeated string fails as well.
    if (run == last || static_cast<std::size_t>(last - run) < strings.size()) return false;
    return std::equal(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(strings.size()),
                      run);
}

}  // namespace arranger
