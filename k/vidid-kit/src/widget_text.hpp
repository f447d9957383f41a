#pragma once
// Small pieces the kit's widgets share: laid-out labels with their
// accessibility node, rectangle helpers and the square-corner check.
#include <string>
#include <string_view>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"

namespace vidid::detail {

// Reports a text to accessibility as a label.
void record_label(gui::Ui& ui, gui::Id id, std::string_view text);

// Paints a galley laid out by the caller and reports `text` (the whole text
// of a galley that may be cut) as a label.
void paint_label_galley(gui::Ui& ui, gui::Id id, const gui::Painter& painter, gui::Vec2 pos,
                        const gui::Galley& galley, gui::Color32 colour, std::string_view text);

// A tooltip body: the text on one row per line, in the ui's text colour.
void tooltip_text(gui::Ui& ui, std::string_view text);

inline gui::Vec2 center_of(gui::Rect r) {
    return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f};
}

inline gui::Rect intersect(gui::Rect a, gui::Rect b) {
    return {{a.min.x > b.min.x ? a.min.x : b.min.x, a.min.y > b.min.y ? a.min.y : b.min.y},
            {a.max.x < b.max.x ? a.max.x : b.max.x, a.max.y < b.max.y ? a.max.y : b.max.y}};
}

// Edges included.
inline bool contains_inclusive(gui::Rect r, gui::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// The rectangle of `size` centred on `c`.
inline gui::Rect centred_rect(gui::Vec2 c, gui::Vec2 size) {
    return {{c.x - size.x * 0.5f, c.y - size.y * 0.5f}, {c.x + size.x * 0.5f, c.y + size.y * 0.5f}};
}

// A style whose windows have square corners asks every kit widget for square
// corners.
inline bool is_square(const gui::Style& style) {
    return style.visuals.window_corner_radius == gui::CornerRadius{};
}

// Clamps to [0, 1]; NaN gives 0.
inline float clamp_unit(float t) {
    if (!(t > 0.0f)) return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

}  // namespace vidid::detail
