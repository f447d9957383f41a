#include "x11_testing/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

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
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on descriptor 3 only.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::unexpected(std::string("Xvfb: cannot start: ") + std::strerror(rc));
    }
    // The server writes its display number once it listens.
    std::string number;
    bool done = false;
    while (!done) {
        pollfd p{fds[0], POLLIN, 0};
        const int n = poll(&p, 1, 60000);
        if (n <= 0) break;
        char c = 0;
        const ssize_t got = read(fds[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) break;
        if (c == '\n') {
            done = true;
        } else {
            number.push_back(c);
        }
    }
    close(fds[0]);
    if (!done || number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::unexpected(std::string("Xvfb: no display number reported"));
    }
    Xvfb server(pid, ":" + number);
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
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < grace_ms; waited += 10) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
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
