#pragma once
// The pieces of the window frame both builds may use: the captions and
// colours of the title bar, the window's state flags, a held pointer button,
// and the status footer along the bottom edge. The standalone program's own
// window pieces (window description, controls, edge resizing) are in
// vidid/shell_window.hpp.
#include <cstdint>
#include <string_view>
#include <utility>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/input.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/status.hpp"
#include "vidid/text/languages.hpp"

namespace vidid {

// The window controls' captions in one language.
struct WindowControlLabels {
    std::string_view close;
    std::string_view minimize;
    std::string_view maximize;
    std::string_view restore;
    friend bool operator==(const WindowControlLabels&, const WindowControlLabels&) = default;
};

// The kit texts "window.close", "window.minimize", "window.maximize" and
// "window.restore" of `language`.
WindowControlLabels window_control_labels(Language language);

// The title bar's colours from the style in force.
struct TitleBarPalette {
    // The panel fill.
    gui::Color32 background;
    // The text colour (the override, else the non-interactive foreground).
    gui::Color32 text;
    // The weak text colour (set, else the text colour at the weak alpha).
    gui::Color32 weak_text;
    // The selection fill; the application may put its own accent here.
    gui::Color32 accent;
    // The non-interactive widgets' stroke.
    gui::Color32 border;
    friend bool operator==(const TitleBarPalette&, const TitleBarPalette&) = default;
};

TitleBarPalette title_bar_palette(gui::Context& ctx);

// Maximized, full screen (each false when the window does not say).
std::pair<bool, bool> viewport_maximized_fullscreen(gui::Context& ctx);

// Whether `button` is held in this frame.
bool pointer_button_down(gui::Context& ctx, gui::PointerButton button);

// The application's status line and the footer's own rounded-corners byte
// (1: the bottom corners are rounded while the window is neither maximized
// nor full screen).
struct StatusFooter {
    StatusLine line;
    std::uint8_t rounded_corners = 1;
};

struct StatusFooterResponse {
    // The footer panel's response.
    gui::Response panel;
    // The row's right-side region, where the caller may add its controls.
    gui::Rect meta_region;
};

// The bottom panel (29 high, identified by the line's id_salt) of the
// context of `ui`, with the theme of `ui`, showing the status row; then a
// 1-px border line along its top edge.
StatusFooterResponse show_status_footer(const StatusFooter& footer, gui::Ui& ui);

}  // namespace vidid
