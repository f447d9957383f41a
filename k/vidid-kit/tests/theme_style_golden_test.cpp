// The whole style that `style_from_theme` derives, every field, for each
// combination of dark and light, comfortable and compact, square and not:
// one text golden, so no field changes unseen.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/display.hpp"
#include "golden/golden.hpp"
#include "gui/style.hpp"
#include "vidid/theme.hpp"

namespace {

// "name value" lines; floats as their shortest round-trip text.
class StyleText {
  public:
    // Everything is appended here in call order, and the test adds its section headings to the
    // same string, so the order of the calls is the order of the golden file.
    std::string text;

    // The value is often a view of a temporary string; it lives until the call returns, and its
    // characters are copied into `text` before that.
    void line(std::string_view name, std::string_view value) {
        text += fmt::format("{} {}\n", name, value);
    }
    static std::string f(float value) { return base::display_float(value); }
    static std::string color(gui::Color32 c) {
        return fmt::format("rgba({},{},{},{})", c.r, c.g, c.b, c.a);
    }
    static std::string vec(gui::Vec2 v) { return fmt::format("({},{})", f(v.x), f(v.y)); }
    static std::string stroke(const gui::Stroke& s) {
        return fmt::format("{} {}", f(s.width), color(s.color));
    }
    // Row by row, not clockwise: the two top corners, then the two bottom ones. Swapping two
    // arguments here would change the golden with no change in the style.
    static std::string corners(const gui::CornerRadius& r) {
        return fmt::format("{},{},{},{}", r.nw, r.ne, r.sw, r.se);
    }
    // Left and right come before top and bottom, so a margin that differs only by axis still reads
    // unambiguously.
    static std::string margin(const gui::Margin& m) {
        return fmt::format("{},{},{},{}", f(m.left), f(m.right), f(m.top), f(m.bottom));
    }
    static std::string shadow(const gui::Shadow& s) {
        return fmt::format("{} blur {} spread {} {}", vec(s.offset), f(s.blur), f(s.spread),
                           color(s.color));
    }
    static std::string flag(bool b) { return b ? "true" : "false"; }
    // An unset colour prints as "none", which keeps it apart from one that is set but fully
    // transparent, "rgba(0,0,0,0)".
    static std::string maybe(const std::optional<gui::Color32>& c) {
        return c ? color(*c) : "none";
    }
    // The family kind's number indexes `kinds`, so the names must stay in the order of the
    // enumerators, and a fourth kind needs a name here before it is printed: the index is not
    // checked. The family name follows after a space only if there is one, so a nameless font
    // leaves no trailing blank.
    static std::string font(const gui::FontId& id) {
        const char* kinds[] = {"proportional", "monospace", "named"};
        return fmt::format("{} {}{}{}", f(id.size), kinds[static_cast<int>(id.family.kind)],
                           id.family.name.empty() ? "" : " ", id.family.name);
    }

    // Six lines for one interaction state, under its own prefix. `style` calls this for five
    // states, which gives thirty lines such as "visuals.widgets.hovered.bg_fill ...".
    void widget(std::string_view name, const gui::WidgetVisuals& w) {
        const auto field = [&](std::string_view part, std::string_view value) {
            line(fmt::format("visuals.widgets.{}.{}", name, part), value);
        };
        field("bg_fill", color(w.bg_fill));
        field("weak_bg_fill", color(w.weak_bg_fill));
        field("bg_stroke", stroke(w.bg_stroke));
        field("fg_stroke", stroke(w.fg_stroke));
        field("corner_radius", corners(w.corner_radius));
        field("expansion", f(w.expansion));
    }

    // Walks the style by hand, member by member, and nothing enumerates the fields: a field added
    // to `gui::Style` enters the golden only once it gets a line here. The names are the member
    // paths, so a line of a failing diff leads straight to the field.
    void style(const gui::Style& s) {
        // Indexed by the text style's enum value, both for the override and for the table below,
        // so the order must match the enumerators.
        const char* text_styles[] = {"small", "body", "monospace", "button", "heading"};
        line("override_text_style", s.override_text_style
                                        ? text_styles[static_cast<int>(*s.override_text_style)]
                                        : "none");
        line("override_font_id", s.override_font_id ? font(*s.override_font_id) : "none");
        // One line per entry, in the container's own iteration order; the golden therefore also
        // pins which text styles have a font, not just the sizes.
        for (const auto& [style, id] : s.text_styles) {
            line(fmt::format("text_styles.{}", text_styles[static_cast<int>(style)]), font(id));
        }
        const gui::Spacing& sp = s.spacing;
        line("spacing.item_spacing", vec(sp.item_spacing));
        line("spacing.window_margin", margin(sp.window_margin));
        line("spacing.button_padding", vec(sp.button_padding));
        line("spacing.menu_margin", margin(sp.menu_margin));
        line("spacing.indent", f(sp.indent));
        line("spacing.interact_size", vec(sp.interact_size));
        line("spacing.slider_width", f(sp.slider_width));
        line("spacing.slider_rail_height", f(sp.slider_rail_height));
        line("spacing.combo_width", f(sp.combo_width));
        line("spacing.text_edit_width", f(sp.text_edit_width));
        line("spacing.icon_width", f(sp.icon_width));
        line("spacing.icon_width_inner", f(sp.icon_width_inner));
        line("spacing.icon_spacing", f(sp.icon_spacing));
        line("spacing.tooltip_width", f(sp.tooltip_width));
        line("spacing.menu_width", f(sp.menu_width));
        line("spacing.menu_spacing", f(sp.menu_spacing));
        const gui::ScrollStyle& sc = sp.scroll;
        line("spacing.scroll.floating", flag(sc.floating));
        line("spacing.scroll.bar_width", f(sc.bar_width));
        line("spacing.scroll.handle_min_length", f(sc.handle_min_length));
        line("spacing.scroll.bar_inner_margin", f(sc.bar_inner_margin));
        line("spacing.scroll.bar_outer_margin", f(sc.bar_outer_margin));
        line("spacing.scroll.floating_width", f(sc.floating_width));
        line("spacing.scroll.floating_allocated_width", f(sc.floating_allocated_width));
        line("spacing.scroll.foreground_color", flag(sc.foreground_color));
        line("spacing.scroll.dormant_background_opacity", f(sc.dormant_background_opacity));
        line("spacing.scroll.active_background_opacity", f(sc.active_background_opacity));
        line("spacing.scroll.interact_background_opacity", f(sc.interact_background_opacity));
        line("spacing.scroll.dormant_handle_opacity", f(sc.dormant_handle_opacity));
        line("spacing.scroll.active_handle_opacity", f(sc.active_handle_opacity));
        line("spacing.scroll.interact_handle_opacity", f(sc.interact_handle_opacity));
        line("interaction.tooltip_delay", f(s.interaction.tooltip_delay));
        line("interaction.click_max_distance", f(s.interaction.click_max_distance));
        // Goes to `display_float` directly, so the value keeps its own type; `f` would first
        // convert it to float, which can change the digits of a wider number.
        line("interaction.double_click_max_delay",
             base::display_float(s.interaction.double_click_max_delay));
        line("interaction.selectable_labels", flag(s.interaction.selectable_labels));
        const gui::Visuals& v = s.visuals;
        line("visuals.dark_mode", flag(v.dark_mode));
        line("visuals.override_text_color", maybe(v.override_text_color));
        line("visuals.weak_text_color", maybe(v.weak_text_color));
        line("visuals.weak_text_alpha", f(v.weak_text_alpha));
        widget("noninteractive", v.widgets.noninteractive);
        widget("inactive", v.widgets.inactive);
        widget("hovered", v.widgets.hovered);
        widget("active", v.widgets.active);
        widget("open", v.widgets.open);
        line("visuals.selection.bg_fill", color(v.selection.bg_fill));
        line("visuals.selection.stroke", stroke(v.selection.stroke));
        line("visuals.hyperlink_color", color(v.hyperlink_color));
        line("visuals.faint_bg_color", color(v.faint_bg_color));
        line("visuals.extreme_bg_color", color(v.extreme_bg_color));
        line("visuals.text_edit_bg_color", maybe(v.text_edit_bg_color));
        line("visuals.code_bg_color", color(v.code_bg_color));
        line("visuals.warn_fg_color", color(v.warn_fg_color));
        line("visuals.error_fg_color", color(v.error_fg_color));
        line("visuals.window_corner_radius", corners(v.window_corner_radius));
        line("visuals.window_shadow", shadow(v.window_shadow));
        line("visuals.window_fill", color(v.window_fill));
        line("visuals.window_stroke", stroke(v.window_stroke));
        line("visuals.menu_corner_radius", corners(v.menu_corner_radius));
        line("visuals.panel_fill", color(v.panel_fill));
        line("visuals.popup_shadow", shadow(v.popup_shadow));
        line("visuals.focus_stroke", stroke(v.focus_stroke));
        line("visuals.focus_weak_stroke", stroke(v.focus_weak_stroke));
        line("visuals.focus_ring", flag(v.focus_ring));
        line("visuals.text_cursor.stroke", stroke(v.text_cursor.stroke));
        line("visuals.text_cursor.preview", flag(v.text_cursor.preview));
        line("visuals.text_cursor.blink", flag(v.text_cursor.blink));
        line("visuals.text_cursor.on_duration", f(v.text_cursor.on_duration));
        line("visuals.text_cursor.off_duration", f(v.text_cursor.off_duration));
        line("visuals.clip_rect_margin", f(v.clip_rect_margin));
        line("visuals.button_frame", flag(v.button_frame));
        line("visuals.slider_trailing_fill", flag(v.slider_trailing_fill));
        // A two-way choice: whatever is not `Circle` prints as "rect", so a further shape would
        // need its own word here to be told apart.
        line("visuals.handle_shape",
             v.handle_shape == gui::HandleShape::Circle ? "circle" : "rect");
        line("visuals.text_rendering.hinting", flag(v.text_rendering.hinting));
        line("visuals.text_rendering.subpixel_positioning",
             flag(v.text_rendering.subpixel_positioning));
        line("visuals.text_rendering.gamma", f(v.text_rendering.gamma));
        line("visuals.disabled_alpha", f(v.disabled_alpha));
        line("animation_time", f(s.animation_time));
        line("scroll_animation.points_per_second", f(s.scroll_animation.points_per_second));
        line("scroll_animation.min_duration", f(s.scroll_animation.min_duration));
        line("scroll_animation.max_duration", f(s.scroll_animation.max_duration));
    }
};

// Two modes, two densities and two corner kinds make 2 x 2 x 2 = 8 sections, all gathered in one
// `StyleText` and compared once at the end.
TEST(ThemeStyle, EveryFieldOfEveryDerivedStyleIsPinned) {
    StyleText out;
    // The nesting and the value order of these three loops fix the order of the sections: the
    // first is "dark comfortable round", the last "light compact square". Reordering them changes
    // the golden though no style has changed.
    for (const bool dark : {true, false}) {
        for (const bool comfortable : {true, false}) {
            for (const bool square : {false, true}) {
                // Built anew for each combination, so that setting `comfortable` on it cannot
                // carry over into the next one.
                vidid::KitTheme theme = dark ? vidid::dark_theme() : vidid::light_theme();
                theme.comfortable = comfortable;
                // The style the theme is derived over: the other mode's, so
                // that nothing of the start survives unseen.
                gui::Style style = dark ? gui::Style::light() : gui::Style::dark();
                // Writes into the style in place. What it leaves alone, such as `slider_width`,
                // reaches the golden with the starting style's value, so a field that stops being
                // written shows up as a diff wherever the two stock styles differ.
                vidid::style_from_theme(theme, style, square);
                // The heading has to precede the style's lines, since those do not say which
                // combination they belong to.
                out.text += fmt::format("== {} {} {}\n", dark ? "dark" : "light",
                                        comfortable ? "comfortable" : "compact",
                                        square ? "square" : "round");
                out.style(style);
            }
        }
    }
    // Compared after the loops, so one mismatch report covers all eight styles.
    EXPECT_GOLDEN("k/vidid-kit/tests/golden/theme_styles.txt", out.text);
}

}  // namespace
