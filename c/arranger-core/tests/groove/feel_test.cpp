/*
 * Tests the table of drum feels and how a row of it becomes a GrooveSetting. drum_feel_settings
 * copies a row by its kind and falls back to defaults for a kind without one. drum_groove_setting
 * starts from the same row, replaces tempo, meter, feel and swing from the song and the groove
 * settings, and scales level, ghost weight and subdivisions by intensity and variation, holding
 * the results within bounds. Most floats are compared exactly, so the expected values are written
 * as the same float products and not as rounded decimals.
 */
#include "arranger/groove/generation/feel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using rhythm::Feel;

TEST(DrumFeels, TableRowsAreTheTenFeels) {
    // Holds the expected values written out a second time, so an accidental edit of the real table
    // is caught. The position of a row matters too: it has to equal both kind numbers stored in
    // it.
    struct Row {
        float tempo;  // 0 for none
        const char* id;
        const char* name;
        std::uint64_t grid;
        float level, swing, ghost;
        std::uint8_t count;
    };
    const Row rows[kDrumFeelCount] = {
        {0, "neutral", "Neutral Drums", 32, 0.76f, 0.0f, 0.0f, 1},
        {128, "rock_backbeat", "Rock Backbeat", 64, 0.92f, 0.0f, 0.08f, 2},
        {104, "funk_ghost_pocket", "Funk Ghost Pocket", 96, 0.88f, 0.06f, 0.38f, 4},
        {136, "jazz_ride_swing", "Jazz Ride Swing", 96, 0.74f, 0.18f, 0.26f, 3},
        {160, "metal_double_kick", "Metal Double Kick", 128, 1.05f, 0.0f, 0.0f, 4},
        {118, "pop_four_on_floor", "Pop Four-on-the-Floor", 96, 0.84f, 0.0f, 0.04f, 4},
        {92, "post_rock_build", "Post-Rock Build", 96, 0.78f, 0.0f, 0.12f, 2},
        {168, "punk_d_beat", "Punk D-Beat", 128, 0.96f, 0.0f, 0.0f, 2},
        {112, "country_train", "Country Train", 96, 0.82f, 0.0f, 0.72f, 2},
        {136, "jazz_swing", "Jazz Swing Combo", 96, 0.84f, 0.0f, 0.46f, 2},
    };
    const auto feels = drum_feels();
    for (std::size_t i = 0; i < kDrumFeelCount; ++i) {
        SCOPED_TRACE(rows[i].id);
        const DrumFeel& f = feels[i];
        // The 0 in the first row stands for a feel without a preferred tempo, which the table
        // stores as an empty optional and not as zero.
        EXPECT_EQ(f.preferred_tempo,
                  rows[i].tempo == 0 ? std::nullopt : std::optional<float>(rows[i].tempo));
        EXPECT_EQ(f.id, rows[i].id);
        EXPECT_EQ(f.display_name, rows[i].name);
        EXPECT_EQ(f.grid, rows[i].grid);
        EXPECT_EQ(f.level, rows[i].level);
        EXPECT_EQ(f.swing, rows[i].swing);
        EXPECT_EQ(f.ghost_weight, rows[i].ghost);
        EXPECT_EQ(f.drum_feel_kind, i);
        EXPECT_EQ(f.groove_kind, i);
        EXPECT_EQ(f.count, rows[i].count);
    }
}

TEST(DrumFeels, SettingsOfEachKind) {
    for (std::uint8_t kind = 0; kind < kDrumFeelCount; ++kind) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The expected values come from the table itself. This test therefore pins that each field
        // is carried over, while the numbers are pinned by the test above.
        const DrumFeel& row = drum_feels()[kind];
        const GrooveSetting s = drum_feel_settings(kind);
        EXPECT_EQ(s.kit_pieces.size(), sequencer::kDrumPieceCount);
        EXPECT_EQ(s.tempo, row.preferred_tempo);
        EXPECT_EQ(s.meter, (sequencer::TimeSignature{4, 4}));
        EXPECT_EQ(s.grid, row.grid);
        EXPECT_EQ(s.swing, row.swing);
        EXPECT_EQ(s.subdivision_count, row.count);
        EXPECT_EQ(s.level, row.level);
        EXPECT_EQ(s.ghost_weight, row.ghost_weight);
        EXPECT_EQ(s.groove_kind, kind);
        EXPECT_EQ(s.clock_offset_seconds, 0.0f);
        // Only the jazz combo is played on the jazz road: swung, no timekeeping crash.
        EXPECT_EQ(s.timekeeping, kind != 9);
        EXPECT_EQ(s.groove_feel,
                  kind == 9 ? (Feel{Feel::kSwing, 2.0f}) : (Feel{Feel::kNone, 0.0f}));
    }
}

TEST(DrumFeels, KindWithoutRowTakesTheDefaults) {
    // 10 is the first kind past the table and 255 the largest a byte can hold; neither may index
    // beyond the ten rows.
    for (const std::uint8_t kind : {10, 54, 255}) {
        const GrooveSetting s = drum_feel_settings(kind);
        EXPECT_EQ(s.tempo, std::nullopt);
        EXPECT_EQ(s.grid, 32u);
        EXPECT_EQ(s.level, 0.76f);
        EXPECT_EQ(s.swing, 0.0f);
        EXPECT_EQ(s.ghost_weight, 0.0f);
        // The requested kind is not kept: it becomes 0, and the values match those of the neutral
        // row.
        EXPECT_EQ(s.groove_kind, 0);
        EXPECT_EQ(s.subdivision_count, 1);
        EXPECT_TRUE(s.timekeeping);
        EXPECT_EQ(s.groove_feel.kind, Feel::kNone);
    }
}

TEST(DrumFeels, SubdivisionCountByVariation) {
    struct Case {
        std::uint8_t style;
        std::uint8_t variation0, variation1, variation2;
    };
    // Variation 0 halves the style's count, rounding down but never below 1, so 5 gives 2 and 1
    // gives 1. Variation 1 keeps the count, raising 0 to 1. Variation 2 doubles it up to a cap of
    // 8: 3 gives 6, 5 gives 8, and 200 drops to 8.
    const Case cases[] = {
        {0, 1, 1, 1}, {1, 1, 1, 2}, {2, 1, 2, 4}, {3, 1, 3, 6},
        {4, 2, 4, 8}, {5, 2, 5, 8}, {8, 4, 8, 8}, {200, 100, 200, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        EXPECT_EQ(drum_subdivision_count(c.style, 0), c.variation0);
        EXPECT_EQ(drum_subdivision_count(c.style, 1), c.variation1);
        EXPECT_EQ(drum_subdivision_count(c.style, 2), c.variation2);
        // Any other variation plays like 2.
        EXPECT_EQ(drum_subdivision_count(c.style, 3), c.variation2);
        EXPECT_EQ(drum_subdivision_count(c.style, 255), c.variation2);
    }
    EXPECT_EQ(drum_variation_ghost_factor(0), 0.45f);
    EXPECT_EQ(drum_variation_ghost_factor(1), 1.0f);
    EXPECT_EQ(drum_variation_ghost_factor(2), 1.35f);
    EXPECT_EQ(drum_variation_ghost_factor(7), 1.35f);
}

// The song's 97 BPM and 7/8 occur in no row, so a setting that shows them must have taken them
// from the song. Intensity 1 leaves the row's level unscaled. GoogleTest builds a new fixture for
// each test, so changes last for one test.
class DrumGrooveSetting : public ::testing::Test {
  protected:
    DrumGrooveSetting() {
        song.tempo_bpm = 97.0f;
        song.time_signature = {7, 8};
        settings.engine.drum_intensity = 1.0f;
        settings.engine.subdivisions = {1, 4};
    }

    // Changes just the feel. Edits a test made earlier to the song, settings or options stay in
    // force for its later calls.
    GrooveSetting setting_for(std::uint8_t feel_kind) {
        settings.engine.drum_feel = feel_kind;
        return drum_groove_setting(song, settings, options);
    }

    sequencer::Song song;
    GrooveSettings settings;
    GenerationOptions options = default_generation_options();
};

TEST_F(DrumGrooveSetting, SongGrooveSettingsAndOptionsReplaceTheRow) {
    settings.feel = Feel{Feel::kSwing, 2.5f};
    settings.swing = 0.3f;
    options.drum_variation = 0;
    const GrooveSetting s = setting_for(3);
    EXPECT_EQ(s.tempo, 97.0f);
    EXPECT_EQ(s.groove_feel, (Feel{Feel::kSwing, 2.5f}));
    EXPECT_EQ(s.meter, (sequencer::TimeSignature{7, 8}));
    // The fixture's 4 subdivisions are halved by variation 0. The row's own count of 3 would have
    // given 1.
    EXPECT_EQ(s.subdivision_count, 2);
    EXPECT_EQ(s.swing, 0.3f);
    EXPECT_EQ(s.level, 0.74f);
    // The row's 0.26 is scaled by the factor 0.45 of variation 0.
    EXPECT_EQ(s.ghost_weight, 0.26f * 0.45f);
    // What the setting keeps of its row.
    EXPECT_EQ(s.grid, 96u);
    EXPECT_EQ(s.groove_kind, 3);
    EXPECT_TRUE(s.timekeeping);
}

TEST_F(DrumGrooveSetting, LevelAndGhostWeightAreHeld) {
    settings.engine.drum_intensity = 1.25f;
    EXPECT_EQ(setting_for(2).level, 0.88f * 1.25f);  // 1.1
    // Row 4 has level 1.05, and 1.05 x 1.25 = 1.3125 passes the cap of 1.25. Row 2 reaches 1.1 and
    // is kept, so a setting's level may exceed 1 even though slot levels may not.
    EXPECT_EQ(setting_for(4).level, 1.25f);          // 1.3125 held
    options.drum_variation = 2;
    // 0.72 x 1.35 = 0.972 is cut to 0.85, while the 0.108 of the next line passes unchanged.
    EXPECT_EQ(setting_for(8).ghost_weight, 0.85f);  // 0.72 x 1.35 held
    EXPECT_EQ(setting_for(1).ghost_weight, 0.08f * 1.35f);
}

TEST_F(DrumGrooveSetting, SwingIsHeldAndMeterKeptInBounds) {
    settings.swing = 0.9f;
    EXPECT_EQ(setting_for(1).swing, 0.45f);
    settings.swing = -1.0f;
    EXPECT_EQ(setting_for(1).swing, 0.0f);
    // NaN compares false with both bounds, so a plain comparison against them would let it
    // through; here it has to come out as 0.
    settings.swing = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(setting_for(1).swing, 0.0f);

    song.time_signature = {0, 3};
    // The two halves of the meter are repaired separately. A numerator is moved to the nearest end
    // of 1..32, so 0 gives 1 and 40 gives 32, while the unusable denominators 3 and 64 both become
    // 4.
    EXPECT_EQ(setting_for(1).meter, (sequencer::TimeSignature{1, 4}));
    song.time_signature = {40, 64};
    EXPECT_EQ(setting_for(1).meter, (sequencer::TimeSignature{32, 4}));
    song.time_signature = {12, 16};
    EXPECT_EQ(setting_for(1).meter, (sequencer::TimeSignature{12, 16}));
}

TEST_F(DrumGrooveSetting, JazzComboTakesTheGenerationsFeel) {
    // The row's swing is replaced by the generation's feel, even "none"; the
    // jazz road swings a setting without feel itself.
    EXPECT_EQ(setting_for(9).groove_feel, (Feel{Feel::kNone, 0.0f}));
    // Timekeeping still comes from the row, so replacing the feel does not bring the opening crash
    // back.
    EXPECT_FALSE(setting_for(9).timekeeping);
}

}  // namespace
}  // namespace arranger
