/*
 * Builds the style menu in two levels: an automatic entry with one button per group, then the
 * styles of the chosen group. The current style travels as a single byte in which kAutomaticStyle
 * stands for no fixed choice, and both levels compare against that byte to place the tick. Rows
 * hand their set_style action to the caller's slot, so nothing here changes the settings.
 */
#include "player_kit/menus/style.hpp"

#include <array>
#include <string>

#include "gui/widgets.hpp"
#include "player_kit/panel/style_scene.hpp"
#include "vidid/icons.hpp"
#include "vidid/menu/behavior_keyboard.hpp"
#include "vidid/menu/button.hpp"
#include "vidid/menu/row.hpp"

namespace player_kit {

namespace {

using arranger::StyleCategory;

// Indexed by the numeric value of the category, so a key's position matters: value 2 reads "jazz".
// Reordering the enumeration means reordering this table.
constexpr std::array<std::string_view, arranger::kStyleCategoryCount> kCategoryKeys = {
    "rock",
    "groupPop",
    "jazz",
    "blues",
    "funk",
    "groupMetal",
    "country",
    "blues_soul",
    "hip_hop_rnb",
    "electronic",
    "folk_country",
    "latin_reggae",
    "cinematic_traditional",
    "other",
};

// Display order of the group buttons, independent of the enumeration's values. A category that is
// not listed gets no button, which leaves its styles out of this menu.
constexpr std::array<StyleCategory, 10> kGroups = {
    StyleCategory::Pop,
    StyleCategory::Rock,
    StyleCategory::Metal,
    StyleCategory::BluesAndSoul,
    StyleCategory::Jazz,
    StyleCategory::HipHopAndRnB,
    StyleCategory::Electronic,
    StyleCategory::FolkAndCountry,
    StyleCategory::LatinAndReggae,
    StyleCategory::CinematicAndTraditional,
};

// Bound of the loop that turns 0 to 53 into style kinds; a kind numbered 54 or higher would not be
// offered.
constexpr std::uint8_t kStyleCount = 54;

}  // namespace

std::uint8_t current_style_index(const player::Settings& settings) noexcept {
    return settings.style ? static_cast<std::uint8_t>(*settings.style) : kAutomaticStyle;
}

// A value past the end of the table yields "other" instead of reading out of bounds.
std::string_view style_category_key(arranger::StyleCategory category) noexcept {
    const auto i = static_cast<std::size_t>(category);
    return i < kCategoryKeys.size() ? kCategoryKeys[i] : std::string_view("other");
}

std::span<const arranger::StyleCategory> style_menu_groups() noexcept {
    return kGroups;
}

void auto_style_submenu(gui::Ui& ui, const vidid::TextCatalog& catalog, std::uint8_t current_style,
                        std::optional<PlayerAction>& slot) {
    vidid::MenuRow follow =
        vidid::new_menu_row(std::string(vidid::lookup_text(catalog, "autoStyle")));
    follow.icon = static_cast<std::uint8_t>(vidid::IconKind::Refresh);
    follow.ticked = current_style == kAutomaticStyle;
    vidid::menu_item(ui, follow, PlayerAction::set_style(kAutomaticStyle), slot);
    gui::separator(ui);
    for (const StyleCategory group : kGroups) {
        // The callback takes its own copy of the catalog but only a reference to the slot, which
        // must therefore still exist when the callback runs.
        vidid::menu_button(
            ui, vidid::lookup_text(catalog, style_category_key(group)),
            [group, catalog, current_style, &slot](gui::Ui& inner, const vidid::MenuScope& scope) {
                style_menu_keyboard(inner, scope, group, catalog, current_style, slot);
            });
    }
}

void style_menu_keyboard(gui::Ui& ui, const vidid::MenuScope& scope, arranger::StyleCategory group,
                         const vidid::TextCatalog& catalog, std::uint8_t current_style,
                         std::optional<PlayerAction>& slot) {
    const vidid::MenuPassStart start = vidid::begin_menu_pass(ui, scope);
    for (std::uint8_t k = 0; k < kStyleCount; ++k) {
        const auto kind = static_cast<arranger::StyleKind>(k);
        // Filtering the whole range keeps the rows in numeric order within a group, and k stays
        // the style's own number, which is what the tick and the action need.
        if (arranger::style_kind_category(kind) != group) continue;
        vidid::MenuRow row = vidid::new_menu_row(
            std::string(style_family_label(catalog, arranger::style_kind_id(kind))));
        row.icon = static_cast<std::uint8_t>(vidid::IconKind::MusicNote);
        row.ticked = k == current_style;
        vidid::menu_item(ui, row, PlayerAction::set_style(k), slot);
    }
    // Closes the pass with the width and hint that begin_menu_pass returned, so the rows must be
    // added between the two calls.
    vidid::end_menu_pass(ui, scope, start.previous_width, start.hint);
}

}  // namespace player_kit
