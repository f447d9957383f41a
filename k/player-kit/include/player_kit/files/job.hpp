#pragma once
// File jobs: opening and saving performance files and exporting the current
// take as WAV or MIDI. The interface thread takes a snapshot of what a job
// needs and starts the job's own "performance-file" thread, which shows the
// file dialog itself and sends one outcome back; at most one job runs.
//
// A save or export writes a temporary file in the chosen folder
// (".output-" and six random characters, ".part"), syncs it and renames it
// over the chosen path; a failure leaves the chosen path as it was.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player/session/waker.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/files.hpp"
#include "player_kit/files/dialog.hpp"

namespace player_kit {

// Everything a job owns; moved into its thread.
struct FileJob {
    PlayerActionTag action = PlayerActionTag::Open;  // Open, Save, ExportWav or ExportMidi
    AppDescriptor descriptor;
    player::PlayerProfile profile;
    player::Document document;                   // the application's document
    std::shared_ptr<const player::Score> score;  // the prepared take; none before the first
    player::RepaintWaker waker;
    OutcomeSender sender;
    std::shared_ptr<const DialogCancel> cancel;
    std::string dialog_parent;
};

// Starts the action's job unless one is running, or (for everything but
// Open) while a take is being prepared. The status is cleared, or "failed"
// when the thread cannot start.
void start_file_job(PlayerState& state, PlayerActionTag action);

// The body of the job's thread: dialog, file work, one outcome, a repaint.
// Catches everything (a failure is an outcome).
void run_file_job(FileJob job);

// The extension a job's files carry: "virel", "wav" or "mid".
std::string_view file_job_extension(PlayerActionTag action);

// `path` with "." and `extension` appended when its last component has no
// dot after its first character.
std::string with_default_extension(std::string_view path, std::string_view extension);

// Opens a performance file's bytes: a path that is not a regular file fails
// with "Invalid performance file" before anything is read; at most
// 8,388,609 bytes are read. System errors give the system's text.
std::expected<std::string, std::string> read_performance_bytes(const std::string& path);

// Writes a file through a temporary file in its folder: `produce` fills the
// descriptor (open for reading and writing), then the file is synced, given
// the mode of the file it replaces (or 0666 less the umask) and renamed over
// `path`. On any failure the temporary file is removed and `path` untouched.
using FileProducer = std::function<std::expected<void, std::string>(int descriptor)>;
std::expected<void, std::string> replace_file_atomically(const std::string& path,
                                                         const FileProducer& produce);

}  // namespace player_kit
