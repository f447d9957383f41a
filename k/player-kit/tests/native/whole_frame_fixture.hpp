#pragma once
// Whole frames of the player on a headless context: the standalone window
// (title bar, menus, workspace, status footer) through `player_ui_step`, and
// the in-host arrangement (`show_menus_and_workspace` over the whole
// viewport, as the plug-in's editor draws it), rendered by the CPU renderer.
//
// The application is assembled as `create_player_app` assembles it, except
// that no audio output is ever started: a test machine may or may not have an
// audio device, and the footer must not depend on it. With no output and no
// failure the footer reads "Acoustic drums  ·  Ready" once the opening take
// is prepared, with the bar counter on the right.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player/session/waker.hpp"
#include "player_kit/app.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/native/app.hpp"
#include "player_kit/workspace.hpp"
#include "vidid/fonts.hpp"
#include "vidid/primitives/atlas.hpp"
#include "vidid/text/languages.hpp"
#include "vidid_studio/label_fonts.hpp"
#include "window_icon_asset.hpp"

namespace whole_frame {

// The standalone window's inner size, and the plug-in editor's.
inline constexpr gui::Vec2 kWindowSize{1080.0f, 694.0f};
inline constexpr gui::Vec2 kInHostSize{1080.0f, 670.0f};

// Frames drawn after the opening take is prepared before the picture is
// taken: the first lays out and bakes glyphs, the later ones settle.
inline constexpr int kSettleFrames = 4;

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

struct Look {
    vidid::Language language = vidid::Language::English;
    bool dark = true;
};

// The player's palette and the language of `look`, as the finish toggle and
// the language menu would leave them.
inline void apply_look(gui::Context& ctx, player_kit::PlayerState& state, const Look& look) {
    state.theme_choice = look.dark ? 1 : 0;
    player_kit::apply_player_theme(ctx, look.dark);
    vidid::set_active_language(ctx, look.language);
}

// Polls until the session has prepared the opening take and has nothing in
// flight (at most two minutes); false when it does not get there.
template <class Poll>
bool wait_for_opening_take(player_kit::PlayerState& state, Poll poll) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        poll();
        if (state.session.prepared_score() && !state.session.busy() && !state.file_job) return true;
        std::this_thread::yield();
    }
    return false;
}

// The standalone application on `ctx` as the window's creator makes it (the
// player's look, a waker that asks `ctx` for a frame, the state, the product
// mark from the shipped icon), with no audio output; then `look` applied.
inline std::unique_ptr<player_kit::PlayerApp> quiet_player_app(gui::Context& ctx,
                                                               const Look& look) {
    player_kit::install_player_look(ctx);
    player::RepaintWaker waker;
    player::install_repaint_callback(waker, [&ctx] { ctx.request_repaint(); });
    auto state = player_kit::build_app_state(player_kit::standalone_descriptor(), 0, waker);
    if (!state) {
        ADD_FAILURE() << state.error();
        return nullptr;
    }
    std::optional<gui::TextureHandle> mark =
        vidid::load_product_mark(ctx, "product mark", window_icon_asset::png());
    auto app = std::make_unique<player_kit::PlayerApp>(std::move(mark), std::move(*state),
                                                       player_kit::standalone_descriptor());
    apply_look(ctx, app->state, look);
    return app;
}

// The standalone window, headless: logic step then drawing step per frame.
class StandaloneRig {
  public:
    explicit StandaloneRig(const Look& look, gui::Vec2 size = kWindowSize)
        : h_(gui::ViewportInfo{size, 1.0f}), size_(size) {
        app_ = quiet_player_app(h_.context(), look);
    }
    bool ok() const { return app_ != nullptr; }
    player_kit::PlayerApp& app() { return *app_; }
    gui::testing::Harness& harness() { return h_; }

    gui::FullOutput frame() {
        player_kit::player_logic_step(*app_, h_.context());
        return h_.run([&](gui::Context& ctx) { player_kit::player_ui_step(*app_, ctx); });
    }
    bool wait_for_opening_take() {
        return whole_frame::wait_for_opening_take(
            app_->state, [&] { player_kit::player_logic_step(*app_, h_.context()); });
    }
    // The opening take prepared, then the settling frames, as one picture.
    std::optional<dovavu_zir::png::Image> settled_image() {
        if (!wait_for_opening_take()) return std::nullopt;
        std::vector<gui::FullOutput> frames;
        for (int i = 0; i < kSettleFrames; ++i) frames.push_back(frame());
        return dovavu_zir::png::render_outputs(frames, static_cast<std::uint64_t>(size_.x),
                                               static_cast<std::uint64_t>(size_.y));
    }

  private:
    gui::testing::Harness h_;
    gui::Vec2 size_;
    std::unique_ptr<player_kit::PlayerApp> app_;
};

// The in-host arrangement, headless: the state built with hosting kind 1,
// the kit's fonts and the player's palette, and per frame the session polled
// and `show_menus_and_workspace` over the whole viewport.
class InHostRig {
  public:
    explicit InHostRig(const Look& look, gui::Vec2 size = kInHostSize)
        : h_(gui::ViewportInfo{size, 1.0f}), size_(size) {
        gui::Context& ctx = h_.context();
        vidid::install_kit_fonts(ctx);
        vidid_studio::install_studio_label_fonts(ctx);
        player::RepaintWaker waker;
        player::install_repaint_callback(waker, [&ctx] { ctx.request_repaint(); });
        auto state = player_kit::build_app_state(player_kit::standalone_descriptor(), 1, waker);
        if (!state) {
            ADD_FAILURE() << state.error();
            return;
        }
        state_.emplace(std::move(*state));
        apply_look(ctx, *state_, look);
    }
    bool ok() const { return state_.has_value(); }
    player_kit::PlayerState& state() { return *state_; }

    gui::FullOutput frame() {
        player_kit::poll_session(*state_);
        return h_.run(
            [&](gui::Context& ctx) { (void)player_kit::show_menus_and_workspace(*state_, ctx); });
    }
    std::optional<dovavu_zir::png::Image> settled_image() {
        if (!whole_frame::wait_for_opening_take(*state_,
                                                [&] { player_kit::poll_session(*state_); }))
            return std::nullopt;
        std::vector<gui::FullOutput> frames;
        for (int i = 0; i < kSettleFrames; ++i) frames.push_back(frame());
        return dovavu_zir::png::render_outputs(frames, static_cast<std::uint64_t>(size_.x),
                                               static_cast<std::uint64_t>(size_.y));
    }

  private:
    gui::testing::Harness h_;
    gui::Vec2 size_;
    std::optional<player_kit::PlayerState> state_;
};

}  // namespace whole_frame
