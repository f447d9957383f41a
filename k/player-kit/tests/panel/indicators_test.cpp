/*
 * Checks the step ring and level meter of the indicator panel, first as numbers and then as drawn
 * shapes. The bar_steps tests feed it small synthetic scores and read back the bar, tick, current
 * step and velocity per sixteenth. The drawing tests run a single frame, collect the shapes on the
 * test layer and filter out the spokes, whose index is the step number. Colours and lengths of
 * those spokes then show how hits, downbeats and the play position are told apart.
 */
#include "player_kit/panel/indicators.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "panel_fixture.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace {

using gui::Color32;
using panel_test::all_of;

constexpr Color32 kSilent = Color32::opaque(106, 84, 81);
constexpr Color32 kWhite = Color32::opaque(255, 255, 255);
constexpr Color32 kAmber = Color32::opaque(255, 180, 75);
// The height is 62, so the ring radius the tests compute is 0.44 * (62 - 8) = 23.76.
const gui::Rect kRect{{10, 10}, {150, 72}};

// A four-bar score at 960 ticks a quarter with the given (start, velocity) hits.
player::Score score_with(std::vector<std::pair<std::uint64_t, std::uint8_t>> hits) {
    player::Score score;
    score.ticks_per_quarter = 960;
    // Sixteen quarters, or 15360 ticks: a bar is 3840 ticks, a sixteenth is 240, and play
    // positions wrap at 16.0.
    score.length_ticks = 16 * 960;
    for (const auto& [start, velocity] : hits) {
        player::ScoreEvent e;
        e.start_tick = start;
        e.end_tick = start + 10;
        e.velocity = velocity;
        e.pitch = 36;
        score.events.push_back(e);
    }
    return score;
}

std::vector<gui::ClippedShape> draw(const player_kit::PanelContext& context) {
    // A new harness per call, so two drawings can be compared without state carried from one to
    // the other.
    gui::testing::Harness h;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = panel_test::layer_ui(ctx, {{0, 0}, {200, 100}});
        player_kit::draw_indicators(ui, kRect, context);
    });
    return h.context().layer_shapes(panel_test::kLayer);
}

std::vector<gui::ClippedShape> well_only() {
    gui::testing::Harness h;
    h.run([&](gui::Context& ctx) {
        // Repeats the background's paint calls as the expected result. The vectors are compared
        // element by element, so the clip, the stops and the order of the two calls must all match
        // what the panel does.
        const gui::Painter p = ctx.layer_painter(panel_test::kLayer, kRect.expand(3.0f));
        vidid_studio::paint_recessed_well(p, kRect, Color32::opaque(23, 24, 26));
        const vidid_studio::GradientStop glass[] = {
            {0.0f, Color32::premultiplied(28, 28, 28, 28)},
            {0.31f, Color32::transparent()},
            {0.98f, Color32::premultiplied(0, 0, 0, 86)},
        };
        vidid_studio::paint_gradient_rect(p, kRect.expand(-1.0f), false, glass);
    });
    return h.context().layer_shapes(panel_test::kLayer);
}

// The spokes: the lines 3 wide, in ring order.
std::vector<gui::LineSegmentShape> spokes(const std::vector<gui::ClippedShape>& shapes) {
    std::vector<gui::LineSegmentShape> out;
    for (const auto& line : all_of<gui::LineSegmentShape>(shapes)) {
        if (line.stroke.width == 3.0f) out.push_back(line);
    }
    return out;
}

float spoke_length(const gui::LineSegmentShape& s) {
    return std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
}

TEST(BarSteps, EarlyHitsCountForTheSixteenthTheyRoundTo) {
    struct Case {
        const char* name;
        std::uint64_t start;
        double position;  // quarters
        std::uint8_t step;
        std::uint64_t bar_start;
    };
    // Starts are divided by 240 and rounded: tick 3640 is 15.17 sixteenths, so step 15; 1060 is
    // 4.42, so 4; 1080 is 4.5 and goes up to 5. Tick 3733, 107 early, is 15.55 and would round to
    // 16, yet it must stay in its own bar as step 15.
    const Case cases[] = {
        // 20 ticks before bar 2 (under 960 div 9 = 106): step 0 of bar 2.
        {"20 early", 4 * 960 - 20, 4.0, 0, 3840},
        // 200 ticks early: step 15 of its own bar, not in bar 2.
        {"200 early, own bar", 4 * 960 - 200, 0.0, 15, 0},
        // The window is exactly 960 div 9 = 106 ticks.
        {"106 early", 4 * 960 - 106, 4.0, 0, 3840},
        {"107 early", 4 * 960 - 107, 0.0, 15, 0},
        {"on a sixteenth", 960 + 240, 1.0, 5, 0},
        {"just late rounds down", 960 + 100, 1.0, 4, 0},
        {"half a sixteenth rounds up", 960 + 120, 1.0, 5, 0},
    };
    for (const Case& c : cases) {
        const player::Score score = score_with({{c.start, 90}});
        const player_kit::BarSteps steps = player_kit::bar_steps(score, c.position);
        EXPECT_EQ(steps.bar_start, c.bar_start) << c.name;
        EXPECT_EQ(steps.velocity[c.step], 90) << c.name;
        // Fifteen silent steps mean the single hit landed in one step and nowhere else.
        EXPECT_EQ(std::count(steps.velocity.begin(), steps.velocity.end(), 0), 15) << c.name;
    }
    // The 200-early hit is not in the following bar.
    const player::Score early = score_with({{4 * 960 - 200, 90}});
    const auto next = player_kit::bar_steps(early, 4.0);
    EXPECT_EQ(std::count(next.velocity.begin(), next.velocity.end(), 0), 16);
}

TEST(BarSteps, LoudestHitWinsAndPositionWrapsIntoTheScore) {
    // All three starts round to step 0. The loudest is in the middle, so keeping the first or the
    // last hit would fail.
    const player::Score score = score_with({{0, 40}, {10, 110}, {20, 70}});
    EXPECT_EQ(player_kit::bar_steps(score, 0.0).velocity[0], 110);
    struct Case {
        double position;
        std::uint64_t tick;
        std::uint8_t current;
    };
    // Positions are in quarters and wrap at 16: -1.0 becomes 15.0, tick 14400, which is 2880 into
    // the bar at 11520 and so step 12; 17.25 becomes 1.25, tick 1200, step 5. NaN falls back to
    // the start.
    const Case cases[] = {
        {0.0, 0, 0},       {2.5, 2400, 10},  {16.0, 0, 0},
        {-1.0, 14400, 12}, {17.25, 1200, 5}, {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        const auto steps = player_kit::bar_steps(score, c.position);
        EXPECT_EQ(steps.tick, c.tick) << c.position;
        EXPECT_EQ(steps.current, c.current) << c.position;
    }
}

TEST(Indicators, MeterSegmentsFollowTheSquareRootOfTheLevel) {
    // The count is nine times the square root, rounded: 0.25 gives 4.5 and so 5, 4/81 gives 2, and
    // 0.01 gives 0.9 and so 1. NaN lights nothing.
    const std::pair<float, std::uint8_t> cases[] = {
        {0.0f, 0}, {1.0f, 9}, {0.25f, 5}, {4.0f / 81.0f, 2}, {0.01f, 1}, {std::nanf(""), 0},
    };
    for (const auto& [level, lit] : cases) {
        EXPECT_EQ(player_kit::lit_meter_segments(level), lit) << level;
    }
}

TEST(Indicators, WithoutAScoreOnlyTheWellAndItsGradient) {
    const auto shapes = draw(panel_test::standalone_context());
    EXPECT_EQ(shapes, well_only());
}

TEST(Indicators, StoppedPositionShowsItsStepWithoutTheLed) {
    auto context = panel_test::standalone_context();
    // A score without events is not the same as no score: the ring is still drawn, with its
    // sixteen spokes silent.
    context.score = std::make_shared<player::Score>(score_with({}));
    context.play_position = 1.25;  // sixteenth 5
    context.playing = false;
    const auto lines = spokes(draw(context));
    ASSERT_EQ(lines.size(), 16u);
    const float radius = 0.44f * (kRect.height() - 8.0f);
    for (std::size_t j = 0; j < 16; ++j) {
        EXPECT_EQ(lines[j].stroke.width, 3.0f);
        // Holds for step 5 as well: the stopped position changes a spoke's colour but not its
        // length, 0.12 * 23.76 = 2.85.
        EXPECT_NEAR(spoke_length(lines[j]), 0.12f * radius, 1e-3f) << j;
        EXPECT_NE(lines[j].stroke.color, kWhite);
        // Empty bar: silent, the downbeats not set apart; the stopped step
        // takes the accent (not a multiple of 4).
        const Color32 expected = j == 5 ? Color32::opaque(255, 119, 103) : kSilent;
        EXPECT_EQ(lines[j].stroke.color, expected) << j;
    }

    context.playing = true;
    const auto playing = spokes(draw(context));
    EXPECT_EQ(playing[5].stroke.color, kWhite);
    EXPECT_GT(draw(context).size(), draw([&] {
                                        // Works on a copy, so the two drawings differ in the
                                        // playing flag alone.
                                        auto stopped = context;
                                        stopped.playing = false;
                                        return stopped;
                                    }())
                                        .size());  // the LED
}

TEST(Indicators, HitsLengthenSpokesAndDownbeatsAreAmber) {
    auto context = panel_test::standalone_context();
    // Full-velocity hits on steps 0 and 1, a downbeat and an off-beat, so equal loudness must
    // still give two colours. Their spokes reach 0.45 * 23.76 = 10.69, against 2.85 for a silent
    // step.
    context.score = std::make_shared<player::Score>(score_with({{0, 127}, {240, 127}}));
    context.play_position = 2.0;
    const auto lines = spokes(draw(context));
    const float radius = 0.44f * (kRect.height() - 8.0f);
    EXPECT_NEAR(spoke_length(lines[0]), 0.45f * radius, 1e-3f);
    EXPECT_EQ(lines[0].stroke.color, kAmber);
    EXPECT_EQ(lines[1].stroke.color, Color32::opaque(255, 119, 103));
    EXPECT_EQ(lines[8].stroke.color, kAmber);  // the stopped position, a downbeat
    // Step 0 is at the top, step 4 to the right.
    EXPECT_LT(lines[0].a.y, lines[0].b.y);
    // Endpoint a is the outer end of a spoke, so with y growing downward the ring runs clockwise
    // from the top.
    EXPECT_GT(lines[4].a.x, lines[4].b.x);
}

}  // namespace
