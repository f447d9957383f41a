#include "vidid/icons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/testing.hpp"

namespace {

using gui::ClippedShape;
using gui::Color32;
using gui::Rect;
using gui::Vec2;

const Color32 kInk = Color32::opaque(20, 30, 40);
const Color32 kGlass = Color32::from_unmultiplied(20, 30, 40, 128);

gui::LayerId layer(std::uint64_t n) {
    return {gui::Order::Middle, gui::Id::from_number(n)};
}

// Runs one frame in which `draw` paints layer i for i in 0..count, and
// returns the shapes of each layer.
std::vector<std::vector<ClippedShape>> frame_layers(
    std::size_t count, const std::function<void(std::size_t, const gui::Painter&)>& draw) {
    gui::testing::Harness h(gui::ViewportInfo{{400, 400}, 1.0f});
    h.run([&](gui::Context& ctx) {
        for (std::size_t i = 0; i < count; ++i) {
            ctx.reserve_layer(layer(i));
            draw(i, ctx.layer_painter(layer(i)));
        }
    });
    std::vector<std::vector<ClippedShape>> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(h.context().layer_shapes(layer(i)));
    return out;
}

std::vector<ClippedShape> shapes_of(const std::function<void(const gui::Painter&)>& draw) {
    return frame_layers(1, [&](std::size_t, const gui::Painter& p) { draw(p); })[0];
}

// A box at the origin with one pixel per grid unit unless `side` says.
vidid::IconBox grid_box(const gui::Painter& p, Color32 colour = kInk, float side = 20.0f) {
    const std::optional<vidid::IconBox> box =
        vidid::icon_stroke_geometry(p, {{0, 0}, {side, side}}, colour);
    EXPECT_TRUE(box.has_value());
    return box.value_or(vidid::IconBox{});
}

template <class T>
const T& as(const ClippedShape& s) {
    return std::get<T>(s.shape);
}

// ---- box fitting and dispatch ----

TEST(IconBoxFitting, UnusableRectanglesGiveNoBoxAndDrawNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rect rects[] = {
        {{0, 0}, {0, 20}},       // zero width
        {{0, 0}, {20, 0}},       // zero height
        {{10, 0}, {0, 20}},      // negative width
        {{0, 10}, {20, 0}},      // negative height
        {{0, 0}, {inf, inf}},    // infinite
        {{0, 0}, {inf, 20}},     // infinite width: finite side, no finite corner
        {{0, 0}, {nan, 20}},     // NaN width: the height is the side, the corner is NaN
        {{0, 0}, {nan, nan}},    // NaN
        {{-inf, 0}, {inf, 20}},  // infinite both ways
    };
    const auto layers = frame_layers(std::size(rects), [&](std::size_t i, const gui::Painter& p) {
        EXPECT_FALSE(vidid::icon_stroke_geometry(p, rects[i], kInk).has_value()) << i;
        EXPECT_FALSE(vidid::paint_icon(vidid::IconKind::Home, p, rects[i], kInk)) << i;
    });
    for (const auto& shapes : layers) EXPECT_TRUE(shapes.empty());
}

TEST(IconBoxFitting, WideRectangleGivesCentredSquare) {
    (void)shapes_of([](const gui::Painter& p) {
        const std::optional<vidid::IconBox> box =
            vidid::icon_stroke_geometry(p, {{100, 50}, {140, 70}}, kGlass);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->painter, &p);
        EXPECT_FLOAT_EQ(box->origin_x, 110.0f);
        EXPECT_FLOAT_EQ(box->origin_y, 50.0f);
        EXPECT_FLOAT_EQ(box->unit, 1.0f);
        EXPECT_FLOAT_EQ(box->stroke_width, 1.42f);
        EXPECT_EQ(box->stroke_color, kGlass);
        EXPECT_EQ(box->fill_color, kGlass);
        // A tall one is centred vertically; a NaN height takes the width.
        const std::optional<vidid::IconBox> tall =
            vidid::icon_stroke_geometry(p, {{0, 0}, {10, 30}}, kInk);
        ASSERT_TRUE(tall.has_value());
        EXPECT_FLOAT_EQ(tall->origin_y, 10.0f);
        EXPECT_FLOAT_EQ(tall->unit, 0.5f);
    });
}

TEST(IconDispatch, EveryKindDrawsAndOthersDoNot) {
    const auto layers = frame_layers(256, [](std::size_t k, const gui::Painter& p) {
        const bool drawn =
            vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{0, 0}, {20, 20}}, kInk);
        EXPECT_EQ(drawn, k < 230) << k;
    });
    for (std::size_t k = 0; k < 256; ++k) EXPECT_EQ(layers[k].empty(), k >= 230) << k;
    // Each group painter answers for its own range only.
    using Group = bool (*)(const vidid::IconBox&, std::uint8_t);
    const std::pair<Group, std::pair<int, int>> groups[] = {
        {vidid::paint_icons_navigation, {0, 29}},   {vidid::paint_icons_layout, {30, 49}},
        {vidid::paint_icons_files, {50, 73}},       {vidid::paint_icons_editing, {74, 99}},
        {vidid::paint_icons_media, {100, 130}},     {vidid::paint_icons_status, {131, 152}},
        {vidid::paint_icons_technical, {153, 176}}, {vidid::paint_icons_charts, {177, 194}},
        {vidid::paint_icons_system, {195, 212}},    {vidid::paint_icons_people, {213, 229}},
    };
    (void)shapes_of([&](const gui::Painter& p) {
        const vidid::IconBox box = grid_box(p);
        for (const auto& [group, range] : groups) {
            for (int k = 0; k < 256; ++k) {
                EXPECT_EQ(group(box, static_cast<std::uint8_t>(k)),
                          k >= range.first && k <= range.second)
                    << k;
            }
        }
    });
}

TEST(IconDispatch, TransparentColourDrawsNoShapes) {
    // Invisible strokes and fills add nothing, yet the icon counts as drawn.
    const auto layers = frame_layers(230, [](std::size_t k, const gui::Painter& p) {
        EXPECT_TRUE(vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{0, 0}, {20, 20}},
                                      Color32::transparent()));
    });
    for (std::size_t k = 0; k < 230; ++k) EXPECT_TRUE(layers[k].empty()) << k;
}

// ---- the glyph catalogue ----

// The grid extent of a shape drawn in a 20 px box at the origin: points of
// paths and fills, corners of rectangles, circles by centre and radius, and
// bars by their end points (the centres of their two round ends).
void collect_extent(const ClippedShape& s, std::vector<Vec2>& points) {
    if (const auto* c = std::get_if<gui::CircleShape>(&s.shape)) {
        points.push_back({c->center.x - c->radius, c->center.y - c->radius});
        points.push_back({c->center.x + c->radius, c->center.y + c->radius});
    } else if (const auto* r = std::get_if<gui::RectShape>(&s.shape)) {
        points.push_back(r->rect.min);
        points.push_back(r->rect.max);
    } else if (const auto* path = std::get_if<gui::PathShape>(&s.shape)) {
        const auto& q = path->points;
        const bool bar = path->closed && path->fill.a > 0 && q.size() == 14;
        if (bar) {
            points.push_back({(q[0].x + q[6].x) / 2, (q[0].y + q[6].y) / 2});
            points.push_back({(q[7].x + q[13].x) / 2, (q[7].y + q[13].y) / 2});
        } else {
            points.insert(points.end(), q.begin(), q.end());
        }
    } else if (const auto* poly = std::get_if<gui::PolygonShape>(&s.shape)) {
        points.insert(points.end(), poly->points.begin(), poly->points.end());
    } else {
        ADD_FAILURE() << "unexpected shape kind " << s.shape.index();
    }
}

TEST(IconCatalogue, GlyphsStayInsideTheGridMargin) {
    const auto layers = frame_layers(230, [](std::size_t k, const gui::Painter& p) {
        vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{0, 0}, {20, 20}}, kGlass);
    });
    for (std::size_t k = 0; k < 230; ++k) {
        std::vector<Vec2> points;
        for (const ClippedShape& s : layers[k]) {
            collect_extent(s, points);
        }
        for (const Vec2 q : points) {
            EXPECT_GE(q.x, 2.2f - 1e-3f) << "kind " << k;
            EXPECT_LE(q.x, 17.8f + 1e-3f) << "kind " << k;
            EXPECT_GE(q.y, 2.2f - 1e-3f) << "kind " << k;
            EXPECT_LE(q.y, 17.8f + 1e-3f) << "kind " << k;
        }
    }
}

TEST(IconCatalogue, GlyphsKeepTheStrokeStyle) {
    // At one pixel per unit: strokes 1.42, bars of width 1.42 to 1.95,
    // rectangle radii of 0.5 to 2.6 units (1 to 3 whole pixels).
    const auto layers = frame_layers(230, [](std::size_t k, const gui::Painter& p) {
        vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{0, 0}, {20, 20}}, kGlass);
    });
    const gui::Stroke line{1.42f, kGlass};
    for (std::size_t k = 0; k < 230; ++k) {
        for (const ClippedShape& s : layers[k]) {
            if (const auto* c = std::get_if<gui::CircleShape>(&s.shape)) {
                // A ring, or a dot of 0.8 to 4.6 units.
                if (c->stroke.visible()) {
                    EXPECT_EQ(c->stroke, line) << k;
                    EXPECT_EQ(c->fill.a, 0) << k;
                } else {
                    EXPECT_GE(c->radius, 0.8f) << k;
                    EXPECT_LE(c->radius, 4.6f) << k;
                }
            } else if (const auto* r = std::get_if<gui::RectShape>(&s.shape)) {
                EXPECT_GE(r->radius.nw, 1) << k;
                EXPECT_LE(r->radius.nw, 3) << k;
                if (r->stroke.visible()) {
                    EXPECT_EQ(r->stroke, line) << k;
                }
            } else if (const auto* path = std::get_if<gui::PathShape>(&s.shape)) {
                if (path->stroke.visible()) {
                    EXPECT_EQ(path->stroke, line) << k;
                    EXPECT_EQ(path->fill.a, 0) << k;
                } else {
                    // A bar: half the distance across its round end.
                    ASSERT_EQ(path->points.size(), 14u) << k;
                    const auto& q = path->points;
                    const float radius = std::hypot(q[0].x - q[6].x, q[0].y - q[6].y) / 2;
                    EXPECT_GE(radius, 0.71f - 1e-5f) << k;
                    EXPECT_LE(radius, 0.975f + 1e-5f) << k;
                }
            }
        }
    }
}

TEST(IconCatalogue, NoTwoKindsLookTheSame) {
    const auto layers = frame_layers(230, [](std::size_t k, const gui::Painter& p) {
        vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{0, 0}, {20, 20}}, kInk);
    });
    for (std::size_t a = 0; a < 230; ++a) {
        for (std::size_t b = a + 1; b < 230; ++b) {
            EXPECT_NE(layers[a], layers[b]) << a << " and " << b;
        }
    }
}

TEST(IconCatalogue, TinyIconsKeepVisibleDotsAndBars) {
    // At 2 px the unit is 0.1: dots and bars hold their pixel floors while
    // rings shrink with the unit.
    const auto layers = frame_layers(3, [](std::size_t i, const gui::Painter& p) {
        const vidid::IconKind kinds[] = {vidid::IconKind::DotsHorizontal, vidid::IconKind::Plus,
                                         vidid::IconKind::Record};
        ASSERT_TRUE(vidid::paint_icon(kinds[i], p, {{0, 0}, {2, 2}}, kInk));
    });
    ASSERT_EQ(layers[0].size(), 3u);
    for (const ClippedShape& s : layers[0]) EXPECT_FLOAT_EQ(as<gui::CircleShape>(s).radius, 0.75f);
    ASSERT_EQ(layers[1].size(), 2u);
    for (const ClippedShape& s : layers[1]) {
        const auto& q = as<gui::PathShape>(s).points;
        ASSERT_EQ(q.size(), 14u);
        // Half the distance across the round end is the bar radius.
        EXPECT_NEAR(std::hypot(q[0].x - q[6].x, q[0].y - q[6].y) / 2, 0.45f, 1e-5f);
    }
    ASSERT_EQ(layers[2].size(), 2u);
    EXPECT_FLOAT_EQ(as<gui::CircleShape>(layers[2][0]).radius, 0.75f);     // dot 4.6 units
    EXPECT_NEAR(as<gui::CircleShape>(layers[2][1]).radius, 0.72f, 1e-6f);  // ring 7.2 units
}

}  // namespace
