#pragma once
// What kind of guitar a style may have: the texture family of the ordinary
// strum road, the catalog recipe of the catalog road, and the texture flag
// the player puts into its playing mode. Pure reads of constant tables.
#include <cstdint>
#include <expected>

#include "arranger/strum/planner/error.hpp"
#include "arranger/style/manifest.hpp"

namespace arranger {

enum class GuitarTextureFamily : std::uint8_t {
    Pop = 0,
    Rock = 1,
    Blues = 2,
    Funk = 3,
    Jazz = 4,
    FolkAndCountry = 5,
    ReggaeAndSka = 6,
    BossaNova = 7,
    Other = 8,
};

// Catalog recipes are 0..=26.
inline constexpr std::uint8_t kGuitarRecipeCount = 27;

// The recipe revision the family policy accepts.
inline constexpr std::uint32_t kGuitarFamilyRecipeRevision = 4;

// The common answer of both maps.
struct GuitarTextureChoice {
    std::uint8_t present = 1;
    std::uint8_t from_family_policy = 0;  // 1 for the family policy, 0 for the recipe map
    std::uint8_t category = 0;            // a style category byte
    std::uint8_t value = 0;               // a texture family or a recipe id

    bool operator==(const GuitarTextureChoice&) const = default;
};

// The texture family of the strum road, by the manifest's catalog recipe
// kind, with the category of that kind; or a Style error naming the style
// (recipe revision other than 4, a style family not authored, no kind).
std::expected<GuitarTextureChoice, GuitarCaptureError> guitar_family_policy(
    const StyleManifest& manifest);

// The catalog recipe 0..=26, by the catalog recipe kind or, without one, by
// the phrase recipe, with the manifest's own category (14 read as 13); or the
// Style error "no declared catalog or phrase guitar role". The recipe revision
// is not read.
std::expected<GuitarTextureChoice, GuitarCaptureError> guitar_catalog_recipe_for_style(
    const StyleManifest& manifest);

// Whether the style's guitar rings as a lighter texture (bit 0 of the
// player's playing mode); fails as the recipe map does.
std::expected<bool, GuitarCaptureError> style_guitar_texture_flag(const StyleManifest& manifest);

}  // namespace arranger
