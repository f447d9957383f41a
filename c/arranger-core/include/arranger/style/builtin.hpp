#pragma once
// The manifests of the ten families and of the 54 built-in styles, built from
// the constant catalog tables.
#include <vector>

#include "arranger/style/catalog.hpp"
#include "arranger/style/manifest.hpp"

namespace arranger {

// One family's engine parameters.
struct FamilyEngineRow {
    StyleFamily family = StyleFamily::Rock;
    EngineParameters engine;

    bool operator==(const FamilyEngineRow&) const = default;
};

// The family's engine row; a family without a row takes the rock row.
const FamilyEngineRow& family_engine_row(StyleFamily family) noexcept;

// 3/4, 4/4, 6/8, 5/4, 7/8, 9/8, 11/8, in this order.
std::vector<sequencer::TimeSignature> default_time_signatures();

// The family manifest of the row's family: schema 2, recipe revision 3, the
// family's phrase recipe, no catalog recipe, a "zh-CN" localization.
StyleManifest family_default_manifest(const FamilyEngineRow& row);

// The manifest of a built-in style (kinds 0..=53): its family's manifest with
// recipe revision 4, the kind as catalog recipe, fourteen meters and the
// kind's own texts and groove feel. Other kinds have no id, so the manifest
// they give fails validation.
StyleManifest builtin_manifest(StyleKind kind);

// The category used for grouping: Blues and Funk become Blues & Soul, Country
// becomes Folk & Country, `DeriveFromFamily` takes the category of the family
// whose id equals the manifest's id (Other styles when none does); every other
// value is kept.
StyleCategory modern_style_category(const StyleManifest& manifest);

}  // namespace arranger
