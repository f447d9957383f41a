/*
 * Checks where the drum kit's pieces and the pulse band's cells lie on a stage, which note a
 * contact there yields, and which of them light up. KitRig draws the kit on a test layer and hands
 * back the contact that the drawing filled in; BandRig reuses its harness and input to draw the
 * band alone. The tests aim with Piece and Band, which restate the layout of a 1000 x 200 stage in
 * numbers, so a change to the layout has to be repeated here. Scores enter the input as bare
 * pointers and must outlive the draw.
 */
#include "player_kit/stage/drum_kit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "player/stream/audition.hpp"
#include "player_kit/stage/pulse_band.hpp"
#include "stage_fixture.hpp"

namespace {

using player_kit::StageContact;

struct KitRig {
    gui::testing::Harness h;
    player_kit::PanelContext context = panel_test::standalone_context();
    // Members are initialised in declaration order, so context has to stay above input, whose
    // initialiser reads its catalog and accent.
    player_kit::StageInput input = stage_test::stage_input(context);
    KitRig() { panel_test::install_fonts(h.context()); }

    // The contact is taken by value and changed by the drawing, so the returned copy carries hit
    // and hit_note while the caller's own stays as it was.
    StageContact draw(gui::Rect r, StageContact contact) {
        h.run([&](gui::Context& ctx) {
            player_kit::draw_drum_kit(ctx.layer_painter(panel_test::kLayer, r), r, input, contact);
        });
        return contact;
    }
    StageContact tap(gui::Rect r, gui::Vec2 at) {
        StageContact contact;
        contact.contact = true;
        contact.x = at.x;
        contact.y = at.y;
        return draw(r, contact);
    }
    // These are the shapes of the latest frame, so read them after the draw they belong to and
    // before the next one.
    std::vector<gui::ClippedShape> shapes() { return h.context().layer_shapes(panel_test::kLayer); }
};

// The 1000 x 200 kit: w = 646, D = 200, left = 177.
struct Piece {
    // Centre as fractions of the kit's width and height, radius as a fraction of D. The snare sits
    // at 177 + 0.269 x 646 = 350.8 and 0.69 x 200 = 138, with radius 0.231 x 200 = 46.2.
    float fx, fy, fr;
    gui::Vec2 center() const { return {177.0f + fx * 646.0f, fy * 200.0f}; }
    float radius() const { return fr * 200.0f; }
    // Goes f radii to the right of the centre, or to the left for a negative f; at(0.85) of the
    // snare is 39.3 right of its centre.
    gui::Vec2 at(float f) const { return {center().x + f * radius(), center().y}; }
};
constexpr Piece kKick{0.5f, 0.664f, 0.292f};
constexpr Piece kHighTom{0.399f, 0.222f, 0.172f};
constexpr Piece kMidTom{0.579f, 0.215f, 0.186f};
constexpr Piece kFloorTom{0.747f, 0.68f, 0.244f};
constexpr Piece kSnare{0.269f, 0.69f, 0.231f};
constexpr Piece kHiHat{0.102f, 0.59f, 0.193f};
constexpr Piece kCrash{0.186f, 0.255f, 0.226f};
constexpr Piece kRide{0.873f, 0.345f, 0.286f};
const gui::Rect kWide{{0, 0}, {1000, 200}};

// The outermost point straight above the piece's centre that is still on it
// (f = 1 up to the float grid).
gui::Vec2 rim_point(const Piece& piece) {
    // In floats, c.y - r measured back from c.y and divided by r can come out a hair above 1,
    // which is already off the piece. The loop moves y towards the centre one representable float
    // at a time until the ratio is at most 1.
    const gui::Vec2 c = piece.center();
    const float r = piece.radius();
    float y = c.y - r;
    while (std::fabs(y - c.y) / r > 1.0f) y = std::nextafter(y, c.y);
    return {c.x, y};
}

// The kit's width is the smaller of the stage's width and 3.23 times its height: 3.23 x 200 = 646
// fits into 1000, but a stage 500 wide caps it at 500.
TEST(DrumKit, GeometryOfAThousandByTwoHundredStage) {
    EXPECT_FLOAT_EQ(player_kit::drum_kit_width(kWide), 646.0f);
    EXPECT_FLOAT_EQ(player_kit::drum_kit_width({{0, 0}, {500, 200}}), 500.0f);
    KitRig rig;
    rig.draw(kWide, {});
    // The kick's outer shell: radius 0.292 D = 58.4 around (500, 132.8).
    bool found = false;
    // Fill and radius together pick the shell out of the layer's circles; found keeps the test
    // from passing when no circle matches.
    for (const auto& c : panel_test::all_of<gui::CircleShape>(rig.shapes())) {
        if (c.fill == gui::Color32::opaque(0x13, 0x15, 0x17) &&
            std::fabs(c.radius - 58.4f) < 1e-4f) {
            EXPECT_FLOAT_EQ(c.center.x, 500.0f);
            EXPECT_NEAR(c.center.y, 132.8f, 1e-4f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// The distance from the centre picks the zone, and distance and effort both feed the velocity. On
// the snare 0.75 still gives 38 and 0.85 gives 37, while the velocity at zero effort drops from 70
// at the centre to 36 at the rim. The hi-hat changes from closed to open between 0.5 and 0.6.
TEST(DrumKit, TapsComposeTheNoteOfThePieceAndTheSpot) {
    struct Case {
        const char* what;
        gui::Vec2 at;
        float effort;
        std::optional<player::AuditionEvent> note;  // duration, pitch, string, velocity
    };
    const Case cases[] = {
        {"snare centre", kSnare.at(0.0f), 0.0f, {{350, 38, 0, 70}}},
        {"snare centre, full effort", kSnare.at(0.0f), 1.0f, {{350, 38, 0, 126}}},
        {"snare edge", kSnare.at(0.85f), 0.0f, {{350, 37, 0, 41}}},
        {"snare inside the edge", kSnare.at(0.75f), 0.0f, {{350, 38, 0, 45}}},
        {"snare rim", rim_point(kSnare), 0.0f, {{350, 37, 0, 36}}},
        {"hi-hat closed", kHiHat.at(0.5f), 0.5f, {{1300, 42, 0, 81}}},
        {"hi-hat open", kHiHat.at(0.6f), 0.5f, {{1300, 46, 0, 78}}},
        {"ride bell", kRide.at(0.2f), 0.0f, {{1300, 53, 0, 63}}},
        {"ride bow", kRide.at(0.5f), 0.0f, {{1300, 51, 0, 53}}},
        {"crash", kCrash.at(-0.5f), 0.0f, {{1300, 49, 0, 53}}},
        {"kick", kKick.at(0.0f), 0.0f, {{350, 36, 0, 70}}},
        {"high tom", kHighTom.at(0.0f), 0.0f, {{350, 50, 0, 70}}},
        {"mid tom", kMidTom.at(0.0f), 0.0f, {{350, 47, 0, 70}}},
        {"floor tom", kFloorTom.at(0.0f), 0.0f, {{350, 45, 0, 70}}},
        {"just outside the snare", kSnare.at(1.01f), 0.0f, std::nullopt},
        {"gap between the pulse screens", {90.0f, 100.0f}, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitRig rig;
        rig.input.effort = c.effort;
        // Drawing the kit also covers the pulse screens beside it, which is why a gap between them
        // is a case: at x = 90 the upper screen ends at y = 95.4 and the lower one starts at
        // 104.6.
        const StageContact out = rig.tap(kWide, c.at);
        EXPECT_EQ(out.hit, c.note.has_value());
        if (c.note) {
            EXPECT_EQ(out.hit_note, *c.note);
        }
    }
}

// A score note lights a piece through a family of notes, so 44 finds the hi-hat and 52 the crash,
// although taps on those pieces give 42, 46 and 49 in the cases above. An audition needs a glow
// above 0 to light its piece.
TEST(DrumKit, ScoreNotesAndAuditionsLightTheirPieces) {
    // A lit piece gets the 2.3-wide ring in its ring colour.
    const auto lit_rings = [](const std::vector<gui::ClippedShape>& shapes) {
        std::vector<float> radii;
        for (const auto& c : panel_test::all_of<gui::CircleShape>(shapes)) {
            if (c.stroke.width == 2.3f) radii.push_back(c.radius);
        }
        return radii;
    };
    struct Case {
        const char* what;
        std::uint8_t score_key;  // 0: none
        std::optional<std::uint8_t> audition;
        float glow;
        // The radius stands for the piece, which works because no two pieces share one: 0.86 x
        // 38.6 = 33.2 is the hi-hat, 0.86 x 45.2 = 38.9 the crash.
        std::vector<float> rings;  // 0.86 r of the lit pieces
    };
    const Case cases[] = {
        {"pedal hi-hat lights the hi-hat", 44, std::nullopt, 0.0f, {0.86f * kHiHat.radius()}},
        {"note 52 lights the crash", 52, std::nullopt, 0.0f, {0.86f * kCrash.radius()}},
        {"a fresh audition of 53 lights the ride", 0, 53, 0.5f, {0.86f * kRide.radius()}},
        {"a faded audition lights nothing", 0, 53, 0.0f, {}},
        {"a tom outside every family but its own",
         48,
         std::nullopt,
         0.0f,
         {0.86f * kMidTom.radius()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitRig rig;
        // Positions count quarters, so 0.25 falls on tick 240, the middle of a hit from 0 to 480.
        const player::Score score = stage_test::drum_score(
            3840, c.score_key ? std::vector<stage_test::Hit>{{0, 480, c.score_key, 127}}
                              : std::vector<stage_test::Hit>{});
        rig.input.score = &score;
        rig.input.play_position = 0.25;
        StageContact contact;
        if (c.audition) contact.last_note = player::AuditionEvent{1300, *c.audition, 0, 90, 0};
        contact.glow = c.glow;
        rig.draw(kWide, contact);
        const auto rings = lit_rings(rig.shapes());
        // Stops on a count mismatch, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(rings.size(), c.rings.size());
        for (std::size_t i = 0; i < rings.size(); ++i) EXPECT_NEAR(rings[i], c.rings[i], 1e-4f);
    }
}

// Every contact over a 4-point grid of a 1000 x 200 kit, with the opening
// take's score at several play positions, gives notes the drums ring takes.
TEST(DrumKit, EveryTapFitsTheDrumsRing) {
    KitRig rig;
    // Kept for the whole test, since the input holds just the bare pointer from get().
    const auto score = panel_test::opening_score();
    rig.input.score = score.get();
    rig.input.playing = true;
    std::size_t hits = 0;
    std::set<std::uint8_t> pitches;
    for (int x = 0; x <= 1000; x += 4) {
        // Steps of 4 take x % 3 through 0, 1 and 2, giving efforts 0, 0.5 and 1, and x % 64
        // through 0 to 60, giving sixteen positions from 0 to 30 quarters.
        rig.input.effort = static_cast<float>(x % 3) / 2.0f;
        rig.input.play_position = static_cast<double>(x % 64) / 2.0;
        rig.h.run([&](gui::Context& ctx) {
            // Only the hits matter: the painter keeps no shapes.
            gui::Painter p = ctx.layer_painter(panel_test::kLayer, kWide);
            p.set_invisible();
            for (int y = 0; y <= 200; y += 4) {
                // A new contact per point, so that a hit left over from the point before can't be
                // counted again.
                StageContact contact;
                contact.contact = true;
                contact.x = static_cast<float>(x);
                contact.y = static_cast<float>(y);
                // Calling the drawing directly puts the 51 points of a column into one frame,
                // which takes 251 frames for 12801 contacts.
                player_kit::draw_drum_kit(p, kWide, rig.input, contact);
                if (!contact.hit) continue;
                ++hits;
                pitches.insert(contact.hit_note.pitch);
                // A failed ASSERT returns from the lambda alone: the rest of this column is
                // skipped and the next x still runs.
                ASSERT_TRUE(player::audition_event_fits(contact.hit_note, player::Role::drums))
                    << x << ", " << y;
            }
        });
    }
    // Keeps the test from passing when few contacts hit and the check in the loop hardly runs.
    EXPECT_GT(hits, 1000u);
    // Every piece's notes and the pulse band's score notes were among them.
    for (const std::uint8_t p : {36, 37, 38, 42, 45, 46, 47, 49, 50, 51, 53}) {
        // int{p} prints a number, where a std::uint8_t would be streamed as a character.
        EXPECT_TRUE(pitches.count(p)) << int{p};
    }
}

// ---- pulse band -------------------------------------------------------------

struct Band {
    // Lane 0 (snare) of a 1000 x 200 kit: side 177, pw 151, ph 76.4.
    float left = 0.51f * 177.0f - 75.5f;
    // Screens are centred 0.56 ph above and below mid-height 100, and 38.2 is half of ph: 100 -
    // 42.8 - 38.2 puts the upper ones at y = 19.0.
    float top = 100.0f - 0.56f * 76.4f - 38.2f;
    // A margin of 7 at both ends leaves 137 of the 151 for sixteen steps of 8.5625.
    float sw = (151.0f - 14.0f) / 16.0f;
    // Lanes 0 and 1 are on the left, 2 and 3 on the right, the even lane above the odd one. The x
    // returned is the middle of the cell: step 0 of lane 0 is at 14.77 + 7 + 4.28 = 26.05.
    gui::Vec2 step(int lane, int s) const {
        const float x = lane < 2 ? left : 1000.0f - 0.51f * 177.0f - 75.5f;
        const float y = lane % 2 == 0 ? top : 100.0f + 0.56f * 76.4f - 38.2f;
        return {x + 7.0f + (static_cast<float>(s) + 0.5f) * sw, y + 50.0f};
    }
};

struct BandRig : KitRig {
    // The band fills what the kit leaves at its sides, so it needs the kit's width next to the
    // rect: (1000 - 646) / 2 = 177. Without a position the contact stays as constructed.
    StageContact band(gui::Rect r, std::optional<gui::Vec2> at, float kit_width) {
        StageContact contact;
        if (at) {
            contact.contact = true;
            contact.x = at->x;
            contact.y = at->y;
        }
        h.run([&](gui::Context& ctx) {
            player_kit::draw_pulse_band(ctx.layer_painter(panel_test::kLayer, r), r, input, contact,
                                        kit_width);
        });
        return contact;
    }
};

// Side room is half of what the kit leaves, and a panel is 26 narrower: (848 - 648) / 2 = 100
// gives 74, as 177 gives the 151 in Band.
TEST(PulseBand, NeedsRoomForPanelsSeventyFourWide) {
    BandRig rig;
    // Side room 99: panels of 73 are not drawn; 100 gives panels of 74.
    rig.band({{0, 0}, {846, 200}}, std::nullopt, 648.0f);
    EXPECT_TRUE(rig.shapes().empty());
    rig.band({{0, 0}, {848, 200}}, std::nullopt, 648.0f);
    EXPECT_FALSE(rig.shapes().empty());
}

// The start of a hit decides its step, with a grace of 106 ticks because 960 / 9 = 106.7. A hit
// from bar - 107 to bar + 100 is therefore missing from step 0 although it still sounds in this
// bar.
TEST(PulseBand, StepsKeepTheLoudestHitOfTheirLaneAndTapsAuditionIt) {
    const Band band;
    struct Case {
        const char* what;
        std::vector<stage_test::Hit> hits;
        gui::Vec2 at;
        // A step's note takes pitch, string and velocity from the score's hit, where the kit's own
        // pieces give string 0. The duration goes by lane: 320 for snare and kick, 910 for hi-hat
        // and cymbals.
        std::optional<player::AuditionEvent> note;
    };
    // The second bar starts at tick 3840, which is play position 4.0. A step is a sixteenth of the
    // bar, 240 ticks, so step 5 starts at bar + 1200.
    const std::uint64_t bar = 4 * 960;
    const Case cases[] = {
        {"a ninth of a quarter early counts in step 0",
         {{bar - 106, bar + 100, 38, 90}},
         band.step(0, 0),
         {{320, 38, 38, 90}}},
        {"one tick earlier belongs to the bar before",
         {{bar - 107, bar + 100, 38, 90}},
         band.step(0, 0),
         std::nullopt},
        {"the louder hit of a step wins",
         {{bar, bar + 10, 38, 90}, {bar + 50, bar + 60, 40, 100}},
         band.step(0, 0),
         {{320, 40, 40, 100}}},
        {"on a tie the earlier one",
         {{bar, bar + 10, 38, 90}, {bar + 50, bar + 60, 40, 90}},
         band.step(0, 0),
         {{320, 38, 38, 90}}},
        {"kick lane, step 5",
         {{bar + 5 * 240, bar + 1300, 36, 64}},
         band.step(1, 5),
         {{320, 36, 36, 64}}},
        {"hi-hat lane lasts 910 ms",
         {{bar + 15 * 240, bar + 3800, 46, 127}},
         band.step(2, 15),
         {{910, 46, 46, 127}}},
        {"cymbal lane", {{bar + 240, bar + 480, 59, 20}}, band.step(3, 1), {{910, 59, 59, 20}}},
        {"a step without a hit auditions nothing",
         {{bar, bar + 10, 38, 90}},
         band.step(0, 1),
         std::nullopt},
        {"toms are not shown", {{bar, bar + 10, 45, 90}}, band.step(0, 0), std::nullopt},
        {"the next bar is not shown",
         {{bar + 16 * 240, bar + 16 * 240 + 10, 38, 90}},
         band.step(0, 15),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandRig rig;
        const player::Score score = stage_test::drum_score(8 * 960, c.hits);
        rig.input.score = &score;
        rig.input.play_position = 4.0;
        const StageContact out = rig.band(kWide, c.at, 646.0f);
        EXPECT_EQ(out.hit, c.note.has_value());
        if (c.note) {
            EXPECT_EQ(out.hit_note, *c.note);
        }
    }
}

// The position within its bar picks the step: 4.5 is half a quarter in, and 0.5 x 4 = 2. Before
// zero it rounds down, so -0.3 x 4 = -1.2 becomes -2 and wraps to 14; cutting towards zero would
// give 15.
TEST(PulseBand, OnlyTheRunningStepIsLitWhilePlaying) {
    const Band band;
    const auto lit_cells = [](const std::vector<gui::ClippedShape>& shapes, gui::Color32 accent) {
        std::vector<float> centres;
        for (const auto& r : panel_test::all_of<gui::RectShape>(shapes)) {
            // Either of two fills marks a lit cell, the accent or a fixed second colour, both
            // scaled to 0.2. The comparison is exact, so the scaling here has to match the
            // drawing's.
            if (r.fill == gui::scale_linear(accent, 0.2f) ||
                r.fill == gui::scale_linear(gui::Color32::opaque(255, 194, 103), 0.2f)) {
                centres.push_back((r.rect.min.x + r.rect.max.x) / 2.0f);
            }
        }
        return centres;
    };
    struct Case {
        double position;
        bool playing;
        std::size_t lit;
        int step;
    };
    const Case cases[] = {
        {4.5, false, 0, -1}, {4.5, true, 4, 2}, {7.99, true, 4, 15}, {-0.3, true, 4, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        BandRig rig;
        rig.input.play_position = c.position;
        rig.input.playing = c.playing;
        rig.band(kWide, std::nullopt, 646.0f);
        const auto centres = lit_cells(rig.shapes(), rig.input.accent);
        ASSERT_EQ(centres.size(), c.lit);
        if (c.lit > 0) {
            // The first lit cell has to belong to a left lane, 0 or 1, which share their x;
            // drawing a right lane first would fail here.
            EXPECT_NEAR(centres[0], band.step(0, c.step).x, 1e-3f);
        }
    }
    // A touch lights its cell while stopped, without a score.
    BandRig rig;
    // Step 3 of lane 2 has its middle at 834.23 + 7 + 3.5 x 8.5625 = 871.2. A touch lights that
    // one cell, not the same step in all four lanes.
    rig.band(kWide, band.step(2, 3), 646.0f);
    const auto centres = lit_cells(rig.shapes(), rig.input.accent);
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_NEAR(centres[0], band.step(2, 3).x, 1e-3f);
}

}  // namespace
