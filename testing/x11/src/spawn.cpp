/*
 * Launches child processes that die with their parent and reads a line that such a child reports
 * over a descriptor. spawn_tied() returns only after the exec has succeeded or failed, so a
 * missing program comes back as an errno value instead of a pid. On success the caller must reap
 * the pid.
 */
#include "x11_testing/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace x11_testing {

std::expected<pid_t, int> spawn_tied(std::vector<std::string> args, int fd3) {
    std::vector<char*> argv;
    // The pointers refer into args, and the array is built before the fork because allocating in
    // the child would not be async-signal-safe.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return std::unexpected(error);
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, in which case no death signal would
        // come.
        if (getppid() != parent) _exit(127);
        if (fd3 == 3) {
            // dup2(3, 3) would leave close-on-exec set, so the flag is cleared directly.
            fcntl(3, F_SETFD, 0);
        } else if (fd3 >= 0) {
            dup2(fd3, 3);  // the copy stays open across exec
        }
        const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_in >= 0) dup2(null_in, 0);
        if (null_out >= 0) {
            dup2(null_out, 1);
            dup2(null_out, 2);
        }
        execvp(argv[0], argv.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // With the parent's write end still open, the read below would never see end of file after a
    // successful exec.
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A missing program makes the child send ENOENT, which arrives as a full int; a successful
    // exec gives 0 bytes.
    if (got == static_cast<ssize_t>(sizeof error)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(error);
    }
    return pid;
}

std::optional<std::string> read_reported_line(int fd, int timeout_ms) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        char c = 0;
        // Reading single bytes leaves whatever follows the newline in the descriptor. End of file
        // before a newline discards the partial line.
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace x11_testing
