/*
 * Joins the player's session to a plug-in: it builds the application, saves and restores its
 * document, opens render streams and runs the interface frames. Most of these functions call
 * poll_session first, so that finished work of the session is taken in before the state is read. A
 * context is set up by prepare_interface with first set, drawn by interface_frame, and handed to
 * release_interface before it is destroyed. The output level goes to the audio side through an
 * atomic in the shared output state.
 */
#include "player_kit/vst/application.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "player/session/document_file.hpp"
#include "player/session/worker.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/workspace.hpp"
#include "vidid/fonts.hpp"
#include "vidid/text/languages.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace player_kit::vst {

AppDescriptor plugin_descriptor() {
    return AppDescriptor{"Vantorelle", "VT\u201301", {0x67, 0x77, 0xFF}};
}

// The links are read from the member state, not from built, which has been moved from by then.
// This needs state to be declared before them in the class.
PluginApplication::PluginApplication(PlayerState built)
    : state(std::move(built)),
      host_link(state.output),
      follow(state.hosting_cell),
      reset_request(std::make_shared<std::atomic<bool>>(false)) {}

std::expected<std::shared_ptr<PluginApplication>, std::string> build_plugin_application() {
    auto state = build_app_state(plugin_descriptor(), 1, player::RepaintWaker{});
    if (!state) return std::unexpected(std::move(state.error()));
    return std::make_shared<PluginApplication>(std::move(*state));
}

// A value that is not finite leaves the old target in place; others are clamped, so 1.5 is stored
// as 1.0.
void store_host_level(player::SharedOutputState& link, double value) noexcept {
    if (!std::isfinite(value)) return;
    link.target_gain.store(static_cast<float>(std::clamp(value, 0.0, 1.0)),
                           std::memory_order_relaxed);
}

// True only when the session is idle and its result belongs to the latest edit: revision 4 with an
// edit counter of 5 is not ready. Waits at most app.ready_wait, and only if the session is busy.
bool wait_until_ready(PluginApplication& app) {
    PlayerState& state = app.state;
    if (state.session.busy()) {
        const auto deadline = std::chrono::steady_clock::now() + app.ready_wait;
        if (!player::wait_for_session_result(state.session, deadline)) return false;
    }
    poll_session(state);
    const player::SessionSnapshot snapshot = player::snapshot_session(state.session);
    return !snapshot.busy && snapshot.revision && *snapshot.revision == snapshot.edit_counter;
}

// Gives up the opened stream when the session does not get ready in time, so a caller receives
// only a stream whose session has caught up.
std::optional<player::RenderStream> render_engine(PluginApplication& app,
                                                  std::uint32_t sample_rate) {
    poll_session(app.state);
    auto stream = player::open_offline_render(app.state.session, sample_rate);
    if (!stream) return std::nullopt;
    if (!wait_until_ready(app)) return std::nullopt;
    return std::move(*stream);
}

std::optional<std::string> encode_state(PluginApplication& app) {
    poll_session(app.state);
    // A wait that fails is tolerated if a prepared score exists; saving stops here only when there
    // is none.
    if (app.state.session.busy() && !wait_until_ready(app) && !app.state.session.prepared_score()) {
        return std::nullopt;
    }
    auto encoded = player::encode_document(app.state.document, app.state.session.profile());
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
}

// Works on the bytes alone and touches no application, so a bad payload is refused before anything
// changes. The view carries its length, and the bytes need no terminator.
std::expected<player::Document, player::Error> decode_state_payload(
    std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto document = player::decode_document(text);
    if (!document) return std::unexpected(std::move(document.error()));
    if (auto checked = player::check_document(*document, player::kDrumsProfile); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return std::move(*document);
}

// Succeeds only if the session catches up and the document then equals the decoded one. Loading
// clears the edit history.
bool restore_state(PluginApplication& app, std::span<const std::uint8_t> bytes) {
    auto decoded = decode_state_payload(bytes);
    if (!decoded) return false;
    poll_session(app.state);
    if (!apply_loaded_performance(app.state, *decoded, HistoryArgument::Clear)) return false;
    if (!wait_until_ready(app)) return false;
    return app.state.document == *decoded;
}

void prepare_interface(PluginApplication& app, gui::Context& ctx, bool first,
                       std::uint8_t appearance) {
    if (first) {
        vidid::init_interface_language(ctx);
        vidid::install_kit_fonts(ctx);
        vidid_studio::install_studio_label_fonts(ctx);
        apply_player_theme(ctx, true);
        // The callback may run on the session's worker at any time until it
        // is taken out again (release_interface, before the context goes).
        install_repaint_callback(app.state.waker, [&ctx] { ctx.request_repaint(); });
        // Remembers which context the callback points to, for the check in release_interface.
        app.repaint_context = &ctx;
    }
    // Other values leave the current theme choice as it is.
    if (appearance == kAppearanceLight || appearance == kAppearanceDark) {
        app.state.theme_choice = appearance;
    }
    apply_player_theme(ctx, app.state.theme_choice == 1);
}

void release_interface(PluginApplication& app, const gui::Context& ctx) {
    // Releasing a context that has since been replaced must not remove the callback of the newer
    // one.
    if (app.repaint_context != &ctx) return;
    install_repaint_callback(app.state.waker, {});
    app.repaint_context = nullptr;
}

InterfaceFrameReport interface_frame(PluginApplication& app, gui::Context& ctx) {
    PlayerState& state = app.state;
    // Copied before poll_session, so changes that arrive from the session are reported along with
    // those made in the interface.
    const player::Document before = state.document;
    const float level_before = app.host_link->target_gain.load(std::memory_order_relaxed);
    poll_session(state);
    (void)show_menus_and_workspace(state, ctx);
    const player::Document& now = state.document;
    InterfaceFrameReport report;
    // Only these three fields count as a document change; the level is reported separately.
    report.document_changed = now.takes != before.takes || now.alternate != before.alternate ||
                              now.follow != before.follow;
    // A NaN on either side counts as a difference.
    report.level_differs = !(level_before == now.level);
    report.level = now.level;
    return report;
}

}  // namespace player_kit::vst
