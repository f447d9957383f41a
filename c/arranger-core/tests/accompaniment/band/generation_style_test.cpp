/*
 * Checks how a style id and manifest resolve to a generation style, and how a song is tested
 * against the manifest's limits. Resolution keeps the given id and copies engine and timbre from
 * the manifest. The limits are checked tempo first, then meter, and the first failure supplies the
 * message.
 */
#include "arranger/accompaniment/band/generation_style.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "arranger/style/builtin.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

TEST(GenerationStyle, FamilyFromTheRecipeElseFromTheId) {
    const StyleManifest swing = builtin_manifest(StyleKind::Swing);
    const GenerationStyle resolved = resolve_generation_style("anything", swing);
    EXPECT_EQ(resolved.family, StyleFamily::Jazz);
    EXPECT_EQ(resolved.id, "anything");
    EXPECT_EQ(resolved.manifest, swing);
    EXPECT_EQ(resolved.engine, swing.engine);
    EXPECT_EQ(resolved.timbre, swing.timbre);
    StyleManifest legacy = family_default_manifest(family_engine_row(StyleFamily::Rock));
    // The id "funk" overrides the Rock family of this manifest, but matching is case-sensitive:
    // "Funk" and the unmatched "britpop" both stay Rock.
    EXPECT_EQ(resolve_generation_style("funk", legacy).family, StyleFamily::Funk);
    EXPECT_EQ(resolve_generation_style("Funk", legacy).family, StyleFamily::Rock);
    EXPECT_EQ(resolve_generation_style("britpop", legacy).family, StyleFamily::Rock);
}

TEST(GenerationStyle, TempoBeforeMeter) {
    StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    manifest.minimum_bpm = 60.0f;
    manifest.maximum_bpm = 180.0f;
    manifest.supported_time_signatures = {{4, 4}, {6, 8}};
    sequencer::Song song;
    song.time_signature = {5, 4};
    struct Case {
        float tempo;
        std::string expected;
    };
    // The song stays in unsupported 5/4, so a tempo message proves that tempo is checked first.
    // Both bounds are inclusive, NaN is refused, and 59.95 fails although one decimal prints it as
    // 60.0.
    const Case cases[] = {
        {200.0f, "style `rock` supports 60.0..=180.0 BPM, not 200.0 BPM"},
        {59.95f, "style `rock` supports 60.0..=180.0 BPM, not 60.0 BPM"},
        {std::numeric_limits<float>::quiet_NaN(),
         "style `rock` supports 60.0..=180.0 BPM, not nan BPM"},
        {std::numeric_limits<float>::infinity(),
         "style `rock` supports 60.0..=180.0 BPM, not inf BPM"},
        {180.0f, "style `rock` does not support 5/4"},
        {60.0f, "style `rock` does not support 5/4"},
    };
    for (const Case& c : cases) {
        song.tempo_bpm = c.tempo;
        auto checked = check_style_tempo_and_meter(song, manifest);
        ASSERT_FALSE(checked.has_value()) << c.tempo;
        EXPECT_EQ(checked.error(), c.expected);
    }
    // The tempo is still 60.0 from the last case.
    song.time_signature = {6, 8};
    EXPECT_TRUE(check_style_tempo_and_meter(song, manifest).has_value());
}

}  // namespace
}  // namespace arranger
