/*
 * Checks how a bass pattern index is turned into line controls. Lookup picks a table row and a
 * conversion step copies it into the controls, limiting grid, swing and subdivisions on the way.
 * The tests pin the result for all eight rows, the fallback for other indexes and the limits
 * themselves.
 */
#include "arranger/bassline/controls.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "arranger/style/bass_pattern.hpp"

namespace arranger {
namespace {

TEST(LookupBassPattern, EveryRowBecomesItsControls) {
    const struct {
        std::uint8_t index;
        std::uint32_t clock_kind;
        float tempo;
        std::uint64_t grid;
        float level;
        float swing;
        std::uint8_t tuning_kind;
        std::uint8_t subdivisions;
        std::uint8_t highest_fret;
    } rows[] = {
        {0, 0, 120.0f, 32, 0.85f, 0.0f, 0, 1, 12}, {1, 1, 128.0f, 64, 0.95f, 0.0f, 0, 2, 12},
        {2, 1, 104.0f, 96, 1.0f, 0.04f, 0, 4, 14}, {3, 1, 132.0f, 48, 0.86f, 0.1f, 0, 1, 12},
        {4, 1, 150.0f, 96, 1.05f, 0.0f, 1, 4, 12}, {5, 1, 96.0f, 64, 0.88f, 0.02f, 0, 2, 12},
        {6, 1, 112.0f, 96, 0.86f, 0.0f, 0, 1, 12}, {7, 1, 132.0f, 256, 0.88f, 0.0f, 0, 1, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.index));
        const BassLineControls c = lookup_bass_pattern(row.index);
        EXPECT_EQ(c.tuning, fret::bass_tuning_preset(row.tuning_kind));
        EXPECT_TRUE(c.beat_times.empty());
        EXPECT_EQ(c.clock_kind, row.clock_kind);
        // Row 0 runs on beat times and not on a tempo, so its 120 in the table is never compared.
        if (row.clock_kind == 1) {
            EXPECT_EQ(c.tempo, row.tempo);
        }
        EXPECT_EQ(c.groove_feel_kind, 3u);
        EXPECT_EQ(c.grid, row.grid);
        EXPECT_EQ(c.clock_offset, 0.0f);
        EXPECT_EQ(c.swing, row.swing);
        EXPECT_EQ(c.time_signature_numerator, 4);
        EXPECT_EQ(c.time_signature_denominator, 4);
        EXPECT_EQ(c.subdivisions, row.subdivisions);
        EXPECT_EQ(c.level, row.level);
        EXPECT_EQ(c.string_cost, 1);
        EXPECT_EQ(c.open_strings, 1);
        // The style is the row's index, so reordering the pattern table would change what each
        // stored index means.
        EXPECT_EQ(c.style, row.index);
        EXPECT_EQ(c.highest_fret, row.highest_fret);
    }
}

TEST(LookupBassPattern, IndexWithoutRowGivesNeutral) {
    // Index 8 is the first without a row. Comparing whole controls means the style falls back to 0
    // too, and the requested index is not kept.
    for (std::uint8_t index : {8, 9, 255}) {
        EXPECT_EQ(lookup_bass_pattern(index), lookup_bass_pattern(0));
    }
    const BassLineControls neutral = lookup_bass_pattern(0);
    EXPECT_EQ(neutral.tuning, fret::standard_bass_tuning());
    EXPECT_EQ(neutral.clock_kind, BassLineControls::kBeatTimeClock);
}

TEST(LookupBassPattern, RowValuesAreClamped) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        std::uint64_t grid;
        float swing;
        std::uint8_t count;
        std::uint64_t want_grid;
        float want_swing;
        std::uint8_t want_subdivisions;
    } cases[] = {
        {0, -0.1f, 0, 1, 0.0f, 1}, {257, 0.46f, 17, 256, 0.45f, 16},
        {5, kNaN, 3, 5, 0.0f, 3},  {5, kInf, 3, 5, 0.0f, 3},
        {5, -kInf, 3, 5, 0.0f, 3}, {256, 0.45f, 16, 256, 0.45f, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << " swing " << c.swing);
        // Starting from the neutral row keeps the other fields valid, so just the three limited
        // ones vary.
        BassPatternRow row = bass_pattern_row(BassPattern::neutral);
        row.grid = c.grid;
        row.swing = c.swing;
        row.count = c.count;
        const BassLineControls controls = bass_controls_from_row(row);
        EXPECT_EQ(controls.grid, c.want_grid);
        EXPECT_EQ(controls.swing, c.want_swing);
        EXPECT_EQ(controls.subdivisions, c.want_subdivisions);
    }
}

}  // namespace
}  // namespace arranger
