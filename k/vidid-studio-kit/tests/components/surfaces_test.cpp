// Plates, wells, bezels, screws, LEDs, lamps, digits, the level meter,
// fitted labels and the focus marker.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/interact.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"
#include "paint_fixture.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace {

using gui::Color32;
using studio_test::all_of;
using studio_test::near;
using studio_test::paint;
using vidid_studio::GradientStop;

// Takes ints so that colours can be written as plain numbers; each must lie in 0 to 255, because
// the cast wraps larger values modulo 256.
constexpr Color32 rgb(int r, int g, int b) {
    return Color32::opaque(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                           static_cast<std::uint8_t>(b));
}

TEST(PanelColours, ScaleAndMixRoundToNearest) {
    const Color32 c = rgb(255, 100, 3);
    // 12.75 -> 13, 5, 0.15 -> 0, 12.75 -> 13.
    EXPECT_EQ(vidid_studio::panel_scale(c, 0.05f), Color32::premultiplied(13, 5, 0, 13));
    // Halves round up: 127.5 gives 128 and 1.5 gives 2. Alpha is scaled like the colour channels,
    // which keeps the result premultiplied.
    EXPECT_EQ(vidid_studio::panel_scale(c, 0.5f), Color32::premultiplied(128, 50, 2, 128));
    // 100 + 155 x 0.78 = 220.9 -> 221; 3 + 252 x 0.78 = 199.56 -> 200.
    EXPECT_EQ(vidid_studio::panel_mix(c, rgb(255, 255, 255), 0.78f), rgb(255, 221, 200));
    // Mixing works on alpha too: halfway from 74 to 0 is 37, so fading to transparent thins a
    // shadow without changing its hue.
    EXPECT_EQ(
        vidid_studio::panel_mix(Color32::premultiplied(0, 0, 0, 74), Color32::transparent(), 0.5f),
        Color32::premultiplied(0, 0, 0, 37));
}

// Each stop adds two vertices, one on each long side, and each neighbouring pair of stops adds two
// triangles. Three stops therefore give 6 vertices and 12 indices, and adjacent bands share the
// vertices of the stop between them.
TEST(GradientRect, OneMeshOfStopPairs) {
    const std::array<GradientStop, 3> stops = {
        {{0.0f, rgb(1, 1, 1)}, {0.75f, rgb(2, 2, 2)}, {0.25f, rgb(3, 3, 3)}}};
    const auto across = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_gradient_rect(p, {{10, 20}, {110, 60}}, true, stops);
    });
    ASSERT_EQ(across.size(), 1u);
    const gui::Mesh& m = std::get<gui::MeshShape>(across[0].shape).mesh;
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
    // Positions follow the stops as given (not sorted).
    EXPECT_EQ(m.vertices[2].pos, (gui::Vec2{85, 20}));
    EXPECT_EQ(m.vertices[3].pos, (gui::Vec2{85, 60}));
    EXPECT_EQ(m.vertices[4].pos, (gui::Vec2{35, 20}));
    EXPECT_EQ(m.vertices[5].color, rgb(3, 3, 3));
    EXPECT_EQ(m.texture, gui::kFontTexture);
    // With the flag false the stops run downwards: 0.75 of the height 40 below y = 20 is 50, and
    // the pair of vertices spans the full width from 10 to 110.
    const auto down = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_gradient_rect(p, {{10, 20}, {110, 60}}, false, stops);
        vidid_studio::paint_gradient_rect(p, {{10, 20}, {110, 60}}, false, {});
    });
    ASSERT_EQ(down.size(), 2u);
    const gui::Mesh& d = std::get<gui::MeshShape>(down[0].shape).mesh;
    EXPECT_EQ(d.vertices[2].pos, (gui::Vec2{10, 50}));
    EXPECT_EQ(d.vertices[3].pos, (gui::Vec2{110, 50}));
    // An empty stop list still adds a shape, with an empty mesh, so shape counts don't depend on
    // the number of stops.
    EXPECT_TRUE(std::get<gui::MeshShape>(down[1].shape).mesh.vertices.empty());
}

TEST(HardwarePlate, LayersAndNothingForEmptyRectangles) {
    const Color32 plate = rgb(113, 53, 39);
    const std::uint64_t style = vidid_studio::plate_style(plate, 3);
    // The material number sits above four colour bytes: 3, then alpha 255 (FF), blue 39 (27),
    // green 53 (35) and red 113 (71).
    EXPECT_EQ(style, 0x03'FF'27'35'71ull);
    const gui::Rect r{{5, 6}, {205, 86}};
    const auto shapes = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_hardware_plate(style, p, r);
    });
    // Fill, material, shading, five bevel lines; all clipped to the plate.
    ASSERT_EQ(shapes.size(), 8u);
    for (const auto& s : shapes) EXPECT_EQ(s.clip, r);
    const auto* fill = std::get_if<gui::RectShape>(&shapes[0].shape);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->fill, plate);
    // A texture other than the font's tells the material mesh from a plain colour gradient, which
    // uses the font texture.
    EXPECT_NE(std::get<gui::MeshShape>(shapes[1].shape).mesh.texture, gui::kFontTexture);
    const gui::Mesh& shade = std::get<gui::MeshShape>(shapes[2].shape).mesh;
    // mix(C, white, 0.115) x 0.65: (129, 76, 64) x 0.65 -> (84, 49, 42, 166).
    EXPECT_EQ(shade.vertices[0].color, Color32::premultiplied(84, 49, 42, 166));
    // mix(C, black, 0.3) x 0.53: (79, 37, 27) x 0.53 -> (42, 20, 14, 135).
    EXPECT_EQ(shade.vertices[7].color, Color32::premultiplied(42, 20, 14, 135));
    const auto lines = all_of<gui::LineSegmentShape>(shapes);
    ASSERT_EQ(lines.size(), 5u);
    // The bevel lines run half a point inside the plate: the bottom edge at 86 gives y = 85.5 and
    // the right edge at 205 gives x = 204.5.
    EXPECT_EQ(lines[2].a, (gui::Vec2{5, 85.5f}));
    EXPECT_EQ(lines[2].stroke.color, Color32::premultiplied(0, 0, 0, 197));
    EXPECT_EQ(lines[4].a, (gui::Vec2{204.5f, 6}));

    // A material above 6 leaves the fill, shading and bevels.
    const auto no_material = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_hardware_plate(vidid_studio::plate_style(plate, 7), p, r);
    });
    EXPECT_EQ(no_material.size(), 7u);
    const float inf = std::numeric_limits<float>::infinity();
    // Zero width, zero height, inverted, infinite and NaN in turn. NaN needs its own case because
    // ordered comparisons with it are false, so a test for max <= min alone would let it through.
    for (const gui::Rect bad :
         {gui::Rect{{5, 5}, {5, 50}}, gui::Rect{{5, 50}, {60, 50}}, gui::Rect{{60, 5}, {5, 50}},
          gui::Rect{{0, 0}, {inf, 50}}, gui::Rect{{std::nanf(""), 0}, {5, 50}}}) {
        EXPECT_TRUE(paint([&](gui::Context&, const gui::Painter& p) {
                        vidid_studio::paint_hardware_plate(style, p, bad);
                    }).empty());
    }
}

TEST(ScreenBezel, SmallOrNotFiniteDrawsNothing) {
    const auto draw = [](gui::Rect r) {
        return paint([&](gui::Context&, const gui::Painter& p) {
            vidid_studio::paint_screen_bezel(p, r, rgb(40, 200, 120));
        });
    };
    // A width of 5 and a height of 5.9 are each too small even though the other side is 40; a
    // width of exactly 6 still draws, as checked below.
    EXPECT_TRUE(draw({{0, 0}, {5, 40}}).empty());
    EXPECT_TRUE(draw({{0, 0}, {40, 5.9f}}).empty());
    EXPECT_TRUE(draw({{0, 0}, {std::numeric_limits<float>::infinity(), 40}}).empty());
    const auto shapes = draw({{0, 0}, {6, 40}});
    ASSERT_EQ(shapes.size(), 5u);
    const gui::Mesh& glass = std::get<gui::MeshShape>(shapes[3].shape).mesh;
    // mix(T, black, 0.9): (4, 20, 12).
    EXPECT_EQ(glass.vertices[0].color, rgb(4, 20, 12));
    // The glass starts 2 points in from the bezel's top left corner.
    EXPECT_EQ(glass.vertices[0].pos, (gui::Vec2{2, 2}));
}

TEST(SmallHardware, WellFrameScrewLedAndLamp) {
    const Color32 amber = rgb(255, 180, 75);
    const auto well = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_recessed_well(p, {{10, 10}, {50, 30}}, rgb(1, 2, 3));
    });
    ASSERT_EQ(well.size(), 4u);
    // The outer rectangle is the well grown by 1.8 and moved down by 1.5: the top is 10 - 1.8 +
    // 1.5 = 9.7 and the bottom 30 + 1.8 + 1.5 = 33.3, so more of it shows below than above.
    EXPECT_EQ(std::get<gui::RectShape>(well[0].shape).rect,
              (gui::Rect{{8.2f, 9.7f}, {51.8f, 33.3f}}));
    EXPECT_EQ(std::get<gui::RectShape>(well[3].shape).stroke_kind, gui::StrokeKind::Inside);

    const auto screw = paint(
        [&](gui::Context&, const gui::Painter& p) { vidid_studio::paint_screw(p, 20, 30, 0.0f); });
    // At angle 0 the first slot lies flat and the second upright, each reaching 2.45 points from
    // the centre (20, 30).
    const auto slots = all_of<gui::LineSegmentShape>(screw);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_TRUE(near(slots[0].a, {17.55f, 30}));
    EXPECT_TRUE(near(slots[0].b, {22.45f, 30}));
    EXPECT_TRUE(near(slots[1].a, {20, 27.55f}));

    const auto lit = all_of<gui::CircleShape>(paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_led(p, amber, true, 40, 40, 3);
    }));
    // Circles come from back to front. Number 2 is a faint one of 3.6 times the LED's radius (3 x
    // 3.6 = 10.8), number 6 has the full colour, and number 8 is a translucent white on top.
    ASSERT_EQ(lit.size(), 9u);
    EXPECT_FLOAT_EQ(lit[2].radius, 10.8f);
    EXPECT_EQ(lit[2].fill, Color32::premultiplied(13, 9, 4, 13));  // C x 0.05
    EXPECT_EQ(lit[6].fill, amber);
    EXPECT_EQ(lit[8].fill, Color32::premultiplied(150, 150, 150, 150));
    const auto unlit = all_of<gui::CircleShape>(paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_led(p, amber, false, 40, 40, 3);
    }));
    // An unlit LED has five circles fewer, so its tinted body is at index 2 instead of 6.
    ASSERT_EQ(unlit.size(), 4u);
    // mix((27, 24, 25), C, 0.17): (66, 51, 34).
    EXPECT_EQ(unlit[2].fill, rgb(66, 51, 34));

    const auto lamp_on = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_indicator_lamp(p, {{0, 0}, {20, 8}}, amber, true);
    });
    ASSERT_EQ(lamp_on.size(), 5u);
    // This shape reaches 4 points past the lamp's box on each side, so a lit lamp needs free space
    // around it.
    EXPECT_EQ(std::get<gui::RectShape>(lamp_on[1].shape).rect, (gui::Rect{{-4, -4}, {24, 12}}));
    const auto lamp_off = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_indicator_lamp(p, {{0, 0}, {20, 8}}, amber, false);
    });
    ASSERT_EQ(lamp_off.size(), 2u);
    const gui::Mesh& off = std::get<gui::MeshShape>(lamp_off[1].shape).mesh;
    // The gradient starts from a fixed grey at vertex 0; the lamp's colour shows only in the
    // second stop, whose first vertex is number 2.
    EXPECT_EQ(off.vertices[0].color, rgb(38, 40, 42));
    EXPECT_EQ(off.vertices[2].color, rgb(54, 38, 16));  // mix(C, black, 0.79)

    const auto frame = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_dark_frame(p, {{0, 0}, {20, 8}});
    });
    ASSERT_EQ(frame.size(), 2u);
    // The frame's stroke grows outwards and leaves the given rectangle free, whereas the stroke of
    // the well above stays inside its own.
    EXPECT_EQ(std::get<gui::RectShape>(frame[1].shape).stroke_kind, gui::StrokeKind::Outside);
}

// ---- seven segments ----

struct GlyphShapes {
    // Splitting the shapes by type loses how they interleave, so `order` keeps that sequence; it
    // shows which segments have a line painted under their hexagon.
    std::vector<gui::LineSegmentShape> lines;
    std::vector<gui::PathShape> hexagons;
    std::string order;  // 'l' for a line, 'h' for a hexagon
};

// Paints at centre (50, 50) with size 10, the numbers the expected points are worked out from.
// Another kind of shape is recorded as '?', so it makes the comparison of `order` fail.
GlyphShapes glyph(char32_t ch) {
    const auto shapes = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_seven_segment_glyph(p, ch, rgb(255, 60, 40), 50, 50, 10);
    });
    GlyphShapes g;
    for (const auto& s : shapes) {
        if (const auto* l = std::get_if<gui::LineSegmentShape>(&s.shape)) {
            g.lines.push_back(*l);
            g.order += 'l';
        } else if (const auto* h = std::get_if<gui::PathShape>(&s.shape)) {
            g.hexagons.push_back(*h);
            g.order += 'h';
        } else {
            g.order += '?';
        }
    }
    return g;
}

TEST(SevenSegment, Characters) {
    const Color32 lit = rgb(255, 60, 40);
    const Color32 dim = Color32::premultiplied(23, 5, 4, 23);  // C x 0.09
    const GlyphShapes eight = glyph(U'8');
    // A lit segment is a wide faint line followed by its hexagon, a dim one the hexagon alone.
    // With all seven lit that gives seven "lh" pairs.
    EXPECT_EQ(eight.order, "lhlhlhlhlhlhlh");
    for (const auto& h : eight.hexagons) EXPECT_EQ(h.fill, lit);
    EXPECT_EQ(eight.lines[0].stroke.color, Color32::premultiplied(33, 8, 5, 33));  // C x 0.13
    EXPECT_FLOAT_EQ(eight.lines[0].stroke.width, 4.0f);
    // The top segment sits at (cx + 0.6, cy - 10) after the lean; its first
    // point is 0.46 s to the left.
    ASSERT_EQ(eight.hexagons[0].points.size(), 6u);
    EXPECT_TRUE(near(eight.hexagons[0].points[0], {45.999f, 40}, 2e-3f));
    EXPECT_TRUE(near(eight.hexagons[0].points[1], {46.8f, 39.2f}));
    // Upper right: axis (-0.6, 10) at (cx + 5.3, cy - 5).
    EXPECT_TRUE(near(eight.hexagons[1].points[0], {55.576f, 40.4f}));

    const GlyphShapes one = glyph(U'1');
    // Segments 1 and 2, the right-hand ones, are lit. Each segment adds exactly one hexagon, lit
    // or dim, so a hexagon's index is the segment's number.
    EXPECT_EQ(one.order, "hlhlhhhhh");
    EXPECT_EQ(one.hexagons[1].fill, lit);
    EXPECT_EQ(one.hexagons[2].fill, lit);
    EXPECT_EQ(one.hexagons[0].fill, dim);

    // A character without segments still shows all seven dim. U'/' comes directly before U'0', so
    // it checks the lower edge of the digit range.
    for (const char32_t ch : {U' ', U'A', U'.', U',', U'/'}) {
        const GlyphShapes blank = glyph(ch);
        EXPECT_EQ(blank.order, "hhhhhhh");
        for (const auto& h : blank.hexagons) EXPECT_EQ(h.fill, dim);
    }

    const GlyphShapes plus = glyph(U'+');
    // Plus lights the middle segment, number 6, and then adds an upright line, which reaches 0.46
    // x 10 = 4.6 above and below the centre. Minus is the same without that last line.
    EXPECT_EQ(plus.order, "hhhhhhlhl");
    EXPECT_EQ(plus.hexagons[6].fill, lit);
    EXPECT_EQ(plus.lines[1].a, (gui::Vec2{50, 45.4f}));
    EXPECT_EQ(plus.lines[1].b, (gui::Vec2{50, 54.6f}));
    EXPECT_FLOAT_EQ(plus.lines[1].stroke.width, 1.5f);
    EXPECT_EQ(glyph(U'-').order, "hhhhhhlh");

    // Bit n stands for segment n, counted from the top one clockwise with the middle last. U'7' is
    // 1 + 2 + 4 = 7 and U'4' is 2 + 4 + 32 + 64 = 102.
    const std::pair<char32_t, std::uint8_t> masks[] = {{U'0', 63},  {U'2', 91},  {U'3', 79},
                                                       {U'4', 102}, {U'5', 109}, {U'6', 125},
                                                       {U'7', 7},   {U'9', 111}, {U'b', 0}};
    for (const auto& [ch, mask] : masks) EXPECT_EQ(vidid_studio::seven_segment_mask(ch), mask);
}

// ---- level meter ----

TEST(VuMeter, NeedlePositions) {
    EXPECT_FLOAT_EQ(vidid_studio::vu_needle_position(true, 1.0f), 1.0f);
    const float half = vidid_studio::vu_needle_position(true, 0.5f);  // -6.02 dB
    EXPECT_LT(half, 0.75f);
    EXPECT_GT(half, 0.749f);
    EXPECT_NEAR(vidid_studio::vu_needle_position(true, 0.25f), 0.4992f, 1e-4f);     // -12.04 dB
    EXPECT_NEAR(vidid_studio::vu_needle_position(true, 0.0630957f), 0.25f, 1e-5f);  // -24 dB
    EXPECT_NEAR(vidid_studio::vu_needle_position(true, 0.0158489f), 0.0f, 1e-5f);   // -36 dB
    // Zero has no finite value in decibels, so it rests at 0, as do NaN and an unlit meter at full
    // level. A finite level above 1 is held at the right end, but infinity counts as invalid and
    // goes to 0.
    EXPECT_EQ(vidid_studio::vu_needle_position(true, 0.0f), 0.0f);
    EXPECT_EQ(vidid_studio::vu_needle_position(true, std::nanf("")), 0.0f);
    EXPECT_EQ(vidid_studio::vu_needle_position(false, 1.0f), 0.0f);
    EXPECT_EQ(vidid_studio::vu_needle_position(true, 2.0f), 1.0f);
    EXPECT_EQ(vidid_studio::vu_needle_position(true, std::numeric_limits<float>::infinity()), 0.0f);
}

// `labels` counts the caption along with the scale numbers.
struct Meter {
    std::vector<gui::LineSegmentShape> lines;
    int labels = 0;
};

// The lines keep their paint order, so the tests find them by index: tick k is at 2k, the arc
// piece after it at 2k + 1, the needle's shadow at 49 and the needle at 50.
Meter meter(float w, float h, bool lit, float level) {
    const auto shapes = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_vu_meter(p, {{0, 0}, {w, h}}, lit, level);
    });
    Meter m;
    m.lines = all_of<gui::LineSegmentShape>(shapes);
    const auto meshes = all_of<gui::MeshShape>(shapes);
    // The face's two shading gradients come first; labels are the text meshes.
    for (std::size_t i = 2; i < meshes.size(); ++i) {
        if (!meshes[i].mesh.vertices.empty()) ++m.labels;
    }
    return m;
}

TEST(VuMeter, ScaleLabelsAndNeedle) {
    // 100 x 60: chord 79, all five labels and the caption.
    const Meter full = meter(100, 60, true, 1.0f);
    EXPECT_EQ(full.labels, 6);
    // 25 ticks and 24 arc pieces, then shadow and needle.
    ASSERT_EQ(full.lines.size(), 51u);
    // Tick 24, the last one, is at 2 x 24 = 48.
    const auto& last_tick = full.lines[48];
    const auto& needle = full.lines[50];
    EXPECT_FLOAT_EQ(needle.stroke.width, 1.5f);
    EXPECT_EQ(needle.stroke.color, rgb(179, 57, 34));
    // The needle starts at the middle of the bottom edge of the 100 x 60 face.
    EXPECT_EQ(needle.a, (gui::Vec2{50, 60}));
    // At 0 dB the needle tip is one point beyond the outer end of the last tick,
    // along that tick.
    const gui::Vec2 along{(last_tick.a.x - last_tick.b.x) / 5.6f,
                          (last_tick.a.y - last_tick.b.y) / 5.6f};
    EXPECT_TRUE(near(needle.b, last_tick.a + along, 2e-3f));
    EXPECT_EQ(full.lines[49].b, (needle.b + gui::Vec2{2, 1.6f}));
    // Ticks: major every sixth, red from 18 on.
    EXPECT_FLOAT_EQ(full.lines[0].stroke.width, 1.3f);
    EXPECT_FLOAT_EQ(full.lines[2].stroke.width, 0.72f);
    EXPECT_EQ(full.lines[34].stroke.color, rgb(57, 45, 36));   // tick 17
    EXPECT_EQ(full.lines[36].stroke.color, rgb(179, 57, 34));  // tick 18
    EXPECT_FLOAT_EQ(full.lines[37].stroke.width, 2.1f);        // arc piece 18

    // Off, silent or not a number: the needle rests on the first tick.
    for (const auto& [lit, level] :
         {std::pair{false, 1.0f}, std::pair{true, 0.0f}, std::pair{true, std::nanf("")}}) {
        const Meter m = meter(100, 60, lit, level);
        const auto& first = m.lines[0];
        const gui::Vec2 out{(first.a.x - first.b.x) / 5.6f, (first.a.y - first.b.y) / 5.6f};
        EXPECT_TRUE(near(m.lines[50].b, first.a + out, 2e-3f));
    }
    // Above full scale stays at the right end.
    EXPECT_EQ(meter(100, 60, true, 2.0f).lines[50].b, full.lines[50].b);

    // 70 x 40: chord 55.3, three labels, no caption.
    EXPECT_EQ(meter(70, 40, true, 0.5f).labels, 3);
    // 60 x 40: chord 47.4, no labels.
    EXPECT_EQ(meter(60, 40, true, 0.5f).labels, 0);
    // 120 x 45: chord 94.8 but a face 45 high: five labels, no caption.
    EXPECT_EQ(meter(120, 45, true, 0.5f).labels, 5);
}

// ---- fitted labels ----

const gui::LayerId kReference{gui::Order::Middle, gui::Id::from_text("reference")};

// Both layers are painted in the same frame of one harness, so the shapes can be compared whole,
// clip rectangle included.
struct Label {
    std::vector<gui::ClippedShape> shapes;
    std::vector<gui::ClippedShape> reference;
};

// The label painted into the box, and `expected` painted centred in it.
Label label(gui::Rect box, const std::string& text, float size,
            const std::function<gui::Galley(gui::Context&)>& expected) {
    gui::testing::Harness h;
    Label l;
    l.shapes = paint(h, [&](gui::Context& ctx, const gui::Painter& p) {
        vidid_studio::paint_fitted_label(p, box, text, {size, gui::FontFamily::proportional()},
                                         rgb(9, 9, 9));
        // An empty function means that the caller only wants to see that nothing is painted, so
        // there is no reference to lay out.
        if (!expected) return;
        const gui::Galley g = expected(ctx);
        const gui::Vec2 centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
        gui::paint_galley(ctx.layer_painter(kReference).with_clip(box.expand(0.75f)),
                          {centre.x - g.size.x / 2, centre.y - g.size.y / 2}, g, rgb(9, 9, 9));
    });
    l.reference = h.context().layer_shapes(kReference);
    return l;
}

// Measures in a harness of its own, because the boxes have to be sized before the frame that
// paints the label. Both harnesses are built the same way, so the widths carry over.
float text_width(const std::string& text, float size) {
    gui::testing::Harness h;
    float w = 0;
    h.run([&](gui::Context& ctx) {
        w = gui::layout_single_line(ctx, text, {size, gui::FontFamily::proportional()}).size.x;
    });
    return w;
}

gui::FontId font(float size) {
    return {size, gui::FontFamily::proportional()};
}

TEST(FittedLabel, SizesWrapAndNothing) {
    const std::string word = "RESONANCE";  // nine characters
    const float w14 = text_width(word, 14);
    // Fits: keeps its size.
    Label fits = label({{0, 0}, {w14 + 10, 30}}, word, 14, [&](gui::Context& ctx) {
        return gui::layout_single_line(ctx, word, font(14));
    });
    ASSERT_EQ(fits.shapes.size(), 1u);
    EXPECT_EQ(fits.shapes, fits.reference);
    // Half as wide: 7 points (floor(0.5 x 14 x 2) / 2).
    Label half = label({{0, 0}, {w14 * 0.5f, 20}}, word, 14, [&](gui::Context& ctx) {
        return gui::layout_single_line(ctx, word, font(7));
    });
    ASSERT_EQ(half.shapes.size(), 1u);
    EXPECT_EQ(half.shapes, half.reference);
    // Far too narrow: 6 points at least, overflowing but clipped 0.75 outside.
    const gui::Rect narrow{{100, 0}, {110, 20}};
    Label tiny = label(narrow, word, 14, [&](gui::Context& ctx) {
        return gui::layout_single_line(ctx, word, font(6));
    });
    ASSERT_EQ(tiny.shapes.size(), 1u);
    EXPECT_EQ(tiny.shapes, tiny.reference);
    EXPECT_EQ(tiny.shapes[0].clip, narrow.expand(0.75f));

    // A box 21 high may wrap a long text at clamp(21 / 2.42, 8, 10.5); 20.9
    // high never does.
    const std::string text = "DEEP RESONANCE";
    const float wrap_size = 21.0f / 2.42f;
    // Room for the longer word and 2 points more, so the text can break at its space but can't
    // stand on one line at this size. 21 / 2.42 is about 8.68, which the clamp leaves as it is.
    const float width = text_width(word, wrap_size) + 2;
    Label wrapped = label({{0, 0}, {width, 21}}, text, 14, [&](gui::Context& ctx) {
        return gui::layout_wrapped(ctx, text, font(wrap_size), width);
    });
    ASSERT_EQ(wrapped.shapes.size(), 1u);
    EXPECT_EQ(wrapped.shapes, wrapped.reference);
    const float scale = std::min(width / text_width(text, 14), 20.9f / 14.0f / 1.0f);
    // Counts in half points, rounded down so that the text still fits, with a minimum of 12
    // halves. A scale of 0.4 gives 11.2, then 11, which is raised to 12 and makes 6 points.
    const float single = std::max(std::floor(scale * 14 * 2), 12.0f) / 2;
    Label lower = label({{0, 0}, {width, 20.9f}}, text, 14, [&](gui::Context& ctx) {
        return gui::layout_single_line(ctx, text, font(single));
    });
    ASSERT_EQ(lower.shapes.size(), 1u);
    EXPECT_EQ(lower.shapes, lower.reference);
    // Six characters never wrap.
    const std::string six = "DEEP R";
    const float six_scale =
        std::min((text_width("DEEP", wrap_size) + 2) / text_width(six, 14), 1.0f);
    Label short_text =
        label({{0, 0}, {text_width("DEEP", wrap_size) + 2, 21}}, six, 14, [&](gui::Context& ctx) {
            return gui::layout_single_line(ctx, six,
                                           font(std::max(std::floor(six_scale * 28), 12.0f) / 2));
        });
    EXPECT_EQ(short_text.shapes, short_text.reference);

    // Less than 2 wide or 3 high leaves nothing to paint, however large the other side is.
    for (const gui::Rect box : {gui::Rect{{0, 0}, {1.9f, 30}}, gui::Rect{{0, 0}, {80, 2.9f}}}) {
        EXPECT_TRUE(label(box, word, 14, {}).shapes.empty());
    }
    EXPECT_TRUE(label({{0, 0}, {80, 30}}, "", 14, {}).shapes.empty());
}

// ---- focus marker ----

TEST(FocusMarker, FocusOutlineOrHoverCorner) {
    const gui::Rect r{{10, 10}, {50, 40}};
    const Color32 c = rgb(200, 100, 40);
    // The same harness serves each frame below, because keyboard focus lives in its context and
    // would be lost with a new one.
    gui::testing::Harness h;
    const gui::Id id = gui::Id::from_text("knob");
    bool hovered = false;
    bool held_focus = false;
    // The control senses itself every frame, so it keeps keyboard focus.
    const auto frame = [&] {
        return paint(h, [&](gui::Context& ctx, const gui::Painter& p) {
            gui::Ui ui = gui::Ui::root(ctx);
            gui::Response response = ui.interact(r, id, gui::Sense::focusable_only());
            held_focus = gui::has_focus(ctx, id);
            // Overwrites the sensed state, so hovering can be switched without simulating a
            // pointer.
            response.hovered = hovered;
            vidid_studio::paint_focus_marker(p, r, response, c);
        });
    };
    // This frame registers the control and asks for the focus; the marker is checked from the next
    // frame on.
    h.run([&](gui::Context& ctx) {
        gui::Ui::root(ctx).interact(r, id, gui::Sense::focusable_only());
        gui::request_focus(ctx, id);
    });
    const auto focused = frame();
    ASSERT_TRUE(held_focus);
    ASSERT_EQ(focused.size(), 1u);
    const auto& outline = std::get<gui::RectShape>(focused[0].shape);
    EXPECT_EQ(outline.rect, r.expand(-1.5f));
    EXPECT_EQ(outline.stroke, (gui::Stroke{2.0f, c}));

    // Without window focus only the hover corner can show.
    h.viewport().focused = false;
    hovered = true;
    const auto hover = frame();
    // The control itself still has the focus, so the outline is missing because of the window
    // alone.
    EXPECT_TRUE(held_focus);
    const auto corner = all_of<gui::LineSegmentShape>(hover);
    ASSERT_EQ(corner.size(), 2u);
    EXPECT_EQ(hover.size(), 2u);
    // The corner sits 3 points inside the bottom left of the rectangle, at (10 + 3, 40 - 3), with
    // legs of 6 points going up to y = 31 and right to x = 19.
    EXPECT_EQ(corner[0].a, (gui::Vec2{13, 37}));
    EXPECT_EQ(corner[0].b, (gui::Vec2{13, 31}));
    EXPECT_EQ(corner[1].b, (gui::Vec2{19, 37}));
    // The colour is scaled by 0.75, alpha included: 200 gives 150 and 255 gives 191.25, rounded to
    // 191.
    EXPECT_EQ(corner[1].stroke, (gui::Stroke{1.5f, Color32::premultiplied(150, 75, 30, 191)}));
    hovered = false;
    EXPECT_TRUE(frame().empty());
}

}  // namespace
