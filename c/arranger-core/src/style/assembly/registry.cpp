/*
 * Builds the table of styles that can be looked up by id. Built-in styles are registered first and
 * keep their registration order; family defaults and styles of earlier catalogs go into a separate
 * compatibility map and fill only ids that are still free. Lookups try the registered styles
 * before the compatibility ones. The shared registry is built on first use, and a fault in the
 * fixed data ends the program, while a bad style passed to register_style comes back as an error.
 */
#include "arranger/style/assembly/registry.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

using F = StyleFamily;
using C = StyleCategory;

// The views refer to string literals, so entries own nothing. The phrase recipe does double duty:
// compat_entry_manifest also uses it to pick engine changes.
struct CompatEntry {
    std::string_view id;
    std::string_view english_name;
    std::string_view chinese_name;
    std::string_view english_description;
    std::string_view chinese_description;
    StyleFamily family;
    StyleCategory category;
    std::uint8_t phrase_recipe;
};

// Styles of earlier catalogs that section settings may still name.
// clang-format off
constexpr CompatEntry kCompatEntries[] = {
    {"britpop", "Britpop", "英伦摇滚", "Quarter-note bass drive; hats open into a ride-led answer.", "四分贝斯推进，镲片在回应乐句转向叮叮镲。", F::Rock, C::Rock, 3},
    {"pop-ballad", "Pop Ballad", "流行抒情", "Long bass notes, sparse kick and side-stick backbeats.", "长音贝斯、疏落底鼓与边击反拍。", F::Pop, C::Pop, 6},
    {"disco-pop", "Disco Pop", "迪斯科流行", "Four-on-the-floor kick, offbeat open hats and octave bass.", "四踩底鼓、弱拍开镲与八度贝斯。", F::Pop, C::Pop, 7},
    {"slow-blues", "Slow Blues", "慢板布鲁斯", "Sustained two-beat bass and spacious shuffled drum answers.", "二拍长音贝斯，留有空间的摇摆鼓组回应。", F::Blues, C::Blues, 9},
    {"blues-rock", "Blues Rock", "布鲁斯摇滚", "Shuffled eighth-note bass drive and firm snare backbeats.", "摇摆八分贝斯推进，军鼓反拍扎实。", F::Rock, C::Blues, 10},
    {"jazz-two-feel", "Jazz Two-Feel", "二拍爵士", "Half-note acoustic bass; the ride opens up at phrase endings.", "二分原声贝斯，句末叮叮镲增加摇摆细分。", F::Jazz, C::Jazz, 12},
    {"jazz-ballad", "Jazz Ballad", "爵士抒情", "Spacious acoustic bass, quarter-note ride and quiet side-stick comping.", "舒展的原声贝斯、四分叮叮镲与轻奏边击伴奏。", F::Jazz, C::Jazz, 13},
};
// clang-format on

constexpr std::string_view kChineseLocale = "zh-CN";

// For faults in fixed program data only, where no caller could recover.
[[noreturn]] void stop(const char* what, const StyleError& error) {
    std::fprintf(stderr, "%s: %s\n", what, error.debug_string().c_str());
    std::abort();
}

// Starts from the family's manifest and replaces the identity, texts, category and recipe. Tempo
// range and time signatures stay the family's. The id is not checked here; build_style_registry
// validates the finished manifest.
StyleManifest compat_entry_manifest(const CompatEntry& entry) {
    StyleManifest manifest = family_default_manifest(family_engine_row(entry.family));
    manifest.id = StyleId::unchecked(std::string(entry.id));
    manifest.category = entry.category;
    manifest.metadata.display_name = std::string(entry.english_name);
    manifest.metadata.description = std::string(entry.english_description);
    manifest.metadata.genre = std::string(style_category_name(entry.category, "en"));

    // Every family manifest carries the zh-CN entry; its tags stay the family's.
    LocalizedMetadata& chinese = manifest.metadata.localizations[std::string(kChineseLocale)];
    chinese.display_name = std::string(entry.chinese_name);
    chinese.description = std::string(entry.chinese_description);
    chinese.genre = std::string(style_category_name(entry.category, kChineseLocale));

    manifest.phrase_recipe = entry.phrase_recipe;
    EngineParameters& engine = manifest.engine;
    // The recipe number selects the changes to the family engine. Index 1 of the subdivisions is
    // the drum value, so pop-ballad (6) drops from the Pop family's 4 to 2, and jazz-ballad (13)
    // from 2 to 1. Recipe 12 has no case and keeps the Jazz engine as it is.
    switch (entry.phrase_recipe) {
        case 3:
        case 6:
            engine.subdivisions[1] = 2;
            engine.groove_feel.kind = rhythm::Feel::kStraight;
            engine.swing = 0.0f;
            break;
        case 7:
            engine.groove_feel.kind = rhythm::Feel::kStraight;
            engine.swing = 0.0f;
            break;
        case 9:
            engine.subdivisions[1] = 2;
            break;
        // The entry with this recipe belongs to the Rock family, whose engine has no feel and
        // whose timbre is a picked bass, so both are replaced here.
        case 10:
            engine.groove_feel.kind = rhythm::Feel::kTriplet;
            engine.swing = 0.0f;
            // The blues family timbre.
            manifest.timbre = TimbreProfile{1, DrumTimbre{0.35f, 0.76f, 0.66f, 0.62f, 1},
                                            BassTimbre{0.38f, 0.66f, BassInstrumentKind::Finger}};
            break;
        case 13:
            engine.subdivisions[1] = 1;
            break;
        default:
            break;
    }
    return manifest;
}

// The order matters: the built-ins must be in place before the compatibility manifests, because
// the test for taken ids below is what lets a built-in win.
StyleRegistry build_style_registry() {
    StyleRegistry registry = new_style_registry();
    for (const StyleManifest& manifest : builtin_manifests()) {
        if (auto ok = register_style(registry, manifest); !ok) {
            stop("built-in style manifests must remain valid and unique", ok.error());
        }
    }
    for (const StyleManifest& manifest : compatibility_manifests()) {
        // A built-in with the same id takes precedence. The compatibility manifest is then dropped
        // without being validated.
        if (registry.registered.contains(manifest.id)) continue;
        if (auto ok = validate_style_manifest(manifest); !ok) {
            stop("compatibility manifests must remain valid", ok.error());
        }
        // These styles can be looked up but do not enter registration_order, so a listing made
        // from that order leaves them out.
        registry.compatibility.insert_or_assign(manifest.id, manifest);
    }
    return registry;
}

}  // namespace

StyleRegistry new_style_registry() {
    return StyleRegistry{};
}

// Takes the manifest by value so that it can be moved into the map. Any error is returned before
// the registry is touched.
std::expected<void, StyleError> register_style(StyleRegistry& registry, StyleManifest manifest) {
    if (auto ok = validate_style_manifest(manifest); !ok) return ok;
    // Compatibility ids count as taken, so a new style cannot hide one of them.
    if (registry.registered.contains(manifest.id) || registry.compatibility.contains(manifest.id)) {
        return std::unexpected(StyleError::duplicate_style_id(manifest.id.text()));
    }
    // Room first, so that nothing is half-registered if memory runs out.
    auto& order = registry.registration_order;
    // Growing by doubling (64, 128, 256) keeps repeated registration cheap, since asking for one
    // more slot each time could copy the whole list on each call. With the room in place, the
    // push_back below has nothing to allocate.
    if (order.size() == order.capacity()) order.reserve(order.empty() ? 64 : 2 * order.size());
    // The id is copied out first because the manifest, which holds it, is moved away on the next
    // line.
    StyleId id = manifest.id;
    registry.registered.emplace(id, std::move(manifest));
    order.push_back(std::move(id));
    return {};
}

// The returned reference points into the registry, so it must not outlive the registry or the
// entry.
std::expected<std::reference_wrapper<const StyleManifest>, StyleError> lookup_style(
    const StyleRegistry& registry, std::string_view id) {
    if (const auto found = registry.registered.find(id); found != registry.registered.end()) {
        return std::cref(found->second);
    }
    if (const auto found = registry.compatibility.find(id); found != registry.compatibility.end()) {
        return std::cref(found->second);
    }
    return std::unexpected(StyleError::unknown_style_id(id));
}

// Built on the first call and then shared. The family manifests come first, followed by the
// entries of the table above.
const std::vector<StyleManifest>& compatibility_manifests() {
    static const std::vector<StyleManifest> manifests = [] {
        std::vector<StyleManifest> list;
        list.reserve(kStyleFamilyCount + std::size(kCompatEntries));
        for (std::size_t f = 0; f < kStyleFamilyCount; ++f) {
            // The cast relies on the families being numbered from 0 without gaps, which
            // builtin.cpp asserts for its tables.
            list.push_back(family_default_manifest(family_engine_row(static_cast<StyleFamily>(f))));
        }
        for (const CompatEntry& entry : kCompatEntries)
            list.push_back(compat_entry_manifest(entry));
        return list;
    }();
    return manifests;
}

const std::vector<StyleManifest>& builtin_manifests() {
    static const std::vector<StyleManifest> manifests = [] {
        std::vector<StyleManifest> list;
        list.reserve(kStyleKindCount);
        // Relies in the same way on the style kinds running from 0 to kStyleKindCount - 1.
        for (std::size_t k = 0; k < kStyleKindCount; ++k) {
            list.push_back(builtin_manifest(static_cast<StyleKind>(k)));
        }
        return list;
    }();
    return manifests;
}

// The registry is const and lives until the program exits, so references obtained from it through
// lookup_style stay valid until then.
const StyleRegistry& force_style_registry() {
    // A function-local static is initialised once; concurrent first callers
    // wait for it, and a build that stops the program never publishes.
    static const StyleRegistry registry = build_style_registry();
    return registry;
}

}  // namespace arranger
