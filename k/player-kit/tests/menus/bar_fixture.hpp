#pragma once
// The player's menu bar in headless frames with the kit's fonts and theme:
// either over hand-set inputs or over a real player state (then through
// `show_menu_bar`, with the guide window after it). Menus are worked from
// the keyboard by widget id; what a pass showed is read back from its
// access nodes and the menus' navigation records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player_kit/app.hpp"
#include "player_kit/menus/bar.hpp"
#include "player_kit/menus/guide.hpp"
#include "vidid/fonts.hpp"
#include "vidid/vidid.hpp"

namespace player_bar_test {

struct RowView {
    std::string label;
    bool enabled = true;
    bool ticked = false;
    bool operator==(const RowView&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RowView& r) {
    return os << '{' << r.label << ' ' << r.enabled << ' ' << r.ticked << '}';
}

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

inline player_kit::MenuBarInputs ready_inputs() {
    player_kit::MenuBarInputs in;
    in.ready = true;
    in.undo_available = true;
    in.redo_available = false;
    in.beat_count = 8;
    in.ending = player_kit::ending_range(8);
    return in;
}

class Bar {
  public:
    gui::testing::Harness h;
    bool dark = true;
    player_kit::MenuBarInputs inputs = ready_inputs();
    player_kit::PlayerState* state = nullptr;
    std::optional<player_kit::PlayerAction> picked;  // inputs mode: the last pass's action
    std::function<void(gui::Context&)> after;
    std::vector<gui::FullOutput> outputs;
    std::vector<gui::AccessNode> nodes;

    explicit Bar(gui::Vec2 size = {900.0f, 560.0f}) : h(gui::ViewportInfo{size, 1.0f}) {
        vidid::install_kit_fonts(h.context());
    }

    gui::Context& ctx() { return h.context(); }

    void frame() {
        picked.reset();
        outputs.push_back(h.run([&](gui::Context& ctx) {
            const vidid::KitTheme theme = dark ? vidid::dark_theme() : vidid::light_theme();
            vidid::apply_theme(theme, ctx, false);
            gui::Ui root = gui::Ui::root(ctx);
            root.painter().rect_filled({{0, 0}, ctx.viewport().inner_size}, {}, theme.background);
            if (state != nullptr) {
                player_kit::show_menu_bar(*state, root);
                player_kit::show_guide_window(*state, ctx);
            } else {
                inputs.pending.reset();
                player_kit::show_player_menu_bar(root, inputs);
                picked = inputs.pending;
            }
            if (after) after(ctx);
        }));
        nodes = gui::access_nodes(ctx());
    }
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) frame();
    }
    void key(gui::Key k, gui::Modifiers m = {}) {
        h.press_key(k, m);
        frame();
        frames(3);
    }

    std::optional<gui::Id> node(std::string_view label) const {
        for (const gui::AccessNode& n : nodes) {
            if (n.label == label) return n.id;
        }
        return std::nullopt;
    }
    gui::Id top(std::string_view label) const {
        const std::optional<gui::Id> id = node(label);
        EXPECT_TRUE(id) << label;
        return id.value_or(gui::Id::root());
    }
    // Opens a bar menu from the keyboard (its first row takes focus).
    gui::Id open(std::string_view label) {
        const gui::Id id = top(label);
        vidid::focus_widget(ctx(), id);
        frame();
        key(gui::Key::ArrowDown);
        return gui::popup_id_of(id);
    }
    // Opens the submenu of a row of an open menu from the keyboard.
    gui::Id open_submenu(std::string_view row) {
        const gui::Id id = top(row);
        vidid::focus_widget(ctx(), id);
        frame();
        key(gui::Key::ArrowRight);
        return vidid::submenu_popup_id(id);
    }
    // Activates a row of an open menu from the keyboard.
    void activate(std::string_view row) {
        vidid::focus_widget(ctx(), top(row));
        frame();
        h.press_key(gui::Key::Enter);
        frame();
    }
    std::vector<RowView> rows(gui::Id popup) {
        std::vector<RowView> out;
        const auto nav = vidid::load_menu_navigation(ctx(), popup);
        if (!nav) return out;
        for (const vidid::MenuRowEntry& row : nav->rows) {
            for (const gui::AccessNode& n : nodes) {
                if (n.id == row.id) out.push_back({n.label, n.enabled, n.selected});
            }
        }
        return out;
    }
    std::vector<RowView> menu(std::string_view label) { return rows(open(label)); }
};

inline player_kit::PlayerState build_state(std::uint8_t hosting_kind = 0) {
    auto state = player_kit::build_app_state(player_kit::standalone_descriptor(), hosting_kind, {});
    if (!state) {
        ADD_FAILURE() << state.error();
        std::abort();
    }
    return std::move(*state);
}

inline bool busy(const player_kit::PlayerState& state) {
    return player::snapshot_session(state.session).busy;
}

// Polls as the frame does until the session is idle and nothing waits.
inline void settle(player_kit::PlayerState& state) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        player_kit::poll_session(state);
        if (!busy(state) && !state.pending_restore && !state.file_job) return;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
            ADD_FAILURE() << "the session never settled";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace player_bar_test
