// The catalog score builder: its tempo ceiling under the time modes, the
// order of its checks, a song without harmony, the schema revisions and the
// identities restored after a control lane.
#include "arranger/strum/planner/catalog/builder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../planning/song_fixture.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

using song_fixture::chart;
using song_fixture::four_bars;

// Calls the catalog builder with songs and manifests that are each altered in a chosen way, then
// checks either the exact refusal or the fields of the finished score. Most tests go through the
// build helper, which passes no control lane; the one that needs a lane makes it from the song
// first and calls the builder itself. Scores that succeed are also put through the stored
// admission check in the harmony and schema tests, so a builder change must keep both the fields
// and that check in agreement.
const std::string kOutsideCeiling =
    "guitar song: native catalog planning tempo is outside the declared style/ALT ceiling; "
    "practice generation must use its explicit reference-clock policy";

StyleManifest pop() {
    return builtin_manifest(StyleKind::ModernPop);
}

// Passes a null lane, so a song with a hold or shot is refused through this helper. The pulse and
// the configuration come last because few tests change them.
std::expected<GuitarScore, GuitarCaptureError> build(
    const sequencer::Song& song, const StyleManifest& manifest, std::uint8_t time_mode,
    const std::optional<ChartPulse>& pulse = std::nullopt, const GuitarConfiguration& c = {}) {
    return build_catalog_guitar_score(song, manifest, c, time_mode, nullptr, pulse);
}

TEST(CatalogScoreBuilder, TempoCeilingOfTheTimeModes) {
    StyleManifest manifest = pop();
    // Sets a round ceiling so the cases below do not depend on the style's built-in maximum.
    manifest.maximum_bpm = 200.0f;
    struct Case {
        std::uint8_t time_mode;
        float tempo;
        bool planned;
        float ceiling;
    };
    // With a maximum of 200, normal and half time keep 200 as the ceiling while double time
    // reports 160. A tempo of 170 therefore plans in the first two modes and is refused in the
    // third. The pairs 160 and 160.01, and 200 and 200.01, show that the ceiling itself is still
    // allowed.
    for (const Case& c :
         {Case{kTimeModeNormal, 170.0f, true, 200.0f}, Case{kTimeModeHalf, 170.0f, true, 200.0f},
          Case{kTimeModeHalf, 200.0f, true, 200.0f}, Case{kTimeModeDouble, 170.0f, false, 160.0f},
          Case{kTimeModeDouble, 160.0f, true, 160.0f},
          Case{kTimeModeDouble, 160.01f, false, 160.0f},
          Case{kTimeModeNormal, 200.0f, true, 200.0f},
          Case{kTimeModeNormal, 200.01f, false, 200.0f}}) {
        const auto score = build(four_bars({4, 4}, c.tempo), manifest, c.time_mode);
        if (!c.planned) {
            ASSERT_FALSE(score.has_value()) << int{c.time_mode} << " " << c.tempo;
            EXPECT_EQ(score.error().to_string(), kOutsideCeiling);
            continue;
        }
        ASSERT_TRUE(score.has_value())
            << int{c.time_mode} << " " << c.tempo << ": " << score.error().to_string();
        // The witness stores the ceiling after the time mode is applied, whereas the score keeps
        // the song's tempo as given, not doubled or halved.
        EXPECT_EQ(score->witness.tempo_ceiling, c.ceiling);
        EXPECT_EQ(score->roles.front().time_mode, c.time_mode);
        EXPECT_EQ(score->tempo, c.tempo);
    }
    // The lower bound is inclusive too, and a tempo just below it gives the same text as one above
    // the ceiling.
    const float minimum = manifest.minimum_bpm;
    EXPECT_TRUE(build(four_bars({4, 4}, minimum), manifest, kTimeModeNormal).has_value());
    EXPECT_EQ(
        build(four_bars({4, 4}, minimum - 0.01f), manifest, kTimeModeNormal).error().to_string(),
        kOutsideCeiling);
}

TEST(CatalogScoreBuilder, ChecksInTheirOrder) {
    // The faults are stacked: the first call has a bad configuration, no recipe and a slow tempo,
    // the second only the last two. Whichever error comes back shows which check ran first.
    GuitarConfiguration broken;
    broken.intensity = -1.0f;
    StyleManifest no_recipe = family_default_manifest(family_engine_row(StyleFamily::Rock));
    no_recipe.phrase_recipe = kNoPhraseRecipe;
    sequencer::Song slow = four_bars({4, 4}, 20.0f);
    // The configuration before the recipe, the recipe before the tempo.
    EXPECT_EQ(build(slow, no_recipe, kTimeModeNormal, std::nullopt, broken).error(),
              validate_guitar_configuration(broken).error());
    // Confirms that the manifest really lacks a recipe, since the next comparison takes the error
    // out of this result.
    ASSERT_FALSE(guitar_catalog_recipe_for_style(no_recipe).has_value());
    EXPECT_EQ(build(slow, no_recipe, kTimeModeNormal).error(),
              guitar_catalog_recipe_for_style(no_recipe).error());
    // A meter the song model refuses.
    sequencer::Song odd = four_bars({4, 4}, 20.0f);
    // A denominator of 3 is not a power of two, so it names no note value.
    odd.time_signature = {4, 3};
    EXPECT_EQ(build(odd, pop(), kTimeModeNormal).error().kind, GuitarCaptureError::Kind::Song);
    // A comping action other than Silence needs the lane.
    sequencer::Song held = four_bars();
    // Action 1 is a hold. It is refused here because the helper supplies no lane to carry it out.
    held.playback_instructions = {{0, 960, 1, sequencer::InstructionPart::Comping}};
    EXPECT_EQ(build(held, pop(), kTimeModeNormal).error().to_string(),
              "guitar control: guitar Hold/Shot/SuppressAttacks requires an explicit performed "
              "instruction adapter");
}

TEST(CatalogScoreBuilder, SongWithoutHarmony) {
    // The chart takes a start and a length, while the spans below hold a start and an end: 3840
    // with length 7680 becomes 3840 to 11520. Two neighbouring spans without a chord are kept
    // apart, not merged.
    const sequencer::Song song = chart({{"N.C.", 0, 3840}, {"N.C.", 3840, 7680}}, 11520);
    const auto score = build(song, pop(), kTimeModeNormal);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->spans,
              (std::vector<TickSpan>{{0, 3840, kSpanNoChord}, {3840, 11520, kSpanNoChord}}));
    EXPECT_TRUE(score->entries.empty());
    EXPECT_TRUE(score->notes.empty());
    EXPECT_TRUE(score->gestures.empty());
    EXPECT_TRUE(check_stored_admission(*score).has_value());
}

TEST(CatalogScoreBuilder, SchemaRevisionAndRole) {
    // Revision 1 is the plain score, 2 carries instructions and 3 carries a chart pulse.
    const ChartPulse pulse{1, 1};
    const auto plain = build(four_bars(), pop(), kTimeModeNormal);
    const auto pulsed = build(four_bars(), pop(), kTimeModeNormal, pulse);
    ASSERT_TRUE(plain && pulsed);
    EXPECT_EQ(plain->schema_revision, 1u);
    EXPECT_EQ(pulsed->schema_revision, 3u);
    EXPECT_EQ(pulsed->roles.front().chart_pulse, pulse);
    EXPECT_FALSE(plain->roles.front().chart_pulse.has_value());
    // The pointers refer into the two results above, which stay alive until the test ends.
    for (const GuitarScore* score : {&*plain, &*pulsed}) {
        const GuitarRole& role = score->roles.front();
        EXPECT_EQ(score->policy_revision, kCatalogGuitarPolicy);
        EXPECT_EQ(score->witness.policy_revision, kCatalogGuitarPolicy);
        EXPECT_EQ(role.texture, guitar_catalog_recipe_for_style(pop())->value);
        EXPECT_FALSE(role.source_identity.has_value());
        EXPECT_EQ(role.manifest, pop());
        EXPECT_TRUE(score->instructions.empty());
        EXPECT_TRUE(check_stored_admission(*score).has_value());
    }
    // A lane's controls travel with the score.
    sequencer::Song held = four_bars();
    // The hold covers 960 to 1920, inside the first chord, so the lane splits that chord at 960.
    held.playback_instructions = {{960, 1920, 1, sequencer::InstructionPart::Comping}};
    const auto lane = build_control_lane(held, held.playback_instructions.front());
    ASSERT_TRUE(lane.has_value());
    // Called directly because the lane has to be passed in by address; it stays owned by the test.
    const auto laned =
        build_catalog_guitar_score(held, pop(), {}, kTimeModeNormal, &*lane, std::nullopt);
    ASSERT_TRUE(laned.has_value()) << laned.error().to_string();
    EXPECT_EQ(laned->schema_revision, 2u);
    EXPECT_EQ(laned->instructions, held.playback_instructions);
    // The lane renames its projected chords, so the entries must carry the song's own chord names
    // again.
    std::vector<std::string> identities;
    for (const HarmonicEntry& entry : laned->entries) identities.push_back(entry.identity);
    // G is projected twice (before and from the hold); both map back to chord-1.
    EXPECT_EQ(identities, (std::vector<std::string>{"chord-1", "chord-1", "chord-2", "chord-3",
                                                    "chord-4", "chord-5"}));
}

}  // namespace
}  // namespace arranger
