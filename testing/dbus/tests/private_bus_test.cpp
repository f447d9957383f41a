/*
 * Checks the bus from a client's side with libdbus, then the environment variables that point at
 * it. The first test talks to the daemon and looks for its process after the object has gone; the
 * second covers both ways of restoring a variable, set and unset.
 */
#include "dbus_testing/private_bus.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

namespace {

// Registers on the bus at `address` and returns the unique name it was given
// (empty when the bus did not answer).
std::string unique_name_on(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    std::string name;
    if (connection != nullptr) {
        // The name belongs to the connection, so it is copied before the connection is released.
        if (dbus_bus_register(connection, &error)) name = dbus_bus_get_unique_name(connection);
        // A private connection must be closed explicitly before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    dbus_error_free(&error);
    return name;
}

TEST(PrivateBus, AnswersClientsAndStopsWithTheObject) {
    pid_t pid = -1;
    std::string address;
    {
        auto bus = dbus_testing::PrivateBus::start();
        ASSERT_TRUE(bus.has_value()) << bus.error();
        pid = bus->pid();
        address = bus->address();
        EXPECT_EQ(address.rfind("unix:", 0), 0u) << address;
        // Unique names begin with a colon; an empty name gives npos here and fails too.
        EXPECT_EQ(unique_name_on(address).rfind(':', 0), 0u);
    }
    // Reaped by the destructor: the process is gone.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(PrivateBus, ScopedAddressIsRestored) {
    auto bus = dbus_testing::PrivateBus::start();
    ASSERT_TRUE(bus.has_value()) << bus.error();
    // One variable starts with a value and the other without.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        dbus_testing::ScopedSessionBus session(*bus);
        dbus_testing::ScopedSessionBus system(*bus, true);
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        EXPECT_EQ(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), bus->address());
    }
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_STREQ(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), "unix:path=/nonexistent");
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
