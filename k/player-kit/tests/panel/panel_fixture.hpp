#pragma once
// Frames of the instrument-panel controls on a fixed layer: the fonts the
// program installs, the opening take's score, a harness that collects the
// shapes, actions and accessibility nodes of the pass shown.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player/session/worker.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"
#include "vidid/fonts.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace panel_test {

inline const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("panel test")};

// The kit's fonts (with the CJK face it finds, as the program does) and the
// studio label faces.
inline void install_fonts(gui::Context& ctx) {
    vidid::install_kit_fonts(ctx);
    vidid_studio::install_studio_label_fonts(ctx);
}

// The score the session prepares for the opening take of the drums profile.
inline std::shared_ptr<const player::Score> opening_score() {
    static const std::shared_ptr<const player::Score> score = [] {
        player::CompositionCache cache;
        auto prepared = player::prepare_take_score(
            player::kDrumsProfile, player::default_take_settings(player::kDrumsProfile), cache);
        if (!prepared) std::abort();
        return *prepared;
    }();
    return score;
}

// The context the standalone program builds: its descriptor, English.
inline player_kit::PanelContext standalone_context() {
    player_kit::PanelContext context;
    context.descriptor = player_kit::standalone_descriptor();
    context.status_key = "idle";
    return context;
}

inline player_kit::TakeSnapshot opening_take() {
    player_kit::TakeSnapshot take;
    take.settings = player::default_take_settings(player::kDrumsProfile);
    take.chart = std::string(player::kDrumsProfile.opening_chart);
    return take;
}

// A ui covering the viewport on the test layer.
inline gui::Ui layer_ui(gui::Context& ctx, gui::Rect rect) {
    return gui::Ui(ctx, gui::Id::from_text("panel test ui"), kLayer, rect);
}

template <class T>
std::vector<T> all_of(const std::vector<gui::ClippedShape>& shapes) {
    std::vector<T> out;
    for (const auto& s : shapes) {
        if (const T* t = std::get_if<T>(&s.shape)) out.push_back(*t);
    }
    return out;
}

inline gui::Event press(gui::Vec2 pos, bool down, gui::Modifiers modifiers = {}) {
    return gui::PointerButtonEvent{pos, gui::PointerButton::Primary, down, modifiers};
}
inline gui::Event move(gui::Vec2 pos) {
    return gui::PointerMovedEvent{pos};
}

inline const gui::AccessNode* find_node(const std::vector<gui::AccessNode>& nodes,
                                        std::string_view label) {
    for (const auto& n : nodes) {
        if (n.label == label) return &n;
    }
    return nullptr;
}

}  // namespace panel_test
