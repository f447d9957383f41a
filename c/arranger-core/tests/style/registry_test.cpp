/*
 * Checks how styles are registered and looked up by id, both in the process-wide registry and in
 * private ones. Tests read the shared registry without changing it; those that add entries create
 * their own with new_style_registry. A lookup can be answered by a registered built-in or by a
 * compatibility manifest, and built-ins win when both use an id. Compatibility manifests start
 * from a style family's defaults and replace some fields, so several checks compare against the
 * family row. The last test has eight threads use the shared registry at once.
 */
#include "arranger/style/assembly/registry.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

// Returns a reference into the shared registry, so callers can keep it after the lookup result is
// gone.
const StyleManifest& look_up(std::string_view id) {
    const auto found = lookup_style(style_registry(), id);
    EXPECT_TRUE(found.has_value()) << id;
    // Static storage keeps the returned reference valid, and the test can carry on after a failed
    // lookup without reading a value that is not there.
    static const StyleManifest missing{};  // stands in after the failure above
    return found ? found->get() : missing;
}

TEST(StyleRegistry, ProcessWideContents) {
    const StyleRegistry& registry = style_registry();
    // Compares addresses, since both functions must return the same object and not merely equal
    // contents.
    EXPECT_EQ(&registry, &force_style_registry());
    // A fatal check, because the loop below indexes the list up to kStyleKindCount.
    ASSERT_EQ(registry.registration_order.size(), kStyleKindCount);
    for (std::size_t k = 0; k < kStyleKindCount; ++k) {
        EXPECT_EQ(registry.registration_order[k], style_kind_id(static_cast<StyleKind>(k)));
    }
    EXPECT_EQ(registry.registered.size(), kStyleKindCount);
    // Collected in the map's iteration order, so the expected ids are listed in sorted order.
    std::vector<std::string> compatibility;
    for (const auto& [id, manifest] : registry.compatibility) compatibility.push_back(id.text());
    EXPECT_EQ(compatibility, (std::vector<std::string>{"britpop", "disco-pop", "jazz-ballad",
                                                       "jazz-two-feel", "slow-blues"}));
    // The list holds 17 manifests but the map above only five, so twelve are left out of the
    // registry's compatibility map.
    EXPECT_EQ(compatibility_manifests().size(), 17u);
}

TEST(StyleRegistry, BuiltInIdsWinOverCompatibility) {
    // The id and the kind differ in name: "jazz" leads to the manifest of StyleKind::Swing.
    const StyleManifest& jazz = look_up("jazz");
    EXPECT_EQ(jazz.metadata.display_name, "Swing");
    EXPECT_EQ(jazz.catalog_recipe, StyleKind::Swing);

    const StyleManifest& blues_rock = look_up("blues-rock");
    // A catalog recipe with no phrase recipe identifies the built-in; the compatibility manifest
    // of the same id has a different origin.
    EXPECT_EQ(blues_rock.catalog_recipe, StyleKind::BluesRock);
    EXPECT_EQ(blues_rock.phrase_recipe, kNoPhraseRecipe);
    EXPECT_EQ(look_up("pop-ballad").metadata.display_name, "Ballad");
}

TEST(StyleRegistry, CompatibilityManifests) {
    const StyleManifest& britpop = look_up("britpop");
    // Serves as the baseline for telling inherited fields from replaced ones: the first
    // subdivision, bass intensity and timbre must match it, while the second subdivision must be
    // 2.
    const StyleManifest rock = family_default_manifest(family_engine_row(StyleFamily::Rock));
    EXPECT_EQ(britpop.category, StyleCategory::Rock);
    EXPECT_EQ(britpop.metadata.display_name, "Britpop");
    EXPECT_EQ(britpop.metadata.genre, "Rock");
    EXPECT_EQ(britpop.metadata.description,
              "Quarter-note bass drive; hats open into a ride-led answer.");
    EXPECT_EQ(britpop.phrase_recipe, 3);
    EXPECT_EQ(britpop.engine.subdivisions[0], rock.engine.subdivisions[0]);
    EXPECT_EQ(britpop.engine.subdivisions[1], 2);
    EXPECT_EQ(britpop.engine.groove_feel.kind, rhythm::Feel::kStraight);
    EXPECT_EQ(britpop.engine.swing, 0.0f);
    EXPECT_EQ(britpop.engine.bass_intensity, rock.engine.bass_intensity);
    EXPECT_EQ(britpop.timbre, rock.timbre);
    EXPECT_EQ(britpop.recipe_revision, 3u);
    // at() throws when the locale is absent, so a missing translation fails the test instead of
    // yielding empty text.
    const LocalizedMetadata& zh = britpop.metadata.localizations.at("zh-CN");
    EXPECT_EQ(zh.display_name, "英伦摇滚");
    EXPECT_EQ(zh.description, "四分贝斯推进，镲片在回应乐句转向叮叮镲。");
    EXPECT_EQ(zh.genre, "摇滚");
    EXPECT_EQ(zh.tags, (std::vector<std::string>{"推进", "反拍", "吉他"}));

    const StyleManifest& disco = look_up("disco-pop");
    EXPECT_EQ(disco.engine.groove_feel.kind, rhythm::Feel::kStraight);
    EXPECT_EQ(disco.engine.swing, 0.0f);
    EXPECT_EQ(disco.engine.subdivisions[1], 4);  // pop's
    EXPECT_EQ(disco.metadata.localizations.at("zh-CN").description,
              "四踩底鼓、弱拍开镲与八度贝斯。");

    const StyleManifest& slow = look_up("slow-blues");
    EXPECT_EQ(slow.category, StyleCategory::Blues);
    EXPECT_EQ(slow.metadata.genre, "Blues");
    EXPECT_EQ(slow.metadata.localizations.at("zh-CN").genre, "布鲁斯");
    EXPECT_EQ(slow.engine.subdivisions[1], 2);
    EXPECT_EQ(slow.engine.groove_feel.kind, rhythm::Feel::kTriplet);  // the blues row's
    EXPECT_EQ(slow.engine.swing, 0.12f);

    const StyleManifest& two_feel = look_up("jazz-two-feel");
    // The whole engine equals the Jazz row, so this entry replaces nothing in it, whereas
    // jazz-ballad below sets its second subdivision to 1.
    EXPECT_EQ(two_feel.engine, family_engine_row(StyleFamily::Jazz).engine);
    EXPECT_EQ(two_feel.phrase_recipe, 12);
    EXPECT_EQ(two_feel.metadata.localizations.at("zh-CN").display_name, "二拍爵士");

    const StyleManifest& ballad = look_up("jazz-ballad");
    EXPECT_EQ(ballad.engine.subdivisions[1], 1);
    EXPECT_EQ(ballad.metadata.localizations.at("zh-CN").description,
              "舒展的原声贝斯、四分叮叮镲与轻奏边击伴奏。");
}

TEST(StyleRegistry, SkippedCompatibilityEntriesStillBuild) {
    // "blues-rock" and "pop-ballad" are shadowed by built-in ids; their own
    // manifests are still part of the list and valid.
    const auto& list = compatibility_manifests();
    // Entries are reached by position, so reordering the list breaks this test; the fatal id check
    // below stops it before the wrong manifest is examined.
    const StyleManifest& blues_rock = list[14];
    ASSERT_EQ(blues_rock.id, std::string_view("blues-rock"));
    EXPECT_TRUE(validate_style_manifest(blues_rock).has_value());
    EXPECT_EQ(blues_rock.engine.groove_feel.kind, rhythm::Feel::kTriplet);
    // Despite its name, this style takes its timbre from the Blues family, not from Rock.
    EXPECT_EQ(blues_rock.timbre,
              family_default_manifest(family_engine_row(StyleFamily::Blues)).timbre);
    EXPECT_EQ(blues_rock.metadata.localizations.at("zh-CN").display_name, "布鲁斯摇滚");
    EXPECT_EQ(list[11].metadata.localizations.at("zh-CN").display_name, "流行抒情");
    EXPECT_EQ(list[11].engine.subdivisions[1], 2);
    for (const StyleManifest& manifest : list) {
        EXPECT_TRUE(validate_style_manifest(manifest).has_value()) << manifest.id.text();
    }
}

TEST(StyleRegistry, UnknownIds) {
    // Lookup neither changes case nor trims: "Rock" and "rock " are unknown even though they
    // resemble a real id.
    for (const char* id : {"Rock", "", "nope", "rock "}) {
        const auto found = lookup_style(style_registry(), id);
        ASSERT_FALSE(found.has_value());
        // Text that could not be a valid id, such as the empty string, is still reported as
        // unknown, with the text kept as given.
        EXPECT_EQ(found.error(), StyleError::unknown_style_id(id));
    }
    EXPECT_EQ(lookup_style(style_registry(), "Rock").error().to_string(),
              "unknown style id `Rock`");
}

TEST(StyleRegistry, PrivateRegistry) {
    StyleRegistry registry = new_style_registry();
    EXPECT_TRUE(registry.registration_order.empty());
    ASSERT_TRUE(register_style(registry, builtin_manifest(StyleKind::ModernPop)).has_value());
    ASSERT_TRUE(register_style(registry, builtin_manifest(StyleKind::Swing)).has_value());
    // A full copy, against which both refused registrations below are compared to show that they
    // leave nothing behind.
    const StyleRegistry before = registry;

    const auto duplicate = register_style(registry, builtin_manifest(StyleKind::ModernPop));
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error().to_string(), "style id `pop` is already registered");
    EXPECT_EQ(registry, before);

    // Trap has not been registered here, so the zero revision is the only reason to refuse it.
    StyleManifest invalid = builtin_manifest(StyleKind::Trap);
    invalid.recipe_revision = 0;
    EXPECT_EQ(register_style(registry, invalid).error(),
              StyleError::invalid_manifest("recipeRevision must be nonzero"));
    EXPECT_EQ(registry, before);

    // The order is that of the register_style calls; sorting by id would put "jazz" first.
    EXPECT_EQ(registry.registration_order,
              (std::vector<StyleId>{StyleId::unchecked("pop"), StyleId::unchecked("jazz")}));
    EXPECT_EQ(lookup_style(registry, "jazz").value().get().metadata.display_name, "Swing");
    // A new registry starts without the compatibility manifests, so an id known to the shared one
    // is not found.
    EXPECT_FALSE(lookup_style(registry, "britpop").has_value());
}

TEST(StyleRegistry, DuplicateOfACompatibilityId) {
    StyleRegistry registry = new_style_registry();
    const StyleManifest britpop = look_up("britpop");
    // Written straight into the map, bypassing register_style, to set up an id that exists only on
    // the compatibility side. Registration must refuse it there as well.
    registry.compatibility.emplace(britpop.id, britpop);
    EXPECT_EQ(register_style(registry, britpop).error(), StyleError::duplicate_style_id("britpop"));
    EXPECT_TRUE(registry.registered.empty());
}

// Every thread reaches the registry at once, possibly before it is built; all
// must see the same complete registry.
TEST(StyleRegistryThreads, ConcurrentFirstUseAndReads) {
    constexpr int kThreads = 8;
    // Sized up front with one slot per thread. No two threads write the same element and the
    // vectors are not resized, so no lock is needed.
    std::vector<const StyleRegistry*> seen(kThreads, nullptr);
    std::vector<std::size_t> found(kThreads, 0);
    // Holds the threads until all eight have arrived, so that their first calls overlap as much as
    // possible.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the referenced objects stay
        // alive until the joins below.
        threads.emplace_back([t, &seen, &found, &start] {
            start.arrive_and_wait();
            const StyleRegistry& registry = force_style_registry();
            seen[t] = &registry;
            for (std::size_t k = 0; k < kStyleKindCount; ++k) {
                // Each thread starts at a different kind and wraps round, still visiting every
                // kind once: thread 3 begins at kind 3 and ends at kind 2.
                const auto id = style_kind_id(static_cast<StyleKind>((k + t) % kStyleKindCount));
                const auto manifest = lookup_style(registry, id);
                if (manifest && manifest->get().id == id) ++found[t];
            }
            if (lookup_style(registry, "britpop")) ++found[t];
        });
    }
    // Joining first makes the threads' writes visible to the checks that follow.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], &style_registry());
        // One hit per kind, plus one for "britpop", which comes from the compatibility side.
        EXPECT_EQ(found[t], kStyleKindCount + 1);
    }
}

}  // namespace
}  // namespace arranger
