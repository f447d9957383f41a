#pragma once
// The standalone player's application object: the state every panel works
// on, the audio device output and the product mark, and the two steps the
// window runner calls on the interface thread for every frame (logic first).
// Standalone only: the plug-in never references it.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cpal/output/output.hpp"
#include "gui/context.hpp"
#include "gui/texture.hpp"
#include "player_kit/app.hpp"

namespace player_kit {

struct PlayerApp {
    // Teardown order: the state (the session's worker stopped and joined
    // first), then the audio output, then the product mark.
    std::optional<gui::TextureHandle> mark;
    std::optional<cpal::AudioOutput> audio;
    PlayerState state;
    AppDescriptor descriptor;
};

// The start-up look: the interface language, the kit's and the studio
// labels' fonts, and the player's palette in its dark form.
void install_player_look(gui::Context& ctx);

// The application for a window: its look installed, a repaint waker that
// asks this context for a new frame, the state built (hosting kind 0), the
// product mark decoded from `icon_png` and the audio output started. The
// session's error text when the state cannot be built.
std::expected<std::unique_ptr<PlayerApp>, std::string> create_player_app(
    gui::Context& ctx, const AppDescriptor& descriptor, std::span<const std::uint8_t> icon_png);

// Replaces the audio output by a new one; a failure leaves none and raises
// the audio-failed flag.
void start_audio_output_for_app(PlayerApp& app);

// Once per frame, before drawing: polls the audio output and the session.
void player_logic_step(PlayerApp& app, gui::Context& ctx);

// Every drawing pass: title bar, menus and workspace, window edges.
void player_ui_step(PlayerApp& app, gui::Context& ctx);

}  // namespace player_kit
