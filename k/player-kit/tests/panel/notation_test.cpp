/*
 * Checks the chord and rhythm strip by drawing synthetic drum scores and counting the shapes that
 * come out. Sheet renders one page through a bare painter and keeps that pass's shapes; its
 * helpers sort them by type and stroke width into note heads, crosses, rules, the playhead and
 * accents. The expected positions follow from the fixed page width of 640 points over 16 beats, so
 * a beat is 40 points and a point is 24 ticks.
 */
#include "player_kit/panel/notation.hpp"

#include <gtest/gtest.h>

#include "chord_bar_fixture.hpp"

namespace {

using chord_bar_test::beats_score;
using chord_bar_test::Note;

constexpr gui::Color32 kRedInk = gui::Color32::opaque(158, 50, 29);

// One page of 16 beats (ticks t0 .. t0 + 16 q) of a 32-beat score drawn into
// (0, 0, 640, height).
struct Sheet {
    gui::testing::Harness h;
    player_kit::PanelContext context = panel_test::standalone_context();
    std::vector<gui::ClippedShape> shapes;
    Sheet() { panel_test::install_fonts(h.context()); }

    // Replaces the shapes of any earlier draw. The score is 32 beats long, so t0 = 15360 shows its
    // second page.
    void draw(const std::vector<Note>& notes, float height, std::uint64_t t0 = 0,
              std::uint64_t play_tick = 0, player_kit::BeatSelection selection = {}) {
        const auto score = beats_score(32, notes);
        const gui::Rect view{{0, 0}, {640, height}};
        h.run([&](gui::Context& ctx) {
            player_kit::draw_chords_and_rhythm(ctx.layer_painter(panel_test::kLayer, view), *score,
                                               view, t0, t0 + 16 * 960, play_tick, selection,
                                               context);
        });
        shapes = h.context().layer_shapes(panel_test::kLayer);
    }
    std::vector<gui::EllipseShape> heads() const {
        return panel_test::all_of<gui::EllipseShape>(shapes);
    }
    // Tells line kinds apart by exact stroke width: 1.3 for crosses, 1.6 for the playhead, 1.0 for
    // section rules and beat ticks. Changing one of these widths in the drawing changes what is
    // counted here.
    std::size_t lines(float width) const {
        std::size_t n = 0;
        for (const auto& l : panel_test::all_of<gui::LineSegmentShape>(shapes)) {
            n += l.stroke.width == width ? 1 : 0;
        }
        return n;
    }
    // Counts every path shape, so it stands for accents while playback is stopped; the playhead's
    // marker may be a path as well.
    std::size_t accents() const { return panel_test::all_of<gui::PathShape>(shapes).size(); }
};

TEST(ChordsAndRhythm, TickToXClampsToThePage) {
    EXPECT_FLOAT_EQ(player_kit::tick_to_x(960, 960, 1920, 10.0f, 110.0f), 10.0f);
    // Halfway through the page: 10 + 0.5 * (110 - 10) = 60. Ticks outside the page stop at its
    // edges.
    EXPECT_FLOAT_EQ(player_kit::tick_to_x(1440, 960, 1920, 10.0f, 110.0f), 60.0f);
    EXPECT_FLOAT_EQ(player_kit::tick_to_x(0, 960, 1920, 10.0f, 110.0f), 10.0f);
    EXPECT_FLOAT_EQ(player_kit::tick_to_x(5000, 960, 1920, 10.0f, 110.0f), 110.0f);
    // A page of zero length maps to the left edge instead of dividing by zero.
    EXPECT_FLOAT_EQ(player_kit::tick_to_x(5000, 960, 960, 10.0f, 110.0f), 10.0f);
}

TEST(ChordsAndRhythm, HitsAreGroupedAndMarkedByTheirDrums) {
    // 640 points over 15,360 ticks: one point is 24 ticks; at height 60 the
    // scale is 1 and groups merge within 10.5 points (252 ticks).
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::size_t heads;
        std::size_t crosses;  // lines 1.3 wide, two per cross
    };
    // A page holds the starts from t0 up to but not including t0 + 15360, even if a note from the
    // page before is still sounding. At 24 ticks a point, 251 ticks are 10.46 points and merge,
    // while 253 are 10.54 and do not. In the chain, 400 lies within reach of 200 but not of 0, the
    // group's first hit, so it opens a second group.
    const Case cases[] = {
        {"a snare", {{0, 240, 38, 90}}, 1, 0},
        {"a tom alone sits on the snare line", {{0, 240, 45, 90}}, 1, 0},
        {"a cymbal with a tom shows only the cross", {{0, 240, 49, 90}, {0, 240, 45, 90}}, 0, 2},
        {"a bass drum with a tom shows only the bass head",
         {{0, 240, 36, 90}, {0, 240, 45, 90}},
         1,
         0},
        {"hi-hat, bass drum and snare",
         {{0, 240, 36, 90}, {0, 240, 38, 90}, {0, 240, 42, 90}},
         2,
         2},
        {"two hits a point apart form one group", {{0, 240, 38, 90}, {24, 240, 38, 90}}, 1, 0},
        {"251 ticks apart: still one group", {{0, 240, 38, 90}, {251, 480, 38, 90}}, 1, 0},
        {"253 ticks apart: two groups", {{0, 240, 38, 90}, {253, 480, 38, 90}}, 2, 0},
        {"a chain merges only with the group's first hit",
         {{0, 240, 38, 90}, {200, 400, 38, 90}, {400, 600, 38, 90}},
         2,
         0},
        {"a hit from the previous page is not drawn", {{15000, 16000, 38, 90}}, 0, 0},
        {"nor one starting on the next page", {{15360, 16000, 38, 90}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet sheet;
        // The case starting at 15000 is the one drawn on the second page, which its end at 16000
        // reaches into.
        const bool previous_page = c.notes.front().start == 15000;
        sheet.draw(c.notes, 60.0f, previous_page ? 15360 : 0);
        EXPECT_EQ(sheet.heads().size(), c.heads);
        EXPECT_EQ(sheet.lines(1.3f), c.crosses);
    }
}

TEST(ChordsAndRhythm, HeadsSitOnTheirLinesAndLongNotesAreHollow) {
    Sheet sheet;
    // Height 60: hb = 27.6, yb = 58, scale 1; bass line min(52.15, 51.3).
    sheet.draw({{0, 240, 36, 90}, {960, 960 + 1439, 38, 90}, {1920, 1920 + 1440, 38, 90}}, 60.0f);
    // Heads come in time order: bass at 0, snare at 960, snare at 1920. The two snares differ by
    // one tick in length, 1439 against 1440, and a beat and a half is where the head turns hollow.
    const auto heads = sheet.heads();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_FLOAT_EQ(heads[0].center.y, 51.3f);
    EXPECT_FLOAT_EQ(heads[1].center.y, 51.3f - 6.55f);
    EXPECT_EQ(heads[0].radius, (gui::Vec2{4.1f, 2.75f}));
    EXPECT_EQ(heads[1].stroke.width, 0.0f);
    EXPECT_EQ(heads[2].stroke.width, 1.5f);
    EXPECT_EQ(heads[2].fill, gui::Color32::transparent());
    // A hit sits 0.19 of a beat width (40) after its start.
    EXPECT_FLOAT_EQ(heads[1].center.x, 40.0f + 0.19f * 40.0f);
}

TEST(ChordsAndRhythm, AccentsNeedRoomAndTheScaleStopsAtTwoThirds) {
    struct Case {
        float height;
        std::uint8_t velocity;
        std::size_t accents;
        float radius;  // 4.1 s
    };
    // The scale is (h - 2 - 0.46 h) / 29, held between 0.68 and 1. Height 54 gives 27.16 / 29 =
    // 0.937 and height 42 gives 0.713, while 40 would give 0.676 and is raised to 0.68. Velocity
    // 104 is the softest that earns an accent; the lower heights use 127, so that room alone
    // decides there.
    const Case cases[] = {
        {60.0f, 104, 1, 4.1f},
        {60.0f, 103, 0, 4.1f},
        {54.0f, 127, 1, 4.1f * (54.0f - 2.0f - 0.46f * 54.0f) / 29.0f},
        {53.0f, 127, 0, 4.1f * (53.0f - 2.0f - 0.46f * 53.0f) / 29.0f},
        {42.0f, 127, 0, 4.1f * (42.0f - 2.0f - 0.46f * 42.0f) / 29.0f},
        {40.0f, 127, 0, 4.1f * 0.68f},
        {30.0f, 127, 0, 4.1f * 0.68f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Sheet sheet;
        sheet.draw({{0, 240, 38, c.velocity}}, c.height);
        EXPECT_EQ(sheet.accents(), c.accents);
        ASSERT_EQ(sheet.heads().size(), 1u);
        EXPECT_NEAR(sheet.heads()[0].radius.x, c.radius, 1e-4f);
    }
}

TEST(ChordsAndRhythm, TheCurrentSectionIsLitAlwaysAndThePlayheadOnlyWhilePlaying) {
    // Built through the same Rgba conversion as a drawn fill, since the rectangles are found by
    // exact colour.
    const gui::Color32 current = gui::Rgba{0.588f, 0.392f, 0.168f, 0.65f}.to_color32();
    const gui::Color32 selection = gui::Rgba{0.37f, 0.1355f, 0.0109f, 0.37f}.to_color32();
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        Sheet sheet;
        sheet.context.playing = playing;
        // No hits: labels, ticks, the selection and the playhead still show.
        sheet.draw({}, 60.0f, 0, 5000, {1, 2, 4});
        // The position checks inside the loop run only for a matching fill, so these counts also
        // prove that they ran.
        std::size_t lit = 0;
        std::size_t bands = 0;
        for (const auto& r : panel_test::all_of<gui::RectShape>(sheet.shapes)) {
            if (r.fill == current) {
                ++lit;
                // The second bar: ticks 3840 to 7680.
                EXPECT_FLOAT_EQ(r.rect.min.x, 160.0f);
                EXPECT_FLOAT_EQ(r.rect.max.x, 320.0f);
            }
            if (r.fill == selection) {
                ++bands;
                // Beats 2 to 4 of the selection, at 40 points a beat.
                EXPECT_FLOAT_EQ(r.rect.min.x, 80.0f);
                EXPECT_FLOAT_EQ(r.rect.max.x, 160.0f);
            }
        }
        EXPECT_EQ(lit, 1u);
        EXPECT_EQ(bands, 1u);
        // The playhead line is tied to playback, unlike the lit section, which is expected in both
        // passes.
        EXPECT_EQ(sheet.lines(1.6f), playing ? 1u : 0u);
        // Four section rules, sixteen beat ticks.
        EXPECT_EQ(sheet.lines(1.0f), 20u);
        EXPECT_EQ(panel_test::all_of<gui::PolygonShape>(sheet.shapes).size() +
                      panel_test::all_of<gui::PathShape>(sheet.shapes).size(),
                  playing ? 1u : 0u);
    }
    // Hits under the play position turn red only while playing.
    for (const bool playing : {false, true}) {
        Sheet sheet;
        sheet.context.playing = playing;
        // Tick 5000 falls inside the first hit, 4800 to 5200, and before the second, which must
        // stay in its normal ink.
        sheet.draw({{4800, 5200, 38, 90}, {5760, 6000, 38, 90}}, 60.0f, 0, 5000);
        const auto heads = sheet.heads();
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(heads[0].fill == kRedInk, playing);
        EXPECT_NE(heads[1].fill, kRedInk);
    }
}

}  // namespace
