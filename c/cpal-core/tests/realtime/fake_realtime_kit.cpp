/*
 * Connects to the bus at a given address, takes RealtimeKit's name there and answers method calls
 * on a thread of its own until it is destroyed. start() owns the name before it launches the
 * thread, so a client that calls after start() finds the service. From then on the connection
 * belongs to that thread until the destructor has joined it. The recorded calls are shared with
 * the test's thread and guarded by mutex_.
 */
#include "fake_realtime_kit.hpp"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace cpal::testing {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";

}  // namespace

std::expected<std::unique_ptr<FakeRealtimeKit>, std::string> FakeRealtimeKit::start(
    const std::string& address, Settings settings) {
    // The constructor is private, so make_unique cannot reach it. An early error return runs the
    // destructor, which copes with a null connection and a thread that never started.
    std::unique_ptr<FakeRealtimeKit> kit(new FakeRealtimeKit);
    kit->settings_ = settings;
    DBusError error;
    dbus_error_init(&error);
    kit->connection_ = dbus_connection_open_private(address.c_str(), &error);
    // A connection opened by address must register with the bus before it can ask for a name.
    // DO_NOT_QUEUE makes a name that is already owned an immediate refusal; that sets no error,
    // hence the fallback text.
    if (kit->connection_ == nullptr || !dbus_bus_register(kit->connection_, &error) ||
        dbus_bus_request_name(kit->connection_, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::string text = error.message ? error.message : "the name was not granted";
        dbus_error_free(&error);
        return std::unexpected("fake RealtimeKit: " + text);
    }
    // Keeps libdbus from exiting the whole test process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(kit->connection_, FALSE);
    kit->thread_ = std::thread([k = kit.get()] { k->serve(); });
    return kit;
}

FakeRealtimeKit::~FakeRealtimeKit() {
    // The thread must be joined before the connection is closed, since serve() may still be
    // reading from it. A private connection needs both the close and the unref.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
}

std::vector<FakeRealtimeKit::Call> FakeRealtimeKit::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeRealtimeKit::serve() {
    while (!stop_.load()) {
        // Waits at most 20 ms for traffic, so that a stop is seen soon.
        if (!dbus_connection_read_write(connection_, 20)) return;
        // One read can bring several messages, so the queue is emptied before the next wait. A
        // popped message belongs to the caller and must be unreferenced.
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
            handle(message);
            dbus_message_unref(message);
        }
    }
}

void FakeRealtimeKit::handle(DBusMessage* message) {
    // Signals, such as the bus's own NameAcquired, and replies expect no answer.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get")) {
        const char* interface = nullptr;
        const char* name = nullptr;
        // The strings point into the message and stay valid until serve() unreferences it, so they
        // are not freed here.
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                              &name, DBUS_TYPE_INVALID);
        reply = dbus_message_new_method_return(message);
        DBusMessageIter iter, variant;
        dbus_message_iter_init_append(reply, &iter);
        if (name != nullptr && std::strcmp(name, "MaxRealtimePriority") == 0) {
            dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "i", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &settings_.max_priority);
        } else {
            // Every property name other than MaxRealtimePriority gets the 64-bit time limit.
            dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "x", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &settings_.rttime_usec_max);
        }
        dbus_message_iter_close_container(&iter, &variant);
    } else if (dbus_message_is_method_call(message, kService, "MakeThreadRealtimeWithPID")) {
        Call call;
        dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &call.pid, DBUS_TYPE_UINT64,
                              &call.tid, DBUS_TYPE_UINT32, &call.priority, DBUS_TYPE_INVALID);
        {
            // Recorded before the decision and the reply, so refused calls are listed too and a
            // client that has its answer can already see its call.
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        sched_param param{};
        param.sched_priority = static_cast<int>(call.priority);
        // With grant off, the scheduler call is skipped and the thread keeps its policy. A failing
        // scheduler call gives the same AccessDenied answer.
        if (settings_.grant && sched_setscheduler(static_cast<pid_t>(call.tid),
                                                  SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
            reply = dbus_message_new_method_return(message);
        } else {
            reply = dbus_message_new_error(message, "org.freedesktop.DBus.Error.AccessDenied",
                                           "Operation not permitted");
        }
    } else {
        reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
    }
    dbus_connection_send(connection_, reply, nullptr);
    // Writes the queued reply out now instead of leaving it for the next read in serve().
    dbus_connection_flush(connection_);
    dbus_message_unref(reply);
}

}  // namespace cpal::testing
