#pragma once
// The building blocks of a modal card: its entrance animation, the area a
// card may take, the dimming scrim and its dismissal rule, and the card's
// shadow and edge.
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"
#include "gui/shape.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// The entrance values of one frame; settled: (1, 1, 1, 0).
struct ModalEnter {
    // Ease-out over 0.17 s.
    float fade_slow = 1.0f;
    // Ease-out over 0.13 s.
    float fade_fast = 1.0f;
    // A critically damped approach over 0.22 s.
    float settle = 1.0f;
    // Points: 12 × (1 − settle).
    float offset = 0.0f;
    friend bool operator==(const ModalEnter&, const ModalEnter&) = default;
};

// The entrance of modal `id` in this frame: it starts again after any frame
// in which the modal was not drawn. Settled at once with `no_animation` or
// reduced motion.
ModalEnter modal_enter(gui::Context& ctx, gui::Id id, bool no_animation);

// Where a card may be placed: the screen inset by up to 12 and 8 points,
// never smaller than 32 × 32.
gui::Rect modal_bounds(gui::Context& ctx);

// True when this frame's pointer input dismisses modal `id`: a click on the
// scrim outside the card, or a press outside the card on the scrim released
// outside it.
bool scrim_dismissed(gui::Context& ctx, gui::Id id, const gui::Response& scrim, gui::Rect card);

// Dims the whole window by `amount` (0 to 1).
void paint_scrim(gui::Context& ctx, gui::Ui& ui, bool dark, float amount);

// The card's drop shadow at `amount`, or an empty shape.
gui::Shape modal_card_shadow(gui::Rect card, gui::CornerRadius corner_radius, bool dark,
                             float amount);

// The card's edge stroke and, in a dark theme, its top highlight.
void paint_modal_card_edge(const gui::Painter& painter, gui::Rect card,
                           gui::CornerRadius corner_radius, const KitTheme& theme, float amount);

}  // namespace vidid
