#pragma once
// The kit's colour scheme and the toolkit styles made from it: installed for
// a whole context, carried by a scope, and read back by every widget.
#include <cstdint>
#include <memory>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/style.hpp"
#include "gui/ui.hpp"

namespace vidid {

struct KitTheme {
    gui::Color32 background;
    gui::Color32 surface;
    gui::Color32 raised;
    gui::Color32 text;
    gui::Color32 muted_text;
    gui::Color32 border;
    gui::Color32 accent;
    gui::Color32 strong_accent;
    gui::Color32 on_accent;
    gui::Color32 accent_wash;
    gui::Color32 subtle_fill;
    gui::Color32 red;
    gui::Color32 green;
    gui::Color32 amber;
    bool reduced_motion = false;
    bool dark = true;
    bool comfortable = true;
    friend bool operator==(const KitTheme&, const KitTheme&) = default;
};

// A theme together with the style it was taken against.
struct ThemeEntry {
    std::shared_ptr<const gui::Style> style;
    KitTheme theme;
};

// Context memory key of the installed theme and the scope tag name of a
// scoped one (the tag's value is a std::shared_ptr<const ThemeEntry>).
inline constexpr const char* kThemeKey = "vidid-theme";
inline constexpr const char* kScopedThemeTag = "vidid-scoped-theme";
inline constexpr const char* kControlStyleKey = "vidid.control-style";

// The control-style byte; bit 0 selects the flat look.
using ControlStyle = std::uint8_t;

KitTheme dark_theme();
KitTheme light_theme();

// Colour operations on premultiplied colours (see theme.cpp for rounding).
gui::Color32 blend_opaque(gui::Color32 a, gui::Color32 b, float t);
gui::Color32 mix_color(gui::Color32 a, gui::Color32 b, float t);
gui::Color32 composite_over(gui::Color32 bottom, gui::Color32 top);
gui::Color32 scale_color(gui::Color32 color, float factor);
// All four channels a x (1 - t) + b x t + 0.5, truncated and clamped; t free.
gui::Color32 lerp_color(gui::Color32 a, gui::Color32 b, float t);

KitTheme derive_theme_from_visuals(const gui::Style& style);
KitTheme merge_scoped_theme(const KitTheme& theme, const gui::Style& snapshot,
                            const gui::Style& current);
KitTheme theme_for_ui(const gui::Ui& ui);
KitTheme theme_for_context(gui::Context& ctx);

void apply_theme(const KitTheme& theme, gui::Context& ctx, bool square);
void apply_theme_to_style(const KitTheme& theme, gui::Style& style);
void style_from_theme(const KitTheme& theme, gui::Style& style, bool square);
void apply_control_style(gui::Style& style, const KitTheme& theme);
void apply_menu_style(gui::Style& style, const KitTheme& theme);

ControlStyle control_style(gui::Context& ctx);

}  // namespace vidid
