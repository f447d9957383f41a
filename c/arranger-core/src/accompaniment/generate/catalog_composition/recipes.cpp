/*
 * Turns a table of text rows into groove recipes, one per style kind, and hands them out by kind.
 * The first call to catalog_groove_recipe parses the whole table through build_store; later calls
 * only index the result. Each row is split at the vertical bars, and its cells go through steps,
 * extra_hits, number or byte, with ranges checked as they are read. A malformed row ends the
 * process through bad_row, so a finished store holds only values that passed the checks. Row
 * position, first cell and lookup index must agree.
 */
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace arranger {
namespace {

// One style kind per line. Columns: kind | registry id | bass steps | kick
// steps | snare steps | cymbal steps | extra hits (piece/step/articulation) |
// pattern bars | cymbal piece | snare articulation | bass length percent |
// bass articulation | bass line mode | soft backbone | bass on chord changes.
// "-" is an empty list.
// clang-format off
constexpr std::array<std::string_view, kCatalogRecipeCount> kRecipeRows{
    "0 | pop | 0 6 12 16 24 28 | 0 12 16 22 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 80 | 0 | 0 | 0 | 1",
    "1 | pop-rock | 0 4 8 12 16 20 24 28 | 0 14 16 20 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 75 | 1 | 1 | 0 | 1",
    "2 | synth-pop | 0 4 12 16 20 28 | 0 8 16 24 | 8 24 | 4 12 20 28 | - | 1 | 3 | 0 | 80 | 0 | 2 | 0 | 1",
    "3 | indie-pop | 0 8 14 16 24 | 0 16 28 | 8 24 | 0 8 16 24 | 3/28/0 | 1 | 2 | 0 | 80 | 0 | 4 | 0 | 1",
    "4 | pop-ballad | 0 16 | 0 16 | 8 24 | 0 8 16 24 | - | 1 | 2 | 4 | 96 | 6 | 1 | 0 | 1",
    "5 | rock | 0 4 8 12 16 20 24 28 | 0 12 16 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 82 | 1 | 0 | 0 | 1",
    "6 | alternative | 0 4 10 16 24 28 | 0 10 16 28 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 92 | 7 | 4 | 0 | 1",
    "7 | indie | 0 8 12 16 28 | 0 16 22 | 8 24 | 0 8 16 24 | - | 1 | 5 | 0 | 90 | 1 | 1 | 0 | 1",
    "8 | hard-rock | 0 4 8 12 16 18 20 24 28 | 0 4 16 20 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 3 | 0 | 62 | 2 | 1 | 0 | 1",
    "9 | punk | 0 4 8 12 16 20 24 28 | 0 12 20 28 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 3 | 0 | 64 | 1 | 1 | 0 | 1",
    "10 | garage-rock | 0 8 16 24 | 0 8 16 24 | 8 24 | 0 4 8 12 16 20 24 28 | 6/0/0 | 1 | 2 | 0 | 74 | 1 | 0 | 0 | 1",
    "11 | metal | 0 4 8 12 16 20 24 28 | 0 4 12 16 20 28 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 5 | 0 | 70 | 1 | 1 | 0 | 1",
    "12 | thrash-metal | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 48 | 2 | 0 | 0 | 1",
    "13 | groove-metal | 0 3 6 8 16 19 22 24 28 | 0 3 6 16 19 22 | 16 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 60 | 2 | 1 | 0 | 1",
    "14 | alternative-metal | 0 4 8 16 22 24 | 0 6 12 22 28 | 16 | 0 8 16 24 | - | 1 | 3 | 0 | 72 | 1 | 2 | 0 | 1",
    "15 | progressive-metal | 0 6 12 16 22 28 32 36 42 48 52 58 60 | 0 6 12 22 28 32 42 48 58 | 8 24 40 56 | 0 4 8 12 16 20 24 28 32 36 40 44 48 52 56 60 | - | 2 | 5 | 0 | 58 | 2 | 4 | 0 | 1",
    "16 | blues | 0 4 8 12 16 20 24 28 | 0 16 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 85 | 0 | 1 | 0 | 1",
    "17 | blues-rock | 0 4 8 12 16 20 24 26 28 | 0 12 16 28 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 5 | 0 | 76 | 1 | 4 | 0 | 1",
    "18 | soul | 0 8 14 16 22 28 | 0 14 16 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 4 | 88 | 6 | 1 | 0 | 1",
    "19 | funk | 0 6 10 14 16 22 26 30 | 0 6 14 20 | 8 24 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | 1/12/1 1/28/1 | 1 | 2 | 0 | 52 | 0 | 2 | 0 | 1",
    "20 | motown | 0 6 8 12 16 22 24 28 | 0 8 16 24 | 8 24 | 0 4 8 12 16 20 24 28 | 1/30/1 | 1 | 2 | 0 | 72 | 2 | 4 | 0 | 1",
    "21 | jazz | 0 8 16 24 | 0 16 | - | 0 8 12 16 24 28 | 4/8/0 4/24/0 | 1 | 5 | 0 | 94 | 0 | 3 | 0 | 1",
    "22 | bebop | 0 8 16 24 32 40 48 56 60 | 0 32 | 20 44 | 0 8 12 16 24 28 32 40 44 48 56 60 | 4/8/0 4/24/0 4/40/0 4/56/0 | 2 | 5 | 0 | 92 | 0 | 3 | 0 | 1",
    "23 | cool-jazz | 0 16 | 0 | 28 | 0 8 16 24 | 4/8/0 4/24/0 | 1 | 5 | 4 | 97 | 6 | 1 | 0 | 1",
    "24 | jazz-fusion | 0 6 12 16 22 28 | 0 6 16 22 | 8 24 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | - | 1 | 5 | 0 | 66 | 0 | 4 | 0 | 1",
    "25 | smooth-jazz | 0 10 16 24 28 | 0 16 22 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 4 | 92 | 6 | 4 | 0 | 1",
    "26 | latin-jazz | 0 12 24 28 32 44 56 60 | 0 12 16 28 32 44 48 60 | 0 12 24 40 48 | 0 4 8 12 16 20 24 28 32 36 40 44 48 52 56 60 | 4/8/0 4/24/0 4/40/0 4/56/0 | 2 | 5 | 4 | 80 | 0 | 5 | 0 | 1",
    "27 | boom-bap | 0 10 16 28 | 0 6 18 28 | 8 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 0 | 76 | 2 | 1 | 0 | 1",
    "28 | trap | 0 14 16 27 | 0 14 22 27 | 16 | 0 4 8 12 16 20 24 28 | 2/25/0 2/26/0 2/27/0 2/29/0 2/30/0 2/31/0 | 1 | 2 | 0 | 98 | 7 | 0 | 0 | 1",
    "29 | modern-hip-hop | 0 12 20 28 | 0 12 20 28 | 16 | 0 4 8 12 16 20 24 28 30 | - | 1 | 2 | 0 | 95 | 7 | 2 | 0 | 1",
    "30 | contemporary-rnb | 0 6 14 16 26 | 0 14 22 | 8 24 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | - | 1 | 2 | 4 | 88 | 6 | 4 | 0 | 1",
    "31 | neo-soul | 0 10 14 20 28 | 0 10 22 28 | 8 26 | 0 6 8 14 16 22 24 30 | - | 1 | 2 | 4 | 92 | 0 | 4 | 0 | 1",
    "32 | house | 4 12 20 28 | 0 8 16 24 | 8 24 | 4 12 20 28 | - | 1 | 3 | 0 | 80 | 0 | 2 | 0 | 0",
    "33 | techno | 0 6 12 16 22 28 | 0 8 16 24 | 24 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | 3/4/0 3/20/0 | 1 | 2 | 0 | 46 | 2 | 0 | 0 | 1",
    "34 | trance | 2 4 6 10 12 14 18 20 22 26 28 30 | 0 8 16 24 | 8 24 | 0 4 8 12 16 20 24 28 | 3/4/0 3/12/0 3/20/0 3/28/0 | 1 | 2 | 0 | 48 | 2 | 2 | 0 | 0",
    "35 | drum-and-bass | 0 6 14 18 24 30 | 0 11 16 22 28 | 8 24 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | 1/6/1 1/18/1 1/26/1 | 1 | 2 | 0 | 90 | 7 | 0 | 0 | 1",
    "36 | downtempo | 0 16 28 | 0 22 | 16 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 4 | 96 | 6 | 1 | 0 | 1",
    "37 | synthwave | 0 4 8 12 16 20 24 28 | 0 16 | 8 24 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | - | 1 | 2 | 0 | 70 | 2 | 2 | 0 | 1",
    "38 | folk | 0 16 | 0 16 | 8 | 0 8 16 24 | - | 1 | 2 | 4 | 90 | 0 | 1 | 0 | 1",
    "39 | country | 0 16 28 | 0 16 | 8 24 | 0 4 8 12 16 20 24 28 | 1/4/1 1/12/1 1/20/1 1/28/1 | 1 | 2 | 0 | 80 | 1 | 1 | 0 | 1",
    "40 | bluegrass | 0 16 | - | - | 8 24 | - | 1 | 4 | 0 | 74 | 2 | 1 | 1 | 1",
    "41 | americana | 0 8 16 24 | 0 16 | 24 | 4 12 20 28 | - | 1 | 2 | 4 | 92 | 6 | 4 | 0 | 1",
    "42 | folk-rock | 0 8 12 16 24 28 | 0 12 16 | 8 24 | 0 4 8 12 16 20 24 28 | 3/28/0 | 1 | 2 | 0 | 82 | 1 | 1 | 0 | 1",
    "43 | reggae | 4 12 16 20 28 | 16 | 16 | 4 12 20 28 | - | 1 | 2 | 4 | 72 | 2 | 1 | 0 | 0",
    "44 | ska | 0 8 16 24 | 0 8 16 24 | 8 24 | 4 12 20 28 | - | 1 | 3 | 0 | 76 | 1 | 1 | 0 | 1",
    "45 | bossa-nova | 0 12 16 28 32 44 48 60 | 0 12 16 28 32 44 48 60 | 0 12 24 40 56 | 0 4 8 12 16 20 24 28 32 36 40 44 48 52 56 60 | - | 2 | 2 | 4 | 83 | 0 | 1 | 0 | 1",
    "46 | samba | 0 6 8 14 16 22 24 30 | 0 6 8 14 16 22 24 30 | 0 6 12 20 26 | 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 | 7/8/0 7/24/0 | 1 | 2 | 4 | 70 | 0 | 1 | 0 | 1",
    "47 | salsa | 12 24 44 56 | 0 16 32 48 | 0 12 24 40 48 | 0 4 8 12 16 20 24 28 32 36 40 44 48 52 56 60 | 5/4/5 5/20/5 5/36/5 5/52/5 | 2 | 5 | 4 | 94 | 0 | 5 | 0 | 0",
    "48 | latin-pop | 0 6 12 16 22 28 | 0 12 16 28 | 8 20 24 | 0 4 8 12 16 20 24 28 | - | 1 | 2 | 4 | 78 | 0 | 2 | 0 | 1",
    "49 | classical | 0 8 16 24 | - | - | - | 7/24/0 | 1 | 2 | 0 | 98 | 6 | 4 | 1 | 1",
    "50 | orchestral | 0 16 | - | - | - | 7/0/2 6/16/0 | 1 | 2 | 0 | 98 | 7 | 0 | 1 | 1",
    "51 | cinematic | 0 6 12 16 22 28 | 0 16 | - | - | 7/6/0 8/12/0 7/22/0 9/28/0 | 1 | 2 | 0 | 60 | 2 | 0 | 1 | 1",
    "52 | ambient | 0 | - | - | - | 6/0/1 | 1 | 2 | 0 | 100 | 7 | 0 | 1 | 1",
    "53 | world | 0 12 24 | - | - | - | 7/0/2 9/6/0 8/12/0 9/20/0 7/24/0 8/28/0 | 1 | 2 | 0 | 84 | 0 | 1 | 1 | 1",
};
// clang-format on

struct RecipeStore {
    // The list arrays are indexed by style kind, as is recipes. They are owned here, beside the
    // recipes initialised from them, so both share one lifetime.
    std::array<std::vector<std::uint8_t>, kCatalogRecipeCount> bass;
    std::array<std::vector<std::uint8_t>, kCatalogRecipeCount> kick;
    std::array<std::vector<std::uint8_t>, kCatalogRecipeCount> snare;
    std::array<std::vector<std::uint8_t>, kCatalogRecipeCount> cymbal;
    std::array<std::vector<CatalogExtraHit>, kCatalogRecipeCount> extra;
    // Filled last for each kind, since its list fields are initialised from the vectors above.
    std::array<CatalogGrooveRecipe, kCatalogRecipeCount> recipes;
};

// Reports the row and aborts instead of returning an error: the table is compiled in, so nothing
// at run time can cause or cure a bad row. Being noreturn lets the parsers call it without
// supplying a fallback value.
[[noreturn]] void bad_row(std::size_t kind, std::string_view why) {
    // A string_view need not end in a null byte, so the length is passed along with the pointer.
    std::fprintf(stderr, "built-in catalog groove recipe %zu is invalid: %.*s\n", kind,
                 static_cast<int>(why.size()), why.data());
    std::abort();
}

// Cuts the text at every separator and keeps empty pieces, so n separators give n + 1 parts and an
// empty text gives one empty part. build_store relies on this to count columns. The parts are
// views into the given text, not copies.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return parts;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Reads one whole unsigned decimal. from_chars skips no blanks, and it stops without an error at
// the first non-digit after a number, so the end pointer must reach the end of the text: "12x"
// would parse as 12 but is rejected here. A value too large for 64 bits comes back as an error.
std::uint64_t number(std::size_t kind, std::string_view text) {
    text = trim(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        bad_row(kind, "not a number");
    }
    return value;
}

std::uint8_t byte(std::size_t kind, std::string_view text, std::uint64_t limit) {
    const std::uint64_t value = number(kind, text);
    // The limit is inclusive. It must stay at or below 255 for the cast to keep the value; the
    // largest one passed here is 100.
    if (value > limit) bad_row(kind, "value out of range");
    return static_cast<std::uint8_t>(value);
}

// Parses a step list in row order, without sorting. A bar has 32 steps, so the top step is 31 for
// one bar and 63 for two. Keep the lists ascending and parted by single blanks:
// catalog_cymbal_is_sparse treats a step lower than its predecessor as a gap of 0, and a double
// blank yields an empty word, which number rejects.
std::vector<std::uint8_t> steps(std::size_t kind, std::string_view text, std::uint64_t bars) {
    std::vector<std::uint8_t> list;
    text = trim(text);
    if (text == "-") return list;
    for (const std::string_view word : split(text, ' ')) {
        list.push_back(byte(kind, word, 32 * bars - 1));
    }
    return list;
}

// Parses words of three fields: "3/28/0" becomes piece 3, step 28, articulation 0. Pieces run to
// 9, articulations to 6, and steps have the same bar-dependent limit as the step lists.
std::vector<CatalogExtraHit> extra_hits(std::size_t kind, std::string_view text,
                                        std::uint64_t bars) {
    std::vector<CatalogExtraHit> list;
    text = trim(text);
    if (text == "-") return list;
    for (const std::string_view word : split(text, ' ')) {
        const std::vector<std::string_view> fields = split(word, '/');
        if (fields.size() != 3) bad_row(kind, "extra hit needs piece/step/articulation");
        list.push_back(CatalogExtraHit{byte(kind, fields[0], 9),
                                       byte(kind, fields[1], 32 * bars - 1),
                                       byte(kind, fields[2], 6)});
    }
    return list;
}

// Parses the rows in order. Within a row the column checks come first, then the lists, then the
// recipe initialised from those lists, so this order has to be kept.
RecipeStore build_store() {
    RecipeStore store;
    for (std::size_t kind = 0; kind < kCatalogRecipeCount; ++kind) {
        const std::vector<std::string_view> cells = split(kRecipeRows[kind], '|');
        // Guards the fixed cell indices below. A table with too few rows is caught here too, as
        // the missing entries are empty views that split into one cell.
        if (cells.size() != 15) bad_row(kind, "needs 15 columns");
        // Lookups go by array position, so a row moved or inserted out of place would give a style
        // another style's groove.
        if (number(kind, cells[0]) != kind) bad_row(kind, "rows out of order");
        // Read ahead of the columns before it because it sets the step limit: step 60 in row 22 is
        // valid only with two bars.
        const std::uint64_t bars = number(kind, cells[7]);
        if (bars != 1 && bars != 2) bad_row(kind, "pattern bars must be 1 or 2");
        store.bass[kind] = steps(kind, cells[2], bars);
        store.kick[kind] = steps(kind, cells[3], bars);
        store.snare[kind] = steps(kind, cells[4], bars);
        store.cymbal[kind] = steps(kind, cells[5], bars);
        store.extra[kind] = extra_hits(kind, cells[6], bars);
        const std::uint8_t cymbal_piece = byte(kind, cells[8], 5);
        // byte checks only an upper bound, so the lower one is tested here, leaving 2 to 5.
        if (cymbal_piece < 2) bad_row(kind, "cymbal piece must be a hi-hat or the ride");
        const std::uint8_t snare_articulation = byte(kind, cells[9], 4);
        if (snare_articulation != 0 && snare_articulation != 4) {
            bad_row(kind, "snare articulation must be 0 or 4");
        }
        store.recipes[kind] = CatalogGrooveRecipe{
            .bass_steps = store.bass[kind],
            .kick_steps = store.kick[kind],
            .snare_steps = store.snare[kind],
            .cymbal_steps = store.cymbal[kind],
            .extra_hits = store.extra[kind],
            .bass_length_percent = byte(kind, cells[10], 100),
            .pattern_bars = bars,
            .cymbal_piece = cymbal_piece,
            .bass_articulation = byte(kind, cells[11], 7),
            .snare_articulation = snare_articulation,
            .bass_line_mode = byte(kind, cells[12], 5),
            .soft_backbone = byte(kind, cells[13], 1),
            .bass_on_chord_changes = byte(kind, cells[14], 1),
        };
    }
    // Returning the local elides the copy or moves it; moved vectors hand over their heap buffers,
    // so the addresses of the list elements do not change.
    return store;
}

}  // namespace

// A kind beyond the table falls back to row 0, so 200 yields the pop recipe.
CatalogGrooveRecipe catalog_groove_recipe(std::uint8_t kind) {
    // A function-local static is initialised once, on the first call, even when threads race for
    // it. A fault in any row therefore aborts on that first call, whichever kind it asks for.
    static const RecipeStore store = build_store();
    return store.recipes[kind < kCatalogRecipeCount ? kind : 0];
}

}  // namespace arranger
