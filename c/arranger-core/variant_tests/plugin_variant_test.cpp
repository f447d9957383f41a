// The arranger as the plug-in links it: its own build variant, with the
// extra refusal of styles without a catalog composition recipe.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/build_variant.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "arranger/style/builtin.hpp"
#include "engine/plan_fixtures.hpp"
#include "player/parts/arrangement.hpp"
#include "player/session/document.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;

// The default tempo lies inside the 70 to 200 BPM range that the rock style accepts, so a test
// meets the tempo check only when it sets another tempo itself.
sequencer::Song opening_song(float tempo = 106.0f) {
    sequencer::Song song = plan_testing::written_song({"G", "D/F#", "Em", "D"});
    song.tempo_bpm = tempo;
    return song;
}

// Gives an empty string on success, so a call that wrongly succeeds shows up as a text mismatch
// and error() is never read from a result holding a plan.
std::string failure(const std::expected<AccompanimentPlan, BandError>& result) {
    return result ? std::string() : result.error().to_string();
}

TEST(PluginVariant, IsLinkedIn) {
    EXPECT_TRUE(plugin_build_variant());
}

TEST(PluginVariant, PaddingEntriesAreStripped) {
    // The match is on the exact prefix with its colon: an empty count after the colon is still
    // removed, while a missing colon or one capital letter keeps the entry. Survivors stay in
    // order.
    std::vector<std::string> entries{
        "chord meter-padding:12", "chord meter-padding:", "chord c3 (Em) kept",
        "Chord meter-padding:4",  "chord meter-padding",  "chord meter-paddinG:1"};
    drop_meter_padding_notes(entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"chord c3 (Em) kept", "Chord meter-padding:4",
                                                 "chord meter-padding", "chord meter-paddinG:1"}));
}

TEST(PluginVariant, NaturalBandCatalogIdentifier) {
    StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    ASSERT_TRUE(manifest.has_catalog_recipe());
    // The identifier needs both revision 4 and a catalog recipe; the steps below take away one
    // condition at a time.
    manifest.recipe_revision = 4;
    EXPECT_EQ(natural_band_catalog_id(manifest),
              std::optional<std::string_view>("catalog-v4-natural-band-fretboard-2"));
    EXPECT_EQ(natural_band_catalog_id(manifest)->size(), 35u);
    manifest.recipe_revision = 3;
    EXPECT_EQ(natural_band_catalog_id(manifest), std::nullopt);
    // Back to 4, so that the missing recipe alone explains the last nullopt.
    manifest.recipe_revision = 4;
    manifest.catalog_recipe = StyleKind::NoStyle;
    EXPECT_EQ(natural_band_catalog_id(manifest), std::nullopt);
}

TEST(PluginVariant, AStyleWithoutACatalogRecipeIsRefusedAfterTheTempoCheck) {
    const StyleManifest catalog = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = opening_song();
    auto plan = generate_compatibility_accompaniment(
        song, resolve_generation_style(catalog.id.text(), catalog), {}, nullptr, false, 1.0f);
    ASSERT_TRUE(plan.has_value()) << plan.error().to_string();
    // The control case: the same song and plan succeed with the catalog manifest, so the refusal
    // below can only come from the cleared recipe.
    ASSERT_TRUE(generate_meter_aware_accompaniment(song, *plan, catalog).has_value());

    StyleManifest plain = catalog;
    plain.catalog_recipe = StyleKind::NoStyle;
    EXPECT_EQ(failure(generate_meter_aware_accompaniment(song, *plan, plain)),
              "invalid generation options: phase-aware generation currently requires a catalog "
              "composition recipe");
    // This call has two faults, a tempo just above 200 and no recipe. Getting the tempo message
    // proves that the tempo is checked first.
    sequencer::Song fast = song;
    fast.tempo_bpm = 201.0f;
    EXPECT_EQ(failure(generate_meter_aware_accompaniment(fast, *plan, plain)),
              "invalid generation options: style `rock` supports 70.0..=200.0 BPM, not 201.0 BPM");
}

// Every built-in manifest names a catalog recipe, so the refusal never
// reaches the player: each style composes the player's opening chart.
TEST(PluginVariant, EveryBuiltInStyleComposesTheOpeningChart) {
    for (std::size_t k = 0; k < kStyleKindCount; ++k) {
        // The cast relies on the StyleKind values running without gaps from 0 to kStyleKindCount -
        // 1.
        const auto kind = static_cast<StyleKind>(k);
        EXPECT_TRUE(builtin_manifest(kind).has_catalog_recipe()) << k;
        player::Settings settings = player::default_take_settings(player::kDrumsProfile);
        settings.style = kind;
        auto composed = player::compose_take_arrangement(player::kDrumsProfile, settings);
        // GoogleTest evaluates the streamed message only when the expectation fails, so error() is
        // not called on a successful result.
        EXPECT_TRUE(composed.has_value())
            << builtin_manifest(kind).id.text() << ": " << composed.error().to_string();
    }
}

}  // namespace
}  // namespace arranger
