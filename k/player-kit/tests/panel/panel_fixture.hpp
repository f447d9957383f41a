#pragma once
// Frames of the instrument-panel controls on a fixed layer: the fonts the
// program installs, the opening take's score, a harness that collects the
// shapes, actions and accessibility nodes of the pass shown.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player/session/worker.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"
#include "vidid/fonts.hpp"
#include "vidid/theme.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace panel_test {

inline const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("panel test")};

// The kit's fonts (with the CJK face it finds, as the program does) and the
// studio label faces.
inline void install_fonts(gui::Context& ctx) {
    vidid::install_kit_fonts(ctx);
    vidid_studio::install_studio_label_fonts(ctx);
}

// The score a real session on the drums profile prepares for its opening
// take (polled until the worker has recorded it, for at most two minutes).
inline std::shared_ptr<const player::Score> opening_score() {
    static const std::shared_ptr<const player::Score> score = [] {
        auto session = player::open_session(player::kDrumsProfile, player::RepaintWaker{});
        if (!session) std::abort();
        const auto start = std::chrono::steady_clock::now();
        while (!session->prepared_score()) {
            player::take_prepared_result(*session);
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) std::abort();
            std::this_thread::yield();
        }
        return session->prepared_score();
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

namespace panel_test {

// Frames of one lower-deck panel over the working settings.
struct DeckRig {
    using Panel = void (*)(gui::Ui&, gui::Rect, const player_kit::PanelContext&, player::Settings&,
                           std::optional<player_kit::PlayerAction>&);
    gui::testing::Harness h;
    Panel panel;
    gui::Rect rect;
    player_kit::PanelContext context = standalone_context();
    player::Settings settings = player::default_take_settings(player::kDrumsProfile);
    std::optional<player_kit::PlayerAction> action;

    DeckRig(Panel p, gui::Rect r) : panel(p), rect(r) { install_fonts(h.context()); }
    gui::FullOutput frame() {
        action.reset();
        return h.run([&](gui::Context& ctx) {
            gui::Ui ui = layer_ui(ctx, {{0, 0}, {800, 600}});
            panel(ui, rect, context, settings, action);
        });
    }
    void move(gui::Vec2 p) {
        h.push(panel_test::move(p));
        frame();
    }
    void press(gui::Vec2 p, bool down) {
        h.push(panel_test::press(p, down));
        frame();
    }
    void click(gui::Vec2 p) {
        h.push(panel_test::move(p));
        h.click(p);
        frame();
    }
    void idle() {
        for (int i = 0; i < 30; ++i) frame();
    }
    template <class... Salts>
    void focus(const Salts&... salts) {
        gui::request_focus(h.context(), gui::Id::from_text("panel test ui").with_all(salts...));
        frame();
    }
    void key(gui::Key k, bool shift = false) {
        gui::Modifiers m;
        m.shift = shift;
        h.press_key(k, m);
        frame();
    }
    bool applied() const {
        return action ==
               player_kit::PlayerAction::plain(player_kit::PlayerActionTag::ApplySettings);
    }
    // Two frames (the second draws the glyphs the first baked) as an image.
    std::vector<gui::FullOutput> two_frames() {
        std::vector<gui::FullOutput> frames;
        frames.push_back(frame());
        frames.push_back(frame());
        return frames;
    }
};

// The panel drawn over the kit theme's surface in the dark or the light
// look, as an image of the viewport.
inline std::vector<gui::FullOutput> deck_frames(DeckRig& rig, bool dark) {
    rig.context.dark_visuals = dark;
    const gui::Color32 surface = dark ? vidid::dark_theme().surface : vidid::light_theme().surface;
    const auto frame = [&] {
        rig.action.reset();
        return rig.h.run([&](gui::Context& ctx) {
            gui::Ui ui = layer_ui(ctx, rig.rect);
            ui.painter().rect_filled(rig.rect, {}, surface);
            rig.panel(ui, rig.rect, rig.context, rig.settings, rig.action);
        });
    };
    std::vector<gui::FullOutput> frames;
    frames.push_back(frame());
    frames.push_back(frame());
    return frames;
}

}  // namespace panel_test
