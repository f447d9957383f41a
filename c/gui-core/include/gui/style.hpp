#pragma once
// The style a ui draws with: visuals (colours, strokes, shadows), spacing,
// interaction, motion and text styles. Styles are shared immutable values:
// a context keeps one per theme, a ui copies its style only when changed.
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/shape.hpp"

namespace gui {

class Context;

// Distances on the four sides of a rectangle, in points.
struct Margin {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    static constexpr Margin same(float m) { return {m, m, m, m}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
    Vec2 sum() const { return {left + right, top + bottom}; }
    friend bool operator==(const Margin&, const Margin&) = default;
};

struct Shadow {
    Vec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    Color32 color;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// How a widget looks in one interaction state.
struct WidgetVisuals {
    Color32 bg_fill;
    Color32 weak_bg_fill;
    Stroke bg_stroke;
    Stroke fg_stroke;
    CornerRadius corner_radius;
    // Grows the widget's frame by this much on every side.
    float expansion = 0.0f;
    friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

// The five states of a widget.
struct Widgets {
    WidgetVisuals noninteractive;
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active;
    WidgetVisuals open;
    friend bool operator==(const Widgets&, const Widgets&) = default;
};

struct Selection {
    Color32 bg_fill;
    Stroke stroke;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct TextCursorStyle {
    Stroke stroke;
    bool preview = false;
    bool blink = true;
    float on_duration = 0.5f;
    float off_duration = 0.5f;
    friend bool operator==(const TextCursorStyle&, const TextCursorStyle&) = default;
};

// How glyphs are rasterised and placed. Kept by a theme change.
struct TextRendering {
    bool hinting = true;
    bool subpixel_positioning = false;
    // Extra darkening of thin strokes (0 none).
    float gamma = 1.0f;
    friend bool operator==(const TextRendering&, const TextRendering&) = default;
};

enum class HandleShape : std::uint8_t { Circle, Rect };

struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color;
    // Weak text is the text colour at this alpha when no weak colour is set.
    float weak_text_alpha = 0.6f;
    Widgets widgets;
    Selection selection;
    Color32 hyperlink_color;
    // A background barely different from the panel (stripes, text edits).
    Color32 faint_bg_color;
    Color32 extreme_bg_color;
    std::optional<Color32> text_edit_bg_color;
    Color32 code_bg_color;
    Color32 warn_fg_color;
    Color32 error_fg_color;
    CornerRadius window_corner_radius;
    Shadow window_shadow;
    Color32 window_fill;
    Stroke window_stroke;
    CornerRadius menu_corner_radius;
    Color32 panel_fill;
    Shadow popup_shadow;
    // The two strokes of a keyboard-focus ring (strong and weak) and its switch.
    Stroke focus_stroke;
    Stroke focus_weak_stroke;
    bool focus_ring = true;
    TextCursorStyle text_cursor;
    float clip_rect_margin = 3.0f;
    bool button_frame = true;
    bool slider_trailing_fill = false;
    HandleShape handle_shape = HandleShape::Circle;
    TextRendering text_rendering;
    // Opacity at which a disabled ui paints.
    float disabled_alpha = 0.5f;

    // The stock tables.
    static Visuals dark();
    static Visuals light();

    // The text colour: the override when set, else the non-interactive
    // foreground stroke colour.
    Color32 text_color() const;
    // The weak colour when set, else the text colour at the weak alpha.
    Color32 weak_text_color_or_default() const;
    friend bool operator==(const Visuals&, const Visuals&) = default;
};

struct ScrollStyle {
    bool floating = true;
    float bar_width = 6.0f;
    float handle_min_length = 12.0f;
    float bar_inner_margin = 4.0f;
    float bar_outer_margin = 0.0f;
    float floating_width = 2.0f;
    float floating_allocated_width = 0.0f;
    bool foreground_color = true;
    float dormant_background_opacity = 0.0f;
    float active_background_opacity = 0.4f;
    float interact_background_opacity = 0.7f;
    float dormant_handle_opacity = 0.0f;
    float active_handle_opacity = 0.6f;
    float interact_handle_opacity = 1.0f;
    friend bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
};

struct Spacing {
    Vec2 item_spacing{8.0f, 3.0f};
    Margin window_margin = Margin::same(6.0f);
    Vec2 button_padding{4.0f, 1.0f};
    Margin menu_margin = Margin::same(6.0f);
    float indent = 18.0f;
    // The smallest size of an interactive widget; `y` is the interaction height.
    Vec2 interact_size{40.0f, 18.0f};
    float slider_width = 100.0f;
    float slider_rail_height = 8.0f;
    float combo_width = 100.0f;
    float text_edit_width = 280.0f;
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float tooltip_width = 500.0f;
    float menu_width = 400.0f;
    float menu_spacing = 2.0f;
    ScrollStyle scroll;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct Interaction {
    // Seconds the pointer rests on a widget before its tooltip shows.
    float tooltip_delay = 0.5f;
    // Further than this from its press the pointer makes a drag, not a click.
    float click_max_distance = 6.0f;
    // Two presses this close in time (and place) make a double click.
    double double_click_max_delay = 0.3;
    bool selectable_labels = true;
    friend bool operator==(const Interaction&, const Interaction&) = default;
};

struct ScrollAnimation {
    float points_per_second = 1000.0f;
    float min_duration = 0.1f;
    float max_duration = 0.3f;
    friend bool operator==(const ScrollAnimation&, const ScrollAnimation&) = default;
};

enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };

// A font family: the stock proportional or monospace family, or one
// registered under a name.
struct FontFamily {
    enum class Kind : std::uint8_t { Proportional, Monospace, Name };
    Kind kind = Kind::Proportional;
    std::string name;
    static FontFamily proportional() { return {}; }
    static FontFamily monospace() { return {Kind::Monospace, {}}; }
    static FontFamily named(std::string name) { return {Kind::Name, std::move(name)}; }
    friend bool operator==(const FontFamily&, const FontFamily&) = default;
    friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

struct FontId {
    float size = 14.0f;
    FontFamily family;
    friend bool operator==(const FontId&, const FontId&) = default;
};

struct Style {
    std::optional<TextStyle> override_text_style;
    // When set, every text of the ui uses this font.
    std::optional<FontId> override_font_id;
    std::map<TextStyle, FontId> text_styles;
    Spacing spacing;
    Interaction interaction;
    Visuals visuals;
    // Seconds an animation takes (0 turns animations off).
    float animation_time = 1.0f / 12.0f;
    ScrollAnimation scroll_animation;

    static Style dark();
    static Style light();
    friend bool operator==(const Style&, const Style&) = default;
};

enum class Theme : std::uint8_t { Dark, Light };
enum class ThemePreference : std::uint8_t { System, Dark, Light };

// The styles of a context. Each access takes the context's lock once.
std::shared_ptr<const Style> style(Context& ctx);
std::shared_ptr<const Style> style_of(Context& ctx, Theme theme);
void set_style_of(Context& ctx, Theme theme, std::shared_ptr<const Style> style);
// Changes both per-theme styles (each copied before it changes).
void all_styles_mut(Context& ctx, const std::function<void(Style&)>& change);
// The theme in force: the preference, or the system theme when following it.
Theme theme(Context& ctx);
ThemePreference theme_preference(Context& ctx);
void set_theme_preference(Context& ctx, ThemePreference preference);
Theme system_theme(Context& ctx);
void set_system_theme(Context& ctx, Theme theme);

}  // namespace gui
