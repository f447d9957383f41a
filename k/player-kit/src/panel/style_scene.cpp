/*
 * Draws a dial with three scene positions, a button for each scene and a style drawer underneath,
 * and edits the caller's settings from them. Scene buttons, dial clicks and dial drags all end in
 * select_scene, which loads the scene's density and effort and requests that the settings be
 * applied. A drag keeps a fractional position in the toolkit's temporary memory between frames,
 * and mood_detent turns it into a scene number. The drawer opens a popup whose submenu is handed
 * the action slot directly.
 */
#include "player_kit/panel/style_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "controls.hpp"
#include "gui/containers.hpp"
#include "gui/ui.hpp"
#include "player_kit/menus/style.hpp"
#include "vidid/menu/row.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

// Indexed by the label number of a scene row, not by the row's position, so a profile can put the
// names in another order.
constexpr std::array<std::string_view, 3> kSceneLabelKeys = {"warm", "lilt", "lift"};
constexpr gui::Color32 kWell = rgb(0x0E1B19);
constexpr float kPi = 3.14159265358979f;

// The dial's angle for a position 0..2: scene 0 upper left, 1 straight up,
// 2 upper right (screen angles, y downwards).
float dial_angle(float v) {
    // Neighbouring scenes lie 1.21 radians apart around -pi/2: 0 gives about -2.78 and 2 about
    // -0.36. The tick scale in the panel covers the same range with constants of its own, so both
    // have to change together.
    return (v - 1.0f) * 1.21f - kPi / 2.0f;
}

gui::Vec2 on_circle(gui::Vec2 c, float radius, float angle) {
    const auto a = static_cast<double>(angle);
    return {c.x + radius * static_cast<float>(base::cos_f64(a)),
            c.y + radius * static_cast<float>(base::sin_f64(a))};
}

// n indexes the profile's scenes; the callers here pass 0 to 2. Density and effort are overwritten
// with the row's values, so selecting the active scene again would discard any adjustment made to
// them since. The button and drag paths therefore compare first, while a dial click always moves
// on to another scene.
void select_scene(std::uint8_t n, const PanelContext& context, player::Settings& settings,
                  std::optional<PlayerAction>& action) {
    const player::SceneRow& row = context.profile.scenes[n];
    settings.scene = n;
    settings.density = row.density;
    settings.effort = row.effort;
    action = PlayerAction::plain(PlayerActionTag::ApplySettings);
}

}  // namespace

std::string_view style_family_label(const vidid::TextCatalog& catalog,
                                    std::string_view style_id) noexcept {
    // Two style ids differ from their catalog keys and are translated here. Any other id serves as
    // the key unchanged.
    std::string_view key = style_id;
    if (key == "jazz") key = "swingJazz";
    if (key == "rock") key = "classicRock";
    return vidid::lookup_text(catalog, key);
}

// Clamps before rounding, so a position past an end stays on the end scene: 0.4 gives 0, 1.6 gives
// 2, and 2.7 gives 2 as well.
std::uint8_t mood_detent(float position) noexcept {
    return base::round_sat<std::uint8_t>(std::clamp(position, 0.0f, 2.0f));
}

void show_style_scene_panel(gui::Ui& ui, gui::Rect rect, const PanelContext& context,
                            player::Settings& settings, std::optional<PlayerAction>& action) {
    gui::Context& ctx = ui.ctx();
    const float left = rect.min.x + 10.0f;
    const float right = rect.max.x - 10.0f;
    const float top = rect.min.y + 5.0f;
    // The lowest 34 are kept free for the style drawer, which is placed between 31 and 7 above the
    // panel's lower edge.
    const float bottom = rect.max.y - 34.0f;
    const float w = right - left;
    const float h = bottom - top;
    // The tighter of the two directions sets the dial size. With h at 200 and w at 300 the limits
    // are 43.4 and 49.8, so the height decides.
    const float r = std::min(0.217f * h, 0.166f * w);
    const float m = (top + bottom) / 2.0f;
    const gui::Vec2 c{(left + right) / 2.0f, m + 0.13f * h};
    const gui::Color32 accent = accent_of(context);
    const vidid_studio::ControlFace face = instrument_panel_style(context);
    const gui::Painter p = ui.painter();
    // Saved before any input is handled. The dial cap is painted from it, so a scene picked in
    // this frame turns the cap in the next one.
    const std::uint8_t scene_at_start = settings.scene;

    // 1. The scale: 25 ticks, the three detents long and wide.
    for (int k = 0; k <= 24; ++k) {
        // 24 steps cover 2.42 radians, twice the scene spacing, so ticks 0, 12 and 24 fall on the
        // angles dial_angle gives for scenes 0, 1 and 2.
        const float angle = static_cast<float>(k) * 2.42f / 24.0f - 2.7807965f;
        const bool detent = k % 12 == 0;
        const float length = detent ? 0.29f * r : 0.076f * r;
        p.line_segment(on_circle(c, 1.34f * r, angle), on_circle(c, 1.34f * r - length, angle),
                       gui::Stroke{detent ? 2.0f : 0.8f, kCream});
    }

    // 2. The scene buttons.
    for (std::uint8_t i = 0; i < 3; ++i) {
        const player::SceneRow& row = context.profile.scenes[i];
        // A label number above 2 falls back to the last key instead of reading past the array.
        const std::string_view label =
            text(context, kSceneLabelKeys[std::min<std::size_t>(row.label, 2)]);
        gui::Rect box;
        if (i == 1) {
            // The parameter named rect hides the helper of the same name, hence the qualified
            // calls in this function.
            box = panel_detail::rect(left + 0.25f * w, top + 0.07f * h, right - 0.25f * w,
                                     top + 0.07f * h + 22.0f);
        } else {
            const float x = i == 0 ? c.x - 0.369f * w : c.x + 0.369f * w;
            box = panel_detail::rect(x - 0.13f * w, m - 14.5f, x + 0.13f * w, m + 10.5f);
        }
        const bool current = settings.scene == i;
        vidid_studio::paint_fitted_label(p, box, label, proportional(13.0f),
                                         current ? accent : kCream);
        const gui::Response resp =
            ui.interact(box, ui.id().with_all("scene", std::uint64_t{i}), gui::Sense::click_only());
        describe(resp, gui::AccessRole::RadioButton, std::string(label), current);
        hover_cursor(resp, gui::CursorIcon::PointingHand);
        const gui::Vec2 lamp = on_circle(c, 1.5f * r, dial_angle(static_cast<float>(i)));
        vidid_studio::paint_led(p, face.accent_color, current, lamp.x, lamp.y, 2.7f);
        // A click on the current scene is ignored, which keeps the density and effort in use.
        if (resp.clicked() && settings.scene != i) select_scene(i, context, settings, action);
    }

    // 3. The mood dial.
    const float half = 2.15f * r / 2.0f;
    const gui::Id dial_id = ui.id().with("mood-dial");
    const gui::Response dial =
        ui.interact(panel_detail::rect(c.x - half, c.y - half, c.x + half, c.y + half), dial_id,
                    gui::Sense::click_and_drag());
    const std::string_view mood = text(context, "mood");
    describe(dial, gui::AccessRole::Slider, std::string(mood), false,
             std::to_string(static_cast<unsigned>(settings.scene)));
    show_hover_text(dial, std::string(mood));
    if (dial.clicked()) {
        // Steps through the scenes in a ring: after 2 comes 0.
        select_scene(static_cast<std::uint8_t>((settings.scene + 1) % 3), context, settings,
                     action);
    }
    const gui::Id detent_id = dial_id.with("detent");
    // Each drag begins at the scene in force, not at the fraction an earlier drag left behind.
    if (dial.drag_started) ctx.memory().insert_temp(detent_id, static_cast<float>(settings.scene));
    if (dial.dragged) {
        const gui::Vec2 d = layer_pointer_delta(ui);
        float position =
            ctx.memory().get_temp<float>(detent_id).value_or(static_cast<float>(settings.scene));
        // 20 to the right or upwards moves one scene. From scene 1, three moves of 4 to the right
        // give 1.2, 1.4 and 1.6, and only the last rounds to 2; starting from the whole scene
        // number each frame would lose such small moves. The clamped position is what gets stored,
        // so turning back from an end responds at once.
        position = std::clamp(position + (d.x - d.y) / 20.0f, 0.0f, 2.0f);
        ctx.memory().insert_temp(detent_id, position);
        const std::uint8_t detent = mood_detent(position);
        if (detent != settings.scene) select_scene(detent, context, settings, action);
    }
    const auto pointer = static_cast<double>(dial_angle(static_cast<float>(scene_at_start)));
    vidid_studio::paint_knob_cap(p, face.knob_kind, face.trim_color, c.x, c.y, r,
                                 static_cast<float>(base::cos_f64(pointer)),
                                 static_cast<float>(base::sin_f64(pointer)));

    // 5. The style drawer.
    show_style_drawer(ui,
                      panel_detail::rect(rect.min.x + 10.0f, rect.max.y - 31.0f, rect.max.x - 10.0f,
                                         rect.max.y - 7.0f),
                      context, settings, action);
}

void show_style_drawer(gui::Ui& ui, gui::Rect strip, const PanelContext& context,
                       player::Settings& settings, std::optional<PlayerAction>& action) {
    const gui::Color32 accent = accent_of(context);
    const std::optional<std::string> name =
        player::take_style_name(settings, context.profile.scenes);
    const std::string_view notch = text(context, "notch");
    // Without a style name the notch text stands in for the style.
    const std::string_view style = name ? style_family_label(context.catalog, *name) : notch;

    const gui::Id id = ui.id().with("style-drawer");
    const gui::Response resp = ui.interact(strip, id, gui::Sense::click_only());
    describe(resp, gui::AccessRole::ComboBox, fmt::format("{} · {}", notch, style));
    show_hover_text(resp, std::string(text(context, "styleTip")));
    hover_cursor(resp, gui::CursorIcon::PointingHand);

    const gui::Painter p = ui.painter().with_clip(strip.expand(2.0f));
    vidid_studio::paint_recessed_well(p, strip, kWell);
    const float mid = (strip.min.y + strip.max.y) / 2.0f;
    const std::array<float, 3> grip = {4.0f, 11.0f, 7.0f};
    for (std::size_t i = 0; i < grip.size(); ++i) {
        const float x = strip.min.x + 10.0f + 3.0f * static_cast<float>(i);
        p.line_segment({x, mid - grip[i] / 2.0f}, {x, mid + grip[i] / 2.0f},
                       gui::Stroke{1.5f, accent});
    }
    const gui::Stroke chevron{1.6f, accent};
    p.line_segment({strip.max.x - 19.0f, mid - 2.0f}, {strip.max.x - 14.0f, mid + 2.0f}, chevron);
    p.line_segment({strip.max.x - 9.0f, mid - 2.0f}, {strip.max.x - 14.0f, mid + 2.0f}, chevron);
    // The inset of 23 on both sides clears the grip bars, whose last one is 16 in, and the
    // chevron, which begins 19 in from the right.
    vidid_studio::paint_fitted_label(
        p, panel_detail::rect(strip.min.x + 23.0f, strip.min.y, strip.max.x - 23.0f, strip.max.y),
        style, proportional(13.0f), accent);
    vidid_studio::paint_focus_marker(p, strip, resp, accent);

    // The popup: the toolkit's default menu look, at least 182 wide.
    gui::PopupRequest request =
        vidid::popup_from_response(resp, gui::popup_id_of(id), gui::PopupCommand::None);
    // In the frame where the drawer itself is clicked the popup ignores clicks, so that click is
    // not also taken as one that closes it. In other frames a click closes the popup.
    request.close = resp.clicked() ? gui::PopupCloseBehavior::IgnoreClicks
                                   : gui::PopupCloseBehavior::CloseOnClick;
    request.kind = gui::ScopeKind::Menu;
    request.menu = gui::MenuConfig{};
    const std::uint8_t current = current_style_index(settings);
    const vidid::TextCatalog catalog = context.catalog;
    gui::show_popup(ui, request, [&](gui::Ui& inner) {
        const float width = std::max(182.0f, strip.width());
        gui::UiBuilder b;
        b.layout = gui::Layout{gui::Direction::TopDown, gui::Align::Min, true};
        // Minimum and maximum width are equal, which fixes the menu at that width, while the
        // height is practically unlimited.
        b.min_size = {width, 0.0f};
        b.max_size = gui::Vec2{width, 1.0e9f};
        inner.scope(b, [&](gui::Ui& menu) { auto_style_submenu(menu, catalog, current, action); });
    });
}

}  // namespace player_kit
