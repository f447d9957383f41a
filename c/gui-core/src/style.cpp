/*
 * Builds the stock dark and light styles and gives access to the pair of styles held in a
 * context's state. Each accessor fetches that shared state and holds `style_mutex` while it reads
 * or writes a slot, the preference or the system theme. Callers receive shared pointers to const
 * styles, so a change swaps the pointer in the slot and a style already handed out stays as it
 * was. Which of the two `style` returns is worked out at each call from the preference and the
 * system theme.
 */
#include "gui/style.hpp"

#include "base/numeric.hpp"
#include "state.hpp"

namespace gui {

namespace {

constexpr Color32 gray(std::uint8_t v) {
    return Color32::opaque(v, v, v);
}

// Translucent white or black at `alpha`, premultiplied.
constexpr Color32 white_alpha(std::uint8_t a) {
    return Color32::premultiplied(a, a, a, a);
}
constexpr Color32 black_alpha(std::uint8_t a) {
    // Premultiplied black has zero colour channels at any alpha, so only the alpha varies.
    return Color32::premultiplied(0, 0, 0, a);
}

// The focus ring: a light blue, strong and at half alpha.
constexpr Color32 kFocusBlue = Color32::opaque(144, 209, 255);
// Given unmultiplied, so the channels are scaled by the alpha here; 128 of 255 is about half.
constexpr Color32 kFocusBlueHalf = Color32::from_unmultiplied(144, 209, 255, 128);

}  // namespace

// Members not assigned here keep the defaults of `Visuals`. The widget states are filled by
// position: two fills, two strokes, a corner radius and a number. Neighbours of the same type
// could be swapped without a compile error.
Visuals Visuals::dark() {
    Visuals v;
    v.dark_mode = true;
    v.weak_text_alpha = 0.6f;
    v.widgets.noninteractive = {
        gray(27), gray(27), {1.0f, gray(60)}, {1.0f, gray(140)}, CornerRadius::same(2), 0.0f};
    // The empty braces leave the first stroke at its default, unlike in the other four states.
    v.widgets.inactive = {gray(60), gray(60), {}, {1.0f, gray(180)}, CornerRadius::same(2), 0.0f};
    v.widgets.hovered = {
        gray(70), gray(70), {1.0f, gray(150)}, {1.5f, gray(240)}, CornerRadius::same(3), 1.0f};
    v.widgets.active = {
        gray(55), gray(55), {1.0f, gray(255)}, {2.0f, gray(255)}, CornerRadius::same(2), 1.0f};
    v.widgets.open = {
        gray(45), gray(27), {1.0f, gray(60)}, {1.0f, gray(210)}, CornerRadius::same(2), 0.0f};
    v.selection = {Color32::opaque(0, 92, 128), {1.0f, Color32::opaque(192, 222, 255)}};
    v.hyperlink_color = Color32::opaque(90, 170, 255);
    // Translucent white lightens whatever lies beneath; the light theme uses translucent black to
    // darken instead.
    v.faint_bg_color = white_alpha(5);
    v.extreme_bg_color = gray(10);
    v.code_bg_color = gray(64);
    v.warn_fg_color = Color32::opaque(255, 143, 0);
    v.error_fg_color = Color32::opaque(255, 0, 0);
    v.window_corner_radius = CornerRadius::same(6);
    v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, black_alpha(96)};
    v.window_fill = gray(27);
    v.window_stroke = {1.0f, gray(60)};
    v.menu_corner_radius = CornerRadius::same(6);
    v.panel_fill = gray(27);
    v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, black_alpha(96)};
    v.focus_stroke = {2.0f, kFocusBlue};
    v.focus_weak_stroke = {2.0f, kFocusBlueHalf};
    v.focus_ring = true;
    v.text_cursor = {{2.0f, Color32::opaque(192, 222, 255)}, false, true, 0.5f, 0.5f};
    return v;
}

// Sets the same members as `dark()`, so a member added to one needs its counterpart here. The
// shadows use alpha 25 instead of 96.
Visuals Visuals::light() {
    Visuals v;
    v.dark_mode = false;
    v.weak_text_alpha = 0.6f;
    v.widgets.noninteractive = {
        gray(248), gray(248), {1.0f, gray(190)}, {1.0f, gray(80)}, CornerRadius::same(2), 0.0f};
    v.widgets.inactive = {gray(230), gray(230), {}, {1.0f, gray(60)}, CornerRadius::same(2), 0.0f};
    v.widgets.hovered = {
        gray(220), gray(220), {1.0f, gray(105)}, {1.5f, gray(0)}, CornerRadius::same(3), 1.0f};
    v.widgets.active = {
        gray(165), gray(165), {1.0f, gray(0)}, {2.0f, gray(0)}, CornerRadius::same(2), 1.0f};
    v.widgets.open = {
        gray(220), gray(228), {1.0f, gray(160)}, {1.0f, gray(0)}, CornerRadius::same(2), 0.0f};
    v.selection = {Color32::opaque(144, 209, 255), {1.0f, Color32::opaque(0, 83, 125)}};
    v.hyperlink_color = Color32::opaque(0, 155, 255);
    v.faint_bg_color = black_alpha(5);
    v.extreme_bg_color = gray(255);
    v.code_bg_color = gray(230);
    v.warn_fg_color = Color32::opaque(255, 100, 0);
    v.error_fg_color = Color32::opaque(255, 0, 0);
    v.window_corner_radius = CornerRadius::same(6);
    v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, black_alpha(25)};
    v.window_fill = gray(248);
    v.window_stroke = {1.0f, gray(190)};
    v.menu_corner_radius = CornerRadius::same(6);
    v.panel_fill = gray(248);
    v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, black_alpha(25)};
    v.focus_stroke = {2.0f, kFocusBlue};
    v.focus_weak_stroke = {2.0f, kFocusBlueHalf};
    v.focus_ring = true;
    v.text_cursor = {{2.0f, Color32::opaque(0, 83, 125)}, false, true, 0.5f, 0.5f};
    return v;
}

// Without an override, text takes the foreground stroke of noninteractive widgets, so changing
// that stroke recolours plain text too.
Color32 Visuals::text_color() const {
    return override_text_color ? *override_text_color : widgets.noninteractive.fg_stroke.color;
}

// An explicit weak colour wins; otherwise the text colour is faded by `weak_text_alpha`.
Color32 Visuals::weak_text_color_or_default() const {
    if (weak_text_color) return *weak_text_color;
    const Color32 t = text_color();
    const auto f = [this](std::uint8_t c) {
        return base::round_sat<std::uint8_t>(static_cast<float>(c) * weak_text_alpha);
    };
    // Colours are premultiplied, so fading scales all four channels alike. Opaque gray 140 at 0.6
    // becomes 84, 84, 84 with alpha 153.
    return {f(t.r), f(t.g), f(t.b), f(t.a)};
}

namespace {

// Both themes share these text sizes, so switching the theme changes colours but not the stock
// fonts.
Style stock(Visuals visuals) {
    Style s;
    s.text_styles = {
        {TextStyle::Small, {9.0f, FontFamily::proportional()}},
        {TextStyle::Body, {12.5f, FontFamily::proportional()}},
        {TextStyle::Monospace, {12.0f, FontFamily::monospace()}},
        {TextStyle::Button, {12.5f, FontFamily::proportional()}},
        {TextStyle::Heading, {18.0f, FontFamily::proportional()}},
    };
    s.visuals = std::move(visuals);
    return s;
}

}  // namespace

Style Style::dark() {
    return stock(Visuals::dark());
}
Style Style::light() {
    return stock(Visuals::light());
}

// The theme is resolved and the pointer copied under one lock, so both belong to the same moment.
// With the preference on System and the system theme Light, this gives the light style.
std::shared_ptr<const Style> style(Context& ctx) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    return st.theme_locked() == Theme::Dark ? st.dark_style : st.light_style;
}

std::shared_ptr<const Style> style_of(Context& ctx, Theme theme) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    return theme == Theme::Dark ? st.dark_style : st.light_style;
}

void set_style_of(Context& ctx, Theme theme, std::shared_ptr<const Style> style) {
    // A null style is ignored, which keeps both slots non-null; `all_styles_mut` dereferences them
    // unchecked.
    if (!style) return;
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    (theme == Theme::Dark ? st.dark_style : st.light_style) = std::move(style);
}

// `change` runs once per style, dark first, with the lock held. It must not call the functions
// here that take the same mutex, since a `std::mutex` can't be locked twice by one thread.
void all_styles_mut(Context& ctx, const std::function<void(Style&)>& change) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    for (auto* slot : {&st.dark_style, &st.light_style}) {
        // The change works on a copy because the current style may be shared with callers who
        // expect it to stay constant.
        auto copy = std::make_shared<Style>(**slot);
        change(*copy);
        *slot = std::move(copy);
    }
}

// Gives the resolved theme, while `theme_preference` gives the raw setting, which may be System.
Theme theme(Context& ctx) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    return st.theme_locked();
}

ThemePreference theme_preference(Context& ctx) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    return st.preference;
}

void set_theme_preference(Context& ctx, ThemePreference preference) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    st.preference = preference;
}

Theme system_theme(Context& ctx) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    return st.system;
}

// Stored even while the preference names a fixed theme; it takes effect once the preference is
// System.
void set_system_theme(Context& ctx, Theme theme) {
    detail::ContextState& st = detail::shared_state(ctx);
    std::lock_guard lock(st.style_mutex);
    st.system = theme;
}

}  // namespace gui
