#pragma once
// The catalog guitar's vocabulary: the strokes a bar of a style holds (its
// pattern), how the guitarist's playing mode reshapes them, the phrase
// figures of the figure modes, and which strings of a chord a stroke sounds.
// Pure functions of the role (its style kind, recipe, playing mode and seed),
// the bar ordinal and the chord's grip; the tables are constant.
//
// The role's manifest catalog recipe is the style kind (none: 54), its
// texture the recipe 0..=26 and its configuration's playing mode m (8: none).
// The effective mode d is m with 6 read as 4 and 7 as 5; an odd m picks
// single strings, m 4..=7 are the figure modes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/model.hpp"

namespace arranger {

// Stroke types: which of the entry's sounding strings (lowest first) sound.
inline constexpr std::uint8_t kStrokeAll = 0;        // every one
inline constexpr std::uint8_t kStrokeTopTwo = 1;     // the top two
inline constexpr std::uint8_t kStrokeMiddleTwo = 2;  // the middle two
inline constexpr std::uint8_t kStrokeSingle = 3;     // one, chosen by the string set
inline constexpr std::uint8_t kStrokeRootFifth = 4;  // the first octave or fifth above the bass

// One stroke slot of a pattern. Position p is sixteenth p mod 4 of beat group
// p div 4 (0..=15). Anchored cells are never varied or dropped.
struct CatalogCell {
    std::uint8_t direction = kDownStroke;  // 0 down, 1 up
    std::uint8_t accent = 0;
    std::uint8_t anchored = 0;
    std::uint8_t stroke_type = kStrokeAll;  // 0..=4
    std::uint8_t string_set = 0;            // 0..=6
    std::uint8_t position = 0;              // 0..=15

    bool operator==(const CatalogCell&) const = default;
};

// A planned stroke of the catalog road.
struct CatalogStroke {
    std::uint64_t tick = 0;
    std::uint8_t stroke_kind = kStrokeAll;  // a stroke type
    std::uint8_t string_set = 0;
    std::uint8_t direction = kDownStroke;
    std::uint8_t accent = 0;
    std::uint8_t anchored = 0;
    std::uint8_t optional = 0;

    bool operator==(const CatalogStroke&) const = default;
};

// A cell's stroke after the playing mode.
struct StrokeChoice {
    std::uint8_t stroke_kind = kStrokeAll;
    std::uint8_t string_set = 0;

    bool operator==(const StrokeChoice&) const = default;
};

// One string a stroke sounds, with its fret (0 when open).
struct StrokeString {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;

    bool operator==(const StrokeString&) const = default;
};

// The effective playing mode d of a mode byte m.
std::uint8_t effective_playing_mode(std::uint8_t playing_mode) noexcept;

// A bar's base cells: the style's pattern (or, without a style kind, the
// recipe's), the recipe's arpeggio in mode 1, a bass note on the third group
// for folk styles in modes 2 and 4, single picks by the picking order in
// modes 3 and 5.
std::vector<CatalogCell> select_catalog_pattern(const GuitarRole& role);

// The stroke kind and string set a cell plays in the role's playing mode.
StrokeChoice adapt_cell_for_mode(const GuitarRole& role, std::uint8_t stroke_type,
                                 std::uint8_t string_set) noexcept;

// The role's figure family 0..=15.
std::uint8_t figure_family(const GuitarRole& role) noexcept;

// The figure of the role's family for variant 1 or 2: pair lists in odd
// modes, triple lists in even ones; a fill covers the last two beat groups.
std::vector<CatalogCell> figure_cells(const GuitarRole& role, std::uint8_t variant, bool fill);

// The authored figure of a bar in modes 6 and 7 (a style kind needed), or none.
std::optional<std::vector<CatalogCell>> authored_bar_figure(const GuitarRole& role,
                                                            std::uint64_t bar);

// A bar's cells in the figure modes: the authored figure, else a seeded choice
// among the base pattern and the two figure variants, varied per two bars and
// reseeded every four.
std::vector<CatalogCell> bar_figure(const GuitarRole& role, std::uint64_t bar);

// The fill figure of a bar in the figure modes.
std::vector<CatalogCell> fill_figure(const GuitarRole& role, std::uint64_t bar);

// The strings a stroke sounds, in playing order (an up stroke highest first),
// from the entry's grip: a string sounds when it is open or fretted. A stroke
// that needs more strings than sound plays none.
std::vector<StrokeString> select_stroke_strings(const HarmonicEntry& entry,
                                                std::uint8_t stroke_kind, std::uint8_t string_set,
                                                std::uint8_t direction);

// Whether a picked note of the stroke may ring to its gesture's limit.
bool figure_lets_ring(const GuitarRole& role, const CatalogStroke& stroke) noexcept;

// Whether a gesture playing `strings` (a set of string indices) fits the
// role's figure on the entry; only the figure modes accept anything.
bool gesture_matches_figure(const GuitarRole& role, const HarmonicEntry& entry,
                            std::span<const std::uint8_t> strings);

}  // namespace arranger
