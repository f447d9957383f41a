#pragma once
// Which manifest belongs to a style id: the process-wide registry of the
// built-in and compatibility manifests, and short-lived private registries.
#include <expected>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "arranger/style/error.hpp"
#include "arranger/style/manifest.hpp"
#include "arranger/style/style_id.hpp"

namespace arranger {

// An id is in at most one of the two maps.
struct StyleRegistry {
    // Ids in the order their manifests were registered.
    std::vector<StyleId> registration_order;
    std::map<StyleId, StyleManifest, std::less<>> registered;
    // Manifests reached only when a style id is looked up by text.
    std::map<StyleId, StyleManifest, std::less<>> compatibility;

    bool operator==(const StyleRegistry&) const = default;
};

// An empty registry.
StyleRegistry new_style_registry();

// Validates the manifest, refuses an id present in either map
// (`DuplicateStyleId`), else appends the id to the registration order and
// inserts the manifest. The registry is unchanged on failure.
std::expected<void, StyleError> register_style(StyleRegistry& registry, StyleManifest manifest);

// The registered manifest of `id`, else the compatibility one, else
// `UnknownStyleId`.
std::expected<std::reference_wrapper<const StyleManifest>, StyleError> lookup_style(
    const StyleRegistry& registry, std::string_view id);

// The compatibility list: the ten family manifests, then the seven
// compatibility entries (britpop, pop-ballad, disco-pop, slow-blues,
// blues-rock, jazz-two-feel, jazz-ballad). Built once on first use.
const std::vector<StyleManifest>& compatibility_manifests();

// The 54 built-in manifests in kind order. Built once on first use.
const std::vector<StyleManifest>& builtin_manifests();

// The process-wide registry, built on first use and read-only afterwards.
// Safe from any thread: concurrent first callers wait for the one that
// builds; later calls take no lock. Invalid built-in data stops the program.
const StyleRegistry& force_style_registry();
inline const StyleRegistry& style_registry() {
    return force_style_registry();
}

}  // namespace arranger
