// Composing whole takes: the style and options of a take, the tempo the style
// can play, the band composition, and what comes back.
#include <gtest/gtest.h>

#include <string>

#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "golden/golden.hpp"
#include "plan_dump.hpp"
#include "player/parts/arrangement.hpp"

namespace player {
namespace {

Settings opening_take() {
    return default_take_settings(kDrumsProfile);
}

TakeArrangement composed(const Settings& settings, const PlayerProfile& profile = kDrumsProfile) {
    auto take = compose_take_arrangement(profile, settings);
    EXPECT_TRUE(take.has_value()) << take.error().to_string();
    return take ? std::move(*take) : TakeArrangement{};
}

void expect_valid(const arranger::AccompanimentPlan& plan) {
    const auto valid = arranger::validate_accompaniment_plan(plan);
    EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
}

// The opening take is the whole-song plan of the opening chart: finishing
// adds nothing without instructions, guitar or keyboard.
TEST(TakeArrangement, TheOpeningTakeIsTheWholeSongPlan) {
    const TakeArrangement take = composed(opening_take());
    EXPECT_EQ(take.song.tempo_bpm, 106.0f);
    EXPECT_EQ(take.plan.tempo_bpm, 106.0f);
    EXPECT_EQ(take.song.length_ticks, take.plan.length_ticks);
    EXPECT_TRUE(take.plan.occurrences.empty());
    EXPECT_EQ(take.plan.options.drum_seed_offset, 0u);
    expect_valid(take.plan);
    EXPECT_GOLDEN("c/player-core/tests/golden/opening_plan.txt",
                  player::testing::dump_plan(take.plan));
}

TEST(TakeArrangement, RefusalsCarryTheirTexts) {
    struct Case {
        const char* name;
        Settings settings;
        std::string text;
    };
    Settings scene = opening_take();
    scene.scene = 3;
    Settings hand = opening_take();
    hand.hand = static_cast<HandPosition>(4);  // settings that bypassed validation
    Settings density = opening_take();
    density.density = 1.5f;
    Settings chart = opening_take();
    chart.chart = "  ";
    Settings tempo = opening_take();
    tempo.bpm = 221;
    Settings chord = opening_take();
    chord.chart = "G | Xq7";
    for (const Case& c :
         {Case{"scene", scene, "Unknown scene"}, Case{"hand", hand, "Invalid hand position"},
          Case{"density", density, "Invalid hand position"},
          Case{"chart", chart, "Enter a chord progression"},
          Case{"tempo", tempo, "Outside the supported tempo or chart length"}}) {
        SCOPED_TRACE(c.name);
        const auto take = compose_take_arrangement(kDrumsProfile, c.settings);
        ASSERT_FALSE(take.has_value());
        EXPECT_EQ(take.error().to_string(), c.text);
    }
    const auto bad_chord = compose_take_arrangement(kDrumsProfile, chord);
    ASSERT_FALSE(bad_chord.has_value());
    EXPECT_EQ(bad_chord.error().kind, Error::Kind::Song);
}

TEST(TakeArrangement, AStyleOutsideTheRegistryIsRefused) {
    PlayerProfile profile = kDrumsProfile;
    profile.scenes[0].style_id = "no-such-style";
    const auto unknown = compose_take_arrangement(profile, opening_take());
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, Error::Kind::Style);
    EXPECT_NE(unknown.error().to_string().find("no-such-style"), std::string::npos)
        << unknown.error().to_string();

    profile.scenes[0].style_id = "Rock!";
    const auto malformed = compose_take_arrangement(profile, opening_take());
    ASSERT_FALSE(malformed.has_value());
    EXPECT_EQ(malformed.error().kind, Error::Kind::Style);
}

// Rock plays 70..=200 BPM.
TEST(TakeArrangement, AFastTakeIsComposedAtTheStylesMaximum) {
    Settings fast = opening_take();
    fast.bpm = 220;
    const TakeArrangement take = composed(fast);
    EXPECT_EQ(take.song.tempo_bpm, 220.0f);
    EXPECT_EQ(take.plan.tempo_bpm, 220.0f);
    EXPECT_FALSE(take.plan.options.slow_practice.has_value());

    expect_valid(take.plan);

    // The same events as the take composed at 200 itself (at 220 the band
    // refuses the style's range).
    Settings ceiling = opening_take();
    ceiling.bpm = 200;
    const TakeArrangement at_ceiling = composed(ceiling);
    EXPECT_TRUE(take.plan.drum_events == at_ceiling.plan.drum_events);
    EXPECT_TRUE(take.plan.bass_events == at_ceiling.plan.bass_events);
}

TEST(TakeArrangement, ASlowTakeIsComposedWithSlowPracticeOnTheSectionRoad) {
    Settings slow = opening_take();
    slow.bpm = 60;
    const TakeArrangement take = composed(slow);
    EXPECT_EQ(take.song.tempo_bpm, 60.0f);
    EXPECT_EQ(take.plan.tempo_bpm, 60.0f);
    EXPECT_EQ(take.plan.schema_version, 4u);
    EXPECT_EQ(take.plan.options.slow_practice, std::optional<std::uint32_t>(1));
    ASSERT_EQ(take.plan.occurrences.size(), 1u);
    EXPECT_EQ(take.plan.occurrences[0].source_section, "section-a");
    EXPECT_EQ(take.plan.section_settings.size(), 1u);
    EXPECT_FALSE(take.plan.drum_events.empty());
    expect_valid(take.plan);

    // At the style's minimum exactly, slow practice stays off.
    Settings minimum = opening_take();
    minimum.bpm = 70;
    const TakeArrangement at_minimum = composed(minimum);
    EXPECT_FALSE(at_minimum.plan.options.slow_practice.has_value());
    EXPECT_TRUE(at_minimum.plan.occurrences.empty());
}

}  // namespace
}  // namespace player
