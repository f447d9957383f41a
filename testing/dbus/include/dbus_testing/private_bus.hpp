#pragma once
// A private D-Bus daemon for tests. Each test starts its own bus; the daemon
// stops with the object, or when the thread that started it ends (start it on
// the test's own thread), so a crashed test leaves no daemon behind.
#include <sys/types.h>

#include <expected>
#include <string>

#include "x11_testing/xvfb.hpp"

namespace dbus_testing {

class PrivateBus {
  public:
    // Runs `dbus-daemon --session` (the session bus configuration: any local
    // client may own names) and returns once it has printed its address.
    static std::expected<PrivateBus, std::string> start();
    PrivateBus(PrivateBus&& other) noexcept;
    PrivateBus& operator=(PrivateBus&&) = delete;
    PrivateBus(const PrivateBus&) = delete;
    ~PrivateBus();

    // The daemon's address, e.g. "unix:path=/tmp/dbus-…,guid=…".
    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

  private:
    PrivateBus(pid_t pid, std::string address) : pid_(pid), address_(std::move(address)) {}
    pid_t pid_ = -1;
    std::string address_;
};

// Points DBUS_SESSION_BUS_ADDRESS (or, with `system` set,
// DBUS_SYSTEM_BUS_ADDRESS) at a bus for the lifetime of the object and
// restores the old value afterwards.
class ScopedSessionBus {
  public:
    explicit ScopedSessionBus(const PrivateBus& bus, bool system = false)
        : env_(system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
               bus.address().c_str()) {}

  private:
    x11_testing::ScopedEnv env_;
};

}  // namespace dbus_testing
