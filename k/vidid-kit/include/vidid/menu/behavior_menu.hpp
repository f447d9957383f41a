#pragma once
// The piece between a menu's popup and its body: throws away the first,
// invisible measuring pass of a menu the bar has just switched to by
// hovering (so it shows at its final size in the same frame), makes the
// menu's theme the scoped theme of everything inside, applies the kit's menu
// style and the menu's aligned width, and runs the body.
#include <cstdint>
#include <functional>
#include <optional>

#include "gui/id.hpp"
#include "gui/ui.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// The bar's hover switch as it concerns one menu: the bar's hover target
// and status (1 switched at the start of this pass, 0 deferred to its end)
// when the menu's button is that target, else status 2.
struct HoverSwitch {
    std::optional<gui::Id> target;
    std::uint8_t status = 2;
    friend bool operator==(const HoverSwitch&, const HoverSwitch&) = default;
};

// A menu body with its values bound: draws the rows of the menu `scope`.
using MenuContent = std::function<void(gui::Ui&, const MenuScope&)>;

void menu_content_wrapper(gui::Ui& ui, const HoverSwitch& hover, const KitTheme& theme,
                          const MenuScope& scope, const MenuContent& content);

}  // namespace vidid
