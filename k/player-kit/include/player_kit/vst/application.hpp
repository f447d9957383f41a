#pragma once
// The player application shared by one plug-in instance: the player's state
// in plug-in mode behind a poisoning mutex, and the host link, follow flag
// and reset request that processing, the parameter and the interface share
// without locks. The operations below run with the application's mutex held
// by their caller; a fault inside one poisons it, and every later caller
// then fails as its own method states.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui/context.hpp"
#include "player/error.hpp"
#include "player/session/document.hpp"
#include "player/stream.hpp"
#include "player_kit/app.hpp"
#include "vst3/com/mutex.hpp"

namespace player_kit::vst {

// The plug-in's descriptor: "Vantorelle", "VT–01", accent 0x6777FF.
AppDescriptor plugin_descriptor();

// How long an operation waits for the session to prepare a take.
inline constexpr std::chrono::milliseconds kReadyWait{20'000};

struct PluginApplication {
    vst3::PoisonMutex mutex;
    PlayerState state;  // guarded by `mutex`
    // The take-preparation wait of `wait_until_ready`.
    std::chrono::milliseconds ready_wait = kReadyWait;
    // Shared with the state: level, meter peak, host tempo, transport flag.
    std::shared_ptr<player::SharedOutputState> host_link;
    // Whether the player follows the host's transport; the state's
    // `hosting_cell`, 1 at the start.
    std::shared_ptr<std::atomic<std::uint8_t>> follow;
    // Raised on deactivation; the renderer takes it with an exchange.
    std::shared_ptr<std::atomic<bool>> reset_request;
    // The editor context whose repaint callback the state's waker holds;
    // guarded by `mutex`. Only that editor may take the callback out again.
    const gui::Context* repaint_context = nullptr;

    explicit PluginApplication(PlayerState built);
};

// Builds the player in plug-in mode (its session opened, the opening take
// submitted, a new document, level 0.85, follow on, dark theme) with a new,
// empty repaint waker. The session's error text on failure. Dropping the last
// handle stops and joins the session's worker.
std::expected<std::shared_ptr<PluginApplication>, std::string> build_plugin_application();

// The one store of the Volume parameter into the host link: a value that is
// not finite is ignored, the rest clamped to 0..1.
void store_host_level(player::SharedOutputState& link, double value) noexcept;

// What one interface frame reports for the host's edit channel.
struct InterfaceFrameReport {
    bool document_changed = false;
    bool level_differs = false;
    float level = 0.0f;  // the document's level after the frame
};

// The operations below expect the caller to hold `app.mutex`.

// Waits (at most `ready_wait`) while the session prepares a take, polls,
// and answers whether the prepared take belongs to the newest edit. A wait
// that ends without a result skips the poll and answers false.
bool wait_until_ready(PluginApplication& app);

// A render stream for `sample_rate`, attached to the session, once the
// session is ready; none for a rate outside 16000..192000 (without waiting)
// or a session that does not become ready.
std::optional<player::RenderStream> render_engine(PluginApplication& app,
                                                  std::uint32_t sample_rate);

// The current document as JSON bytes. While a take is being prepared it
// waits; none when the session then holds no prepared take at all, or when
// the document does not encode.
std::optional<std::string> encode_state(PluginApplication& app);

// A state payload as a document: the strict reader, then the document check
// against the player's profile.
std::expected<player::Document, player::Error> decode_state_payload(
    std::span<const std::uint8_t> bytes);

// Decodes and applies a document as an opened performance (history
// cleared) and answers whether the player now holds exactly that document.
// Bytes that do not decode change nothing; a false answer after applying
// undoes nothing (a pending document is still installed when its take
// arrives).
bool restore_state(PluginApplication& app, std::span<const std::uint8_t> bytes);

// The appearance argument of `prepare_interface`.
inline constexpr std::uint8_t kAppearanceLight = 0;
inline constexpr std::uint8_t kAppearanceDark = 1;
inline constexpr std::uint8_t kAppearanceNone = 2;

// Readies an editor's context before a frame (no poll). On an editor's
// first frame: the interface language (the remembered selection, else the
// system's), the kit's and the studio labels' fonts, the dark theme, and the
// context registered in the state's repaint waker in place of any earlier
// editor. Appearance 0 or 1 becomes the theme choice (2 keeps it); the
// theme of the choice is installed.
void prepare_interface(PluginApplication& app, gui::Context& ctx, bool first,
                       std::uint8_t appearance);

// Takes the repaint callback out of the waker while `ctx` is the context it
// wakes, so that the session never calls into an editor that is gone; a
// later editor's registration is left alone. The waker's lock waits for a
// callback that is running.
void release_interface(PluginApplication& app, const gui::Context& ctx);

// One pass of the player's interface over the whole viewport in the
// in-host arrangement (the session polled first), and what changed: the
// takes, the alternate or the follow member of the document, and whether
// the level before the pass (the host link's) differs from the document's
// level after it. The frame's own action (retrying the audio device) has no
// meaning inside a host and is dropped.
InterfaceFrameReport interface_frame(PluginApplication& app, gui::Context& ctx);

}  // namespace player_kit::vst
