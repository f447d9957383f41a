#pragma once
// Frames of the chord bar (and the display in its body) at 900 x 120 on the
// test layer, with hand-made drum scores of a given number of beats.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_fixture.hpp"
#include "player_kit/panel/chord_bar.hpp"

namespace chord_bar_test {

// For the 900 x 120 bar: the toggle, the chart field, the button and the
// body (B before paging; 24 less on each side with paging).
inline constexpr gui::Rect kBar{{0, 0}, {900, 120}};
inline constexpr gui::Vec2 kToggle{858.5f, 19.0f};
inline constexpr gui::Vec2 kField{300.0f, 19.0f};
inline constexpr gui::Vec2 kButton{752.5f, 19.0f};
inline constexpr gui::Rect kBody{{23, 35}, {877, 114}};
inline constexpr gui::Rect kPagedBody{{47, 35}, {853, 114}};

struct Note {
    std::uint64_t start;
    std::uint64_t end;
    std::uint8_t key;
    std::uint8_t velocity;
};

// A drum score of `beats` quarters at 960 ticks, one chord label per bar of
// four beats (the last one shorter), with the given notes.
inline std::shared_ptr<const player::Score> beats_score(std::uint64_t beats,
                                                        const std::vector<Note>& notes = {}) {
    auto score = std::make_shared<player::Score>();
    score->ticks_per_quarter = 960;
    score->length_ticks = beats * 960;
    const char* symbols[] = {"G", "D/F#", "Em", "C"};
    for (std::uint64_t bar = 0; bar * 4 < beats; ++bar) {
        score->chords.push_back({symbols[bar % 4], bar * 3840, std::min(beats, bar * 4 + 4) * 960});
    }
    for (const Note& n : notes) {
        player::ScoreEvent e;
        e.start_tick = n.start;
        e.end_tick = n.end;
        e.pitch = n.key;
        e.lane = n.key;
        e.velocity = n.velocity;
        score->events.push_back(e);
    }
    return score;
}

struct BarRig {
    gui::testing::Harness h;
    gui::Rect rect = kBar;
    player_kit::PanelContext context = panel_test::standalone_context();
    player_kit::TakeSnapshot take = panel_test::opening_take();
    std::optional<player_kit::PlayerAction> action;
    // Every frame's output, for images of frames that follow input.
    std::vector<gui::FullOutput> outputs;

    BarRig() {
        panel_test::install_fonts(h.context());
        take.settings.chart = take.chart;
        h.viewport().inner_size = {rect.max.x, rect.max.y};
    }
    gui::FullOutput frame() {
        action.reset();
        outputs.push_back(h.run([&](gui::Context& ctx) {
            gui::Ui ui = panel_test::layer_ui(ctx, rect);
            player_kit::draw_chord_bar(ui, rect, context, take, action);
        }));
        return outputs.back();
    }
    void move(gui::Vec2 p) {
        h.push(panel_test::move(p));
        frame();
    }
    void press(gui::Vec2 p, bool down, gui::PointerButton button = gui::PointerButton::Primary) {
        h.push(gui::PointerButtonEvent{p, button, down, {}});
        frame();
    }
    void click(gui::Vec2 p, gui::PointerButton button = gui::PointerButton::Primary) {
        h.push(panel_test::move(p));
        h.click(p, button);
        frame();
    }
    void key(gui::Key k) {
        h.press_key(k);
        frame();
    }
    std::vector<gui::AccessNode> nodes() { return gui::access_nodes(h.context()); }
    std::optional<gui::AccessNode> labelled(std::string_view label) {
        for (const auto& n : nodes()) {
            if (n.label == label) return n;
        }
        return std::nullopt;
    }
    std::vector<gui::ClippedShape> shapes() { return h.context().layer_shapes(panel_test::kLayer); }
};

inline player_kit::PlayerAction select(std::uint16_t first, std::uint16_t end) {
    return player_kit::PlayerAction::select_beats({1, first, end});
}
inline player_kit::PlayerAction clear_selection() {
    return player_kit::PlayerAction::select_beats({});
}
inline player_kit::PlayerAction apply_chart() {
    return player_kit::PlayerAction::plain(player_kit::PlayerActionTag::ApplyChart);
}

}  // namespace chord_bar_test
