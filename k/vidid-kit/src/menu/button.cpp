/*
 * Draws a button that opens a menu, either as a row with a submenu inside another menu or as a
 * top-level button, possibly on a menu bar. menu_button first works out where it stands and
 * whether its popup was open, since both decide the look. It then draws the button, registers it,
 * turns keys and bar requests into an opening, and shows the content last. The helpers share the
 * bar's state in temporary memory: buttons are added to it, and open requests and the hover switch
 * are read from it.
 */
#include "vidid/menu/button.hpp"

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/widgets.hpp"
#include "vidid/menu/row.hpp"
#include "vidid/theme.hpp"

namespace vidid {

namespace {

bool has_menu_config(const gui::Scope& s) {
    for (const auto& [name, value] : s.tags) {
        // The pointer form of any_cast gives null for another type instead of throwing, so a tag
        // with this name but a different value does not count.
        if (name == gui::kMenuConfigTag && std::any_cast<gui::MenuConfig>(&value) != nullptr)
            return true;
    }
    return false;
}

// The nearest scope outwards that is the root, a menu or popup, or carries
// a menu configuration.
const gui::Scope& menu_root(const gui::Ui& ui) {
    const gui::Scope* s = &ui.scope();
    while (s->parent != nullptr && s->kind != gui::ScopeKind::Menu &&
           s->kind != gui::ScopeKind::Popup && !has_menu_config(*s)) {
        s = s->parent.get();
    }
    return *s;
}

gui::StyleModifier menu_style_modifier(const KitTheme& theme) {
    // The theme is captured by value because the modifier is handed on in the configuration and
    // must not refer to a local. The menu style is applied second so that it wins over the theme's
    // general settings.
    return std::make_shared<const std::function<void(gui::Style&)>>([theme](gui::Style& style) {
        apply_theme_to_style(theme, style);
        apply_menu_style(style, theme);
    });
}

// An area that is unknown or has no extent counts as not remembered.
bool has_remembered_size(gui::Context& ctx, gui::Id area) {
    const std::optional<gui::Rect> r = gui::area_rect(ctx, area);
    return r && r->width() > 0.0f && r->height() > 0.0f;
}

}  // namespace

void register_bar_button(gui::Context& ctx, gui::Id bar, const MenuRowEntry& button) {
    ctx.memory().update_temp(menu_bar_key(bar), MenuBarNavigationState{},
                             [&](MenuBarNavigationState& s) { s.buttons.push_back(button); });
}

// Clears the target when it matches, so one request opens a menu once. A request for another
// button is left for that button.
bool take_bar_open_request(gui::Context& ctx, gui::Id bar, gui::Id button) {
    bool taken = false;
    ctx.memory().modify_temp<MenuBarNavigationState>(menu_bar_key(bar),
                                                     [&](MenuBarNavigationState& s) {
                                                         if (s.open_target != button) return;
                                                         s.open_target.reset();
                                                         taken = true;
                                                     });
    return taken;
}

HoverSwitch read_bar_hover_switch(gui::Context& ctx, gui::Id bar) {
    const std::optional<MenuBarNavigationState> s =
        read_menu_bar_navigation(ctx, menu_bar_key(bar));
    if (!s) return {};
    return {s->hovered_button, s->hover_switch};
}

bool pointer_is_still(gui::Context& ctx) {
    return gui::pointer_delta(ctx) == gui::Vec2{};
}

MenuButtonResponse menu_button(gui::Ui& ui, std::string_view label, MenuContent content) {
    gui::Context& ctx = ui.ctx();
    // 1. Where the button stands.
    const KitTheme theme = theme_for_ui(ui);
    const bool in_menu = ui.in_menu();
    const gui::Scope& root = menu_root(ui);
    std::optional<gui::Id> parent;
    std::optional<gui::Id> bar;
    if (in_menu) {
        parent = root.id;
        // A menu's state carries the bar it hangs from, which lets step_menu_bar work from inside
        // a submenu.
        if (const auto state = load_menu_navigation(ctx, root.id)) bar = state->bar;
    } else if (root.kind == gui::ScopeKind::Menu) {
        bar = root.id;
    }
    // The id the button is about to take.
    const gui::Id id = gui::Ui(ui).next_auto_id();
    const gui::Id popup = in_menu ? submenu_popup_id(id) : gui::popup_id_of(id);
    const bool was_open =
        in_menu ? read_open_submenu(ctx, *parent) == popup : gui::is_popup_open(ctx, popup);

    // 2.-5. The button, drawn with the open look (a row whose submenu shows)
    // or the theme's selection colours (a top-level button whose menu is open).
    const gui::WidgetVisuals saved_inactive = ui.style().visuals.widgets.inactive;
    const gui::Selection saved_selection = ui.style().visuals.selection;
    gui::Button button;
    button.label = std::string(label);
    if (in_menu) {
        button.right_text = "\xE2\x8F\xB5";  // ⏵
        if (was_open) {
            gui::Widgets& w = ui.style_mut().visuals.widgets;
            w.inactive = w.open;
        }
    } else {
        gui::Selection& sel = ui.style_mut().visuals.selection;
        sel.bg_fill = theme.accent_wash;
        sel.stroke = gui::Stroke{1.0f, theme.strong_accent};
        if (was_open) {
            button.selected = ui.is_enabled();
        } else if (gui::window_has_focus(ctx) && gui::has_focus(ctx, id) &&
                   !gui::widget_was_hovered(ctx, id)) {
            // A focused button that is not hovered gets no fill, as the focus ring painted at the
            // end marks it.
            button.fill = gui::Color32::transparent();
        }
    }
    const gui::Response response = button.show(ui);
    {
        gui::Visuals& v = ui.style_mut().visuals;
        v.widgets.inactive = saved_inactive;
        v.selection = saved_selection;
    }

    // 7.-8. Registration with the enclosing menu or the bar.
    if (in_menu) {
        register_menu_row(ui, response);
    } else {
        // A menu must not stay open under a button that has been disabled.
        if (!response.enabled) gui::close_popup(ctx, popup);
        if (bar) register_bar_button(ctx, *bar, {response.id, response.enabled});
    }
    // Inside a menu `bar` may be set too, but requests are meant for the bar's own buttons. A
    // disabled button still uses up its request, without opening.
    const bool requested = bar && !in_menu && take_bar_open_request(ctx, *bar, response.id);

    // 9.-12. Opening from the keyboard.
    const bool clicked = response.clicked();
    // A click that did not come from pointer button 0 is treated as made from the keyboard.
    const bool keyboard_click = clicked && !response.clicked_by[0];
    bool open_now = requested && response.enabled;
    const bool from_end = menu_button_open_keys(ui, response, in_menu, open_now);
    // The mark has to be stored before the content runs. A keyboard click on an open menu is left
    // out, because that click is not an opening.
    if (open_now || (keyboard_click && !was_open)) {
        mark_menu_opened(ctx, menu_navigation_key(popup),
                         from_end ? InitialSelection::Last : InitialSelection::First);
    }
    // Does nothing for a plain click: the opening then comes from show_submenu or from the toggle
    // in popup_from_response.
    activate_menu_item_by_keyboard(ui, response, in_menu, popup, open_now);

    // 13. The menu's configuration and the bar's hover switch.
    gui::MenuConfig config;
    config.bar = false;
    config.style_modifier = menu_style_modifier(theme);
    // Only the close behaviour is inherited from the surrounding menu; the style comes from this
    // button's theme.
    if (const auto enclosing = ui.find_tag<gui::MenuConfig>(gui::kMenuConfigTag))
        config.close = enclosing->close;
    HoverSwitch hover;
    bool force_open = false;
    if (bar && !in_menu) {
        const HoverSwitch read = read_bar_hover_switch(ctx, *bar);
        if (read.target == response.id) {
            hover = {read.target, response.enabled ? read.status : std::uint8_t{2}};
            // Becomes false once the popup's area has a remembered size.
            force_open = response.enabled && read.status == 0 && !has_remembered_size(ctx, popup);
        }
    }

    // 14. The content.
    const MenuScope scope{response.id, popup, parent, bar};
    const auto wrapped = [&](gui::Ui& inner) {
        menu_content_wrapper(inner, hover, theme, scope, content);
    };
    bool shown = false;
    if (in_menu) {
        const std::optional<MenuNavigationState> sub = load_menu_navigation(ctx, popup);
        // After a submenu was left with the keyboard, a pointer resting on the row would show it
        // again. It is held shut until the pointer moves, the row is clicked or the open key is
        // pressed. The state is loaded after mark_menu_opened so that a fresh opening is seen.
        const bool held_closed =
            !open_now && !clicked && pointer_is_still(ctx) && sub && sub->left_by_keyboard;
        if (!held_closed) shown = gui::show_submenu(ui, response, popup, config, wrapped);
        // 15. A submenu opened from the keyboard stays open while the pointer rests.
        keep_keyboard_submenu_open(ui, popup, keyboard_click, was_open);
    } else {
        gui::PopupRequest request = popup_from_response(response, popup, gui::PopupCommand::None);
        // In the pass of the click itself clicks are ignored, so that the click which opens the
        // menu does not also close it.
        request.close = clicked ? gui::PopupCloseBehavior::IgnoreClicks : config.close;
        request.kind = gui::ScopeKind::Menu;
        request.menu = config;
        request.force_open = force_open;
        shown = gui::show_popup(ui, request, wrapped);
        // 16. The focus ring of a button whose menu is closed.
        if (!gui::is_popup_open(ctx, popup)) paint_menu_focus_ring(ui, response, theme, was_open);
    }
    return {response, shown};
}

}  // namespace vidid
