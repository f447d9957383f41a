#pragma once
// The standalone player's application object: the state every panel works
// on, the audio device output and the product mark, and the two steps the
// window runner calls on the interface thread for every frame (logic first).
// Standalone only: the plug-in never references it.
#include <array>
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
#include "window/native.hpp"

namespace player_kit {

struct PlayerApp {
    PlayerApp(std::optional<gui::TextureHandle> mark_, PlayerState state_,
              AppDescriptor descriptor_);
    // Tears down in this order: the state (the session's worker stopped and
    // joined first), then the audio output, then the product mark; last the
    // repaint callback is removed, so that no thread still holding the waker
    // reaches the interface context after the application.
    ~PlayerApp();
    PlayerApp(const PlayerApp&) = delete;
    PlayerApp& operator=(const PlayerApp&) = delete;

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

// The colour under the window: (12, 12, 12) at alpha 180, premultiplied as
// the toolkit stores colours, each byte / 255. The same in both palettes.
std::array<float, 4> player_clear_color();

// The window runner's view of the application: its logic and drawing steps
// and the clear colour. The application stores nothing of its own (the
// runner persists the interface memory), so there is nothing to save or do
// on exit.
class PlayerWindowApp final : public window::App {
  public:
    explicit PlayerWindowApp(std::unique_ptr<PlayerApp> app) : app_(std::move(app)) {}
    void logic(gui::Context& ctx) override;
    void ui(gui::Context& ctx) override;
    std::array<float, 4> clear_color() const override;
    PlayerApp& app() { return *app_; }

  private:
    std::unique_ptr<PlayerApp> app_;
};

}  // namespace player_kit
