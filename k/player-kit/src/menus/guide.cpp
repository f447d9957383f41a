/*
 * Draws the floating guide window while the state's guide flag is set. A fixed table pairs the
 * text keys of each section, and every pass looks them up afresh in the catalog of the context, so
 * the table itself holds no displayed text.
 */
#include "player_kit/menus/guide.hpp"

#include <string>
#include <string_view>

#include "gui/ui.hpp"
#include "gui/widgets.hpp"
#include "gui/window.hpp"
#include "player_kit/text.hpp"

namespace player_kit {

namespace {

struct GuideEntry {
    std::string_view title;
    std::string_view body;
};

// Both members are catalog keys, and the order here is the order on screen.
constexpr GuideEntry kGuideEntries[] = {
    {"chords", "hint"}, {"manual", "press"},    {"expression", "guidePad"},
    {"take", "choose"}, {"compare", "guideAB"},
};

}  // namespace

void show_guide_window(PlayerState& state, gui::Context& ctx) {
    if (!state.guide_open) return;
    const vidid::TextCatalog catalog = player_text_catalog(ctx);
    // The window holds the address of the open flag, so the state must outlive this call.
    const gui::FloatingWindow window(std::string(vidid::lookup_text(catalog, "guide")),
                                     gui::Id::from_text(kGuideWindowId), {340.0f, 420.0f},
                                     &state.guide_open);
    window.show(ctx, [&](gui::Ui& ui) {
        gui::heading(ui, state.descriptor.display_name);
        for (const GuideEntry& e : kGuideEntries) {
            ui.add_space(8.0f);
            gui::label(ui, std::string(vidid::lookup_text(catalog, e.title)));
            gui::wrapped_label(ui, std::string(vidid::lookup_text(catalog, e.body)));
        }
    });
}

}  // namespace player_kit
