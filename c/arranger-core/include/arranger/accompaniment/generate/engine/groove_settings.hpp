#pragma once
// The resolved feel of one generation together with the style's engine block:
// what the drum, bass and chart-meter builders read of the style.
#include <cstdint>

#include "arranger/style/catalog.hpp"
#include "arranger/style/manifest.hpp"
#include "rhythm/feel/groove.hpp"

namespace arranger {

struct GrooveSettings {
    // The style's own feel, or the one the options choose; kind 3 is no feel.
    rhythm::Feel feel{rhythm::Feel::kNone, 0.0f};
    // The feel's third value: the style's swing, or 0 when the options choose
    // the feel.
    float swing = 0.0f;
    // A copy of the style's engine block.
    EngineParameters engine;
    std::uint8_t phrase_recipe = kNoPhraseRecipe;   // 17 = none
    StyleKind catalog_recipe = StyleKind::NoStyle;  // 54 = none: the groove road

    // Field by field; a NaN never compares equal.
    bool operator==(const GrooveSettings&) const = default;
};

}  // namespace arranger
