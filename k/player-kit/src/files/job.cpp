/*
 * Carries out one file job, an open, a save or an export, on a thread of its own. start_file_job
 * gathers what the job needs from the player state and launches run_file_job, which asks for a
 * path in a dialog and then either loads a document or writes bytes. Writing goes through
 * replace_file_atomically, with produce as the callback that fills a temporary file before it
 * takes the target's name. The result goes back as a FileJobOutcome over a channel, followed by a
 * wake-up, and error texts met on the way are reduced to Failed.
 */
#include "player_kit/files/job.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include "player/parts/midi_export.hpp"
#include "player/session/document_file.hpp"
#include "player/session/worker.hpp"
#include "player_kit/files/wav.hpp"

namespace player_kit {
namespace {

constexpr std::uint32_t kExportRate = 48000;
constexpr std::string_view kNoTake = "No take";
constexpr std::string_view kInvalidFile = "Invalid performance file";

std::string system_text(int error) {
    return std::system_category().message(error);
}

// Sole owner of a file descriptor, so that each early return below closes it. Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; the error of close itself counts.
    bool close() {
        // The member becomes -1 before the close, so the destructor does not close the number
        // again even when this close reports an error. By then another thread may have been given
        // the same number.
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Loops because write may accept fewer bytes than offered: if 4 of 10 are taken, the view shrinks
// to the remaining 6. An interrupted call is repeated, and empty input succeeds without a write.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// The process's file-creation mask, from its status file; 022 when unreadable.
mode_t process_umask() {
    // Read from /proc because the umask call reports the mask only by replacing it, which would
    // briefly change it for the other threads too.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            try {
                // The digits after the six characters of "Umask:" are octal, so "0022" gives 18
                // decimal, which is 022. Text that does not parse throws and ends in the fallback.
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777u);
            } catch (...) {
                break;
            }
        }
    }
    return 022;
}

// Gives "." for "take.mid", "/" for "/take.mid" and "/music" for "/music/take.mid". The root case
// is separate because cutting at slash 0 would leave an empty string.
std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

FileJobOutcome outcome_of(FileJobOutcome::Kind kind) {
    return FileJobOutcome{kind, nullptr};
}

DialogRequest dialog_for(const FileJob& job) {
    DialogRequest request;
    request.save = job.action != PlayerActionTag::Open;
    request.title = job.descriptor.display_name;
    request.parent = job.dialog_parent;
    request.extension = std::string(file_job_extension(job.action));
    if (request.save) {
        request.proposed = job.descriptor.display_name + "." + request.extension;
    }
    return request;
}

FileJobOutcome open_file(const FileJob& job, const std::string& path) {
    auto bytes = read_performance_bytes(path);
    if (!bytes) return outcome_of(FileJobOutcome::Kind::Failed);
    auto loaded = player::load_performance_file(*bytes, job.profile);
    if (!loaded) return outcome_of(FileJobOutcome::Kind::Failed);
    return FileJobOutcome{FileJobOutcome::Kind::Opened,
                          std::make_unique<player::Document>(std::move(loaded->document))};
}

// Writes the job's content to fd without closing it, since the caller still has to set permissions
// and sync. An error returned here makes replace_file_atomically drop the temporary file and leave
// the target as it was.
std::expected<void, std::string> produce(const FileJob& job, int fd) {
    switch (job.action) {
        case PlayerActionTag::Save: {
            auto bytes = player::save_performance_file(job.document, std::nullopt, job.profile);
            if (!bytes) return std::unexpected(bytes.error().to_string());
            return write_all(fd, *bytes);
        }
        case PlayerActionTag::ExportWav: {
            if (!job.score) return std::unexpected(std::string(kNoTake));
            const player::Settings& take = job.document.takes[job.document.alternate ? 1 : 0];
            auto frames =
                export_take_wav(fd, *job.score, kExportRate, take.sound, job.document.level);
            if (!frames) return std::unexpected(frames.error());
            return {};
        }
        case PlayerActionTag::ExportMidi: {
            if (!job.score) return std::unexpected(std::string(kNoTake));
            auto bytes = player::export_take_midi(*job.score, job.descriptor.display_name);
            if (!bytes) return std::unexpected(bytes.error().to_string());
            return write_all(
                fd, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
        default:
            // run handles Open before it gets to the writing path, so that action does not arrive
            // here from there.
            return std::unexpected(std::string("Not a file job"));
    }
}

FileJobOutcome run(const FileJob& job) {
    const DialogResult chosen = show_file_dialog(dialog_for(job), *job.cancel);
    // The dialog result has two layers: an outer error means the dialog failed, while an empty
    // inner value means no file was chosen. They must be tested in this order before the path is
    // taken out with the double dereference.
    if (!chosen) return outcome_of(FileJobOutcome::Kind::Failed);
    if (!*chosen) return outcome_of(FileJobOutcome::Kind::Cancelled);
    if (job.action == PlayerActionTag::Open) return open_file(job, **chosen);
    const std::string path = with_default_extension(**chosen, file_job_extension(job.action));
    auto written = replace_file_atomically(path, [&](int fd) { return produce(job, fd); });
    return outcome_of(written ? FileJobOutcome::Kind::Saved : FileJobOutcome::Kind::Failed);
}

}  // namespace

std::string_view file_job_extension(PlayerActionTag action) {
    switch (action) {
        case PlayerActionTag::ExportWav:
            return "wav";
        case PlayerActionTag::ExportMidi:
            return "mid";
        default:
            return "virel";
    }
}

std::string with_default_extension(std::string_view path, std::string_view extension) {
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string out(path);
    // Looks at the last path component, so the dot in "/a.b/take" does not count and "wav" gives
    // "/a.b/take.wav". The search starts at index 1 so that a leading dot is not taken for an
    // extension: ".take" becomes ".take.wav", while "mix.v2" stays unchanged.
    if (last.find('.', 1) == std::string_view::npos) {
        out.push_back('.');
        out.append(extension);
    }
    return out;
}

std::expected<std::string, std::string> read_performance_bytes(const std::string& path) {
    // Opened without waiting, so that a FIFO or a device cannot block the job.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(system_text(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_text(errno));
    // Tests the file already opened rather than the path, so the answer holds for the very file
    // that is read below.
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(kInvalidFile));
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(system_text(errno));
    }
    // One byte more than the limit lets the caller tell an oversized file from one that just fits.
    // With a limit of 100, a file of 100 bytes returns 100 and a file of 500 returns 101, instead
    // of a cut that looks complete.
    constexpr std::size_t kLimit = player::kFileByteLimit + 1;
    std::string bytes(kLimit, '\0');
    std::size_t have = 0;
    while (have < kLimit) {
        const ssize_t n = ::read(file.get(), bytes.data() + have, kLimit - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

// Fills a temporary file, sets its mode, syncs and closes it, and only then renames it over path.
// Until the rename, a reader of path sees the old content, and a failure in the steps before it
// removes the temporary file.
std::expected<void, std::string> replace_file_atomically(const std::string& path,
                                                         const FileProducer& produce_bytes) {
    const std::string folder = parent_folder(path);
    // Placed in the target's own folder because rename cannot cross file systems.
    std::string temporary = folder + "/.output-XXXXXX.part";
    // The 5 is the length of the ".part" suffix that follows the X characters. The call overwrites
    // those characters in place, so temporary then holds the real name for unlink and rename.
    Descriptor file(::mkostemps(temporary.data(), 5, O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(system_text(errno));
    // The error text is an argument, so it is built from errno before unlink runs and can change
    // errno.
    const auto fail = [&](std::string text) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(text));
    };
    if (auto produced = produce_bytes(file.get()); !produced) return fail(produced.error());
    // A replaced file keeps its permissions; a new one gets the usual 0666
    // less the umask (mkstemps alone leaves 0600).
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? (existing.st_mode & 07777)
                            : (0666 & ~process_umask());
    // fchmod ignores the umask, which is why it was subtracted by hand above: a mask of 022 turns
    // 0666 into 0644.
    if (::fchmod(file.get(), mode) != 0) return fail(system_text(errno));
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(file.get()) != 0) return fail(system_text(errno));
    if (!file.close()) return fail(system_text(errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(system_text(errno));
    // The rename itself survives a crash once the folder is synced.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is not checked, because the new file already stands under its final name.
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

// Thread entry point, which owns its job. The catch-all is needed because an exception leaving a
// thread function ends the process, so a throw from run becomes Failed. The thread name has 15
// characters, the longest Linux accepts.
void run_file_job(FileJob job) {
    ::pthread_setname_np(::pthread_self(), "performance-fil");
    FileJobOutcome outcome = outcome_of(FileJobOutcome::Kind::Failed);
    try {
        outcome = run(job);
    } catch (...) {
        outcome = outcome_of(FileJobOutcome::Kind::Failed);
    }
    // The outcome is sent before the wake-up so that the woken side can find it in the channel,
    // and there is no wake-up if the send reports failure.
    if (job.sender.send(std::move(outcome))) job.waker.wake();
}

void start_file_job(PlayerState& state, PlayerActionTag action) {
    // 1, 2.
    if (state.file_job) return;
    // Open may start while the session is busy, but the saving and exporting actions are turned
    // away without a status message.
    if (action != PlayerActionTag::Open && player::snapshot_session(state.session).busy) return;
    // 3, 4.
    auto [sender, receiver] = new_outcome_channel();
    // Shared between the job, whose dialog watches it, and the player state, so either side may
    // let go first.
    auto cancel = std::make_shared<DialogCancel>();
    FileJob job{action,
                state.descriptor,
                state.session.profile(),
                state.document,
                state.session.prepared_score(),
                state.waker,
                std::move(sender),
                cancel,
                state.dialog_parent};
    // 5.
    try {
        // Starting a thread can throw. state.file_job is then still empty, so a later call is not
        // blocked by the check at the top, and the status shows the failure.
        std::thread thread(run_file_job, std::move(job));
        state.file_job.emplace(std::move(receiver), std::move(thread), std::move(cancel));
        state.status.reset();
    } catch (...) {
        state.status = std::string(kStatusFailed);
    }
}

}  // namespace player_kit
