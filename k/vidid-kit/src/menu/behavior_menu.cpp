#include "vidid/menu/behavior_menu.hpp"

#include <memory>
#include <string>

namespace vidid {

void menu_content_wrapper(gui::Ui& ui, const HoverSwitch& hover, const KitTheme& theme,
                          const MenuScope& scope, const MenuContent& content) {
    gui::Context& ctx = ui.ctx();
    if (hover.status == 1 && ui.is_sizing_pass())
        ctx.request_discard("measure the newly hovered menu");

    // The popup's style already carries the menu's look; taken as the
    // theme's snapshot, the menu style applied below changes nothing that
    // would make the scoped theme differ from `theme`.
    auto entry = std::make_shared<ThemeEntry>();
    entry->style = ui.style_ptr();
    entry->theme = theme;
    auto styled = std::make_shared<gui::Style>(ui.style());
    apply_menu_style(*styled, theme);

    const float width = menu_row_width(ctx, scope.popup);
    gui::UiBuilder b;
    b.tag(kScopedThemeTag, std::shared_ptr<const ThemeEntry>(std::move(entry)));
    b.style = std::move(styled);
    b.layout = gui::Layout{gui::Direction::TopDown, gui::Align::Min, true};
    b.min_size = {width, 0.0f};
    b.max_size = gui::Vec2{width, 1.0e9f};
    ui.scope(b, [&](gui::Ui& inner) { content(inner, scope); });
}

}  // namespace vidid
