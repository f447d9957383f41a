// Knobs, faders, toggle switches and the keyboard adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/interact.hpp"
#include "gui/ui.hpp"
#include "paint_fixture.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace {

using gui::Color32;
using studio_test::all_of;
using studio_test::near;
using studio_test::paint;

// Takes int so that tests can pass plain literals; values must lie within 0 to 255 or the casts
// wrap them.
constexpr Color32 rgb(int r, int g, int b) {
    return Color32::opaque(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                           static_cast<std::uint8_t>(b));
}

// The colours all differ, so an expected colour also shows which role of the face a shape was
// painted with.
vidid_studio::ControlFace face() {
    vidid_studio::ControlFace f;
    f.label_family = "barlow";
    f.plate_color = rgb(113, 53, 39);
    f.scale_color = rgb(244, 230, 199);
    f.trim_color = rgb(255, 180, 75);
    f.accent_color = rgb(20, 200, 90);
    f.knob_kind = 3;
    return f;
}

// The shapes a knob with scale draws before its cap (the cap starts with
// four shadow discs of alpha 25, 36, 70, 165).
std::vector<gui::ClippedShape> knob(std::uint8_t cap, float diameter, float value,
                                    bool show_value = true) {
    // The 100 by 100 rectangle puts the knob's centre at (50, 50), from which the expected
    // coordinates below are measured.
    return paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_knob_with_scale(p, {{0, 0}, {100, 100}}, cap, face(), show_value,
                                            diameter, value);
    });
}

// Finds the first shadow disc of the cap by its colour. Since the scale is drawn before the cap,
// the index equals the number of scale shapes. If no such disc exists the total count is returned,
// which makes a comparison with a tick count fail unless the numbers happen to agree.
std::size_t cap_start(const std::vector<gui::ClippedShape>& shapes) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto* c = std::get_if<gui::CircleShape>(&shapes[i].shape);
        if (c != nullptr && c->fill == Color32::premultiplied(0, 0, 0, 25)) return i;
    }
    return shapes.size();
}

// Pins how many ticks a scale has for a cap kind and diameter, then checks the width, colour and
// place of single ticks.
TEST(KnobScale, TickCounts) {
    struct Case {
        std::uint8_t cap;
        float diameter;
        std::size_t ticks;
    };
    // The first two cases sit on either side of the diameter limit of 34, where kind 0 goes from 9
    // to 11 ticks. Kinds 2 and 3 at the same diameter show that the kind matters too, and 200
    // stands for a number without a style of its own.
    for (const Case c :
         {Case{0, 33.9f, 9}, Case{0, 34.0f, 11}, Case{2, 20.0f, 9}, Case{3, 20.0f, 21},
          Case{6, 50.0f, 21}, Case{1, 40.0f, 11}, Case{200, 40.0f, 11}}) {
        SCOPED_TRACE(static_cast<int>(c.cap));
        const auto shapes = knob(c.cap, c.diameter, 0.3f);
        EXPECT_EQ(cap_start(shapes), c.ticks);
    }
    // Major ticks at both ends and in the middle.
    const auto lines = all_of<gui::LineSegmentShape>(knob(0, 40, 0.3f));
    // The pointer adds lines after the scale, hence at least 11 and not exactly 11. The assertion
    // stops the test before the loop could index past the end.
    ASSERT_GE(lines.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        const bool major = i == 0 || i == 5 || i == 10;
        // The scale's red of 244 gives 234.24, so 234, for major ticks and 165.92, so 166, for
        // minor ones. Alpha follows the same factors: 255 becomes 245 and 173.
        EXPECT_FLOAT_EQ(lines[i].stroke.width, major ? 1.55f : 0.9f) << i;
        // scale x 0.96 and x 0.68, alpha included.
        EXPECT_EQ(lines[i].stroke.color, major ? Color32::premultiplied(234, 221, 191, 245)
                                               : Color32::premultiplied(166, 156, 135, 173))
            << i;
    }
    // Tick 0 at 135 degrees on the circle of radius 4.1 + 20: centred there,
    // 2.3 each way along the radius.
    const float s = std::sqrt(0.5f);
    // With y growing downwards, 135 degrees points to the lower left, so x shrinks and y grows.
    // The circle's radius is 24.1, and the tick runs from 24.1 - 2.3 = 21.8 to 24.1 + 2.3 = 26.4.
    EXPECT_TRUE(near(lines[0].a, {50 - 21.8f * s, 50 + 21.8f * s}, 2e-3f));
    EXPECT_TRUE(near(lines[0].b, {50 - 26.4f * s, 50 + 26.4f * s}, 2e-3f));
    // Dots for kinds 1, 5 and 8.
    const auto dots = all_of<gui::CircleShape>(knob(8, 40, 0.3f));
    // The scale's dots precede the cap's discs, so the first two circles are the major dot at the
    // start and the minor one beside it.
    EXPECT_FLOAT_EQ(dots[0].radius, 1.55f);
    EXPECT_FLOAT_EQ(dots[1].radius, 0.92f);
}

// On kind 6 the ticks up to the value take the accent colour. The 21 ticks divide the range into
// 20 steps of 0.05.
TEST(KnobScale, ValueTicksOfKindSix) {
    const Color32 accent = face().accent_color;
    // Returns the indices of the ticks painted in the plain accent colour, which none of the unlit
    // ticks has.
    const auto lit = [&](float v, bool show) {
        std::vector<int> on;
        const auto lines = all_of<gui::LineSegmentShape>(knob(6, 40, v, show));
        for (int i = 0; i < 21; ++i) {
            if (lines[static_cast<std::size_t>(i)].stroke.color == accent) on.push_back(i);
        }
        return on;
    };
    // Tick 0 is lit even at zero, and the tick at the value itself counts: 0.5 is step 10, so
    // ticks 0 to 10 are lit, eleven in all.
    EXPECT_EQ(lit(0.0f, true), std::vector<int>{0});
    EXPECT_EQ(lit(1.0f, true).size(), 21u);
    EXPECT_EQ(lit(0.5f, true), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // With the value display off, even a full value leaves all ticks unlit.
    EXPECT_TRUE(lit(1.0f, false).empty());
    const auto lines = all_of<gui::LineSegmentShape>(knob(6, 40, 0.0f));
    EXPECT_FLOAT_EQ(lines[1].stroke.width, 1.85f);
    // 244 * 0.35 = 85.4 gives 85, and alpha follows with 255 * 0.35 = 89.25, so 89.
    EXPECT_EQ(lines[1].stroke.color, Color32::premultiplied(85, 81, 70, 89));  // scale x 0.35
}

// The pointer line of cap kind 0 (the last line drawn).
gui::LineSegmentShape pointer(float value) {
    const auto lines = all_of<gui::LineSegmentShape>(knob(0, 40, value));
    // Relies on the draw order: ticks are lines too, but they come before the cap and its pointer.
    return lines.back();
}

// The three values fix the sweep: 0 points to the lower left, 0.5 straight up and 1 to the lower
// right, 270 degrees in total with the gap at the bottom.
TEST(KnobScale, PointerAngles) {
    const float s = std::sqrt(0.5f);
    // Radius 20: from 0.28 to 0.87 of it.
    const gui::LineSegmentShape low = pointer(0.0f);
    // On a radius of 20 the pointer starts at 0.28 * 20 = 5.6 and ends at 0.87 * 20 = 17.4 from
    // the centre.
    EXPECT_TRUE(near(low.a, {50 - 5.6f * s, 50 + 5.6f * s}, 2e-3f));
    EXPECT_TRUE(near(low.b, {50 - 17.4f * s, 50 + 17.4f * s}, 2e-3f));
    EXPECT_EQ(low.stroke, (gui::Stroke{2.6f, rgb(255, 245, 219)}));
    const gui::LineSegmentShape mid = pointer(0.5f);
    // Straight up leaves x at 50, and y becomes 50 - 5.6 = 44.4 and 50 - 17.4 = 32.6.
    EXPECT_TRUE(near(mid.a, {50, 44.4f}, 2e-3f));
    EXPECT_TRUE(near(mid.b, {50, 32.6f}, 2e-3f));
    const gui::LineSegmentShape high = pointer(1.0f);
    EXPECT_TRUE(near(high.b, {50 + 17.4f * s, 50 + 17.4f * s}, 2e-3f));
}

// Draws a bare cap of radius 20 at (50, 50) with the direction given as cosine and sine: (0, -1)
// points up, (1, 0) right and (0, 0) nowhere. The accent (1, 2, 3) is unlike the other colours, so
// its use is easy to spot.
std::vector<gui::ClippedShape> cap_shapes(std::uint8_t cap, float c, float s) {
    return paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_knob_cap(p, cap, rgb(1, 2, 3), 50, 50, 20, c, s);
    });
}

// The first six shapes are common to the kinds tested here, so pointer shapes are counted, and
// indexed, from 6.
TEST(KnobCap, LayersAndPointerStyles) {
    const auto plain = cap_shapes(9, 0.0f, -1.0f);
    // Four shadows, the base disc, the textured square; kind 9 has no pointer.
    ASSERT_EQ(plain.size(), 6u);
    // The textured square spans the cap's bounding box, 50 - 20 = 30 to 50 + 20 = 70. White
    // vertices and texture coordinates up to 1 mean that it shows one whole texture with unchanged
    // colours.
    const gui::Mesh& square = std::get<gui::MeshShape>(plain[5].shape).mesh;
    ASSERT_EQ(square.vertices.size(), 4u);
    EXPECT_EQ(square.vertices[0].pos, (gui::Vec2{30, 30}));
    EXPECT_EQ(square.vertices[3].pos, (gui::Vec2{70, 70}));
    EXPECT_EQ(square.vertices[3].uv, (gui::Vec2{1, 1}));
    EXPECT_EQ(square.vertices[0].color, rgb(255, 255, 255));
    // The cap must have a texture of its own; the font texture would mean that no cap image was
    // attached.
    EXPECT_NE(square.texture, gui::kFontTexture);
    // Index 3 is the last and darkest shadow, shifted right and down from the cap's centre at (50,
    // 50).
    const auto& shadow = std::get<gui::CircleShape>(plain[3].shape);
    EXPECT_EQ(shadow.center, (gui::Vec2{51.1f, 52}));
    EXPECT_FLOAT_EQ(shadow.radius, 20);
    EXPECT_EQ(shadow.fill, Color32::premultiplied(0, 0, 0, 165));

    // No direction, no pointer, whatever the kind.
    EXPECT_EQ(cap_shapes(0, 0.0f, 0.0f).size(), 6u);
    // Pointer shapes per kind, pointing straight up.
    struct Case {
        std::uint8_t cap;
        std::size_t extra;
    };
    // The second number counts the shapes beyond the shared six. Kind 99 has no style of its own
    // and gets the single line of the default.
    for (const Case c : {Case{0, 1}, Case{2, 2}, Case{3, 1}, Case{6, 2}, Case{7, 2}, Case{10, 3},
                         Case{11, 2}, Case{13, 2}, Case{14, 2}, Case{99, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.cap));
        EXPECT_EQ(cap_shapes(c.cap, 0.0f, -1.0f).size(), 6u + c.extra);
    }
    // Kind 2: an arrowhead reaching 1.12 radii out, then a dark line.
    const auto arrow = cap_shapes(2, 0.0f, -1.0f);
    const auto& head = std::get<gui::PathShape>(arrow[6].shape);
    ASSERT_EQ(head.points.size(), 3u);
    EXPECT_TRUE(near(head.points[0], {46.8f, 40.4f}));
    // The tip lies 1.12 * 20 = 22.4 above the centre, at 27.6, so it extends past the cap's edge
    // at 30.
    EXPECT_TRUE(near(head.points[1], {50, 27.6f}));
    EXPECT_EQ(head.stroke, (gui::Stroke{0.85f, rgb(33, 28, 20)}));
    // Kind 6: a dark dot with the accent dot on it.
    const auto dot = all_of<gui::CircleShape>(cap_shapes(6, 1.0f, 0.0f));
    // The last circle is the accent dot. Pointing right, it sits 0.61 radii out: 50 + 0.61 * 20 =
    // 62.2.
    EXPECT_TRUE(near(dot.back().center, {62.2f, 50}));
    EXPECT_FLOAT_EQ(dot.back().radius, 1.6f);
    EXPECT_EQ(dot.back().fill, rgb(1, 2, 3));
    // Kind 14 draws kind 11's shapes in its own colour.
    const auto l14 = all_of<gui::LineSegmentShape>(cap_shapes(14, 1.0f, 0.0f));
    const auto l11 = all_of<gui::LineSegmentShape>(cap_shapes(11, 1.0f, 0.0f));
    // Both kinds add two shapes, of which one is a line, so index 0 is the pointer line in both
    // lists.
    ASSERT_EQ(l14.size(), 1u);
    EXPECT_EQ(l14[0].a, l11[0].a);
    EXPECT_FLOAT_EQ(l14[0].stroke.width, 3.0f);
    EXPECT_EQ(l14[0].stroke.color, rgb(40, 38, 42));
    EXPECT_EQ(l11[0].stroke.color, rgb(255, 243, 224));
    // Other kinds: the dark line; its width is clamped to 1.7 ..= 3.6.
    const auto thin =
        all_of<gui::LineSegmentShape>(paint([&](gui::Context&, const gui::Painter& p) {
            vidid_studio::paint_knob_cap(p, 4, rgb(1, 2, 3), 50, 50, 5, 1, 0);
            vidid_studio::paint_knob_cap(p, 4, rgb(1, 2, 3), 50, 50, 60, 1, 0);
        }));
    // Both caps were painted in one run, so their lines come in call order: radius 5 hits the
    // lower width limit and radius 60 the upper one.
    ASSERT_EQ(thin.size(), 2u);
    EXPECT_EQ(thin[0].stroke, (gui::Stroke{1.7f, rgb(24, 22, 22)}));
    EXPECT_FLOAT_EQ(thin[1].stroke.width, 3.6f);
}

// Checks the large knob's cap size and height for several kinds, then the parts of the nut on its
// own.
TEST(LargeKnob, NutAndCapWithoutPointer) {
    for (const std::uint8_t cap : {0, 3, 7, 10}) {
        const auto shapes = paint([&](gui::Context&, const gui::Painter& p) {
            vidid_studio::paint_knob(p, false, cap, 100, 100, 20);
        });
        // The last shape is the cap's textured square: no pointer follows.
        ASSERT_FALSE(shapes.empty());
        const auto* square = std::get_if<gui::MeshShape>(&shapes.back().shape);
        ASSERT_NE(square, nullptr);
        // Factor from the knob's radius to the cap's radius, depending on the cap kind.
        const float m = cap == 3 ? 0.79f : (cap == 7 ? 0.88f : 0.69f);
        // With the first flag false the cap's centre sits 4 above the given point, at y = 96. For
        // the factor 0.69 the corner is (100 - 13.8, 96 - 13.8) = (86.2, 82.2).
        EXPECT_TRUE(near(square->mesh.vertices[0].pos, {100 - 20 * m, 96 - 20 * m}, 2e-3f));
    }
    const auto high = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_knob(p, true, 0, 100, 100, 20);
    });
    // With the flag true the corner's y is 85.2 instead of 82.2, so the cap's centre is just 1
    // above the given point. The x stays at 86.2, which shows that the size is unchanged.
    EXPECT_TRUE(near(std::get<gui::MeshShape>(high.back().shape).mesh.vertices[0].pos,
                     {86.2f, 85.2f}, 2e-3f));
    // The nut: hexagon, six facets, disc, ring.
    const auto nut = paint(
        [&](gui::Context&, const gui::Painter& p) { vidid_studio::paint_knob_nut(p, 0, 0, 10); });
    ASSERT_EQ(nut.size(), 9u);
    const auto& hexagon = std::get<gui::PathShape>(nut[0].shape);
    ASSERT_EQ(hexagon.points.size(), 6u);
    // The first corner lies at 30 degrees, (10 * cos 30, 10 * sin 30) = (8.66, 5), and the next at
    // 90 degrees, which is straight down as y grows downwards.
    EXPECT_TRUE(near(hexagon.points[0], {8.66025f, 5.0f}));
    EXPECT_TRUE(near(hexagon.points[1], {0, 10}));
    // Shape 0 is the hexagon, so index 5 is the fifth facet; it touches the top corner at (0,
    // -10).
    const auto& facet = std::get<gui::PathShape>(nut[5].shape);
    EXPECT_EQ(facet.fill, rgb(254, 251, 248));
    EXPECT_TRUE(near(facet.points[1], {0, -10}));
}

// Moving the value must shift the cap and leave the scale as it is. The travel of 160 is centred
// in the height of 200, so value 0 lies at y = 180 and value 1 at y = 20.
TEST(Fader, CapFollowsTheValueScaleStays) {
    const auto fader = [](std::uint8_t style, float v) {
        return paint([&](gui::Context&, const gui::Painter& p) {
            vidid_studio::paint_fader(p, {{0, 0}, {60, 200}}, style, face(), 160, v);
        });
    };
    const auto low = fader(0, 0.0f);
    const auto high = fader(0, 1.0f);
    const auto lines_low = all_of<gui::LineSegmentShape>(low);
    const auto lines_high = all_of<gui::LineSegmentShape>(high);
    ASSERT_EQ(lines_low.size(), 14u);  // 13 scale lines, the trim line
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(lines_low[i], lines_high[i]);
    // The end line reaches 21.6 from the middle and the next one 16.2, three quarters of that.
    // Neighbouring lines are 160 / 12, about 13.3, apart.
    EXPECT_EQ(lines_low[0].a, (gui::Vec2{30 - 21.6f, 180}));
    EXPECT_EQ(lines_low[1].a, (gui::Vec2{30 - 16.2f, 180 - 160.0f / 12}));
    EXPECT_EQ(lines_low[6].stroke.color, Color32::premultiplied(207, 196, 169, 217));  // x 0.85
    EXPECT_EQ(lines_low[3].stroke.color, Color32::premultiplied(137, 129, 111, 143));  // x 0.56
    EXPECT_EQ(lines_low[12].a.y, 20.0f);
    // The cap's centre line lies on the bottom line at 0 and the top at 1.
    EXPECT_EQ(lines_low[13].a, (gui::Vec2{16.5f, 180}));
    // The trim line follows the 13 scale lines in draw order, so it has index 13. Its start at
    // 16.5 is half the cap's width of 27 left of the middle at 30.
    EXPECT_EQ(lines_low[13].stroke, (gui::Stroke{2.0f, face().trim_color}));
    EXPECT_EQ(lines_high[13].a, (gui::Vec2{16.5f, 20}));
    const auto rim = std::get<gui::RectShape>(high[16].shape);
    // The cap measures 27 by 21 and is centred on the top line at y = 20; the rim extends 0.8
    // beyond it.
    EXPECT_EQ(rim.rect, (gui::Rect{{16.5f, 9.5f}, {43.5f, 30.5f}}).expand(0.8f));
    // Style 1: a dark cap with a lit lamp in the accent colour.
    const auto dark = fader(1, 0.25f);
    const auto rects = all_of<gui::RectShape>(dark);
    ASSERT_FALSE(rects.empty());
    // At 0.25 the cap's centre is at 180 - 0.25 * 160 = 140, and this style's cap is 25 by 13,
    // hence 17.5 to 42.5 and 133.5 to 146.5.
    EXPECT_EQ(rects[3].rect, (gui::Rect{{17.5f, 133.5f}, {42.5f, 146.5f}}).expand(0.8f));
    const auto meshes = all_of<gui::MeshShape>(dark);
    ASSERT_EQ(meshes.size(), 2u);
    // A two-stop gradient stores two vertices per stop, so vertex 2 carries the second stop, which
    // for a lit lamp is the undiluted colour.
    EXPECT_EQ(meshes[1].mesh.vertices[2].color, face().accent_color);
    EXPECT_EQ(meshes[1].mesh.vertices[0].pos, (gui::Vec2{20.5f, 138.5f}));
}

TEST(ToggleSwitch, LeverTip) {
    const auto tip = [](bool up, bool short_lever) {
        const auto discs =
            all_of<gui::CircleShape>(paint([&](gui::Context&, const gui::Painter& p) {
                vidid_studio::paint_toggle_switch(p, up, short_lever, 40, 60);
            }));
        // The tip is the third disc from the end, so this index depends on the number of discs
        // drawn after it.
        return discs[discs.size() - 3].center;
    };
    // The short lever ends 8.5 from the pivot at y = 60 and the long one 12. Pointing down mirrors
    // the tip: 60 + 8.5 = 68.5.
    EXPECT_EQ(tip(true, true), (gui::Vec2{40, 51.5f}));
    EXPECT_EQ(tip(true, false), (gui::Vec2{40, 48}));
    EXPECT_EQ(tip(false, true), (gui::Vec2{40, 68.5f}));
    const auto shapes = paint([&](gui::Context&, const gui::Painter& p) {
        vidid_studio::paint_toggle_switch(p, true, true, 40, 60);
    });
    const auto lever = all_of<gui::MeshShape>(shapes);
    ASSERT_EQ(lever.size(), 1u);
    // The lever's body runs from the tip at 51.5 to the pivot at 60, with its left edge 3.5 from
    // the middle.
    EXPECT_EQ(lever[0].mesh.vertices[0].pos, (gui::Vec2{36.5f, 51.5f}));
    EXPECT_EQ(lever[0].mesh.vertices[1].pos, (gui::Vec2{36.5f, 60}));
    const auto shadow = all_of<gui::LineSegmentShape>(shapes);
    ASSERT_EQ(shadow.size(), 1u);
    // The shadow line ends 1 right of the tip and 2 below it.
    EXPECT_EQ(shadow[0].b, (gui::Vec2{41, 53.5f}));
}

// ---- keyboard ----

struct KeyResult {
    // What one frame of key handling did: the value change, the presses still in the input
    // afterwards, and whether the control had focus one frame later.
    float delta = 0;
    std::vector<gui::Key> left;
    bool focus_kept = false;
};

// Runs the widgets for four frames: one to request focus, one for it to settle, one in which the
// keys are handled and one to see where focus went. A new harness for each call keeps earlier keys
// and focus out of the result.
KeyResult keys(const std::vector<gui::KeyEvent>& events) {
    gui::testing::Harness h;
    const gui::Rect r{{10, 10}, {40, 40}};
    const gui::Id id = gui::Id::from_text("fader");
    // A second focusable widget gives Tab and the arrow keys somewhere to move focus to; without
    // it, keeping focus would prove nothing.
    const gui::Id other = gui::Id::from_text("next");
    const auto widgets = [&](gui::Context& ctx, KeyResult* out) {
        gui::Ui ui = gui::Ui::root(ctx);
        const gui::Response response = ui.interact(r, id, gui::Sense::focusable_only());
        ui.interact({{50, 10}, {80, 40}}, other, gui::Sense::focusable_only());
        if (out == nullptr) return;
        // Must come before the loop below, which lists the presses that this call did not take out
        // of the input.
        out->delta = vidid_studio::arrow_key_value_delta(ui, response);
        for (const gui::Event& e : ctx.input().events()) {
            if (const auto* k = std::get_if<gui::KeyEvent>(&e); k != nullptr && k->pressed) {
                out->left.push_back(k->key);
            }
        }
    };
    h.run([&](gui::Context& ctx) {
        widgets(ctx, nullptr);
        gui::request_focus(ctx, id);
    });
    h.run([&](gui::Context& ctx) { widgets(ctx, nullptr); });
    // The keys are queued between frames, so the next run receives them all at once.
    for (const gui::KeyEvent& e : events) h.press_key(e.key, e.modifiers);
    KeyResult result;
    h.run([&](gui::Context& ctx) { widgets(ctx, &result); });
    // Focus is read a frame after the keys, when a move they caused has taken effect.
    h.run([&](gui::Context& ctx) {
        widgets(ctx, nullptr);
        result.focus_kept = gui::has_focus(ctx, id);
    });
    return result;
}

// Builds a pressed event; keys passes on just its key and modifiers.
gui::KeyEvent press(gui::Key key, gui::Modifiers m = {}) {
    return {key, true, false, m};
}

TEST(ArrowKeys, ValueDeltas) {
    gui::Modifiers shift;
    shift.shift = true;
    gui::Modifiers ctrl;
    ctrl.ctrl = true;
    gui::Modifiers alt;
    alt.alt = true;

    // Two arrows in one frame do not add up to zero. Up is used and removed, while Left stays in
    // the input for others.
    KeyResult up_left = keys({press(gui::Key::ArrowUp), press(gui::Key::ArrowLeft)});
    EXPECT_FLOAT_EQ(up_left.delta, 0.01f);
    EXPECT_EQ(up_left.left, std::vector<gui::Key>{gui::Key::ArrowLeft});
    EXPECT_TRUE(up_left.focus_kept);

    // Shift makes the step five times finer, 0.002 instead of 0.01.
    KeyResult fine = keys({press(gui::Key::ArrowUp, shift), press(gui::Key::ArrowLeft, shift)});
    EXPECT_FLOAT_EQ(fine.delta, 0.002f);
    EXPECT_EQ(fine.left, std::vector<gui::Key>{gui::Key::ArrowLeft});

    // With Ctrl or Alt held, both presses must stay in the input so that shortcuts can still use
    // them.
    for (const gui::Modifiers m : {ctrl, alt}) {
        KeyResult none = keys({press(gui::Key::ArrowUp, m), press(gui::Key::PageUp, m)});
        EXPECT_EQ(none.delta, 0.0f);
        EXPECT_EQ(none.left, (std::vector<gui::Key>{gui::Key::ArrowUp, gui::Key::PageUp}));
    }
    struct Case {
        gui::Key key;
        float delta;
    };
    // Home and End return the full range of 1 in either direction, and Enter stands for a key the
    // control ignores.
    for (const Case c : {Case{gui::Key::ArrowRight, 0.01f}, Case{gui::Key::ArrowDown, -0.01f},
                         Case{gui::Key::ArrowLeft, -0.01f}, Case{gui::Key::PageUp, 0.05f},
                         Case{gui::Key::PageDown, -0.05f}, Case{gui::Key::Home, -1.0f},
                         Case{gui::Key::End, 1.0f}, Case{gui::Key::Enter, 0.0f}}) {
        const KeyResult r = keys({press(c.key)});
        EXPECT_FLOAT_EQ(r.delta, c.delta) << static_cast<int>(c.key);
        // Arrow keys stay with the control.
        EXPECT_TRUE(r.focus_kept) << static_cast<int>(c.key);
    }
    // Down comes before Page Up; Page Down before End.
    EXPECT_FLOAT_EQ(keys({press(gui::Key::PageUp), press(gui::Key::ArrowDown)}).delta, -0.01f);
    // The order is fixed by the function and not by the presses: End was pressed first, yet Page
    // Down decides the result.
    EXPECT_FLOAT_EQ(keys({press(gui::Key::End), press(gui::Key::PageDown)}).delta, -0.05f);
    // A key that changed the value does not also move focus: Tab with an
    // arrow keeps focus, Tab alone moves it.
    EXPECT_TRUE(keys({press(gui::Key::Tab), press(gui::Key::ArrowUp)}).focus_kept);
    // The counterpart to the check above: it shows that Tab really does move focus in this setup.
    EXPECT_FALSE(keys({press(gui::Key::Tab)}).focus_kept);
}

}  // namespace
