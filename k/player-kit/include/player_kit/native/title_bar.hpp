#pragma once
// The standalone window's own title bar (the window has no system
// decorations): the product mark, name and badge, the menu bar and the
// three window controls on a 44-high top panel that moves the window when
// dragged and maximizes or restores it on a double click. Standalone only.
#include <optional>
#include <string>

#include "gui/context.hpp"
#include "gui/texture.hpp"
#include "player_kit/app.hpp"
#include "vidid/shell.hpp"

namespace player_kit {

inline constexpr const char* kTitleBarPanelId = "tarsel-window-titlebar";
inline constexpr const char* kTitleBarDragId = "tarsel-titlebar-drag";
inline constexpr float kTitleBarHeight = 44.0f;
inline constexpr float kTitleBarRowHeight = 26.0f;
inline constexpr float kTitleBarMarkSize = 27.0f;
inline constexpr std::uint8_t kTitleBarCornerRadius = 10;
// Width of the window-control strip (the style's item spacing is added).
inline constexpr float kWindowControlsWidth = 55.0f;

// What the title bar shows of the product.
struct TitleBarBrand {
    std::optional<gui::TextureHandle> mark;  // drawn 27 x 27 when present
    std::string display_name;
    std::string badge;
};

// Draws the title bar as the first top panel of the pass. `palette` carries
// the application's accent; `custom_chrome` shows the window controls and
// rounds the top corners (radius 10, square while maximized or full screen).
// The state is handed to the menu bar.
void show_title_bar(gui::Context& ctx, const vidid::TitleBarPalette& palette,
                    const vidid::WindowControlLabels& captions, bool custom_chrome,
                    const TitleBarBrand& brand, PlayerState& state);

}  // namespace player_kit
