/*
 * Starts a dbus-daemon and learns its address through a pipe. The write end goes to the child and
 * the read end stays here until one line arrives. Until that line is read nothing owns the
 * process, so a failed start kills and reaps it itself; afterwards the returned object stops it.
 */
#include "dbus_testing/private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "x11_testing/spawn.hpp"

namespace dbus_testing {

std::expected<PrivateBus, std::string> PrivateBus::start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("dbus-daemon: pipe: ") + std::strerror(errno));
    }
    const auto spawned = x11_testing::spawn_tied(
        {"dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=3"}, fds[1]);
    // Drops the parent's copy, so that a daemon that dies early ends the pipe instead of leaving a
    // writer open.
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return std::unexpected(std::string("dbus-daemon: cannot start: ") +
                               std::strerror(spawned.error()));
    }
    const pid_t pid = *spawned;
    // The daemon prints its address, one line, once it listens.
    std::optional<std::string> address = x11_testing::read_reported_line(fds[0], 30000);
    close(fds[0]);
    if (!address || address->empty()) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(std::string("dbus-daemon: no address reported"));
    }
    return PrivateBus(pid, std::move(*address));
}

PrivateBus::PrivateBus(PrivateBus&& other) noexcept
    : pid_(other.pid_), address_(std::move(other.address_)) {
    // The moved-from object's destructor then stops nothing.
    other.pid_ = -1;
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) x11_testing::stop_process(pid_);
}

}  // namespace dbus_testing
