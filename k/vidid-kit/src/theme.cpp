/*
 * Holds the built-in palettes, the color arithmetic, and the conversion between a KitTheme and a
 * gui::Style in both directions. apply_theme builds a style from a theme, installs it, and stores
 * a ThemeEntry pairing the two in the context's temporary memory. Lookups through theme_for_ui or
 * theme_for_context then compare that stored style with the current one, so later style edits
 * carry over into the theme while untouched colors stay exact. When no entry is found, the theme
 * is derived from the style alone. The control and menu functions adjust an existing style for
 * those areas.
 */
#include "vidid/theme.hpp"

#include <limits>
#include <memory>
#include <optional>

#include "base/numeric.hpp"
#include "gui/id.hpp"

namespace vidid {
namespace {

using gui::Color32;

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0x4F5DF0 becomes 79,
// 93, 240. Higher bits are discarded by the cast.
constexpr Color32 rgb(std::uint32_t hex) {
    return Color32::opaque(static_cast<std::uint8_t>(hex >> 16),
                           static_cast<std::uint8_t>((hex >> 8) & 0xFFu),
                           static_cast<std::uint8_t>(hex & 0xFFu));
}

// Nearest integer, halves away from zero, clamped to a channel.
std::uint8_t round_channel(float v) {
    return base::round_sat<std::uint8_t>(v);
}

// v + 0.5 truncated, clamped to a channel.
std::uint8_t truncate_channel(float v) {
    return base::sat_cast<std::uint8_t>(v + 0.5f);
}

// Shared by the palettes, derive_theme_from_visuals and merge_scoped_theme, so that the accent
// wash has the same strength whichever of them computes it.
float wash_amount(bool dark) {
    return dark ? 0.14f : 0.08f;
}

// Empty until apply_theme has stored an entry under the same key.
std::optional<ThemeEntry> context_entry(gui::Context& ctx) {
    return ctx.memory().get_temp<ThemeEntry>(gui::Id::from_text(kThemeKey));
}

// A zero radius is also how apply_theme and apply_theme_to_style recognize a square style.
constexpr gui::CornerRadius kSquare{};

gui::CornerRadius radius_or_square(std::uint8_t r, bool square) {
    return square ? kSquare : gui::CornerRadius::same(r);
}

// The removal of background strokes shared by the control and menu styles.
void drop_background_strokes(gui::Style& style) {
    gui::Widgets& w = style.visuals.widgets;
    for (gui::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) {
        v->bg_stroke = gui::Stroke{0.0f, Color32::transparent()};
    }
    // Only the resting state loses its fill; the hovered, active and open states keep theirs as
    // feedback.
    w.inactive.weak_bg_fill = Color32::transparent();
}

}  // namespace

KitTheme dark_theme() {
    KitTheme t;
    t.background = rgb(0x0E0F14);
    t.surface = rgb(0x15171E);
    t.raised = rgb(0x1D202A);
    t.text = rgb(0xF4F5FA);
    t.muted_text = rgb(0x9CA2B2);
    t.border = rgb(0x2D313F);
    t.accent = rgb(0x4F5DF0);
    t.strong_accent = rgb(0x94A3FF);
    t.on_accent = rgb(0xFFFFFF);
    // Must follow surface and accent, which it reads. Red is 21 * 0.86 + 79 * 0.14 = 29.12, and
    // the whole color comes to 29, 33, 59.
    t.accent_wash = blend_opaque(t.surface, t.accent, wash_amount(true));
    t.subtle_fill = rgb(0x262A36);
    t.red = rgb(0xFA786C);
    t.green = rgb(0x34D399);
    t.amber = rgb(0xFBBF24);
    t.reduced_motion = false;
    t.dark = true;
    t.comfortable = true;
    return t;
}

KitTheme light_theme() {
    KitTheme t;
    t.background = rgb(0xF8F9FC);
    t.surface = rgb(0xF0F2F7);
    t.raised = rgb(0xFFFFFF);
    t.text = rgb(0x17191F);
    t.muted_text = rgb(0x5C616E);
    t.border = rgb(0xDFE3EC);
    t.accent = rgb(0x4353FF);
    t.strong_accent = rgb(0x3442D4);
    t.on_accent = rgb(0xFFFFFF);
    // The lighter 8% wash turns red into 240 * 0.92 + 67 * 0.08 = 226.16, so 226.
    t.accent_wash = blend_opaque(t.surface, t.accent, wash_amount(false));
    t.subtle_fill = rgb(0xE8EBF3);
    t.red = rgb(0xB91C1C);
    t.green = rgb(0x0A7248);
    t.amber = rgb(0xA44800);
    t.reduced_motion = false;
    t.dark = false;
    t.comfortable = true;
    return t;
}

// Ignores the alpha of both inputs and returns an opaque color. t is the share of b and is not
// clamped here, so callers should pass 0 to 1.
Color32 blend_opaque(Color32 a, Color32 b, float t) {
    const float u = 1.0f - t;
    const auto ch = [&](std::uint8_t x, std::uint8_t y) {
        return round_channel(static_cast<float>(x) * u + static_cast<float>(y) * t);
    };
    return Color32::opaque(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b));
}

// Unlike blend_opaque, this limits t to 0 to 1 and mixes alpha as well. Two opaque inputs
// therefore give an opaque result.
Color32 mix_color(Color32 a, Color32 b, float t) {
    // A NaN amount keeps `a`.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float u = 1.0f - t;
    const auto ch = [&](std::uint8_t x, std::uint8_t y) {
        return round_channel(static_cast<float>(y) * t + static_cast<float>(x) * u);
    };
    const std::uint8_t r = ch(a.r, b.r);
    const std::uint8_t g = ch(a.g, b.g);
    const std::uint8_t bl = ch(a.b, b.b);
    const std::uint8_t al = ch(a.a, b.a);
    if (al == 0) return Color32::transparent();
    if (al == 255) return Color32::opaque(r, g, bl);
    return Color32::from_unmultiplied(r, g, bl, al);
}

// Source-over for premultiplied colors: the top is added whole, and the bottom is weighted by what
// the top's alpha leaves free. Adding 127 before the division rounds to nearest. With bottom 200,
// top 30 and top alpha 55, k is 200, the bottom contributes 40127 / 255 = 157, and the sum is 187.
Color32 composite_over(Color32 bottom, Color32 top) {
    const unsigned k = 255u - top.a;
    const auto ch = [&](std::uint8_t b, std::uint8_t t) {
        const unsigned v = t + (static_cast<unsigned>(b) * k + 127u) / 255u;
        // The sum can pass 255 when a top channel is larger than the top's alpha, as in additive
        // colors.
        return static_cast<std::uint8_t>(v > 255u ? 255u : v);
    };
    return Color32::premultiplied(ch(bottom.r, top.r), ch(bottom.g, top.g), ch(bottom.b, top.b),
                                  ch(bottom.a, top.a));
}

// Alpha is scaled along with the color channels, as premultiplied storage requires, so the color
// fades without changing hue. A factor of 0.42 takes 255 to 107.
Color32 scale_color(Color32 color, float factor) {
    const auto ch = [&](std::uint8_t c) {
        return truncate_channel(static_cast<float>(c) * factor);
    };
    return Color32::premultiplied(ch(color.r), ch(color.g), ch(color.b), ch(color.a));
}

// Interpolates the premultiplied channels directly, alpha included. t is not limited to 0 to 1,
// though each channel is still clamped.
Color32 lerp_color(Color32 a, Color32 b, float t) {
    const float u = 1.0f - t;
    const auto ch = [&](std::uint8_t x, std::uint8_t y) {
        return truncate_channel(static_cast<float>(x) * u + static_cast<float>(y) * t);
    };
    return Color32::premultiplied(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a));
}

namespace {

// The override wins over the noninteractive widget color, and both theme comparison and derivation
// depend on this same choice.
Color32 text_of(const gui::Visuals& v) {
    return v.override_text_color ? *v.override_text_color
                                 : v.widgets.noninteractive.fg_stroke.color;
}

// Without an explicit weak color, the text color is faded by weak_text_alpha, so a change to the
// text color then changes the muted text too.
Color32 weak_text_of(const gui::Visuals& v) {
    return v.weak_text_color ? *v.weak_text_color : scale_color(text_of(v), v.weak_text_alpha);
}

}  // namespace

// Starts from the built-in palette of the matching mode, because the fields not assigned below,
// such as green, have to come from somewhere.
KitTheme derive_theme_from_visuals(const gui::Style& style) {
    const gui::Visuals& v = style.visuals;
    KitTheme t = v.dark_mode ? dark_theme() : light_theme();
    t.background = v.panel_fill;
    t.surface = composite_over(v.panel_fill, v.faint_bg_color);
    t.raised = v.window_fill;
    t.text = text_of(v);
    t.muted_text = weak_text_of(v);
    t.border = v.widgets.noninteractive.bg_stroke.color;
    t.accent = v.selection.bg_fill;
    t.strong_accent = v.hyperlink_color;
    t.on_accent = v.selection.stroke.color;
    // Uses the surface computed above, so this has to come after it.
    t.accent_wash =
        composite_over(t.surface, scale_color(v.selection.bg_fill, wash_amount(t.dark)));
    t.subtle_fill = v.widgets.hovered.weak_bg_fill;
    t.red = v.error_fg_color;
    t.amber = v.warn_fg_color;
    t.reduced_motion = style.animation_time <= 0.0f;
    // 28 is the row height style_from_theme sets for comfortable themes, against 24 for compact
    // ones, so the flag survives a round trip.
    t.comfortable = style.spacing.interact_size.y >= 28.0f;
    return t;
}

// snapshot is the style that was stored with theme, and current is the one in effect now. A field
// is replaced only when its source in the style differs between the two or when something it is
// computed from has changed. Everything else, green included, keeps the theme's own value.
KitTheme merge_scoped_theme(const KitTheme& theme, const gui::Style& snapshot,
                            const gui::Style& current) {
    const gui::Visuals& was = snapshot.visuals;
    const gui::Visuals& now = current.visuals;
    // Switching between dark and light makes the old palette unsuitable as a base, so nothing is
    // merged.
    if (was.dark_mode != now.dark_mode) return derive_theme_from_visuals(current);

    KitTheme t = theme;
    const bool panel_changed = was.panel_fill != now.panel_fill;
    const bool faint_changed = was.faint_bg_color != now.faint_bg_color;
    // A translucent faint color lets the panel show through, so a new panel fill alters the
    // surface even if the faint color stayed the same. An opaque one hides the panel, and the
    // surface is left alone.
    const bool faint_translucent = now.faint_bg_color.a < 255;
    bool surface_changed = false;
    if (panel_changed) t.background = now.panel_fill;
    if (faint_changed) {
        t.surface = composite_over(now.panel_fill, now.faint_bg_color);
        surface_changed = true;
    } else if (panel_changed && faint_translucent) {
        t.surface = composite_over(now.panel_fill, now.faint_bg_color);
    }

    if (was.window_fill != now.window_fill) t.raised = now.window_fill;
    if (text_of(was) != text_of(now)) t.text = text_of(now);
    if (weak_text_of(was) != weak_text_of(now)) t.muted_text = weak_text_of(now);
    const Color32 now_border = now.widgets.noninteractive.bg_stroke.color;
    if (was.widgets.noninteractive.bg_stroke.color != now_border) t.border = now_border;

    // The wash is mixed from surface and accent, so it is recomputed when either may have changed.
    // That is why this block comes after the surface update.
    if (surface_changed || was.selection.bg_fill != now.selection.bg_fill ||
        (panel_changed && faint_translucent)) {
        t.accent = now.selection.bg_fill;
        t.accent_wash = blend_opaque(t.surface, t.accent, wash_amount(t.dark));
    }

    if (was.hyperlink_color != now.hyperlink_color) t.strong_accent = now.hyperlink_color;
    if (was.selection.stroke.color != now.selection.stroke.color) {
        t.on_accent = now.selection.stroke.color;
    }
    const Color32 now_subtle = now.widgets.hovered.weak_bg_fill;
    if (was.widgets.hovered.weak_bg_fill != now_subtle) t.subtle_fill = now_subtle;
    if (was.error_fg_color != now.error_fg_color) t.red = now.error_fg_color;
    if (was.warn_fg_color != now.warn_fg_color) t.amber = now.warn_fg_color;
    // A NaN on either side counts as a change.
    if (!(snapshot.animation_time == current.animation_time)) {
        t.reduced_motion = current.animation_time <= 0.0f;
    }
    return t;
}

// Searches from the innermost scope outward and uses the first valid tagged entry, then the
// context's entry, then derivation. In each case the Ui's own style is the current side, so local
// style edits show up in the result.
KitTheme theme_for_ui(const gui::Ui& ui) {
    for (const gui::Scope* s = &ui.scope(); s != nullptr; s = s->parent.get()) {
        for (const auto& [name, value] : s->tags) {
            if (name != kScopedThemeTag) continue;
            // The pointer form of any_cast yields null on a type mismatch instead of throwing, so
            // a tag holding something else is skipped.
            const auto* entry = std::any_cast<std::shared_ptr<const ThemeEntry>>(&value);
            if (entry == nullptr || *entry == nullptr || (*entry)->style == nullptr) continue;
            return merge_scoped_theme((*entry)->theme, *(*entry)->style, ui.style());
        }
    }
    const std::optional<ThemeEntry> entry = context_entry(ui.ctx());
    if (entry && entry->style) return merge_scoped_theme(entry->theme, *entry->style, ui.style());
    return derive_theme_from_visuals(ui.style());
}

// The same fallback order as theme_for_ui, minus the scopes, measured against the context's style.
KitTheme theme_for_context(gui::Context& ctx) {
    const std::shared_ptr<const gui::Style> current = gui::style(ctx);
    const std::optional<ThemeEntry> entry = context_entry(ctx);
    if (entry && entry->style) return merge_scoped_theme(entry->theme, *entry->style, *current);
    return derive_theme_from_visuals(*current);
}

void style_from_theme(const KitTheme& theme, gui::Style& style, bool square) {
    const bool dark = theme.dark;
    // Saved first because the assignment below replaces all visuals, and text rendering is not
    // part of the theme.
    const gui::TextRendering rendering = style.visuals.text_rendering;
    gui::Visuals& v = style.visuals;
    v = dark ? gui::Visuals::dark() : gui::Visuals::light();
    v.text_rendering = rendering;

    v.override_text_color = theme.text;
    v.weak_text_color = theme.muted_text;
    v.text_edit_bg_color = theme.raised;
    v.faint_bg_color = theme.surface;
    v.extreme_bg_color = theme.raised;
    v.window_fill = theme.raised;
    v.panel_fill = theme.background;
    v.hyperlink_color = theme.strong_accent;
    v.selection.bg_fill = theme.accent;
    v.selection.stroke = gui::Stroke{1.0f, theme.on_accent};
    v.warn_fg_color = theme.amber;
    v.error_fg_color = theme.red;
    v.window_stroke = gui::Stroke{1.0f, theme.border};
    // Besides shaping windows, this radius records the square choice for later calls to read.
    v.window_corner_radius = radius_or_square(10, square);
    v.menu_corner_radius = radius_or_square(10, square);
    const Color32 shadow = Color32::premultiplied(0, 0, 0, dark ? 150 : 38);
    const float blur = dark ? 36.0f : 30.0f;
    v.window_shadow = gui::Shadow{{0.0f, 10.0f}, blur, 0.0f, shadow};
    v.popup_shadow = gui::Shadow{{0.0f, dark ? 14.0f : 10.0f}, blur, 0.0f, shadow};
    v.focus_stroke = gui::Stroke{1.5f, theme.strong_accent};
    v.focus_weak_stroke = gui::Stroke{1.0f, theme.muted_text};
    v.text_cursor.stroke = gui::Stroke{1.5f, theme.strong_accent};
    v.handle_shape = gui::HandleShape::Circle;
    v.slider_trailing_fill = true;

    gui::Widgets& w = v.widgets;
    w.noninteractive.bg_stroke = gui::Stroke{1.0f, theme.border};
    w.noninteractive.fg_stroke = gui::Stroke{1.0f, theme.text};
    // Otherwise the radius from the default visuals stays in place.
    if (square) w.noninteractive.corner_radius = kSquare;

    w.inactive.bg_fill = theme.surface;
    w.inactive.weak_bg_fill = blend_opaque(theme.surface, theme.subtle_fill, 0.35f);
    w.inactive.bg_stroke = gui::Stroke{1.0f, blend_opaque(theme.surface, theme.border, 0.55f)};
    w.inactive.fg_stroke = gui::Stroke{1.25f, theme.text};
    w.inactive.corner_radius = radius_or_square(6, square);

    w.hovered.bg_fill = blend_opaque(theme.surface, theme.accent, dark ? 0.14f : 0.06f);
    w.hovered.weak_bg_fill = blend_opaque(theme.raised, theme.accent, dark ? 0.14f : 0.07f);
    w.hovered.bg_stroke = gui::Stroke{1.0f, blend_opaque(theme.border, theme.accent, 0.55f)};
    w.hovered.fg_stroke = gui::Stroke{1.5f, theme.strong_accent};
    w.hovered.corner_radius = radius_or_square(6, square);
    // Zero expansion keeps a widget's painted size the same when the pointer enters it.
    w.hovered.expansion = 0.0f;

    for (gui::WidgetVisuals* s : {&w.active, &w.open}) {
        s->bg_fill = theme.accent_wash;
        s->weak_bg_fill = theme.accent_wash;
        s->bg_stroke = gui::Stroke{1.0f, theme.accent};
        s->fg_stroke = gui::Stroke{1.5f, theme.strong_accent};
        s->corner_radius = radius_or_square(6, square);
        s->expansion = 0.0f;
    }

    gui::Spacing& sp = style.spacing;
    const bool roomy = theme.comfortable;
    sp.item_spacing = roomy ? gui::Vec2{8.0f, 8.0f} : gui::Vec2{6.0f, 4.0f};
    sp.button_padding = roomy ? gui::Vec2{10.0f, 5.0f} : gui::Vec2{8.0f, 3.0f};
    sp.interact_size.y = roomy ? 28.0f : 24.0f;
    sp.icon_width = roomy ? 16.0f : 14.0f;
    sp.icon_width_inner = roomy ? 10.0f : 8.0f;
    sp.icon_spacing = roomy ? 8.0f : 6.0f;
    sp.menu_margin = gui::Margin::same(5.0f);
    sp.slider_rail_height = 3.0f;

    gui::ScrollStyle& sc = sp.scroll;
    sc.floating = true;
    sc.bar_width = 10.0f;
    sc.handle_min_length = 12.0f;
    sc.bar_inner_margin = 4.0f;
    sc.bar_outer_margin = 0.0f;
    sc.floating_width = 2.0f;
    sc.floating_allocated_width = 6.0f;
    sc.dormant_background_opacity = 1.0f;
    sc.active_background_opacity = 1.0f;
    sc.interact_background_opacity = 0.6f;
    sc.dormant_handle_opacity = 1.0f;
    sc.active_handle_opacity = 1.0f;
    sc.interact_handle_opacity = 0.6f;
    sc.foreground_color = false;

    style.interaction.tooltip_delay = 0.45f;

    if (theme.reduced_motion) {
        // derive_theme_from_visuals reads a zero animation time back as reduced motion.
        style.animation_time = 0.0f;
        style.scroll_animation = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    } else {
        style.animation_time = 0.14f;
        style.scroll_animation = {1000.0f, 0.1f, 0.3f};
    }
}

// Does nothing if the same theme and corner shape are already installed. Otherwise it builds a new
// style, installs it and remembers the pair for later lookups.
void apply_theme(const KitTheme& theme, gui::Context& ctx, bool square) {
    const std::optional<ThemeEntry> entry = context_entry(ctx);
    const std::shared_ptr<const gui::Style> current = gui::style(ctx);
    const gui::Theme wanted = theme.dark ? gui::Theme::Dark : gui::Theme::Light;
    const bool corners_square = current->visuals.window_corner_radius == kSquare;
    // The styles are compared by address, so replacing the installed object triggers a rebuild
    // even if its contents are equal.
    if (gui::theme(ctx) == wanted && corners_square == square && entry && entry->theme == theme &&
        entry->style.get() == current.get()) {
        return;
    }

    // Copying the current style preserves the settings that style_from_theme does not touch.
    auto rebuilt = std::make_shared<gui::Style>(*current);
    style_from_theme(theme, *rebuilt, square);

    // Set before gui::theme(ctx) is read below, since that call selects which theme's style gets
    // replaced.
    gui::set_theme_preference(
        ctx, theme.dark ? gui::ThemePreference::Dark : gui::ThemePreference::Light);
    const gui::TextRendering rendering = current->visuals.text_rendering;
    // Copied to all styles, so a later switch between dark and light keeps the text rendering.
    gui::all_styles_mut(ctx, [&](gui::Style& s) { s.visuals.text_rendering = rendering; });

    std::shared_ptr<const gui::Style> installed = std::move(rebuilt);
    gui::set_style_of(ctx, gui::theme(ctx), installed);
    // The entry shares the pointer that was just installed, which is what the early return above
    // compares on the next call.
    ctx.memory().insert_temp(gui::Id::from_text(kThemeKey), ThemeEntry{installed, theme});
}

// Takes the corner shape from the style itself. The argument is evaluated before the call
// overwrites that radius.
void apply_theme_to_style(const KitTheme& theme, gui::Style& style) {
    style_from_theme(theme, style, style.visuals.window_corner_radius == kSquare);
}

void apply_control_style(gui::Style& style, const KitTheme& theme) {
    drop_background_strokes(style);
    gui::Widgets& w = style.visuals.widgets;
    style.spacing.item_spacing.x = 1.0f;
    style.spacing.button_padding = {7.0f, 3.0f};
    style.spacing.interact_size.y = 26.0f;
    // Resting text sits a little over halfway from muted to full: for the dark palette, red is 156
    // * 0.44 + 244 * 0.56 = 205.28, so 205.
    w.inactive.fg_stroke.color = lerp_color(theme.muted_text, theme.text, 0.56f);
    w.hovered.fg_stroke.color = theme.text;
    w.hovered.weak_bg_fill = theme.subtle_fill;
    w.open.fg_stroke.color = theme.strong_accent;
    w.open.weak_bg_fill = theme.accent_wash;
    for (gui::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) {
        v->corner_radius = gui::CornerRadius::same(4);
    }
}

// Adjusts a style in place for menus, taking the popup colors from the theme. Values not set here,
// such as horizontal item spacing, carry over from the style passed in.
void apply_menu_style(gui::Style& style, const KitTheme& theme) {
    drop_background_strokes(style);
    gui::Visuals& v = style.visuals;
    gui::Spacing& sp = style.spacing;
    sp.interact_size.y = 28.0f;
    sp.button_padding = {8.0f, 4.0f};
    sp.item_spacing.y = 2.0f;
    sp.menu_margin = gui::Margin::same(6.0f);
    sp.menu_width = 232.0f;
    v.menu_corner_radius = gui::CornerRadius::same(6);
    v.window_fill = theme.raised;
    v.window_stroke = gui::Stroke{1.0f, theme.border};
    v.popup_shadow =
        theme.dark ? gui::Shadow{{0.0f, 18.0f}, 44.0f, 0.0f, Color32::premultiplied(0, 0, 0, 168)}
                   : gui::Shadow{{0.0f, 14.0f}, 36.0f, 0.0f, Color32::premultiplied(0, 0, 0, 36)};
    v.widgets.hovered.weak_bg_fill = theme.accent_wash;
    v.widgets.open.weak_bg_fill = theme.accent_wash;
    v.widgets.hovered.corner_radius = gui::CornerRadius::same(3);
}

// Falls back to ControlStyle{2} while nothing is stored under the key.
ControlStyle control_style(gui::Context& ctx) {
    return ctx.memory()
        .get_temp<ControlStyle>(gui::Id::from_text(kControlStyleKey))
        .value_or(ControlStyle{2});
}

}  // namespace vidid
