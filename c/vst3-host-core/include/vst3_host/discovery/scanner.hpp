#pragma once
// The parent side of out-of-process discovery: one probe child per bundle,
// started from the program given in ProbeSettings with "--vst3-probe", the
// bundle and its module, and a private socket (the scan channel) as its
// standard input. The parent polls the child and the channel until the child
// has exited and its reply is read, or the time-out has passed, then reads
// the reply strictly and turns it into class descriptors.
//
// The child runs foreign code, so it starts in a process group of its own
// with no descriptor of the parent beyond the standard three, and when a
// probe ends, however it ended, the whole group is killed before the child
// is reaped: nothing a plug-in started outlives its probe.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vst3_host/error.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace vst3_host {

// Most bytes a reply may have.
inline constexpr std::size_t kMaxReplyBytes = 4194304;
// The parent reads the channel in pieces of this size.
inline constexpr std::size_t kReplyReadPiece = 16384;
// Longest sleep between two polls of the child.
inline constexpr std::chrono::nanoseconds kProbePollInterval{4'000'000};
// Most classes a reply may list.
inline constexpr std::size_t kMaxReplyClasses = 4096;

struct ProbeSettings {
    std::filesystem::path program;  // started as the probe child
    std::chrono::nanoseconds time_out{std::chrono::seconds(8)};
};

// A time-out as seconds with the suffix s: "8s", "0.3s", "1.000000001s".
std::string duration_text(std::chrono::nanoseconds duration);

// How a child process ended.
struct WaitStatus {
    enum class Kind : std::uint8_t { Exited, Signaled };
    Kind kind = Kind::Exited;
    int code = 0;  // exit code, or signal number
    bool core_dumped = false;

    static WaitStatus exited(int code) { return {Kind::Exited, code, false}; }
    static WaitStatus signaled(int signal, bool core_dumped) {
        return {Kind::Signaled, signal, core_dumped};
    }
    bool success() const { return kind == Kind::Exited && code == 0; }
    bool operator==(const WaitStatus&) const = default;

    // "exit status: 3", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)".
    std::string to_string() const;
};

// The failure of one probe.
struct ScanError {
    enum class Kind : std::uint8_t {
        Host,              // host
        Launch,            // program, io
        ScannerIo,         // io (io_text when set)
        ScannerExit,       // status
        TimedOut,          // time_out
        ReplyTooLarge,     //
        InvalidReply,      // text
        InspectionFailed,  // text
    };

    Kind kind = Kind::ReplyTooLarge;
    HostError host;
    std::filesystem::path program;
    std::error_code io;
    std::string io_text;  // overrides io.message() when not empty
    WaitStatus status;
    std::chrono::nanoseconds time_out{0};
    std::string text;

    static ScanError host_error(HostError error);
    static ScanError launch(std::filesystem::path program, std::error_code io);
    static ScanError scanner_io(std::error_code io, std::string text = {});
    static ScanError scanner_exit(WaitStatus status);
    static ScanError timed_out(std::chrono::nanoseconds time_out);
    static ScanError reply_too_large();
    static ScanError invalid_reply(std::string text);
    static ScanError inspection_failed(std::string text);

    bool operator==(const ScanError&) const = default;

    std::string to_string() const;
};

// A file descriptor owned by one holder; closed when it goes.
class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd();
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A child command being prepared: the program (started as given, never
// through a shell), its arguments after the program name, and the descriptor
// that becomes its standard input (the null device when none is set).
class ChildCommand {
  public:
    ChildCommand(std::filesystem::path program, std::vector<std::string> arguments)
        : program_(std::move(program)), arguments_(std::move(arguments)) {}

    const std::filesystem::path& program() const { return program_; }
    // Replaces (and closes) any descriptor installed before.
    void set_stdin(OwnedFd fd) { stdin_ = std::move(fd); }

    // Starts the child in a process group of its own, with standard output
    // and standard error on the null device, every other descriptor closed,
    // the environment and working folder of this process, and no blocked
    // signals. The command's standard-input descriptor is closed here
    // whether or not the spawn succeeds.
    std::expected<pid_t, std::error_code> spawn();

  private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    OwnedFd stdin_;
};

// The scan channel: a connected pair of close-on-exec stream sockets. The
// second becomes the command's standard input; the first, non-blocking, is
// returned as the parent's end.
std::expected<OwnedFd, std::error_code> open_scan_channel(ChildCommand& command);

// Probes one bundle in a child process (see above).
std::expected<std::vector<ClassDescriptor>, ScanError> probe_bundle(
    const ProbeSettings& settings, const std::filesystem::path& bundle);

// The classes of a reply as descriptors of `bundle` and `module`.
std::expected<std::vector<ClassDescriptor>, ScanError> parse_probe_reply(
    std::string_view bytes, const std::filesystem::path& bundle,
    const std::filesystem::path& module);

}  // namespace vst3_host
