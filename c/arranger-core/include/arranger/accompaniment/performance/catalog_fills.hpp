#pragma once
// The fills of catalog styles: seven tables of four template variants chosen
// by style kind and category, and the adaptation of fill strokes to a
// style's groove recipe. Constant data and pure functions: safe from any
// thread.
#include <cstdint>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/performance/policy.hpp"

namespace arranger {

inline constexpr std::uint64_t kCatalogFillVariantSalt = 0x23A2A9AA000000;

// The seven catalog fill tables.
enum class CatalogFillTable : std::uint8_t {
    Jazz = 0,
    SoulFunk,
    Standard,
    Cinematic,
    GrooveElectronic,
    Latin,
    FolkCountry,
};
inline constexpr std::size_t kCatalogFillTableCount = 7;

// The table of a style kind: soul-funk (18, 19, 20, 24, 30, 31), jazz (21,
// 22, 23, 25), folk-country (category Folk & Country), latin (26 and category
// Latin & Reggae), groove-electronic (Hip-Hop & R&B, Electronic), cinematic
// (Cinematic & Traditional), standard for every other kind; in this order.
CatalogFillTable catalog_fill_table(std::uint8_t style_kind) noexcept;

// Variant 0..=3 of a table.
const FillTemplate& catalog_fill_template(CatalogFillTable table, std::uint8_t variant) noexcept;

// The template a fill into `fill_tick` plays: the variant floor(4 x unit(seed
// ^ salt ^ fill tick x golden)) of the kind's table.
FillTemplate choose_catalog_fill_variant(std::uint8_t style_kind, std::uint64_t seed,
                                         std::uint64_t fill_tick) noexcept;

// Adapts the fill strokes to the kind's recipe: a soft backbone plays them
// on the toms (the pedal hi-hat for bluegrass, 40) at three quarters of
// their velocity; a side-stick recipe plays fill snares as side stick. Then
// resolves simultaneous hits.
void remap_catalog_fill_toms(std::uint8_t style_kind, std::vector<DrumEvent>& events);

}  // namespace arranger
