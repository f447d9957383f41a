/*
 * Checks how one bar of a drum recipe becomes strokes and how strokes become drum events.
 * compose_catalog_bar_voices adds strokes to a map keyed by tick and piece, where a later voice
 * replaces an earlier one on the same key, and hits past the song end are left out.
 * assemble_catalog_drum_events then turns the map into events, working out velocity, length, swing
 * and the section and chord labels. In these 4/4 bars one recipe step is 120 ticks, so step 8 lies
 * at tick 960.
 */
#include "arranger/accompaniment/generate/catalog_composition/bar_voices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace arranger {
namespace {

using catalog_test::bar_song;
using sequencer::DrumPiece;

constexpr std::uint8_t kKick = 0;
constexpr std::uint8_t kSnare = 1;
constexpr std::uint8_t kHat = 2;
constexpr std::uint8_t kRide = 5;
constexpr std::uint8_t kLowTom = 7;

// A recipe over caller-owned step lists.
struct RecipeFixture {
    std::vector<std::uint8_t> kick;
    std::vector<std::uint8_t> snare;
    std::vector<std::uint8_t> cymbal;
    std::vector<CatalogExtraHit> extra;
    std::uint8_t cymbal_piece = kHat;
    std::uint8_t soft = 0;

    // The fixture keeps ownership of the step lists, so it has to stay alive while the returned
    // recipe is in use.
    CatalogGrooveRecipe recipe() const {
        CatalogGrooveRecipe r;
        r.kick_steps = kick;
        r.snare_steps = snare;
        r.cymbal_steps = cymbal;
        r.extra_hits = extra;
        r.cymbal_piece = cymbal_piece;
        r.soft_backbone = soft;
        r.pattern_bars = 1;
        return r;
    }
};

CatalogMeasure bar(std::uint64_t ordinal) {
    // Bar 1 starts at tick 3840, and that offset is part of the stroke keys the tests look up.
    return CatalogMeasure{0, 0, ordinal * 3840, 3840, 960, ordinal, 960, 0, 1};
}

GenerationOptions policy(std::uint8_t variation, std::uint8_t touch, float intensity = 0.82f) {
    GenerationOptions options;
    options.drum_variation = variation;
    options.drum_touch = touch;
    options.intensity = intensity;
    return options;
}

// Kind 21 keeps every onset, so the kick is not varied here.
constexpr std::uint8_t kPlainKind = 21;

TEST(CatalogBarVoices, TouchGhostsKeepAStepAwayFromSnaresAndTwoHands) {
    const sequencer::Song song = bar_song(4, 4, 2);
    // A snare one step after the first ghost spot refuses it; step 22 is free.
    RecipeFixture fixture{.kick = {}, .snare = {7}, .cymbal = {}, .extra = {}};
    CatalogStrokeMap strokes;
    compose_catalog_bar_voices(strokes, fixture.recipe(), 5, bar(0), song, policy(1, 1));
    EXPECT_FALSE(strokes.contains({720, kSnare}));
    ASSERT_TRUE(strokes.contains({840, kSnare}));
    ASSERT_TRUE(strokes.contains({2640, kSnare}));
    EXPECT_EQ(strokes.at({2640, kSnare}), (CatalogDrumStroke{0, 0, 1, kSnare}));

    // Odd bars offer step 14; two hand strokes already in the map refuse it.
    RecipeFixture busy{.kick = {}, .snare = {}, .cymbal = {14}, .extra = {}};
    CatalogStrokeMap odd;
    // Composing adds to the map it is given, so this tom counts as one hand and the hat at the
    // same tick as the other.
    odd[{3840 + 1680, kLowTom}] = {0, 0, 0, kLowTom};
    compose_catalog_bar_voices(odd, busy.recipe(), 5, bar(1), song, policy(1, 1));
    EXPECT_FALSE(odd.contains({3840 + 1680, kSnare}));
    EXPECT_TRUE(odd.contains({3840 + 2640, kSnare}));
    // One hand stroke leaves room.
    RecipeFixture one{.kick = {}, .snare = {}, .cymbal = {14}, .extra = {}};
    CatalogStrokeMap room;
    compose_catalog_bar_voices(room, one.recipe(), 5, bar(1), song, policy(1, 1));
    EXPECT_TRUE(room.contains({3840 + 1680, kSnare}));
    // Without touch 1 no ghost is offered.
    CatalogStrokeMap none;
    compose_catalog_bar_voices(none, one.recipe(), 5, bar(1), song, policy(1, 2));
    EXPECT_FALSE(none.contains({3840 + 2640, kSnare}));
}

TEST(CatalogBarVoices, LaterVoicesReplaceAStrokeOfTheSamePieceAndTick) {
    const sequencer::Song song = bar_song(4, 4, 1);
    // Four hits share two keys. The extra kick replaces the step kick and ends without an accent,
    // while the extra snare keeps an accent and brings articulation 2.
    RecipeFixture fixture{
        .kick = {0}, .snare = {8}, .cymbal = {}, .extra = {{kKick, 0, 0}, {kSnare, 8, 2}}};
    CatalogStrokeMap strokes;
    compose_catalog_bar_voices(strokes, fixture.recipe(), kPlainKind, bar(0), song, policy(1, 0));
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes.at({0, kKick}), (CatalogDrumStroke{0, 0, 0, kKick}));
    EXPECT_EQ(strokes.at({960, kSnare}), (CatalogDrumStroke{1, 0, 2, kSnare}));
}

TEST(CatalogBarVoices, OffPulseCymbalAndGhostExtrasNeedVariation) {
    const sequencer::Song song = bar_song(4, 4, 1);
    RecipeFixture fixture{
        .kick = {}, .snare = {}, .cymbal = {0, 4, 8, 12}, .extra = {{kSnare, 20, 1}}};
    for (const std::uint8_t kind : {5, 21, 22, 23}) {
        SCOPED_TRACE(int{kind});
        CatalogStrokeMap strokes;
        compose_catalog_bar_voices(strokes, fixture.recipe(), kind, bar(0), song, policy(0, 0));
        // With variation 0 the hat at tick 480 survives for kinds 21 and 22 but not for 5 and 23;
        // the hat at 960 is on the pulse and stays for each of the four.
        const bool jazz = kind == 21 || kind == 22;
        EXPECT_EQ(strokes.contains({480, kHat}), jazz);
        EXPECT_TRUE(strokes.contains({960, kHat}));
        EXPECT_FALSE(strokes.contains({2400, kSnare}));  // ghost extra, no variation
    }
    CatalogStrokeMap varied;
    compose_catalog_bar_voices(varied, fixture.recipe(), 5, bar(0), song, policy(1, 0));
    // Four hats and the ghost extra, since variation 1 lets both the off-pulse hats and the ghost
    // through.
    EXPECT_EQ(varied.size(), 5u);
    EXPECT_EQ(varied.at({2400, kSnare}), (CatalogDrumStroke{0, 0, 1, kSnare}));
    RecipeFixture soft = fixture;
    // A soft backbone admits the ghost extra even though variation is 0.
    soft.soft = 1;
    CatalogStrokeMap soft_strokes;
    compose_catalog_bar_voices(soft_strokes, soft.recipe(), 5, bar(0), song, policy(0, 0));
    EXPECT_TRUE(soft_strokes.contains({2400, kSnare}));
}

TEST(CatalogBarVoices, StrokesAtOrAfterTheSongEndAreLeftOut) {
    const sequencer::Song song = bar_song(4, 4, 0, 1921);  // ends just after beat 3
    // Step 16 is tick 1920, the last one inside the song, while steps 20 and 24 at 2400 and 2880
    // fall outside. The plain kind keeps the kick count exact.
    RecipeFixture fixture{
        .kick = {0, 16, 24}, .snare = {16}, .cymbal = {0, 16, 20}, .extra = {{kRide, 24, 0}}};
    CatalogStrokeMap strokes;
    compose_catalog_bar_voices(strokes, fixture.recipe(), kPlainKind, bar(0), song, policy(1, 0));
    for (const auto& [key, stroke] : strokes) EXPECT_LT(key.first, 1921u);
    EXPECT_EQ(strokes.size(), 5u);  // kick 0 and 1920, snare 1920, hats 0 and 1920
}

// Plain engine numbers: drum intensity 1, drum feel 0 (S 0.16, A 0.20), no feel.
GrooveSettings plain_settings() {
    GrooveSettings settings;
    settings.feel = rhythm::Feel{rhythm::Feel::kNone, 0.0f};
    settings.engine.drum_intensity = 1.0f;
    settings.engine.drum_feel = 0;
    // The level rows pass their own kind as an argument and leave this at 5, so the jazz levels
    // they expect come from the argument.
    settings.catalog_recipe = static_cast<StyleKind>(5);
    return settings;
}

struct LevelCase {
    std::uint8_t piece;
    CatalogDrumStroke stroke;
    std::uint8_t kind;
    std::uint8_t soft;
    float intensity;
    std::uint8_t velocity;
    std::uint64_t duration;
};

TEST(AssembleCatalogDrumEvents, LevelsSharesAccentSpreadAndLengths) {
    const sequencer::Song song = bar_song(4, 4, 1);
    const auto clock = uniform_catalog_clock(song);
    ASSERT_TRUE(clock.has_value());
    // Velocity is the base level times the intensity factor times the accent spread, rounded: an
    // accented kick at intensity 0 gives 102 x 0.4 x 0.9 = 36.72, so 37. Length scales by 0.84 +
    // 0.16 x intensity, so a ride of 480 ticks at 0.5 becomes 441.6 and rounds to 442.
    const LevelCase cases[] = {
        // Intensity 1: factor 1, accents x 1.1, others x 0.95; full lengths.
        {kKick, {1, 0, 0, kKick}, 5, 0, 1.0f, 112, 120},      // 102 x 1.1 = 112.2
        {kHat, {0, 0, 0, kHat}, 5, 0, 1.0f, 59, 120},         // 62 x 0.95 = 58.9
        {kSnare, {0, 0, 1, kSnare}, 5, 0, 1.0f, 44, 120},     // ghost 46 x 0.95
        {kSnare, {0, 1, 0, kSnare}, 5, 0, 1.0f, 72, 120},     // fill 76 x 0.95 = 72.2
        {kSnare, {0, 1, 1, kSnare}, 5, 0, 1.0f, 44, 120},     // a ghost fill is a ghost
        {kKick, {1, 0, 0, kKick}, 5, 1, 1.0f, 77, 120},       // soft 70 x 1.1
        {kKick, {1, 0, 0, kKick}, 21, 0, 1.0f, 51, 120},      // jazz 46 x 1.1 = 50.6
        {kSnare, {1, 0, 0, kSnare}, 22, 1, 1.0f, 70, 120},    // jazz 64 x 1.1 = 70.4
        {kRide, {0, 0, 0, kRide}, 5, 0, 1.0f, 63, 480},       // 66 x 0.95 = 62.7
        {kLowTom, {1, 0, 0, kLowTom}, 23, 0, 1.0f, 86, 120},  // 78 x 1.1 = 85.8
        // Intensity 0.5: no spread; factor 0.4 + 0.6 x sqrt(0.5); lengths x 0.92.
        {kKick, {1, 0, 0, kKick}, 5, 0, 0.5f, 84, 110},  // 84.07
        {kHat, {0, 0, 0, kHat}, 5, 0, 0.5f, 51, 110},    // 51.10
        {kRide, {0, 0, 0, kRide}, 5, 0, 0.5f, 54, 442},  // 441.6 rounds up
        // Intensity 0: factor 0.4, accents x 0.9, others x 1.05; lengths x 0.84.
        {kKick, {1, 0, 0, kKick}, 5, 0, 0.0f, 37, 101},  // 36.72; 100.8
        {kHat, {0, 0, 0, kHat}, 5, 0, 0.0f, 26, 101},    // 26.04
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << int{c.piece} << " kind " << int{c.kind}
                                        << " intensity " << c.intensity);
        CatalogGrooveRecipe recipe;
        recipe.soft_backbone = c.soft;
        CatalogStrokeMap strokes;
        // A lone stroke at tick 960 has room for its full length, as even a ride of 480 ticks ends
        // well before the song does.
        strokes[{960, c.piece}] = c.stroke;
        const std::vector<DrumEvent> events = assemble_catalog_drum_events(
            song, plain_settings(), *clock, c.kind, recipe, policy(1, 0, c.intensity), strokes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].velocity, c.velocity);
        EXPECT_EQ(events[0].duration_ticks, c.duration);
        // Holds for the fill rows too: a stroke's fill flag changes the base level but is not
        // passed on to the event.
        EXPECT_EQ(events[0].fill, 0);
        EXPECT_EQ(events[0].accent, c.stroke.accent);
        EXPECT_EQ(events[0].articulation, c.stroke.articulation);
    }
}

TEST(AssembleCatalogDrumEvents, LabelsRolesAndTheSongEnd) {
    // One bar plus 500 ticks ends the song at 4340, while the section covers the first 1000 ticks,
    // so later strokes have no section.
    sequencer::Song song = bar_song(4, 4, 1, 500);
    song.sections = {{"verse", "Verse", 0, 1000, 1.0f, 5}};
    const auto clock = uniform_catalog_clock(song);
    ASSERT_TRUE(clock.has_value());
    GrooveSettings settings = plain_settings();
    // At a 2:1 swing the halfway offbeat at 480 moves to 640, two thirds of the quarter.
    settings.feel = rhythm::Feel{rhythm::Feel::kSwing, 2.0f};
    CatalogStrokeMap strokes;
    strokes[{0, kKick}] = {1, 0, 0, kKick};
    strokes[{3840 + 480, kHat}] = {0, 0, 0, kHat};  // swings to 3840 + 640, past the end
    strokes[{4339, kHat}] = {0, 0, 0, kHat};        // the last tick
    const std::vector<DrumEvent> events = assemble_catalog_drum_events(
        song, settings, *clock, 5, CatalogGrooveRecipe{}, policy(1, 0, 1.0f), strokes);
    // The swung hat would land at 4480 but is held at 4339, the last tick, instead of being
    // dropped. Two hats on one tick therefore stay separate events, each cut to a length of 1.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].section_id, "verse");
    EXPECT_EQ(events[0].chord_id, "chord-1");
    EXPECT_EQ(events[0].section_role, 5);
    EXPECT_EQ(events[0].velocity, 127);  // 118 x 1.1 = 129.8, held at 127
    EXPECT_EQ(events[1].tick, 4339u);
    EXPECT_EQ(events[1].duration_ticks, 1u);
    EXPECT_EQ(events[1].chord_id, "chord-2");
    EXPECT_FALSE(events[1].section_id.has_value());
    // Outside a section the role is 10 and the section id is empty, though the chord label is
    // still found.
    EXPECT_EQ(events[1].section_role, 10);
    EXPECT_EQ(events[2].tick, 4339u);
    EXPECT_EQ(events[2].duration_ticks, 1u);
}

}  // namespace
}  // namespace arranger
