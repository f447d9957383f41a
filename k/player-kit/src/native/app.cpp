#include "player_kit/native/app.hpp"

#include <atomic>
#include <utility>

#include "gui/color.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/files/dialog.hpp"
#include "player_kit/native/title_bar.hpp"
#include "player_kit/workspace.hpp"
#include "vidid/fonts.hpp"
#include "vidid/primitives/atlas.hpp"
#include "vidid/shell.hpp"
#include "vidid/shell_window.hpp"
#include "vidid/text/languages.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace player_kit {
namespace {

// The name the product mark's texture is kept under in the context.
constexpr std::string_view kMarkName = "player-product-mark";

// What the application does when its audio output is gone: no device, no
// play, no play waiting for a take.
void mark_audio_failed(PlayerApp& app) {
    app.state.audio_failed = true;
    app.state.output->playing.store(0, std::memory_order_relaxed);
    app.state.play_pending = false;
}

}  // namespace

PlayerApp::PlayerApp(std::optional<gui::TextureHandle> mark_, PlayerState state_,
                     AppDescriptor descriptor_)
    : mark(std::move(mark_)), state(std::move(state_)), descriptor(std::move(descriptor_)) {}

PlayerApp::~PlayerApp() {
    const player::RepaintWaker waker = state.waker;
    {
        // The session is the state's last member, so it goes first: its
        // worker is stopped and joined before the rest of the state.
        PlayerState dropped = std::move(state);
    }
    audio.reset();
    mark.reset();
    // The audio start-up thread may outlive the output; nothing it wakes
    // reaches the interface context from now on.
    player::install_repaint_callback(waker, {});
}

void install_player_look(gui::Context& ctx) {
    vidid::init_interface_language(ctx);
    vidid::install_kit_fonts(ctx);
    vidid_studio::install_studio_label_fonts(ctx);
    apply_player_theme(ctx, true);
}

std::expected<std::unique_ptr<PlayerApp>, std::string> create_player_app(
    gui::Context& ctx, const AppDescriptor& descriptor, std::span<const std::uint8_t> icon_png) {
    // 1.
    install_player_look(ctx);
    // 2. The context outlives the application, whose teardown removes the
    // callback again.
    const player::RepaintWaker waker;
    player::install_repaint_callback(waker, [context = &ctx] { context->request_repaint(); });
    // 3.
    auto state = build_app_state(descriptor, 0, waker);
    if (!state) {
        player::install_repaint_callback(waker, {});
        return std::unexpected(std::move(state.error()));
    }
    // 4.
    std::optional<gui::TextureHandle> mark = vidid::load_product_mark(ctx, kMarkName, icon_png);
    // 5.
    auto app = std::make_unique<PlayerApp>(std::move(mark), std::move(*state), descriptor);
    start_audio_output_for_app(*app);
    // 6.
    return app;
}

void start_audio_output_for_app(PlayerApp& app) {
    // 1. The old output's stream stops and its worker is joined first.
    app.audio.reset();
    // 2.
    auto started = cpal::start_audio_output(player::Role::drums, app.state.output, app.state.waker);
    // 3. The error text is not shown: the footer says the audio is unavailable.
    if (!started) {
        mark_audio_failed(app);
        return;
    }
    app.audio.emplace(std::move(*started));
    app.state.audio_failed = false;
}

void player_logic_step(PlayerApp& app, gui::Context& ctx) {
    (void)ctx;
    // 1.
    if (app.audio) {
        if (cpal::poll_audio_output(*app.audio, app.state.session).has_value()) {
            app.audio.reset();
            mark_audio_failed(app);
        }
    }
    // 2.
    poll_session(app.state);
}

void player_ui_step(PlayerApp& app, gui::Context& ctx) {
    // File dialogs started in this pass are shown for this window.
    app.state.dialog_parent = dialog_parent_for_window(ctx.viewport().native_window);
    // 1.
    vidid::TitleBarPalette palette = vidid::title_bar_palette(ctx);
    const auto& [r, g, b] = app.descriptor.accent;
    palette.accent = gui::Color32::opaque(r, g, b);
    // 2.
    vidid::Language language = vidid::active_language(ctx);
    if (language == vidid::Language::None) language = vidid::Language::English;
    const vidid::WindowControlLabels captions = vidid::window_control_labels(language);
    // 3.
    const TitleBarBrand brand{app.mark, app.descriptor.display_name, app.descriptor.badge};
    show_title_bar(ctx, palette, captions, true, brand, app.state);
    // 4., 5.
    const std::optional<PlayerAction> back = show_menus_and_workspace(app.state, ctx);
    if (back && back->tag == PlayerActionTag::RetryAudio) start_audio_output_for_app(app);
    // 6.
    vidid::handle_window_edge_resize(ctx);
}

std::array<float, 4> player_clear_color() {
    const gui::Color32 c = gui::Color32::from_unmultiplied(12, 12, 12, 180);
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
            static_cast<float>(c.b) / 255.0f, static_cast<float>(c.a) / 255.0f};
}

void PlayerWindowApp::logic(gui::Context& ctx) {
    player_logic_step(*app_, ctx);
}

void PlayerWindowApp::ui(gui::Context& ctx) {
    player_ui_step(*app_, ctx);
}

std::array<float, 4> PlayerWindowApp::clear_color() const {
    return player_clear_color();
}

}  // namespace player_kit
