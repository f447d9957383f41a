/*
 * Runs a private Xvfb server for tests, and holds the helpers that stop a child process and change
 * an environment variable for a scope. Xvfb::start() passes a pipe to the server as descriptor 3,
 * waits for the display number on it and then sets DISPLAY, which later clients such as
 * Openbox::start() rely on. The Xvfb object owns the pid and stops the server when destroyed.
 */
#include "x11_testing/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "x11_testing/spawn.hpp"

namespace x11_testing {

namespace {

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::expected<Xvfb, std::string> Xvfb::start(int depth, std::vector<std::string> extra) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_text("Xvfb: pipe"));
    std::vector<std::string> args = {
        "Xvfb",      "-displayfd", "3",       "-screen", "0", "1280x1024x" + std::to_string(depth),
        "-nolisten", "tcp",        "-noreset"};
    for (std::string& a : extra) args.push_back(std::move(a));

    const auto spawned = spawn_tied(std::move(args), fds[1]);
    // Only the server may hold the write end now, so that its early death ends the read instead of
    // leaving it to time out.
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return std::unexpected(std::string("Xvfb: cannot start: ") +
                               std::strerror(spawned.error()));
    }
    const pid_t pid = *spawned;
    // The server writes its display number once it listens.
    const std::optional<std::string> number = read_reported_line(fds[0], 60000);
    close(fds[0]);
    if (!number || number->empty()) {
        // No Xvfb object owns the pid yet, so it is killed and reaped by hand.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::unexpected(std::string("Xvfb: no display number reported"));
    }
    // A reported "99" becomes the display name ":99".
    Xvfb server(pid, ":" + *number);
    setenv("DISPLAY", server.display_.c_str(), 1);
    return server;
}

Xvfb::Xvfb(Xvfb&& other) noexcept : pid_(other.pid_), display_(std::move(other.display_)) {
    other.pid_ = -1;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) stop_process(pid_);
}

void stop_process(pid_t pid, int grace_ms) {
    // kill() treats zero and negative values as process groups or broadcasts, so they must not
    // reach it.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < grace_ms; waited += 10) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        // Besides a reaped child, an error such as ECHILD ends the wait, since nothing is left to
        // wait for.
        if (r == pid || (r < 0 && errno != EINTR)) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is saved before the change; had_ keeps an unset variable distinct from one set
    // to empty text.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace x11_testing
