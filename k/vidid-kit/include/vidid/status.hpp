#pragma once
// Status widgets: the status meter (a thin bar with caption and value text),
// the row of the window's status footer, and the identifier derivations the
// kit's widgets share.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// The identifier made from a parent identifier and a text.
gui::Id id_with_text(gui::Id parent, std::string_view text);
// The identifier made from a parent identifier and a second identifier used
// as its salt.
gui::Id hash_id_pair(gui::Id parent, gui::Id child);

struct StatusMeter {
    // Shown at the left above the bar.
    std::optional<std::string_view> caption;
    // Shown at the right above the bar, in place of the percentage.
    std::optional<std::string_view> value_text;
    // What the bar measures, for accessibility.
    std::string_view label;
    // Combined with the ui's identifier into the meter's own.
    gui::Id id = gui::Id::root();
    // Share done, 0 to 1.
    float value = 0.0f;
    // The bar's height in points.
    float height = 4.0f;
    // 0 neutral, 1 active, 2 success, 3 warning, 4 error.
    std::uint8_t kind = 0;
    // Busy motion instead of an amount, and no percentage.
    std::uint8_t busy = 0;
    // The percentage as value text when no value text is given.
    std::uint8_t show_percent = 0;
};

// The meter in the ui's layout; the response of the scope holding it.
gui::Response show_status_meter(const StatusMeter& meter, gui::Ui& ui);

// The line the status footer shows, borrowed for one frame.
struct StatusLine {
    // When present, the row's tooltip is the message, a line break and this.
    std::optional<std::string_view> detail;
    // The right side's text.
    std::optional<std::string_view> meta;
    std::string_view message;
    // Joined with " · " on the right side when `meta` is absent.
    std::span<const std::string_view> meta_parts;
    // Identifies the footer panel; with "performance" the right side.
    std::uint64_t id_salt = 0;
    // 0 none, 1 info, 2 success, 3 warning, 4 error.
    std::uint8_t tone = 0;
};

// Lays out and paints one status row in `ui`: message (with a tone pill or a
// dot) on the left, meta text on the right. Returns the row's response with
// its tooltip attached.
gui::Response status_footer_row(gui::Ui& ui, const StatusLine& line, const KitTheme& theme);

// The same row, also giving the rectangle of its right-side region.
struct StatusRow {
    gui::Response response;
    gui::Rect meta_region;
};
StatusRow status_footer_row_with_meta(gui::Ui& ui, const StatusLine& line, const KitTheme& theme);

}  // namespace vidid
