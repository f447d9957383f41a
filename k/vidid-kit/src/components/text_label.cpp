/*
 * Lays out a piece of text, claims exactly its size in the ui, records it for assistive tools and
 * paints it if visible.
 */
#include "vidid/components/text_label.hpp"

#include <cmath>
#include <utility>

#include "gui/interact.hpp"
#include "gui/text/galley.hpp"
#include "vidid/fonts.hpp"

namespace vidid {

gui::Response text_label(gui::Ui& ui, std::string text, float size, gui::Color32 colour,
                         bool wrap) {
    gui::Context& ctx = ui.ctx();
    const gui::FontId font = ui_font_id(ui, size);
    const float width = ui.available_size().x;
    // The copy is needed because the layout call below takes the text by move, while the
    // accessibility node still needs the words.
    std::string label = text;
    // Wrapping needs a finite width; in unbounded space the text stays on one line.
    const gui::Galley galley = wrap && std::isfinite(width)
                                   ? gui::layout_wrapped(ctx, std::move(text), font, width)
                                   : gui::layout_single_line(ctx, std::move(text), font);
    const gui::Response r = ui.allocate_exact_size(galley.size, gui::Sense::hover_only());
    gui::AccessNode node;
    node.id = r.id;
    node.role = gui::AccessRole::Label;
    node.label = std::move(label);
    node.enabled = ui.is_enabled();
    gui::record_access_node(ctx, std::move(node));
    if (ui.is_rect_visible(r.rect)) gui::paint_galley(ui.painter(), r.rect.min, galley, colour);
    return r;
}

}  // namespace vidid
