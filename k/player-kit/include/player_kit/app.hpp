#pragma once
// The player's application state, which every panel and action works on,
// and the routines that keep it in step with the session: building it,
// collecting prepared takes once per frame (`poll_session`) and making a
// new, opened or undone document current.
//
// Threads: everything here runs on the interface thread. Other threads reach
// the state only through the session's slots, the file-job channel, the
// `RepaintWaker` and the shared output and hosting cells.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "player/session/document.hpp"
#include "player/session/waker.hpp"
#include "player/session/worker.hpp"
#include "player/stream.hpp"
#include "player_kit/action.hpp"
#include "player_kit/files.hpp"
#include "player_kit/history.hpp"

namespace player_kit {

// What the program's entry hands to the runner and the smoke run.
struct AppDescriptor {
    std::string display_name;
    std::string badge;                     // two letters, an en dash, two digits
    std::array<std::uint8_t, 3> accent{};  // red, green, blue; drawn opaque
    bool operator==(const AppDescriptor&) const = default;
};

// The standalone program's descriptor.
AppDescriptor standalone_descriptor();

// Whether the history is kept or emptied when a document becomes current.
enum class HistoryArgument : std::uint8_t {
    Keep,   // undo and redo
    Clear,  // a new or opened document
};

// The interface's copy of the take being edited; it runs ahead of the
// session, which accepts or refuses each edit.
struct TakeSnapshot {
    player::Settings settings;  // the working take
    std::string chart;          // the chart entry field's text
    float level = 0.85f;        // output level
    BeatSelection selection;
    std::uint8_t slot = 0;  // 0 take A, 1 take B
};

// A document waiting until the session has prepared its take.
struct PendingRestore {
    player::Document document;
    HistoryArgument history = HistoryArgument::Keep;
};

// Status keys of the player's text catalog.
inline constexpr std::string_view kStatusInvalid = "invalid";
inline constexpr std::string_view kStatusIdentical = "identical";
inline constexpr std::string_view kStatusFailed = "failed";
inline constexpr std::string_view kStatusSaved = "saved";
inline constexpr std::string_view kStatusDevice = "device";

inline constexpr float kOpeningLevel = 0.85f;

struct PlayerState {
    // A file job is running while present.
    std::optional<FileJobSlot> file_job{};
    TakeSnapshot take{};
    player::Document document{};
    History history{};  // with the merge timer ("last edit time")
    // While present the workspace is disabled and actions are dropped.
    std::optional<PendingRestore> pending_restore{};
    std::optional<PlayerAction> workspace_action{};
    std::optional<PlayerAction> menu_action{};
    AppDescriptor descriptor{};
    // The follow-host flag, read by the audio callback.
    std::shared_ptr<std::atomic<std::uint8_t>> hosting_cell{};
    std::shared_ptr<player::SharedOutputState> output{};
    player::RepaintWaker waker{};
    std::optional<std::string> status{};
    std::uint8_t hosting_kind = 0;  // 0 standalone, 1 inside a plug-in host
    bool guide_open = false;
    bool gesture = false;  // the last settings edit came from a gesture in progress
    bool play_pending = false;
    bool audio_failed = false;
    // The player's finish: 1 dark, 0 light. `ToggleFinish` inverts it; the
    // plug-in's editors install it on their first frame.
    std::uint8_t theme_choice = 1;
    // The window file dialogs are shown for ("x11:" and the window's
    // identifier in hexadecimal); empty while it is unknown.
    std::string dialog_parent{};
    // Declared last so that it is dropped first: the worker is stopped and
    // joined before anything it might still wake goes.
    player::Session session;
};

// Opens the session on the built-in profile (its first job submitted) and
// fills the state around it: the opening take, a new document, level 0.85.
// The session's error text on failure.
std::expected<PlayerState, std::string> build_app_state(const AppDescriptor& descriptor,
                                                        std::uint8_t hosting_kind,
                                                        const player::RepaintWaker& waker);

// Collects the session's outcomes and applies them (a pending restore is
// adopted on a matching prepared take and dropped otherwise; a prepared take
// becomes the current slot's take after the document is recorded in the
// history; a failure reverts the working take), then polls the file job.
void poll_session(PlayerState& state);

// Makes `document` current at once: the take snapshot, the output gain, the
// follow-host cell and the document follow it; the status is cleared and,
// with `Clear`, the history emptied.
void adopt_document(PlayerState& state, player::Document document, HistoryArgument history);

// Checks the document, submits its current take and adopts it now when the
// session had it prepared already, else once it is (pending restore). The
// document check's or the session's error text on failure.
std::expected<void, std::string> apply_loaded_performance(PlayerState& state,
                                                          player::Document document,
                                                          HistoryArgument history);

}  // namespace player_kit
