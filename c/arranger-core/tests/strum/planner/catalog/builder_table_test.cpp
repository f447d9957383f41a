// Both planning roads over every built-in style on the four-bar chart at the
// style's preferred tempo: the catalog road in every playing mode (and in 3/4
// and 7/8 without one), the strum road wherever the family policy admits the
// style. Each row is planned (counts and a hash) or refused with its text.
#include <gtest/gtest.h>

#include <string>

#include "../planning/song_fixture.hpp"
#include "arranger/strum/planner/catalog/builder.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/planning/strum.hpp"
#include "arranger/style/builtin.hpp"
#include "golden/golden.hpp"

namespace arranger {
namespace {

using song_fixture::four_bars;

// Turns every plan into one line of text, gathers the lines into a single table and compares the
// whole with a golden file. Refusals become lines too, so a style that cannot be planned is
// recorded instead of failing the test. The loop keeps a fixed order of styles, modes and meters,
// and that order is the order of the golden lines. Some plans are made twice and compared in full,
// which catches results that depend on anything but the input.
std::string row(const std::expected<GuitarScore, GuitarCaptureError>& planned) {
    if (!planned) return "refused: " + planned.error().to_string();
    return "notes " + std::to_string(planned->notes.size()) + " gestures " +
           std::to_string(planned->gestures.size()) + " omissions " +
           std::to_string(planned->witness.omissions.size()) + " " +
           song_fixture::score_hash(*planned);
}

TEST(GuitarPlannerTable, EveryBuiltInStyleOnBothRoads) {
    std::string table;
    std::size_t strum_rows = 0;
    for (std::size_t k = 0; k < kStyleKindCount; ++k) {
        const auto kind = static_cast<StyleKind>(k);
        const StyleManifest manifest = builtin_manifest(kind);
        const std::string id(style_kind_id(kind));
        const float tempo = manifest.preferred_bpm;
        // Mode 8 is the label the meter rows below also give to a default configuration.
        // Reordering this list reorders the golden table.
        for (std::uint8_t mode : {8, 0, 1, 2, 3, 4, 5, 6, 7}) {
            GuitarConfiguration configuration;
            configuration.playing_mode = mode;
            const auto planned =
                build_catalog_guitar_score(four_bars({4, 4}, tempo), manifest, configuration,
                                           kTimeModeNormal, nullptr, std::nullopt);
            table += id + " catalog mode " + std::to_string(mode) + " 4/4: " + row(planned) + "\n";
            // One mode per style is repeated. The comparison covers the whole expected value, so a
            // refusal has to come back with an equal error as well.
            if (mode == 8) {
                const auto again =
                    build_catalog_guitar_score(four_bars({4, 4}, tempo), manifest, configuration,
                                               kTimeModeNormal, nullptr, std::nullopt);
                EXPECT_EQ(again, planned) << id;
            }
        }
        for (sequencer::TimeSignature meter :
             {sequencer::TimeSignature{3, 4}, sequencer::TimeSignature{7, 8}}) {
            const auto planned =
                build_catalog_guitar_score(four_bars(meter, tempo), manifest, GuitarConfiguration{},
                                           kTimeModeNormal, nullptr, std::nullopt);
            table += id + " catalog mode 8 " + std::to_string(meter.numerator) + "/" +
                     std::to_string(meter.denominator) + ": " + row(planned) + "\n";
        }
        // A style without a family policy leaves no strum line at all, not a refused one.
        if (guitar_family_policy(manifest)) {
            ++strum_rows;
            const auto planned =
                plan_strum_guitar(four_bars({4, 4}, tempo), manifest, GuitarConfiguration{});
            table += id + " strum: " + row(planned) + "\n";
            EXPECT_EQ(plan_strum_guitar(four_bars({4, 4}, tempo), manifest, GuitarConfiguration{}),
                      planned)
                << id;
        }
    }
    // Pins how many styles the policy admits, so a lost or added one shows up as a number besides
    // the changed table.
    EXPECT_EQ(strum_rows, 32u);
    EXPECT_GOLDEN("c/arranger-core/tests/golden/guitar_planner_table.txt", table);
}

}  // namespace
}  // namespace arranger
