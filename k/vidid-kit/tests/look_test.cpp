#include "vidid/look.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paint_fixture.hpp"

namespace {

using gui::Color32;
using vidid::ButtonVariant;
using vidid::ControlLook;
using vidid_test::paint;
using vidid_test::shape_as;

constexpr Color32 hex(std::uint32_t v) {
    return Color32::opaque(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v));
}

TEST(ControlLook, VisualsPerVariant) {
    const vidid::KitTheme dark = vidid::dark_theme();
    const vidid::KitTheme light = vidid::light_theme();

    const auto primary = vidid::control_visuals(dark, ButtonVariant::Primary, false, {});
    EXPECT_EQ(primary.fill, dark.accent);
    // 4F5DF0 x 0.92, rounded: white text on it, so the hover darkens.
    EXPECT_EQ(primary.hover_fill, Color32::opaque(73, 86, 221));
    EXPECT_FALSE(primary.has_stroke);
    EXPECT_EQ(primary.text_color, dark.on_accent);

    vidid::KitTheme dark_text = dark;
    dark_text.on_accent = hex(0x101010);
    // (79, 93, 240) + (255 - c) x 0.08.
    EXPECT_EQ(vidid::control_visuals(dark_text, ButtonVariant::Primary, false, {}).hover_fill,
              Color32::opaque(93, 106, 241));

    const auto danger = vidid::control_visuals(dark, ButtonVariant::Danger, true, {});
    EXPECT_EQ(danger.fill, hex(0xC42622));
    EXPECT_EQ(danger.hover_fill, Color32::opaque(180, 35, 31));
    EXPECT_EQ(danger.text_color, hex(0xFFFFFF));
    EXPECT_EQ(vidid::control_visuals(light, ButtonVariant::Danger, false, {}).fill, light.red);

    const auto quiet = vidid::control_visuals(dark, ButtonVariant::Quiet, false, {});
    EXPECT_EQ(quiet.fill, Color32::transparent());
    EXPECT_EQ(quiet.hover_fill, dark.subtle_fill);
    EXPECT_FALSE(quiet.has_stroke);

    const auto secondary_dark = vidid::control_visuals(dark, ButtonVariant::Secondary, false, {});
    EXPECT_EQ(secondary_dark.fill, vidid::mix_color(dark.raised, dark.text, 0.048f));
    EXPECT_FALSE(secondary_dark.has_stroke);
    const auto secondary_light = vidid::control_visuals(light, ButtonVariant::Secondary, false, {});
    EXPECT_EQ(secondary_light.fill, light.raised);
    EXPECT_TRUE(secondary_light.has_stroke);
    EXPECT_EQ(secondary_light.stroke, light.border);

    const auto selected = vidid::control_visuals(dark, ButtonVariant::Quiet, true, {});
    EXPECT_EQ(selected.fill, dark.accent_wash);
    EXPECT_EQ(selected.hover_fill, vidid::mix_color(dark.accent_wash, dark.strong_accent, 0.07f));
    EXPECT_TRUE(selected.has_stroke);
    EXPECT_EQ(selected.stroke, vidid::scale_color(dark.strong_accent, 0.24f));
    EXPECT_EQ(selected.text_color, dark.strong_accent);

    const auto soft = vidid::control_visuals(light, ButtonVariant::SoftDanger, false, {});
    EXPECT_EQ(soft.fill, vidid::mix_color(light.raised, light.red, 0.08f));
    EXPECT_EQ(soft.hover_fill, vidid::mix_color(light.raised, light.red, 0.14f));
    EXPECT_EQ(soft.text_color, light.red);
}

TEST(ControlLook, TintedPlainControls) {
    const vidid::KitTheme dark = vidid::dark_theme();
    const Color32 tint = hex(0x22CC88);
    const Color32 base = vidid::mix_color(dark.raised, dark.text, 0.045f);
    const auto idle = vidid::control_visuals(dark, ButtonVariant::Secondary, false, tint);
    EXPECT_EQ(idle.fill, base);
    EXPECT_EQ(idle.hover_fill, vidid::mix_color(base, tint, 0.125f));
    EXPECT_TRUE(idle.has_stroke);
    EXPECT_EQ(idle.stroke, vidid::scale_color(dark.border, 0.69f));
    EXPECT_EQ(idle.text_color, dark.text);
    const auto on = vidid::control_visuals(dark, ButtonVariant::Quiet, true, tint);
    EXPECT_EQ(on.fill, vidid::mix_color(base, tint, 0.14f));
    EXPECT_EQ(on.text_color, tint);
    // A tint does nothing to the other variants.
    EXPECT_EQ(vidid::control_visuals(dark, ButtonVariant::Primary, true, tint),
              vidid::control_visuals(dark, ButtonVariant::Primary, true, {}));
}

TEST(ControlLook, ShadeToward) {
    EXPECT_EQ(vidid::shade_toward(Color32::transparent(), false, 0.5f), Color32::transparent());
    EXPECT_EQ(vidid::shade_toward(hex(0x0A0A0A), false, 0.5f), Color32::opaque(133, 133, 133));
    // Translucent: the new channels taken as straight values at the alpha.
    EXPECT_EQ(vidid::shade_toward(Color32::premultiplied(100, 100, 100, 128), false, 0.5f),
              Color32::premultiplied(89, 89, 89, 128));
}

const gui::Rect kRect{{10, 20}, {50, 40}};

TEST(ControlLook, RaisedSurfaceOutlines) {
    struct Case {
        ButtonVariant variant;
        std::optional<Color32> stroke;
        bool pressed;
        Color32 outline;
    };
    const Case cases[] = {
        {ButtonVariant::Primary, {}, false, Color32::premultiplied(0, 0, 0, 22)},
        {ButtonVariant::Primary, {}, true, Color32::premultiplied(0, 0, 0, 12)},
        {ButtonVariant::Danger, {}, false, Color32::premultiplied(0, 0, 0, 22)},
        {ButtonVariant::Secondary, {}, false, Color32::premultiplied(16, 16, 16, 16)},
        {ButtonVariant::Secondary, {}, true, Color32::premultiplied(9, 9, 9, 9)},
        {ButtonVariant::Quiet, {}, true, Color32::transparent()},
        {ButtonVariant::SoftDanger, {}, false, Color32::transparent()},
        {ButtonVariant::Quiet, hex(0x646464), false, hex(0x646464)},
        {ButtonVariant::Quiet, hex(0x646464), true, Color32::premultiplied(55, 55, 55, 140)},
    };
    const Color32 fill = hex(0x334455);
    for (const Case& c : cases) {
        gui::testing::Harness h;
        const auto shapes = paint(h, [&](gui::Context& ctx, const gui::Painter& p) {
            vidid::paint_control_surface(ctx, p, kRect, 5, fill, c.stroke,
                                         ControlLook{2, c.variant, {}}, c.pressed);
        });
        ASSERT_EQ(shapes.size(), 1u);
        const auto* r = shape_as<gui::RectShape>(shapes[0]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rect, kRect);
        EXPECT_EQ(r->radius, gui::CornerRadius::same(5));
        EXPECT_EQ(r->fill, fill);
        EXPECT_EQ(r->stroke, (gui::Stroke{1.0f, c.outline})) << static_cast<int>(c.variant);
        EXPECT_EQ(r->stroke_kind, gui::StrokeKind::Inside);
    }
}

TEST(ControlLook, NothingForTransparentFillsOrEmptyRects) {
    const vidid::KitTheme dark = vidid::dark_theme();
    const auto quiet = vidid::control_visuals(dark, ButtonVariant::Quiet, false, {});
    const gui::Rect nan{{std::numeric_limits<float>::quiet_NaN(), 0}, {10, 10}};
    gui::testing::Harness h;
    const auto shapes = paint(h, [&](gui::Context& ctx, const gui::Painter& p) {
        const ControlLook look{2, ButtonVariant::Quiet, {}};
        vidid::paint_control_surface(ctx, p, kRect, 4, quiet.fill, {}, look, false);
        vidid::paint_control_surface(ctx, p, {{10, 10}, {10, 30}}, 4, hex(0x808080), {}, look,
                                     false);
        vidid::paint_control_surface(ctx, p, nan, 4, hex(0x808080), {}, look, false);
        // Hovered, the quiet control shows its opaque fill and no outline.
        vidid::paint_control_surface(ctx, p, kRect, 4, quiet.hover_fill, {}, look, false);
    });
    ASSERT_EQ(shapes.size(), 1u);
    const auto* r = shape_as<gui::RectShape>(shapes[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fill, dark.subtle_fill);
    EXPECT_EQ(r->stroke.color, Color32::transparent());
}

TEST(ControlLook, FlatStyleOnAnOddByte) {
    gui::testing::Harness h;
    h.context().memory().insert_temp(gui::Id::from_text(vidid::kControlStyleKey),
                                     vidid::ControlStyle{3});
    const Color32 fill = hex(0x334455);
    const auto shapes = paint(h, [&](gui::Context& ctx, const gui::Painter& p) {
        // A tint does not make a plate in the flat look.
        const ControlLook look{1, ButtonVariant::Primary, hex(0xFF0000)};
        vidid::paint_control_surface(ctx, p, kRect, 6, fill, {}, look, true);
        vidid::paint_control_surface(ctx, p, kRect, 6, Color32::transparent(), hex(0x646464), look,
                                     false);
    });
    ASSERT_EQ(shapes.size(), 2u);
    const auto* a = shape_as<gui::RectShape>(shapes[0]);
    const auto* b = shape_as<gui::RectShape>(shapes[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->fill, fill);
    EXPECT_FALSE(a->stroke.visible());
    EXPECT_EQ(b->fill, Color32::transparent());
    // 100 x 0.62 + 0.5, truncated; 255 x 0.62 = 158.1.
    EXPECT_EQ(b->stroke, (gui::Stroke{1.0f, Color32::premultiplied(62, 62, 62, 158)}));
    EXPECT_EQ(b->stroke_kind, gui::StrokeKind::Inside);
}

struct Plate {
    const gui::RectShape* bezel = nullptr;
    const gui::Mesh* mesh = nullptr;
    std::vector<const gui::LineSegmentShape*> lines;
    gui::Rect clip;
};

Plate read_plate(const std::vector<gui::ClippedShape>& shapes) {
    Plate p;
    if (shapes.size() < 2) return p;
    p.bezel = shape_as<gui::RectShape>(shapes[0]);
    if (const auto* m = shape_as<gui::MeshShape>(shapes[1])) p.mesh = &m->mesh;
    p.clip = shapes[0].clip;
    for (std::size_t i = 2; i < shapes.size(); ++i) {
        p.lines.push_back(shape_as<gui::LineSegmentShape>(shapes[i]));
    }
    return p;
}

TEST(ControlLook, RaisedPlateRowsAndPress) {
    const Color32 fill = hex(0x646464);
    const Color32 tint = hex(0x20C0F0);
    const gui::Rect rect{{0, 0}, {40, 20}};
    const float rows_up[7] = {1, 2, 3.2f, 13.7f, 14.8f, 15.7f, 18.5f};
    const float rows_down[7] = {2.6f, 3.6f, 4.8f, 15.25f, 16.35f, 17.25f, 18.5f};
    for (const bool pressed : {false, true}) {
        gui::testing::Harness h;
        const auto shapes = paint(h, [&](gui::Context& ctx, const gui::Painter& p) {
            vidid::paint_control_surface(ctx, p.with_clip({{-5, -5}, {30, 30}}), rect, 3, fill, {},
                                         ControlLook{1, ButtonVariant::Secondary, tint}, pressed);
        });
        const Plate plate = read_plate(shapes);
        ASSERT_TRUE(plate.bezel && plate.mesh);
        EXPECT_EQ(plate.clip, (gui::Rect{{0, 0}, {30, 20}}));
        EXPECT_EQ(plate.bezel->rect, rect);
        EXPECT_EQ(plate.bezel->radius, gui::CornerRadius::same(2));
        EXPECT_EQ(plate.bezel->fill, hex(0x06090C));
        ASSERT_EQ(plate.mesh->vertices.size(), 28u);
        ASSERT_EQ(plate.mesh->indices.size(), 108u);
        for (int r = 0; r < 7; ++r) {
            const float want = pressed ? rows_down[r] : rows_up[r];
            for (int c = 0; c < 4; ++c) {
                EXPECT_FLOAT_EQ(plate.mesh->vertices[r * 4 + c].pos.y, want) << r;
            }
        }
        EXPECT_FLOAT_EQ(plate.mesh->vertices[0].pos.x, 1.0f);
        EXPECT_FLOAT_EQ(plate.mesh->vertices[1].pos.x, 2.5f);
        EXPECT_FLOAT_EQ(plate.mesh->vertices[2].pos.x, 37.5f);
        EXPECT_FLOAT_EQ(plate.mesh->vertices[3].pos.x, 39.0f);
        // Row 1 is the fill lifted 0.55 toward white (185); the left column
        // darkens by 0.17, the inner ones not at all, the press by 0.12 more.
        if (!pressed) {
            EXPECT_EQ(plate.mesh->vertices[0].color, Color32::opaque(154, 154, 154));
            EXPECT_EQ(plate.mesh->vertices[1].color, Color32::opaque(185, 185, 185));
            EXPECT_EQ(plate.mesh->vertices[3].color, Color32::opaque(131, 131, 131));
        } else {
            EXPECT_EQ(plate.mesh->vertices[0].color, Color32::opaque(131, 131, 131));
            EXPECT_EQ(plate.mesh->vertices[1].color, Color32::opaque(163, 163, 163));
        }
        // Every triangle index is in range and the rows are joined in order.
        EXPECT_EQ(plate.mesh->indices[0], 0u);
        EXPECT_EQ(plate.mesh->indices[107], 24u + 2u);
        ASSERT_EQ(plate.lines.size(), 3u);
        const float y = pressed ? 15.9f : 14.35f;
        for (const auto* l : plate.lines) {
            ASSERT_NE(l, nullptr);
            EXPECT_FLOAT_EQ(l->a.y, y);
            EXPECT_FLOAT_EQ(l->a.x, 14.0f);
            EXPECT_FLOAT_EQ(l->b.x, 26.0f);
        }
        EXPECT_EQ(plate.lines[0]->stroke.width, 1.9f);
        EXPECT_EQ(plate.lines[0]->stroke.color, Color32::opaque(30, 30, 30));
        EXPECT_EQ(plate.lines[1]->stroke, (gui::Stroke{4.0f, vidid::scale_color(tint, 0.22f)}));
        EXPECT_EQ(plate.lines[2]->stroke, (gui::Stroke{1.15f, tint}));
    }
}

TEST(ControlLook, PlateIndicatorStatesAndLimits) {
    const Color32 tint = hex(0x20C0F0);
    {
        gui::testing::Harness h;
        const auto shapes = paint(h, [&](gui::Context&, const gui::Painter& p) {
            vidid::paint_raised_plate(hex(0x646464), tint, 0, p, {{0, 0}, {12, 10}}, false);
        });
        const Plate plate = read_plate(shapes);
        ASSERT_EQ(plate.lines.size(), 2u);
        // Half-length (12 - 2) x 0.17 = 1.7 around the centre 6.
        EXPECT_FLOAT_EQ(plate.lines[1]->a.x, 4.3f);
        EXPECT_FLOAT_EQ(plate.lines[1]->b.x, 7.7f);
        EXPECT_FLOAT_EQ(plate.lines[1]->a.y, plate.lines[0]->a.y + 0.3f);
        EXPECT_EQ(plate.lines[1]->stroke, (gui::Stroke{0.75f, vidid::scale_color(tint, 0.36f)}));
    }
    {
        gui::testing::Harness h;
        const auto shapes = paint(h, [&](gui::Context&, const gui::Painter& p) {
            vidid::paint_raised_plate(hex(0x646464), tint, 2, p, {{0, 0}, {300, 10}}, false);
            vidid::paint_raised_plate(hex(0x646464), tint, 1, p, {{0, 0}, {9.9f, 40}}, false);
            vidid::paint_raised_plate(hex(0x646464), tint, 1, p, {{0, 0}, {40, 9.5f}}, false);
            vidid::paint_raised_plate(hex(0x646464), tint, 1, p,
                                      {{0, 0}, {std::numeric_limits<float>::infinity(), 40}},
                                      false);
        });
        ASSERT_EQ(shapes.size(), 2u);  // bezel and mesh of the first, no indicator
    }
}

}  // namespace
