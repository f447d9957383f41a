#pragma once
// The style menu: "Follow mood" (the automatic style) and one submenu per
// style group, each listing its group's built-in styles in index order.
// Shown as the Style submenu of the Performance menu and in the style
// drawer's popup. Choosing a row sends `SetStyle` and closes the menu.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "arranger/style/catalog.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/text/kit_texts.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

// The style byte of the automatic style.
inline constexpr std::uint8_t kAutomaticStyle = 54;

// The style byte of the working settings: the chosen style, else 54.
std::uint8_t current_style_index(const player::Settings& settings) noexcept;

// The catalog key naming a style category.
std::string_view style_category_key(arranger::StyleCategory category) noexcept;

// The ten groups of the menu in their order (no built-in style carries the
// categories blues, funk, country and other).
std::span<const arranger::StyleCategory> style_menu_groups() noexcept;

// The rows of the auto-style menu: "Follow mood", a separator and the ten
// group submenus.
void auto_style_submenu(gui::Ui& ui, const vidid::TextCatalog& catalog, std::uint8_t current_style,
                        std::optional<PlayerAction>& slot);

// The body of one group's submenu, inside the menus' keyboard protocol.
void style_menu_keyboard(gui::Ui& ui, const vidid::MenuScope& scope, arranger::StyleCategory group,
                         const vidid::TextCatalog& catalog, std::uint8_t current_style,
                         std::optional<PlayerAction>& slot);

}  // namespace player_kit
