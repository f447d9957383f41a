#pragma once
// Small widgets: a push button with an optional right-side text, labels,
// a heading and a horizontal separator. Each draws with the style of the ui
// at the call.
#include <optional>
#include <string>

#include "gui/color.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"

namespace gui {

class Ui;

// The font of a text style in a style: the override font when set, else the
// style's font for the override text style or for `text_style`.
FontId font_for(const Style& style, TextStyle text_style);

// The look of a widget for its response: non-interactive when it senses no
// clicks or drags, active while a button is down on it or it has focus,
// hovered when hovered, else inactive.
const WidgetVisuals& widget_visuals(const Style& style, const Response& response);

struct Button {
    std::string label;
    // Drawn right-aligned in the weak text colour (a shortcut, a submenu arrow).
    std::string right_text;
    // Drawn in the style's selection colours.
    bool selected = false;
    // Replaces the background fill of the look.
    std::optional<Color32> fill;

    // The button at the label's size plus the button padding (at least the
    // interaction size), as wide as the layout makes it.
    Response show(Ui& ui) const;
};

// A horizontal line across the available width in the middle of 6 points of
// room.
Response separator(Ui& ui);
// One line of body text.
Response label(Ui& ui, const std::string& text);
// One line in the heading text style.
Response heading(Ui& ui, const std::string& text);
// Body text wrapped at the available width.
Response wrapped_label(Ui& ui, const std::string& text);

}  // namespace gui
