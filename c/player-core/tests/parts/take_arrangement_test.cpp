// Composing whole takes: the style and options of a take, the tempo the style
// can play, the band composition, and what comes back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/style/builtin.hpp"
#include "golden/golden.hpp"
#include "plan_dump.hpp"
#include "player/chart/grid.hpp"
#include "player/parts/arrangement.hpp"
#include "sequencer/performance/sequence.hpp"

namespace player {
namespace {

Settings opening_take() {
    return default_take_settings(kDrumsProfile);
}

// GoogleTest evaluates the streamed message only when the check fails, so error() is not called on
// a take that holds a value. After a failure the caller gets an empty TakeArrangement and carries
// on with it.
TakeArrangement composed(const Settings& settings, const PlayerProfile& profile = kDrumsProfile) {
    auto take = compose_take_arrangement(profile, settings);
    EXPECT_TRUE(take.has_value()) << take.error().to_string();
    return take ? std::move(*take) : TakeArrangement{};
}

// A refusal is recorded without stopping the calling test, so its later checks still run.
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

// Scenes count from 0, so 2 is the third. The scene's style applies while the settings name none;
// once style is set, the same scene gives reggae.
TEST(TakeArrangement, TheSceneOrTheChosenStyleDecides) {
    Settings third = opening_take();
    third.scene = 2;
    EXPECT_EQ(composed(third).plan.style_id, std::optional<std::string>("modern-hip-hop"));
    third.style = arranger::StyleKind::Reggae;
    EXPECT_EQ(composed(third).plan.style_id, std::optional<std::string>("reggae"));
}

// Several rows sit just outside a limit: scene 3 follows the third scene, and 221 is one above the
// 220 BPM accepted further down. A density of 1.5 is refused with the same text as a bad hand
// position, so the text does not tell those two apart.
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
    // Kept out of the table because the table compares whole texts. Here only the kind is pinned:
    // a chord that cannot be read is a Song error.
    const auto bad_chord = compose_take_arrangement(kDrumsProfile, chord);
    ASSERT_FALSE(bad_chord.has_value());
    EXPECT_EQ(bad_chord.error().kind, Error::Kind::Song);
}

// The profile is a copy, so the edits stay in this test. The opening take chooses no style, so the
// scene's id is the one looked up. A well-formed but unknown id and the malformed "Rock!" both end
// as Style errors, and the first must also name the id.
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
    // The events are composed at 200, and the finished plan then carries the take's own 220.
    // Events are placed in ticks, so the change of tempo moves none of them; the comparison below
    // relies on this.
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

// At 60, under the style's minimum of 70, slow practice is switched on and the plan is laid out by
// section: one occurrence and one settings record. At exactly 70 neither the option nor the
// occurrences appear, so the minimum itself belongs to the normal range.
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

namespace player {
namespace {

// Only the role changes. Scenes and styles stay those of the drums profile, so a difference
// between these takes comes from the role.
PlayerProfile profile_for(Role role) {
    PlayerProfile profile = kDrumsProfile;
    profile.role = role;
    return profile;
}

// The role decides which extra part the plan carries: here a guitar capture and no keyboard, in
// the keys test below a keyboard and no capture.
TEST(TakeArrangementIntegration, AGuitarTakeHoldsACapturedGuitarPart) {
    const TakeArrangement take = composed(opening_take(), profile_for(Role::guitar));
    ASSERT_TRUE(take.plan.guitar_capture.has_value());
    EXPECT_FALSE(take.plan.guitar_capture->score.notes.empty());
    ASSERT_TRUE(take.plan.options.guitar.has_value());
    EXPECT_FALSE(take.plan.keyboard.has_value());
    expect_valid(take.plan);
}

TEST(TakeArrangementIntegration, AKeysTakeHoldsAKeyboardMap) {
    const TakeArrangement take = composed(opening_take(), profile_for(Role::keys));
    ASSERT_TRUE(take.plan.keyboard.has_value());
    EXPECT_EQ(take.plan.schema_version, arranger::kKeyboardPlanSchema);
    EXPECT_FALSE(take.plan.keyboard->sources.empty());
    EXPECT_FALSE(take.plan.guitar_capture.has_value());
    expect_valid(take.plan);
}

// Every built-in style composes the opening chart at both ends of the take
// tempo range: slow practice at 40, the style's maximum at 220.
TEST(TakeArrangementIntegration, EveryBuiltInStyleComposesTheOpeningChartAtBothEnds) {
    // Styles are walked by number, so this relies on the enum running from 0 to kStyleKindCount
    // without gaps. A style added inside that range is covered with no change here.
    for (std::uint8_t kind = 0; kind < arranger::kStyleKindCount; ++kind) {
        for (const std::uint16_t bpm : {kMinTakeBpm, kMaxTakeBpm}) {
            Settings settings = opening_take();
            settings.style = static_cast<arranger::StyleKind>(kind);
            settings.bpm = bpm;
            SCOPED_TRACE(fmt::format("{} at {}", kind, bpm));
            auto take = compose_take_arrangement(kDrumsProfile, settings);
            ASSERT_TRUE(take.has_value()) << take.error().to_string();
            EXPECT_EQ(take->plan.tempo_bpm, static_cast<float>(bpm));
            EXPECT_EQ(take->song.tempo_bpm, static_cast<float>(bpm));
            EXPECT_FALSE(take->plan.drum_events.empty());
        }
    }
}

// The opening take's options over a hand-made song with sections "a" (bars
// 1-2) and "b" (bars 3-4); `three_four` puts bar 2 in 3/4.
struct HandMadeBand {
    sequencer::Song song;
    // Left empty by hand_made_band. The plan then comes out as long as the song, as the 3/4 test
    // checks.
    sequencer::PerformanceSequence timeline;
    arranger::GenerationOptions options;
};

HandMadeBand hand_made_band(bool three_four) {
    auto chart = parse_chord_chart("G | D | Em | C", 120);
    EXPECT_TRUE(chart.has_value());
    HandMadeBand band{chart.value_or(sequencer::Song{}), {}, {}};
    sequencer::Song& song = band.song;
    const std::uint64_t bar = 3840;
    const std::uint64_t second_bar = three_four ? 2880 : bar;
    // In 3/4, bar 2 lasts 3 x 960 = 2880 ticks, so everything after it moves 960 earlier: the
    // third chord starts at 6720, the fourth at 10560, and the song ends at 14400. The second
    // meter point returns to 4/4 at 6720. The length must be set before the sections, because the
    // second one ends at it.
    if (three_four) {
        song.schema = 3;
        song.meter_points = {{bar, 0, {3, 4}, {}}, {bar + second_bar, 0, {4, 4}, {}}};
        song.chords[1].length_ticks = second_bar;
        song.chords[2].start_tick = bar + second_bar;
        song.chords[3].start_tick = 2 * bar + second_bar;
        song.length_ticks = 3 * bar + second_bar;
    }
    // The second section starts as a copy of the first, so fields not set below are the same in
    // both. They meet at the end of bar 2 and together cover the song.
    song.sections.resize(2, song.sections[0]);
    song.sections[0].id = "a";
    song.sections[0].start_tick = 0;
    song.sections[0].end_tick = bar + second_bar;
    song.sections[1].id = "b";
    song.sections[1].start_tick = bar + second_bar;
    song.sections[1].end_tick = song.length_ticks;
    auto options = build_take_generation_options(
        opening_take(), Role::drums, arranger::builtin_manifest(arranger::StyleKind::ClassicRock));
    EXPECT_TRUE(options.has_value());
    band.options = options.value_or(arranger::GenerationOptions{});
    return band;
}

// Calls the band composer directly, without compose_take_arrangement, so a test can set the
// timeline, meter and options itself. A compile error is turned into text so that both steps fail
// in the same form.
std::expected<arranger::AccompanimentPlan, std::string> compose_hand_made(
    const HandMadeBand& band) {
    auto performed = sequencer::compile_performance(band.song, band.timeline);
    if (!performed) return std::unexpected(performed.error().to_string());
    return arranger::compose_band(band.song, band.timeline, *performed,
                                  arranger::builtin_manifest(arranger::StyleKind::ClassicRock),
                                  band.options, std::nullopt);
}

TEST(TakeArrangementIntegration, ABAUnderSlowPracticeTakesTheSectionRoad) {
    HandMadeBand band = hand_made_band(false);
    band.song.tempo_bpm = 60.0f;
    band.timeline.steps = {{"first", "a", 1}, {"bridge", "b", 1}, {"again", "a", 1}};
    band.options.slow_practice = 1;
    const auto plan = compose_hand_made(band);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->schema_version, 4u);
    EXPECT_EQ(plan->tempo_bpm, 60.0f);
    // Both sections are two bars long, so the three steps give 2 + 2 + 2 = 6 bars. Occurrences are
    // counted per step and settings per section; "a" is played twice, hence three against two.
    EXPECT_EQ(plan->length_ticks, 6u * 3840);
    ASSERT_EQ(plan->occurrences.size(), 3u);
    EXPECT_EQ(plan->section_settings.size(), 2u);
    std::size_t again = 0;
    for (const auto& e : plan->drum_events) {
        ASSERT_TRUE(e.section_id.has_value());
        // rfind from position 0 can match only at the very start, so this is a prefix test. The
        // rest of the id names the step, which keeps the two plays of "a" apart; the count shows
        // that the second one has drum hits of its own.
        EXPECT_EQ(e.section_id->rfind("performance-section:", 0), 0u) << *e.section_id;
        if (*e.section_id == "performance-section:again:1") ++again;
    }
    EXPECT_GT(again, 0u);
    expect_valid(*plan);
}

TEST(TakeArrangementIntegration, AThreeFourBarUnderAChartPulseTakesTheChartMeterRoad) {
    HandMadeBand band = hand_made_band(true);
    band.options.chart_pulse = arranger::ChartPulse{1, 0};
    const auto plan = compose_hand_made(band);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->schema_version, 6u);
    EXPECT_EQ(plan->length_ticks, band.song.length_ticks);
    ASSERT_TRUE(plan->chart_capture.has_value());
    EXPECT_EQ(plan->chart_capture->sources.size(), 2u);
    const auto capture = arranger::validate_chart_meter_capture(*plan->chart_capture, *plan);
    EXPECT_TRUE(capture.has_value()) << capture.error().to_string();
    expect_valid(*plan);

    // Without the pulse the whole-song road is taken, which cannot play a
    // meter map.
    band.options.chart_pulse.reset();
    const auto whole_song = compose_hand_made(band);
    ASSERT_FALSE(whole_song.has_value());
    EXPECT_EQ(whole_song.error(),
              "invalid song model: meter maps and playback instructions require a meter-aware "
              "generation adapter; this compatibility generator cannot discard musical timing");
}

// Equal settings give equal plans, bit for bit, for every road a take takes;
// the digests pin them.
TEST(TakeArrangementIntegration, EqualSettingsGiveBitIdenticalPlans) {
    struct Case {
        const char* name;
        Role role;
        std::uint16_t bpm;
        std::uint32_t take;
    };
    std::string digests;
    for (const Case& c :
         {Case{"drums", Role::drums, 106, 0}, Case{"drums-slow", Role::drums, 60, 3},
          Case{"drums-fast", Role::drums, 220, 5}, Case{"bass", Role::bass, 106, 1},
          Case{"keys", Role::keys, 106, 2}, Case{"guitar", Role::guitar, 106, 0}}) {
        SCOPED_TRACE(c.name);
        Settings settings = opening_take();
        settings.bpm = c.bpm;
        settings.take = c.take;
        // Composing twice in one run catches state left behind by the first pass, while the golden
        // file catches changes between builds. The tempos 60, 106 and 220 lie below, inside and
        // above the style's 70 to 200.
        const TakeArrangement first = composed(settings, profile_for(c.role));
        const TakeArrangement second = composed(settings, profile_for(c.role));
        EXPECT_TRUE(first.plan == second.plan);
        EXPECT_TRUE(first.song == second.song);
        const std::string dump = player::testing::dump_plan(first.plan);
        std::size_t header = 0;  // the four summary lines
        // Each pass moves header just past the next line break. After four passes it is the length
        // of the first four lines with their last break, so guitar_notes starts on a line of its
        // own.
        for (int line = 0; line < 4; ++line) header = dump.find('\n', header) + 1;
        // A plan without a guitar or keyboard part writes 0, so each case has the same layout. The
        // text follows the order of the table, so moving a row changes the golden file.
        digests += fmt::format(
            "{}\n{}guitar_notes {} keyboard_sources {}\n", c.name, dump.substr(0, header),
            first.plan.guitar_capture ? first.plan.guitar_capture->score.notes.size() : 0,
            first.plan.keyboard ? first.plan.keyboard->sources.size() : 0);
    }
    EXPECT_GOLDEN("c/player-core/tests/golden/take_arrangements.txt", digests);
}

}  // namespace
}  // namespace player
