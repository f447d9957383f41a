/*
 * Gives a thread real-time scheduling and takes it away again. A request tries the services the
 * caller enabled, first the kernel directly and then RealtimeKit over a private D-Bus connection,
 * and returns a grant from the first that succeeds. If none does, the error joins the reasons of
 * each attempt. The grant carries the thread id, which is what releasing it works on. D-Bus
 * errors, connections and messages are held by small owners, so early returns free them.
 */
#include "cpal/realtime/request.hpp"

#include <dbus/dbus.h>
#include <fmt/format.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace cpal {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr int kCallTimeoutMs = 5000;

std::string errno_text(std::string_view call, int err) {
    return fmt::format("{}: {}", call, std::strerror(err));
}

// Returns nothing on success and the error text on failure. The reset-on-fork flag keeps children
// forked by the thread from inheriting the real-time policy.
std::optional<std::string> set_fifo(pid_t tid, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    if (sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0)
        return errno_text("sched_setscheduler", errno);
    return std::nullopt;
}

// Initialises the D-Bus error before use and frees its strings at the end. Copying is deleted
// because two copies would free the same strings.
struct Error {
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    std::string text() const {
        return fmt::format("RealtimeKit: {}: {}", e.name ? e.name : "", e.message ? e.message : "");
    }
};

// A private connection has to be closed before its last reference is dropped, hence the order of
// the two calls.
struct ConnectionClose {
    void operator()(DBusConnection* c) const noexcept {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref {
    void operator()(DBusMessage* m) const noexcept { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

std::string out_of_memory() {
    return "RealtimeKit: out of memory";
}

// A property of RealtimeKit as a 64-bit integer (it answers int32 or int64).
std::expected<std::int64_t, std::string> get_property(DBusConnection* bus, const char* name) {
    Message call(
        dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get"));
    if (!call) return std::unexpected(out_of_memory());
    const char* interface = kService;
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                  DBUS_TYPE_INVALID))
        return std::unexpected(out_of_memory());
    Error error;
    Message reply(
        dbus_connection_send_with_reply_and_block(bus, call.get(), kCallTimeoutMs, &error.e));
    // A null reply covers an error answer as well as a timeout after 5000 ms; the text comes from
    // the D-Bus error.
    if (!reply) return std::unexpected(error.text());
    DBusMessageIter iter, variant;
    // Properties.Get wraps its value in a variant, so the reply is checked for one and then
    // entered. A reply without arguments fails here too.
    if (!dbus_message_iter_init(reply.get(), &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return std::unexpected(fmt::format("RealtimeKit: {} is not a variant", name));
    dbus_message_iter_recurse(&iter, &variant);
    switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32: {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        case DBUS_TYPE_INT64: {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        default:
            return std::unexpected(fmt::format("RealtimeKit: {} is not an integer", name));
    }
}

// Asks RealtimeKit to promote the thread and returns the priority requested from it, which may be
// lower than kRealtimePriority. Both limits are read first because the priority and the process's
// CPU limit have to fit them before the call.
std::expected<int, std::string> through_realtime_kit(pid_t tid) {
    // The address is read on every request (libdbus would keep the first one
    // it saw for the whole process).
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // An empty variable counts as unset and gives the usual system socket.
    const char* address =
        env != nullptr && *env != '\0' ? env : "unix:path=/var/run/dbus/system_bus_socket";
    Error error;
    Connection bus(dbus_connection_open_private(address, &error.e));
    if (!bus) return std::unexpected(error.text());
    // Keeps libdbus from ending the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    // The bus accepts no other message from a connection that has not registered.
    if (!dbus_bus_register(bus.get(), &error.e)) return std::unexpected(error.text());

    const auto max_priority = get_property(bus.get(), "MaxRealtimePriority");
    if (!max_priority) return std::unexpected(max_priority.error());
    const auto rttime_max = get_property(bus.get(), "RTTimeUSecMax");
    if (!rttime_max) return std::unexpected(rttime_max.error());
    // Takes the lower of the two: a wanted 10 against a maximum of 5 would give 5.
    const int priority = static_cast<int>(std::min<std::int64_t>(kRealtimePriority, *max_priority));

    // RealtimeKit refuses a process whose real-time CPU limit is above its own.
    rlimit limit{};
    // A negative maximum or a failed getrlimit skips the adjustment, and the request is still
    // made.
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 && *rttime_max >= 0) {
        const auto allowed = static_cast<rlim_t>(*rttime_max);
        // Both the soft and the hard limit have to fit. With a maximum of 200000, a soft limit of
        // 100000 stays and an unlimited hard limit becomes 200000. This changes the whole process,
        // and the lowered limits remain even if the request below is refused.
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > allowed ||
            limit.rlim_max == RLIM_INFINITY || limit.rlim_max > allowed) {
            limit.rlim_cur = std::min(limit.rlim_cur, allowed);
            limit.rlim_max = std::min(limit.rlim_max, allowed);
            if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
                return std::unexpected(errno_text("setrlimit(RLIMIT_RTTIME)", errno));
        }
    }

    Message call(
        dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtimeWithPID"));
    if (!call) return std::unexpected(out_of_memory());
    const dbus_uint64_t pid = static_cast<dbus_uint64_t>(getpid());
    const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    const dbus_uint32_t prio = static_cast<dbus_uint32_t>(priority);
    // The D-Bus argument types must match the variables' widths exactly, since libdbus reads them
    // through untyped pointers.
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &pid, DBUS_TYPE_UINT64, &thread,
                                  DBUS_TYPE_UINT32, &prio, DBUS_TYPE_INVALID))
        return std::unexpected(out_of_memory());
    Message reply(
        dbus_connection_send_with_reply_and_block(bus.get(), call.get(), kCallTimeoutMs, &error.e));
    if (!reply) return std::unexpected(error.text());
    return priority;
}

}  // namespace

ThreadIdentity current_thread_identity() noexcept {
    // The kernel's thread id, not a pthread_t, is what the scheduler call and RealtimeKit work
    // with.
    return ThreadIdentity{static_cast<pid_t>(syscall(SYS_gettid))};
}

std::expected<RealtimeGrant, std::string> request_realtime(ThreadIdentity thread,
                                                           std::uint32_t buffer_frames,
                                                           std::uint32_t sample_rate,
                                                           RealtimeServices services) {
    if (buffer_frames < 1) return std::unexpected("buffer frames must be at least 1");
    if (sample_rate < 8000)
        return std::unexpected(
            fmt::format("sample rate must be at least 8000 Hz, not {}", sample_rate));
    if (!services.direct && !services.realtime_kit)
        return std::unexpected("no real-time scheduling service to ask");
    std::string reasons;
    // Collects one reason per failed service, so two failures read as "first; second".
    const auto refused = [&](const std::string& reason) {
        if (!reasons.empty()) reasons += "; ";
        reasons += reason;
    };
    if (services.direct) {
        const auto failed = set_fifo(thread.tid, kRealtimePriority);
        // An empty result from set_fifo means success, so RealtimeKit is not contacted.
        if (!failed) return RealtimeGrant{thread, RealtimeService::direct, kRealtimePriority};
        refused(*failed);
    }
    if (services.realtime_kit) {
        const auto granted = through_realtime_kit(thread.tid);
        if (granted) return RealtimeGrant{thread, RealtimeService::realtime_kit, *granted};
        refused(granted.error());
    }
    return std::unexpected(reasons);
}

std::expected<void, std::string> release_realtime(const RealtimeGrant& grant) {
    sched_param param{};
    // SCHED_OTHER accepts no priority but 0.
    param.sched_priority = 0;
    if (sched_setscheduler(grant.thread.tid, SCHED_OTHER, &param) != 0)
        return std::unexpected(errno_text("sched_setscheduler", errno));
    return {};
}

}  // namespace cpal
