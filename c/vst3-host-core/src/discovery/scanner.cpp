/*
 * Inspects a VST3 bundle in a separate process and turns the answer into class descriptors.
 * probe_bundle resolves the paths, makes a socket pair whose far end becomes the child's standard
 * input, spawns the program and polls until it exits, fails or runs out of time. The reply comes
 * back over that same socket, and parse_probe_reply checks it before building descriptors. The
 * order matters: the child leads its own process group, ProbeChild kills that group and reaps the
 * child when its scope ends, and the reply is parsed after that. Failures along the way become
 * ScanError values.
 */
#include "vst3_host/discovery/scanner.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/text.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3_host/bundle/scanner.hpp"
#include "vst3_host/discovery/reply.hpp"

// POSIX leaves this declaration to the program. spawn() passes it on, so the child gets this
// process's environment.
extern char** environ;

namespace vst3_host {

namespace fs = std::filesystem;

// Prints seconds with as many decimals as needed: 1'500'000'000 ns gives "1.5s", 2'000'000'000 ns
// gives "2s".
std::string duration_text(std::chrono::nanoseconds duration) {
    const auto total = duration.count();
    const bool negative = total < 0;
    // Counted as unsigned so the most negative count keeps its digits.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(total) : static_cast<std::uint64_t>(total);
    std::string text = fmt::format("{}{}", negative ? "-" : "", magnitude / 1'000'000'000u);
    std::uint64_t fraction = magnitude % 1'000'000'000u;
    if (fraction != 0) {
        // Padding to nine digits keeps the leading zeros: 50 ms is 050000000, trimmed to 05, so
        // the text is "0.05s". The fraction is not zero, so the trimming stops at a digit.
        std::string digits = fmt::format("{:09}", fraction);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += '.';
        text += digits;
    }
    text += 's';
    return text;
}

std::string WaitStatus::to_string() const {
    if (kind == Kind::Exited) {
        return fmt::format("exit status: {}", code);
    }
    // The function gives the name without its SIG prefix, as in "signal: 11 (SIGSEGV)" on Linux,
    // and null for a number it does not know.
    const char* abbreviation = sigabbrev_np(code);
    std::string text = abbreviation != nullptr
                           ? fmt::format("signal: {} (SIG{})", code, abbreviation)
                           : fmt::format("signal: {}", code);
    if (core_dumped) {
        text += " (core dumped)";
    }
    return text;
}

// Like the factories below, sets the kind and the fields to_string() reads for that kind; the
// other fields keep their defaults.
ScanError ScanError::host_error(HostError error) {
    ScanError e;
    e.kind = Kind::Host;
    e.host = std::move(error);
    return e;
}

ScanError ScanError::launch(fs::path program, std::error_code io) {
    ScanError e;
    e.kind = Kind::Launch;
    e.program = std::move(program);
    e.io = io;
    return e;
}

ScanError ScanError::scanner_io(std::error_code io, std::string text) {
    ScanError e;
    e.kind = Kind::ScannerIo;
    e.io = io;
    e.io_text = std::move(text);
    return e;
}

ScanError ScanError::scanner_exit(WaitStatus status) {
    ScanError e;
    e.kind = Kind::ScannerExit;
    e.status = status;
    return e;
}

ScanError ScanError::timed_out(std::chrono::nanoseconds time_out) {
    ScanError e;
    e.kind = Kind::TimedOut;
    e.time_out = time_out;
    return e;
}

ScanError ScanError::reply_too_large() {
    ScanError e;
    e.kind = Kind::ReplyTooLarge;
    return e;
}

ScanError ScanError::invalid_reply(std::string text) {
    ScanError e;
    e.kind = Kind::InvalidReply;
    e.text = std::move(text);
    return e;
}

ScanError ScanError::inspection_failed(std::string text) {
    ScanError e;
    e.kind = Kind::InspectionFailed;
    e.text = std::move(text);
    return e;
}

std::string ScanError::to_string() const {
    switch (kind) {
        case Kind::Host:
            return host.to_string();
        case Kind::Launch:
            return fmt::format("could not launch VST3 scanner {}: {}",
                               base::replace_invalid_utf8(program.native()), io.message());
        case Kind::ScannerIo:
            // A text given with the error replaces the system's message; probe_bundle uses this
            // for an empty path.
            return fmt::format("VST3 scanner I/O: {}", io_text.empty() ? io.message() : io_text);
        case Kind::ScannerExit:
            return fmt::format("VST3 scanner exited with {}", status.to_string());
        case Kind::TimedOut:
            return fmt::format("VST3 scan timed out after {}", duration_text(time_out));
        case Kind::ReplyTooLarge:
            return fmt::format("VST3 scanner reply exceeded {} bytes", kMaxReplyBytes);
        case Kind::InvalidReply:
            return fmt::format("invalid VST3 scanner reply: {}", text);
        case Kind::InspectionFailed:
            return fmt::format("VST3 factory inspection failed: {}", text);
    }
    return "unknown VST3 scan error";
}

OwnedFd::~OwnedFd() {
    reset();
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

// A negative value means that no descriptor is held, so there is nothing to close.
void OwnedFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

namespace {

// Has to be called right after the failed call, before another call can change errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

// posix_spawn's attribute and file-action objects, destroyed on scope exit.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    // Each flag is set after its init call succeeded, so the destructor touches just what was
    // initialized, also when spawn() returns early.
    bool have_attributes = false;
    bool have_actions = false;

    ~SpawnSetup() {
        if (have_actions) posix_spawn_file_actions_destroy(&actions);
        if (have_attributes) posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

std::expected<pid_t, std::error_code> ChildCommand::spawn() {
    // Moved into a local, so this process's copy of the child's end is closed on return, whether
    // the spawn worked or not.
    const OwnedFd input = std::move(stdin_);
    SpawnSetup setup;
    auto fail = [](int code) {
        return std::unexpected(std::error_code(code, std::system_category()));
    };
    if (const int e = posix_spawnattr_init(&setup.attributes); e != 0) return fail(e);
    setup.have_attributes = true;
    if (const int e = posix_spawn_file_actions_init(&setup.actions); e != 0) return fail(e);
    setup.have_actions = true;

    // With the empty mask, the child starts with no signal blocked, whatever the calling thread
    // blocks.
    sigset_t none;
    sigemptyset(&none);
    if (const int e = posix_spawnattr_setflags(
            &setup.attributes, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK));
        e != 0) {
        return fail(e);
    }
    // Group 0 makes the child the leader of a new group whose ID is its own process ID. ProbeChild
    // relies on that when it signals -pid.
    if (const int e = posix_spawnattr_setpgroup(&setup.attributes, 0); e != 0) return fail(e);
    if (const int e = posix_spawnattr_setsigmask(&setup.attributes, &none); e != 0) return fail(e);

    // The duplicate at descriptor 0 does not carry close-on-exec, so it survives into the child.
    // Output and error go to /dev/null below, so stray prints cannot mix with the reply on the
    // socket.
    int e = input ? posix_spawn_file_actions_adddup2(&setup.actions, input.get(), STDIN_FILENO)
                  : posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                                     O_RDONLY, 0);
    // These calls return their error code instead of setting errno; after the first failure the
    // remaining actions are skipped.
    if (e == 0) {
        e = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                             0);
    }
    if (e == 0) {
        e = posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY,
                                             0);
    }
    // Last: whatever this process holds without close-on-exec stays here.
    if (e == 0) {
        e = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    }
    if (e != 0) {
        return fail(e);
    }

    std::vector<std::string> storage;
    storage.reserve(arguments_.size() + 1);
    storage.push_back(program_.native());
    storage.insert(storage.end(), arguments_.begin(), arguments_.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    // argv holds pointers into these strings, so they are taken once storage is complete, and
    // storage must live until posix_spawn returns.
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // Takes the program as a path and does not search PATH.
    e = posix_spawn(&pid, program_.c_str(), &setup.actions, &setup.attributes, argv.data(),
                    environ);
    if (e != 0) {
        return fail(e);
    }
    return pid;
}

// Keeps one end of a socket pair for the caller and gives the other to the command as its standard
// input. On an error, both ends close with their owners.
std::expected<OwnedFd, std::error_code> open_scan_channel(ChildCommand& command) {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::unexpected(last_error());
    }
    OwnedFd parent(ends[0]);
    OwnedFd child(ends[1]);
    // drain() depends on this: a blocking read would wait for a silent child and hold up the
    // time-out check. The child's end stays blocking.
    const int flags = fcntl(parent.get(), F_GETFL);
    if (flags < 0 || fcntl(parent.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(last_error());
    }
    command.set_stdin(std::move(child));
    return parent;
}

namespace {

// A spawned probe child: its whole process group is killed and the child
// reaped when this goes, however the probe ended. The child is only ever
// observed without reaping before that, so its process ID (and with it the
// group ID) cannot have been given to another process when the kill is sent.
class ProbeChild {
  public:
    explicit ProbeChild(pid_t pid) : pid_(pid) {}
    // The negative ID addresses the group, so helpers that stayed in it are killed too, even if
    // the child itself has exited. The kill comes first, as waitpid would otherwise block on a
    // running child.
    ~ProbeChild() {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A copy would kill and reap the same ID a second time.
    ProbeChild(const ProbeChild&) = delete;
    ProbeChild& operator=(const ProbeChild&) = delete;

    // The child's end once it has exited, without reaping it; none while it
    // runs.
    std::expected<std::optional<WaitStatus>, std::error_code> exited() const {
        siginfo_t info{};
        for (;;) {
            // With WNOHANG, waitid also returns 0 while the child runs, and si_pid is what tells
            // the cases apart, so it is cleared before each call.
            info.si_pid = 0;
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                break;
            }
            if (errno != EINTR) {
                return std::unexpected(last_error());
            }
        }
        if (info.si_pid == 0) {
            return std::nullopt;
        }
        // si_status holds the exit code after CLD_EXITED and the signal number in the other cases.
        switch (info.si_code) {
            case CLD_EXITED:
                return WaitStatus::exited(info.si_status);
            case CLD_DUMPED:
                return WaitStatus::signaled(info.si_status, true);
            default:
                return WaitStatus::signaled(info.si_status, false);
        }
    }

  private:
    pid_t pid_;
};

// Reads what the channel holds now into `reply`; stops when a read would
// block or the stream has ended.
std::expected<void, ScanError> drain(int fd, std::string& reply) {
    char piece[kReplyReadPiece];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got > 0) {
            // Tested before the append, so the reply stays within the limit. It also bounds the
            // loop when a child keeps writing without pause.
            if (reply.size() + static_cast<std::size_t>(got) > kMaxReplyBytes) {
                return std::unexpected(ScanError::reply_too_large());
            }
            reply.append(piece, static_cast<std::size_t>(got));
            continue;
        }
        // An ended stream is treated like an empty one; await_reply goes by the child's exit to
        // tell when the reply is complete.
        if (got == 0) {
            return {};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {};
        }
        return std::unexpected(ScanError::scanner_io(last_error()));
    }
}

std::expected<std::string, ScanError> await_reply(const ProbeChild& child, int channel,
                                                  std::chrono::steady_clock::time_point start,
                                                  std::chrono::nanoseconds time_out) {
    std::string reply;
    for (;;) {
        // The exit is looked up before the drain. If the child is gone by now, all it wrote is
        // already in the socket and the drain below gets it; in the other order, bytes written in
        // between could be lost.
        const auto exited = child.exited();
        if (!exited) {
            return std::unexpected(ScanError::scanner_io(exited.error()));
        }
        if (*exited && !(*exited)->success()) {
            return std::unexpected(ScanError::scanner_exit(**exited));
        }
        // Reading on each round also keeps a child with a long reply from blocking on a full
        // socket buffer.
        if (auto drained = drain(channel, reply); !drained) {
            return std::unexpected(std::move(drained.error()));
        }
        if (*exited) {
            return reply;
        }
        // Comes after the exit check, so a child found finished still counts when the time is up,
        // and a time-out of zero still gets one full round.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= time_out) {
            return std::unexpected(ScanError::timed_out(time_out));
        }
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(time_out - elapsed);
        // The shorter of the two, so the last sleep ends at about the deadline and not a whole
        // interval later.
        std::this_thread::sleep_for(std::min(left, kProbePollInterval));
    }
}

}  // namespace

std::expected<std::vector<ClassDescriptor>, ScanError> probe_bundle(const ProbeSettings& settings,
                                                                    const fs::path& bundle) {
    if (bundle.empty()) {
        return std::unexpected(
            ScanError::scanner_io(std::make_error_code(std::errc::invalid_argument),
                                  "cannot make an empty path absolute"));
    }
    std::error_code error;
    // Made absolute so that the paths given to the child and stored in the descriptors do not
    // depend on a working directory.
    const fs::path absolute = fs::absolute(bundle, error);
    if (error) {
        return std::unexpected(ScanError::scanner_io(error));
    }
    const auto module = bundle_module_path(absolute);
    if (!module) {
        return std::unexpected(ScanError::host_error(module.error()));
    }

    ChildCommand command(settings.program, {"--vst3-probe", absolute.native(), module->native()});
    auto channel = open_scan_channel(command);
    if (!channel) {
        return std::unexpected(ScanError::scanner_io(channel.error()));
    }
    // Taken before the spawn, so the launch counts towards the time-out.
    const auto start = std::chrono::steady_clock::now();
    // spawn() closes this process's copy of the child's end, so the channel
    // ends when the child (and whatever inherited its end) is gone.
    const auto pid = command.spawn();
    if (!pid) {
        return std::unexpected(ScanError::launch(settings.program, pid.error()));
    }
    std::expected<std::string, ScanError> reply;
    {
        // The scope ends the probe: the group is killed and the child reaped here, also after a
        // good reply, before the channel is closed.
        const ProbeChild child(*pid);
        reply = await_reply(child, channel->get(), start, settings.time_out);
    }
    channel->reset();
    if (!reply) {
        return std::unexpected(std::move(reply.error()));
    }
    return parse_probe_reply(*reply, absolute, *module);
}

std::expected<std::vector<ClassDescriptor>, ScanError> parse_probe_reply(std::string_view bytes,
                                                                         const fs::path& bundle,
                                                                         const fs::path& module) {
    auto reply = read_reply(bytes);
    if (!reply) {
        return std::unexpected(ScanError::invalid_reply(std::move(reply.error())));
    }
    if (reply->version != kReplyVersion) {
        return std::unexpected(
            ScanError::invalid_reply(fmt::format("unsupported version {}", reply->version)));
    }
    if (!reply->result) {
        return std::unexpected(ScanError::inspection_failed(std::move(reply->result.error())));
    }
    std::vector<FactoryClass>& classes = *reply->result;
    // Checked before the reserve and the loop, so the count from the child is bounded first.
    if (classes.size() > kMaxReplyClasses) {
        return std::unexpected(ScanError::invalid_reply("too many classes"));
    }
    std::vector<ClassDescriptor> descriptors;
    descriptors.reserve(classes.size());
    for (FactoryClass& cls : classes) {
        // Parsed just to validate it; the descriptor keeps the text as sent. One bad uid rejects
        // the whole reply, so the caller does not get a partial list.
        if (const auto uid = parse_uid_text(cls.uid); !uid) {
            return std::unexpected(ScanError::invalid_reply(uid.error().to_string()));
        }
        ClassDescriptor descriptor;
        descriptor.uid = std::move(cls.uid);
        descriptor.name = std::move(cls.name);
        descriptor.vendor = std::move(cls.vendor);
        descriptor.version = std::move(cls.version);
        // The category is fixed here, and the two paths come from the caller; none of the three is
        // taken from the reply.
        descriptor.category = vst3::kVstAudioEffectClass;
        descriptor.sub_categories = std::move(cls.sub_categories);
        descriptor.bundle = bundle;
        descriptor.module = module;
        descriptor.product_id = std::move(cls.tarsel_product_id);
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

}  // namespace vst3_host
