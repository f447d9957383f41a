/*
 * Supplies the four-stroke drum fills for catalog styles and adapts placed fills to a style's kit
 * sound. A style number is reduced to one of the fill tables, and a seeded draw then picks one of
 * that table's four variants. The remapping works later, on finished events, and recognises fill
 * strokes by their nonzero fill mark. Selection depends only on its arguments, so the same style,
 * seed and tick give the same fill.
 */
#include "arranger/accompaniment/performance/catalog_fills.hpp"

#include <algorithm>
#include <array>

#include "../../internal/fill_strokes.hpp"
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"
#include "arranger/style/catalog.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using namespace internal::fill_strokes;

// Table by table in `CatalogFillTable` order, four variants each, strokes in
// playing order.
// clang-format off
constexpr std::array<std::array<FillTemplate, 4>, kCatalogFillTableCount> kCatalogFills{{
    {{  // jazz
        {{ghost(kSnare, 0.20f),
          plain(kSnare, 0.40f),
          plain(kHigh, 0.44f),
          accented(kSnare, 0.62f)}},
        {{ghost(kSnare, 0.22f),
          plain(kHigh, 0.38f),
          plain(kLowMid, 0.44f),
          accented(kLow, 0.58f)}},
        {{plain(kHigh, 0.38f),
          ghost(kSnare, 0.20f),
          plain(kSnare, 0.46f),
          accented(kSnare, 0.60f)}},
        {{ghost(kSnare, 0.20f),
          plain(kSnare, 0.42f),
          ghost(kSnare, 0.24f),
          accented(kSnare, 0.62f)}},
    }},
    {{  // soul-funk
        {{ghost(kSnare, 0.22f),
          plain(kClosed, 0.40f),
          ghost(kSnare, 0.28f),
          accented(kSnare, 0.78f)}},
        {{plain(kClosed, 0.42f),
          ghost(kSnare, 0.24f),
          plain(kSnare, 0.52f),
          accented(kOpen, 0.62f)}},
        {{ghost(kSnare, 0.24f),
          ghost(kSnare, 0.28f),
          plain(kClosed, 0.46f),
          accented(kSnare, 0.80f)}},
        {{plain(kSnare, 0.54f),
          ghost(kSnare, 0.20f),
          plain(kLowMid, 0.50f),
          accented(kSnare, 0.76f)}},
    }},
    {{  // standard
        {{plain(kSnare, 0.60f),
          plain(kHigh, 0.64f),
          plain(kLowMid, 0.70f),
          accented(kLow, 0.84f)}},
        {{plain(kSnare, 0.60f),
          plain(kSnare, 0.56f),
          plain(kLowMid, 0.66f),
          accented(kLow, 0.82f)}},
        {{plain(kHigh, 0.56f),
          plain(kHigh, 0.62f),
          plain(kLowMid, 0.70f),
          accented(kLow, 0.84f)}},
        {{plain(kSnare, 0.58f),
          plain(kLowMid, 0.62f),
          plain(kLow, 0.72f),
          accented(kSnare, 0.86f)}},
    }},
    {{  // cinematic
        {{plain(kHigh, 0.32f),
          plain(kLowMid, 0.40f),
          plain(kLow, 0.48f),
          accented(kLow, 0.60f)}},
        {{plain(kLow, 0.30f),
          plain(kLow, 0.36f),
          plain(kLowMid, 0.42f),
          accented(kLow, 0.58f)}},
        {{plain(kHigh, 0.32f),
          plain(kHigh, 0.38f),
          plain(kLowMid, 0.46f),
          accented(kLow, 0.62f)}},
        {{plain(kLowMid, 0.32f),
          plain(kLowMid, 0.40f),
          plain(kLow, 0.48f),
          accented(kLow, 0.58f)}},
    }},
    {{  // groove-electronic
        {{ghost(kSnare, 0.26f),
          plain(kSnare, 0.48f),
          plain(kSnare, 0.60f),
          accented(kSnare, 0.80f)}},
        {{plain(kClosed, 0.40f),
          plain(kClosed, 0.46f),
          plain(kSnare, 0.58f),
          accented(kSnare, 0.78f)}},
        {{ghost(kSnare, 0.24f),
          ghost(kSnare, 0.30f),
          plain(kClosed, 0.48f),
          accented(kSnare, 0.76f)}},
        {{plain(kSnare, 0.48f),
          plain(kClosed, 0.40f),
          ghost(kSnare, 0.28f),
          accented(kOpen, 0.66f)}},
    }},
    {{  // latin
        {{plain(kHigh, 0.44f),
          plain(kLowMid, 0.50f),
          plain(kLow, 0.58f),
          accented(kSnare, 0.70f)}},
        {{ghost(kSnare, 0.24f),
          plain(kHigh, 0.48f),
          plain(kLowMid, 0.54f),
          accented(kLow, 0.68f)}},
        {{plain(kSnare, 0.48f),
          ghost(kSnare, 0.24f),
          plain(kLow, 0.56f),
          accented(kSnare, 0.72f)}},
        {{plain(kHigh, 0.46f),
          plain(kHigh, 0.50f),
          plain(kLow, 0.60f),
          accented(kLow, 0.72f)}},
    }},
    {{  // folk-country
        {{ghost(kSnare, 0.22f),
          plain(kSnare, 0.42f),
          ghost(kSnare, 0.26f),
          accented(kSnare, 0.68f)}},
        {{plain(kSnare, 0.42f),
          ghost(kSnare, 0.20f),
          ghost(kSnare, 0.24f),
          accented(kSnare, 0.66f)}},
        {{ghost(kSnare, 0.20f),
          ghost(kSnare, 0.24f),
          plain(kSnare, 0.48f),
          accented(kSnare, 0.70f)}},
        {{plain(kSnare, 0.44f),
          plain(kSnare, 0.48f),
          ghost(kSnare, 0.22f),
          accented(kSnare, 0.68f)}},
    }},
}};
// clang-format on

}  // namespace

// Explicit style numbers are settled before the category is looked up, so they win over whatever
// category the style belongs to. Numbers that match neither a listed case nor a tested category
// end at Standard.
CatalogFillTable catalog_fill_table(std::uint8_t style_kind) noexcept {
    switch (style_kind) {
        case 18:
        case 19:
        case 20:
        case 24:
        case 30:
        case 31:
            return CatalogFillTable::SoulFunk;
        case 21:
        case 22:
        case 23:
        case 25:
            return CatalogFillTable::Jazz;
        default:
            break;
    }
    // The order of these tests matters: a style in the folk category returns here, before the test
    // for 26 is reached.
    const StyleCategory category = style_kind_category(static_cast<StyleKind>(style_kind));
    if (category == StyleCategory::FolkAndCountry) return CatalogFillTable::FolkCountry;
    // Style 26 takes the Latin table whatever its category, unless the folk test above has already
    // claimed it.
    if (style_kind == 26 || category == StyleCategory::LatinAndReggae) {
        return CatalogFillTable::Latin;
    }
    if (category == StyleCategory::HipHopAndRnB || category == StyleCategory::Electronic) {
        return CatalogFillTable::GrooveElectronic;
    }
    if (category == StyleCategory::CinematicAndTraditional) return CatalogFillTable::Cinematic;
    return CatalogFillTable::Standard;
}

// Both indices are kept in range, so the returned reference is valid for any input and lasts for
// the whole program, since the table is static. A table value past the end falls back to index 2,
// the standard table, and the variant wraps: 6 selects variant 2.
const FillTemplate& catalog_fill_template(CatalogFillTable table, std::uint8_t variant) noexcept {
    const auto index = static_cast<std::size_t>(table);
    return kCatalogFills[index < kCatalogFillTableCount ? index : 2][variant % 4];
}

// The fill tick is part of the draw key, so fills at different places in one song can differ while
// a rerun with the same seed repeats each of them. The template is returned by value, unlike the
// table lookup it uses.
FillTemplate choose_catalog_fill_variant(std::uint8_t style_kind, std::uint64_t seed,
                                         std::uint64_t fill_tick) noexcept {
    const auto variant =
        static_cast<std::uint8_t>(pick(draw_key(seed, kCatalogFillVariantSalt, fill_tick), 4));
    return catalog_fill_template(catalog_fill_table(style_kind), variant);
}

// Rewrites fill strokes in place and leaves the ticks and durations it reads alone. It must run
// after the fills have been added, because strokes that are not in the list yet keep their
// original pieces.
void remap_catalog_fill_toms(std::uint8_t style_kind, std::vector<DrumEvent>& events) {
    const CatalogGrooveRecipe recipe = catalog_groove_recipe(style_kind);
    for (DrumEvent& e : events) {
        // Ordinary groove hits carry fill 0 and keep their sound, even when they share a tick with
        // a fill stroke.
        if (e.fill == 0) continue;
        // A soft backbone replaces the snare and cymbal sounds of the fill. This branch comes
        // first, so the side stick rule below applies only to recipes whose soft_backbone is not
        // 1.
        if (recipe.soft_backbone == 1) {
            // For style 40 the whole fill moves to the pedal hi-hat, toms included. Other soft
            // styles keep the high and low-mid toms and send the remaining pieces to the low tom.
            if (style_kind == 40) {
                e.piece = DrumPiece::PedalHiHat;
            } else if (e.piece != DrumPiece::LowMidTom && e.piece != DrumPiece::HighTom) {
                e.piece = DrumPiece::LowTom;
            }
            // The product is computed as int, so 127 * 3 does not overflow the byte. A velocity of
            // 100 becomes 75, and 1 would become 0 by integer division, so the floor of 1 keeps
            // the stroke sounding.
            e.velocity = static_cast<std::uint8_t>(std::max(e.velocity * 3 / 4, 1));
            // Ghost and accented articulations are dropped along with the original piece; the
            // accent field keeps its value.
            e.articulation = sequencer::kArticulationPlain;
        } else if (recipe.snare_articulation == sequencer::kArticulationSideStickAlternate &&
                   e.piece == DrumPiece::Snare) {
            e.articulation = sequencer::kArticulationSideStickAlternate;
        }
    }
    // Remapping can put two strokes of one tick on the same piece, for instance a snare and a low
    // tom that both end as LowTom, so simultaneous hits are dealt with after the loop rather than
    // inside it.
    resolve_simultaneous_hits(events);
}

}  // namespace arranger
