/*
 * Pins the kit's theme code to exact values, from single colours up to whole user interfaces.
 * Colour arithmetic comes first, because the later expectations are built with the same blending
 * functions. A theme is then written into a `gui::Style`, read back out of one, and merged with a
 * style that was edited after a snapshot. The last part installs themes in a `gui::Context`, looks
 * them up from nested `gui::Ui` scopes, and adjusts styles for controls and menus. Most tests
 * start from a style of the opposite mode or from deliberately odd values, so that a field left
 * unwritten or wrongly overwritten is noticed.
 */
#include "vidid/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Color32;
using vidid::KitTheme;

// Takes 0xRRGGBB and makes it opaque. Each cast keeps the low eight bits: for 0x1D213B the shifts
// give 0x1D, 0x1D21 cut to 0x21, and 0x1D213B cut to 0x3B. Bits above the lowest 24 are dropped.
constexpr Color32 hex(std::uint32_t v) {
    return Color32::opaque(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v));
}

// The wash is stored in the theme as a finished colour, yet it must equal the blend of surface and
// accent: 14 % accent in the dark theme, 8 % in the light one. Both are held against the same
// literal, so changing a surface or an accent without its wash fails here.
TEST(KitTheme, DefaultWashIsTheOpaqueBlendOfSurfaceAndAccent) {
    const KitTheme dark = vidid::dark_theme();
    const KitTheme light = vidid::light_theme();
    EXPECT_EQ(dark.accent_wash, hex(0x1D213B));
    EXPECT_EQ(light.accent_wash, hex(0xE2E5F8));
    EXPECT_EQ(vidid::blend_opaque(dark.surface, dark.accent, 0.14f), hex(0x1D213B));
    EXPECT_EQ(vidid::blend_opaque(light.surface, light.accent, 0.08f), hex(0xE2E5F8));
    EXPECT_TRUE(dark.dark);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.comfortable && light.comfortable);
    EXPECT_FALSE(dark.reduced_motion || light.reduced_motion);
}

TEST(KitTheme, ColourOperations) {
    const Color32 black = hex(0x000000);
    const Color32 white = hex(0xFFFFFF);
    // t is clamped in mix_color, free in blend_opaque.
    const Color32 dim = hex(0x646464);
    // The two greys are 100 and 200, which leaves room to overshoot: at t = 1.5 a clamped mix
    // stops at 200, while a free blend reaches 100 + 1.5 x 100 = 250, or 0xFA, without hitting the
    // limit of a byte.
    const Color32 mid = hex(0xC8C8C8);
    EXPECT_EQ(vidid::mix_color(dim, mid, 1.5f), mid);
    EXPECT_EQ(vidid::mix_color(dim, mid, -3.0f), dim);
    EXPECT_EQ(vidid::mix_color(black, white, 1.5f), vidid::mix_color(black, white, 1.0f));
    EXPECT_EQ(vidid::blend_opaque(hex(0x646464), hex(0xC8C8C8), 1.5f), hex(0xFAFAFA));
    // Halves round away from zero: 1 x 0.5 = 0.5 -> 1.
    EXPECT_EQ(vidid::mix_color(black, hex(0x010101), 0.5f), hex(0x010101));
    // `blend_opaque` has to round a half the same way as `mix_color`.
    EXPECT_EQ(vidid::blend_opaque(black, hex(0x010101), 0.5f), hex(0x010101));
    // Opaque colours stay opaque; a translucent mix premultiplies the mixed channels.
    EXPECT_EQ(vidid::mix_color(hex(0x102030), hex(0xF0E0D0), 0.3f).a, 255);
    // Alpha and channels each mix to 127.5 and round to 128; premultiplying then gives 128 x 128 /
    // 255 = 64.25, so 64.
    EXPECT_EQ(vidid::mix_color(Color32::transparent(), white, 0.5f),
              Color32::premultiplied(64, 64, 64, 128));
    // Alpha comes to 0.255 and rounds to 0, and premultiplying by it leaves no colour behind.
    EXPECT_EQ(vidid::mix_color(Color32::transparent(), white, 0.001f), Color32::transparent());
    // Source over: top + bottom x (255 - top alpha) / 255, rounded.
    EXPECT_EQ(vidid::composite_over(hex(0x1B1B1B), Color32::premultiplied(5, 5, 5, 5)),
              Color32::premultiplied(31, 31, 31, 255));
    // Both layers translucent: each bottom channel keeps 200 x 155 / 255 = 121.6, so 122. Red and
    // alpha add the top's 100 and reach 222, while green and blue stay at 122.
    EXPECT_EQ(vidid::composite_over(Color32::premultiplied(200, 200, 200, 200),
                                    Color32::premultiplied(100, 0, 0, 100)),
              Color32::premultiplied(222, 122, 122, 222));
    // Scaled: x k + 0.5 truncated.
    EXPECT_EQ(vidid::scale_color(hex(0x4F5DF0), 0.14f), Color32::premultiplied(11, 13, 34, 36));
    // Saturates instead of wrapping: 128 x 2 = 256 and 255 x 2 = 510 both end at 255.
    EXPECT_EQ(vidid::scale_color(hex(0x808080), 2.0f), Color32::premultiplied(255, 255, 255, 255));
    // Red as an example: 156 + 0.56 x (244 - 156) = 205.28, so 205 or 0xCD. The same colour
    // returns below as the stroke of an inactive control.
    EXPECT_EQ(vidid::lerp_color(hex(0x9CA2B2), hex(0xF4F5FA), 0.56f), hex(0xCDD0DA));
}

// Reading a theme out of a style that no theme has touched: each colour is matched with the visual
// it comes from.
TEST(KitTheme, DerivedFromTheStockDarkStyle) {
    const gui::Style stock = gui::Style::dark();
    const KitTheme t = vidid::derive_theme_from_visuals(stock);
    EXPECT_EQ(t.background, stock.visuals.panel_fill);
    // The stock faint background is translucent, so it has to be laid over the panel to give the
    // opaque surface.
    EXPECT_EQ(t.surface,
              vidid::composite_over(stock.visuals.panel_fill, stock.visuals.faint_bg_color));
    EXPECT_EQ(t.text, stock.visuals.widgets.noninteractive.fg_stroke.color);
    EXPECT_EQ(t.accent, stock.visuals.selection.bg_fill);
    // Compared with the built-in dark theme's green, not with a field of the style.
    EXPECT_EQ(t.green, vidid::dark_theme().green);
    EXPECT_TRUE(t.dark);
    EXPECT_FALSE(t.comfortable);  // stock interaction height 18
    EXPECT_FALSE(t.reduced_motion);
    gui::Style still = stock;
    // An animation time of zero is how a style says that motion is reduced; nothing else differs
    // in this copy.
    still.animation_time = 0.0f;
    EXPECT_TRUE(vidid::derive_theme_from_visuals(still).reduced_motion);
    EXPECT_FALSE(vidid::derive_theme_from_visuals(gui::Style::light()).dark);
}

// The round trip from theme to style and back. Only the members listed here are compared, not the
// whole theme, so equality of the rest is not promised.
TEST(KitTheme, DerivedThemeReadsBackAThemedStyle) {
    for (const KitTheme& theme : {vidid::dark_theme(), vidid::light_theme()}) {
        gui::Style s = theme.dark ? gui::Style::dark() : gui::Style::light();
        vidid::style_from_theme(theme, s, false);
        const KitTheme back = vidid::derive_theme_from_visuals(s);
        EXPECT_EQ(back.background, theme.background);
        EXPECT_EQ(back.surface, theme.surface);
        EXPECT_EQ(back.raised, theme.raised);
        EXPECT_EQ(back.muted_text, theme.muted_text);
        EXPECT_EQ(back.accent, theme.accent);
        // The density is read from the interaction height: a comfortable theme writes 28, well
        // above the stock 18 that counted as compact in the test before.
        EXPECT_TRUE(back.comfortable);
    }
}

// `merge_scoped_theme` takes a stored theme, the style as it was when that theme was stored, and
// the style now. What did not change between the two styles keeps the stored value. The light
// theme is paired with dark styles here on purpose: a colour taken from the style cannot pass for
// a stored one.
TEST(KitTheme, MergeFollowsOnlyWhatChangedInTheStyle) {
    const KitTheme mine = vidid::light_theme();
    const Color32 new_panel = hex(0x336699);
    {
        // Stock faint background is translucent: the surface, accent and wash follow.
        const gui::Style snap = gui::Style::dark();
        // Copied before the edit, so the panel fill is the single difference between the two
        // styles.
        gui::Style now = snap;
        now.visuals.panel_fill = new_panel;
        const KitTheme t = vidid::merge_scoped_theme(mine, snap, now);
        EXPECT_EQ(t.background, new_panel);
        EXPECT_EQ(t.surface, vidid::composite_over(new_panel, now.visuals.faint_bg_color));
        // The accent comes from the current style although the selection colour itself did not
        // change, because surface, accent and wash are renewed together.
        EXPECT_EQ(t.accent, now.visuals.selection.bg_fill);
        // The share is 0.08, that of the stored light theme, even though both styles are dark,
        // where it would be 0.14.
        EXPECT_EQ(t.accent_wash, vidid::blend_opaque(t.surface, t.accent, 0.08f));
        EXPECT_EQ(t.raised, mine.raised);
        EXPECT_EQ(t.text, mine.text);
    }
    {
        // The opaque faint background of a themed style keeps the surface.
        gui::Style snap = gui::Style::dark();
        vidid::style_from_theme(vidid::dark_theme(), snap, false);
        gui::Style now = snap;
        now.visuals.panel_fill = new_panel;
        const KitTheme base = vidid::dark_theme();
        // Comparing the whole theme with a copy that differs in one member proves that nothing
        // else moved.
        KitTheme expected = base;
        expected.background = new_panel;
        EXPECT_EQ(vidid::merge_scoped_theme(base, snap, now), expected);
        // Unchanged style: the stored theme as it is.
        EXPECT_EQ(vidid::merge_scoped_theme(mine, snap, snap), mine);
        // Another light/dark mode: derived afresh.
        gui::Style other = snap;
        // Only the flag flips and the colours stay dark. That is enough to discard the stored
        // theme and derive everything from the style.
        other.visuals.dark_mode = false;
        EXPECT_EQ(vidid::merge_scoped_theme(base, snap, other),
                  vidid::derive_theme_from_visuals(other));
        // Animation time: a NaN counts as changed.
        gui::Style nan = snap;
        nan.animation_time = std::numeric_limits<float>::quiet_NaN();
        // The stored flag starts as true, so keeping it would be visible: the NaN differs from the
        // snapshot's time and is not zero, hence motion is no longer reduced.
        KitTheme still = base;
        still.reduced_motion = true;
        EXPECT_FALSE(vidid::merge_scoped_theme(still, snap, nan).reduced_motion);
        gui::Style stop = snap;
        // The opposite direction: the time goes from 0.14 to 0, and the flag turns on.
        stop.animation_time = 0.0f;
        EXPECT_TRUE(vidid::merge_scoped_theme(base, snap, stop).reduced_motion);
        // A changed faint background alone moves surface, accent and wash.
        gui::Style faint = snap;
        // An opaque colour, so laying it over the panel gives back exactly 0x202020, whatever the
        // panel is.
        faint.visuals.faint_bg_color = hex(0x202020);
        const KitTheme f = vidid::merge_scoped_theme(base, snap, faint);
        EXPECT_EQ(f.background, base.background);
        EXPECT_EQ(f.surface, hex(0x202020));
        EXPECT_EQ(f.accent_wash, vidid::blend_opaque(hex(0x202020), base.accent, 0.14f));
        // Single settings.
        gui::Style link = snap;
        // Two unrelated settings changed at once: the hyperlink colour must reach the strong
        // accent and the error colour the red, while the wash, which depends on neither, stays.
        link.visuals.hyperlink_color = hex(0x00FF00);
        link.visuals.error_fg_color = hex(0xFF0000);
        const KitTheme l = vidid::merge_scoped_theme(base, snap, link);
        EXPECT_EQ(l.strong_accent, hex(0x00FF00));
        EXPECT_EQ(l.red, hex(0xFF0000));
        EXPECT_EQ(l.accent_wash, base.accent_wash);
    }
}

// Starts from the light style, so each dark value below has to have been written by the call.
TEST(KitTheme, StyleFromThemeSetsTheTables) {
    const KitTheme t = vidid::dark_theme();
    gui::Style s = gui::Style::light();
    // Gamma and slider width get unusual values first, to show that a theme leaves them as the
    // user had them.
    s.visuals.text_rendering.gamma = 1.7f;
    s.spacing.slider_width = 321.0f;
    vidid::style_from_theme(t, s, false);
    const gui::Visuals& v = s.visuals;
    EXPECT_TRUE(v.dark_mode);
    EXPECT_EQ(v.text_rendering.gamma, 1.7f);
    EXPECT_EQ(s.spacing.slider_width, 321.0f);
    EXPECT_EQ(v.override_text_color, t.text);
    EXPECT_EQ(v.panel_fill, t.background);
    EXPECT_EQ(v.window_corner_radius, gui::CornerRadius::same(10));
    // The two shadows differ only in their vertical offset, 10 for windows and 14 for popups.
    EXPECT_EQ(v.window_shadow, (gui::Shadow{{0, 10}, 36, 0, Color32::premultiplied(0, 0, 0, 150)}));
    EXPECT_EQ(v.popup_shadow, (gui::Shadow{{0, 14}, 36, 0, Color32::premultiplied(0, 0, 0, 150)}));
    EXPECT_EQ(v.focus_stroke, (gui::Stroke{1.5f, t.strong_accent}));
    EXPECT_EQ(v.focus_weak_stroke, (gui::Stroke{1.0f, t.muted_text}));
    EXPECT_EQ(v.text_cursor.stroke, (gui::Stroke{1.5f, t.strong_accent}));
    EXPECT_TRUE(v.slider_trailing_fill);
    EXPECT_EQ(v.widgets.inactive.weak_bg_fill,
              vidid::blend_opaque(t.surface, t.subtle_fill, 0.35f));
    // With the dark theme this equals the accent wash, since both blend the surface with 14 %
    // accent; the light case further down is where hover and wash differ.
    EXPECT_EQ(v.widgets.hovered.bg_fill, vidid::blend_opaque(t.surface, t.accent, 0.14f));
    EXPECT_EQ(v.widgets.hovered.weak_bg_fill, vidid::blend_opaque(t.raised, t.accent, 0.14f));
    EXPECT_EQ(v.widgets.active.bg_fill, t.accent_wash);
    EXPECT_EQ(v.widgets.open.bg_stroke, (gui::Stroke{1.0f, t.accent}));
    EXPECT_EQ(v.widgets.inactive.corner_radius, gui::CornerRadius::same(6));
    EXPECT_EQ(s.spacing.interact_size.y, 28.0f);
    EXPECT_EQ(s.spacing.item_spacing, (gui::Vec2{8, 8}));
    EXPECT_EQ(s.spacing.scroll.floating_allocated_width, 6.0f);
    EXPECT_EQ(s.interaction.tooltip_delay, 0.45f);
    EXPECT_EQ(s.animation_time, 0.14f);

    // The other branch of each choice: light, compact and with reduced motion, again started from
    // the opposite mode.
    KitTheme compact = vidid::light_theme();
    compact.comfortable = false;
    compact.reduced_motion = true;
    gui::Style c = gui::Style::dark();
    vidid::style_from_theme(compact, c, false);
    EXPECT_FALSE(c.visuals.dark_mode);
    // Hovering uses 6 % accent in the light theme, weaker than the 8 % of its wash.
    EXPECT_EQ(c.visuals.widgets.hovered.bg_fill,
              vidid::blend_opaque(compact.surface, compact.accent, 0.06f));
    EXPECT_EQ(c.visuals.popup_shadow,
              (gui::Shadow{{0, 10}, 30, 0, Color32::premultiplied(0, 0, 0, 38)}));
    EXPECT_EQ(c.spacing.interact_size.y, 24.0f);
    EXPECT_EQ(c.spacing.item_spacing, (gui::Vec2{6, 4}));
    // Reduced motion means no time at all: animations last zero seconds, and scrolling has
    // infinite speed and a longest duration of zero, so it arrives at once. The zero here is also
    // what lets a theme derived from this style recognise reduced motion.
    EXPECT_EQ(c.animation_time, 0.0f);
    EXPECT_TRUE(std::isinf(c.scroll_animation.points_per_second));
    EXPECT_EQ(c.scroll_animation.max_duration, 0.0f);
}

// The loop covers the five widget states, the window and the menu; a new rounded element has to be
// added to its list to be checked.
TEST(KitTheme, SquareStyleHasNoRoundCorner) {
    gui::Style s = gui::Style::dark();
    vidid::style_from_theme(vidid::dark_theme(), s, true);
    const gui::Widgets& w = s.visuals.widgets;
    for (const gui::CornerRadius r :
         {w.noninteractive.corner_radius, w.inactive.corner_radius, w.hovered.corner_radius,
          w.active.corner_radius, w.open.corner_radius, s.visuals.window_corner_radius,
          s.visuals.menu_corner_radius}) {
        EXPECT_EQ(r, gui::CornerRadius{});
    }
    // apply_theme_to_style keeps the squareness of the style.
    vidid::apply_theme_to_style(vidid::light_theme(), s);
    // `apply_theme_to_style` has no parameter for squareness, so it has to find it in the style it
    // is given. This one was made square above; the stock style below counts as round and gets the
    // radius 6.
    EXPECT_EQ(s.visuals.widgets.inactive.corner_radius, gui::CornerRadius{});
    gui::Style round = gui::Style::dark();
    vidid::apply_theme_to_style(vidid::light_theme(), round);
    EXPECT_EQ(round.visuals.widgets.inactive.corner_radius, gui::CornerRadius::same(6));
}

// Pointer identity tells a style that was kept from one that was rebuilt, as the two may be equal
// in value.
TEST(KitTheme, ApplyThemeInstallsOnceAndRebuildsAfterAChange) {
    gui::Context ctx;
    const KitTheme dark = vidid::dark_theme();
    vidid::apply_theme(dark, ctx, false);
    // Holding the pointer keeps the first style alive, so a later style cannot be allocated at its
    // address and make the comparisons meaningless.
    const auto installed = gui::style(ctx);
    EXPECT_EQ(gui::theme_preference(ctx), gui::ThemePreference::Dark);
    EXPECT_EQ(installed->visuals.panel_fill, dark.background);
    EXPECT_EQ(vidid::theme_for_context(ctx), dark);

    vidid::apply_theme(dark, ctx, false);
    EXPECT_EQ(gui::style(ctx).get(), installed.get());

    // Another style in place (equal in value): the same call rebuilds.
    gui::set_style_of(ctx, gui::Theme::Dark, std::make_shared<gui::Style>(*installed));
    // Also held through the next call, for the same reason.
    const auto replaced = gui::style(ctx);
    vidid::apply_theme(dark, ctx, false);
    // A new object with the old contents: the rebuild is triggered by the foreign pointer, not by
    // a difference in value.
    EXPECT_NE(gui::style(ctx).get(), replaced.get());
    EXPECT_EQ(*gui::style(ctx), *installed);

    // Squareness is part of the comparison.
    const auto before_square = gui::style(ctx);
    // Same theme and same context, only the last argument differs, and that alone must cause a
    // rebuild.
    vidid::apply_theme(dark, ctx, true);
    EXPECT_NE(gui::style(ctx).get(), before_square.get());
    EXPECT_EQ(gui::style(ctx)->visuals.window_corner_radius, gui::CornerRadius{});
}

// The system asks for dark while the program applies a light theme: the preference must leave
// `System`, or the context would go on showing the dark style.
TEST(KitTheme, LightThemeSwitchesASystemFollowingContext) {
    gui::Context ctx;
    gui::set_theme_preference(ctx, gui::ThemePreference::System);
    gui::set_system_theme(ctx, gui::Theme::Dark);
    gui::style_of(ctx, gui::Theme::Dark);
    const auto dark_before = gui::style_of(ctx, gui::Theme::Dark);
    vidid::apply_theme(vidid::light_theme(), ctx, false);
    EXPECT_EQ(gui::theme_preference(ctx), gui::ThemePreference::Light);
    EXPECT_EQ(gui::theme(ctx), gui::Theme::Light);
    EXPECT_EQ(vidid::theme_for_context(ctx), vidid::light_theme());
    // Only the light slot is written; the panel colour of the dark style stays as it was before
    // the call.
    EXPECT_EQ(gui::style_of(ctx, gui::Theme::Dark)->visuals.panel_fill,
              dark_before->visuals.panel_fill);
}

// The context is dark and a popup inside it carries a light theme, so each lookup shows which of
// the two it reached.
TEST(KitTheme, ThemeForUiPrefersTheNearestScope) {
    gui::testing::Harness h;
    vidid::apply_theme(vidid::dark_theme(), h.context(), false);
    gui::Style popup_style = gui::Style::light();
    vidid::style_from_theme(vidid::light_theme(), popup_style, false);
    // The entry and the popup's builder hold separate copies of one style, equal in value. The
    // lookup has to return the stored theme all the same.
    auto entry = std::make_shared<const vidid::ThemeEntry>(
        vidid::ThemeEntry{std::make_shared<const gui::Style>(popup_style), vidid::light_theme()});
    // Filled inside the frame and checked after it; an optional that stays empty means the
    // callback never got that far.
    std::optional<KitTheme> plain, scoped, nested;
    h.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        plain = vidid::theme_for_ui(root);
        gui::UiBuilder b;
        b.kind = gui::ScopeKind::Popup;
        b.style = std::make_shared<const gui::Style>(popup_style);
        b.tag(vidid::kScopedThemeTag, std::shared_ptr<const vidid::ThemeEntry>(entry));
        gui::Ui popup = root.new_child(b);
        scoped = vidid::theme_for_ui(popup);
        // Built without a tag or style of its own, so its theme can only come from the popup
        // around it.
        gui::Ui inner = popup.new_child(gui::UiBuilder{});
        nested = vidid::theme_for_ui(inner);
    });
    // An assertion, not an expectation, because the lines below dereference all three.
    ASSERT_TRUE(plain && scoped && nested);
    EXPECT_EQ(*plain, vidid::dark_theme());
    EXPECT_EQ(*scoped, vidid::light_theme());
    EXPECT_EQ(*nested, vidid::light_theme());
}

// With nothing applied and no tag, both lookups fall back to deriving: the first from the style of
// the `Ui`, the second from that of the context.
TEST(KitTheme, ThemeForUiWithoutAnyThemeIsDerived) {
    gui::testing::Harness h;
    std::optional<KitTheme> t;
    std::optional<gui::Style> s;
    h.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        t = vidid::theme_for_ui(root);
        // Copied out, because `root` ends with the callback and the comparison comes later.
        s = root.style();
    });
    ASSERT_TRUE(t && s);
    EXPECT_EQ(*t, vidid::derive_theme_from_visuals(*s));
    EXPECT_EQ(vidid::theme_for_context(h.context()),
              vidid::derive_theme_from_visuals(*gui::style(h.context())));
}

TEST(KitTheme, ControlAndMenuStyles) {
    const KitTheme t = vidid::dark_theme();
    gui::Style c = gui::Style::dark();
    vidid::style_from_theme(t, c, false);
    // Has to be copied before the next call, so that the menu part starts from the plain themed
    // style and not from one already adjusted for controls.
    gui::Style m = c;
    vidid::apply_control_style(c, t);
    const gui::Widgets& w = c.visuals.widgets;
    EXPECT_EQ(w.inactive.bg_stroke, gui::Stroke{});
    EXPECT_EQ(w.open.bg_stroke, gui::Stroke{});
    // Interactive states lose their outline, but the noninteractive one keeps a border.
    EXPECT_EQ(w.noninteractive.bg_stroke, (gui::Stroke{1.0f, t.border}));
    EXPECT_EQ(w.inactive.weak_bg_fill, Color32::transparent());
    EXPECT_EQ(w.inactive.fg_stroke, (gui::Stroke{1.25f, hex(0xCDD0DA)}));
    EXPECT_EQ(w.hovered.fg_stroke.color, t.text);
    EXPECT_EQ(w.hovered.weak_bg_fill, t.subtle_fill);
    EXPECT_EQ(w.open.fg_stroke.color, t.strong_accent);
    // Controls are tighter than the theme's general widgets: radius 4 instead of 6, horizontal
    // spacing 1 instead of 8, and height 26 instead of 28.
    EXPECT_EQ(w.active.corner_radius, gui::CornerRadius::same(4));
    EXPECT_EQ(c.spacing.item_spacing, (gui::Vec2{1, 8}));
    EXPECT_EQ(c.spacing.button_padding, (gui::Vec2{7, 3}));
    EXPECT_EQ(c.spacing.interact_size.y, 26.0f);

    vidid::apply_menu_style(m, t);
    EXPECT_EQ(m.visuals.widgets.hovered.bg_stroke, gui::Stroke{});
    EXPECT_EQ(m.visuals.widgets.hovered.weak_bg_fill, t.accent_wash);
    EXPECT_EQ(m.visuals.widgets.hovered.corner_radius, gui::CornerRadius::same(3));
    EXPECT_EQ(m.visuals.menu_corner_radius, gui::CornerRadius::same(6));
    EXPECT_EQ(m.spacing.menu_width, 232.0f);
    EXPECT_EQ(m.spacing.item_spacing, (gui::Vec2{8, 2}));
    // Larger and darker than the themed popup shadow, which has offset 14, size 36 and alpha 150.
    EXPECT_EQ(m.visuals.popup_shadow,
              (gui::Shadow{{0, 18}, 44, 0, Color32::premultiplied(0, 0, 0, 168)}));
    // Applied straight to a stock style, without `style_from_theme` first: the menu shadow depends
    // on the theme passed in, with alpha 36 for light against 168 for dark.
    gui::Style lm = gui::Style::light();
    vidid::apply_menu_style(lm, vidid::light_theme());
    EXPECT_EQ(lm.visuals.popup_shadow,
              (gui::Shadow{{0, 14}, 36, 0, Color32::premultiplied(0, 0, 0, 36)}));
}

TEST(KitTheme, ControlStyleByte) {
    gui::Context ctx;
    // Nothing is stored yet, so this is the fallback value.
    EXPECT_EQ(vidid::control_style(ctx), 2);
    const gui::Id key = gui::Id::from_text(vidid::kControlStyleKey);
    ctx.memory().insert_temp(key, 7);  // an int, not the byte
    EXPECT_EQ(vidid::control_style(ctx), 2);
    // Replaces the int under the same key. The value 1 differs from the fallback 2, which shows
    // that it was really read.
    ctx.memory().insert_temp(key, vidid::ControlStyle{1});
    EXPECT_EQ(vidid::control_style(ctx), 1);
}

}  // namespace
