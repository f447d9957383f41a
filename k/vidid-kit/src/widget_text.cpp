/*
 * Draws single-line text and records a matching accessibility label, because painting a galley
 * directly involves no widget call here that would record one. tooltip_text lays out and reserves
 * the space, then paint_label_galley records the node and paints.
 */
#include "widget_text.hpp"

#include <utility>

#include "gui/interact.hpp"

namespace vidid::detail {

void record_label(gui::Ui& ui, gui::Id id, std::string_view text) {
    gui::AccessNode node;
    node.id = id;
    node.role = gui::AccessRole::Label;
    node.label = std::string(text);
    node.enabled = ui.is_enabled();
    gui::record_access_node(ui.ctx(), std::move(node));
}

void paint_label_galley(gui::Ui& ui, gui::Id id, const gui::Painter& painter, gui::Vec2 pos,
                        const gui::Galley& galley, gui::Color32 colour, std::string_view text) {
    record_label(ui, id, text);
    gui::paint_galley(painter, pos, galley, colour);
}

void tooltip_text(gui::Ui& ui, std::string_view text) {
    const auto body = ui.style().text_styles.find(gui::TextStyle::Body);
    // A style without a Body entry falls back to the default font.
    const gui::FontId font = body != ui.style().text_styles.end() ? body->second : gui::FontId{};
    const gui::Galley galley = gui::layout_single_line(ui.ctx(), std::string(text), font);
    const gui::Response r = ui.allocate_exact_size(galley.size, gui::Sense::hover_only());
    // Reusing the allocation's id ties the accessibility node to the reserved area.
    paint_label_galley(ui, r.id, ui.painter(), r.rect.min, galley, ui.visuals().text_color(), text);
}

}  // namespace vidid::detail
