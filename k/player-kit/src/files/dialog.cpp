/*
 * Shows a file dialog without linking a toolkit: first through the desktop portal on the session
 * bus, then through zenity or kdialog as child processes. Each way answers at two levels: an empty
 * outer optional means it is not available and the next is tried, while an inner result is final
 * and holds a path, no choice or an error. All of them block the calling thread and poll
 * `DialogCancel` in short steps, so another thread can end the dialog. The portal's answer arrives
 * as a signal, collected by a message filter and matched to its request by object path.
 */
#include "player_kit/files/dialog.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

extern char** environ;

namespace player_kit {

// The flag is set under the mutex, so a waiter cannot check it, miss the change and then sleep
// through the notification.
void DialogCancel::cancel() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

bool DialogCancel::cancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

// Sleeps for up to `timeout` and returns early with true once cancelled. The tool loop uses it as
// its pause between polls.
bool DialogCancel::wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return cancelled_; });
}

// The window id is written in hexadecimal: 255 gives "x11:ff". Zero means there is no parent
// window.
std::string dialog_parent_for_window(std::uint64_t window) {
    return window == 0 ? std::string() : fmt::format("x11:{:x}", window);
}

std::optional<std::string> file_uri_path(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return std::nullopt;
    const std::string_view rest = uri.substr(kScheme.size());
    if (!rest.starts_with('/')) return std::nullopt;  // another host
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Both digits must lie inside the text. In "/a%4" the sign is at index 2 and the size is
        // 4, so 4 >= 4 refuses it; "/a%41" has size 5 and passes.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = digit(rest[i + 1]);
        const int lo = digit(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Bytes above 127 are kept as they are, so a UTF-8 character escaped as several bytes
        // comes out whole.
        const char byte = static_cast<char>(hi * 16 + lo);
        // A zero byte would cut the path short wherever it is used as a C string.
        if (byte == '\0') return std::nullopt;
        path.push_back(byte);
        // Skips the two digits; the loop's own step passes the one remaining character of the
        // escape.
        i += 2;
    }
    return path;
}

namespace {

constexpr std::string_view kNoDialog = "No file dialog available";
constexpr std::string_view kUnsupportedLocation = "Unsupported file location";
// The pause between polls, in milliseconds, for both the bus and the tools; it bounds how long a
// cancel goes unnoticed while waiting.
constexpr int kPollMs = 20;

// ---- the desktop portal ----------------------------------------------------

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// libdbus wants a private connection closed explicitly before its last reference is dropped.
struct ConnectionCloser {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Cancelling first means a reply that comes after an early return is no longer waited for. On a
// completed call it does nothing.
struct PendingUnref {
    void operator()(DBusPendingCall* pending) const {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
    }
};
using Pending = std::unique_ptr<DBusPendingCall, PendingUnref>;

// Owns a libdbus error, whose strings are released at the end of the scope. Copying is ruled out
// because two owners would free the same strings.
class Error {
  public:
    Error() { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &error_; }
    bool set() const { return dbus_error_is_set(&error_) != 0; }

  private:
    DBusError error_;
};

// libdbus takes the address of the pointer, not the pointer itself, and copies the text into the
// message. The text has to be UTF-8.
void append_string(DBusMessageIter* iter, const std::string& text) {
    const char* value = text.c_str();
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// (s a(us)): the filter's name and its one glob pattern.
void append_filter(DBusMessageIter* iter, const std::string& extension) {
    // For the extension "mid" this writes ("mid", [(0, "*.mid")]), where 0 marks a glob pattern.
    // Containers are closed in the reverse of the order they were opened in, as libdbus requires.
    DBusMessageIter filter, patterns, pattern;
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &filter);
    append_string(&filter, extension);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
    const dbus_uint32_t glob = 0;
    dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &glob);
    append_string(&pattern, "*." + extension);
    dbus_message_iter_close_container(&patterns, &pattern);
    dbus_message_iter_close_container(&filter, &patterns);
    dbus_message_iter_close_container(iter, &filter);
}

// One a{sv} entry whose value `fill` writes into a variant of `signature`.
template <typename Fill>
void append_option(DBusMessageIter* dict, const char* key, const char* signature, Fill fill) {
    // `fill` must append exactly one value of the type `signature` names, or the message is
    // malformed.
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// Builds the call with the parent, the title and the options, in the order the portal's method
// takes them. The result is null when the message cannot be allocated.
Message file_chooser_call(const DialogRequest& request, const std::string& token) {
    Message call(dbus_message_new_method_call(kPortalName, kPortalPath, kFileChooser,
                                              request.save ? "SaveFile" : "OpenFile"));
    if (!call) return call;
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call.get(), &args);
    append_string(&args, request.parent);
    append_string(&args, request.title);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    // The token becomes the last part of the request's object path, which lets
    // `portal_file_dialog` work out that path in advance.
    append_option(&options, "handle_token", "s",
                  [&](DBusMessageIter* v) { append_string(v, token); });
    append_option(&options, "modal", "b", [](DBusMessageIter* v) {
        const dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    append_option(&options, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
        DBusMessageIter filters;
        dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
        append_filter(&filters, request.extension);
        dbus_message_iter_close_container(v, &filters);
    });
    // Repeats the one entry of "filters" exactly, since the preselected filter has to be among
    // those listed.
    append_option(&options, "current_filter", "(sa(us))",
                  [&](DBusMessageIter* v) { append_filter(v, request.extension); });
    if (request.save && !request.proposed.empty()) {
        append_option(&options, "current_name", "s",
                      [&](DBusMessageIter* v) { append_string(v, request.proposed); });
    }
    dbus_message_iter_close_container(&args, &options);
    return call;
}

// What a Response signal carried.
struct Response {
    std::string path;  // the request object it came from
    // Overwritten by the signal's own code; the starting value of 2 reads as no choice made.
    dbus_uint32_t code = 2;
    std::optional<std::string> first_uri;
};

// The first text of the "uris" entry of an a{sv}.
std::optional<std::string> first_uri(DBusMessageIter* results) {
    // The signature of the signal leaves the contents of each variant open, so types are checked
    // at every level before a value is read. Anything unexpected gives no URI.
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return std::nullopt;
    DBusMessageIter dict;
    dbus_message_iter_recurse(results, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::strcmp(key, "uris") != 0) continue;
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return std::nullopt;
        dbus_message_iter_recurse(&variant, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return std::nullopt;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        // Copied, because the pointer belongs to the message and is gone once that is freed.
        return std::string(uri);
    }
    return std::nullopt;
}

// Keeps each Response signal, whatever request it belongs to, because the final path may not be
// known yet when the signal arrives. `data` is the vector registered in `portal_file_dialog`. The
// calls come from the dispatch in that function's loop, on the same thread, so no lock is needed.
DBusHandlerResult on_message(DBusConnection*, DBusMessage* message, void* data) {
    auto* responses = static_cast<std::vector<Response>*>(data);
    // The signature check is what allows the arguments below to be read without testing their
    // types.
    if (dbus_message_is_signal(message, kRequest, "Response") &&
        dbus_message_has_signature(message, "ua{sv}")) {
        Response response;
        response.path = dbus_message_get_path(message);
        DBusMessageIter args;
        dbus_message_iter_init(message, &args);
        dbus_message_iter_get_basic(&args, &response.code);
        dbus_message_iter_next(&args);
        response.first_uri = first_uri(&args);
        responses->push_back(std::move(response));
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Errors that are taken to mean no usable portal, so that a tool is tried instead. Other errors
// are shown to the user as the dialog's failure.
bool no_portal_error(const char* name) {
    for (const char* absent :
         {DBUS_ERROR_SERVICE_UNKNOWN, DBUS_ERROR_NAME_HAS_NO_OWNER, DBUS_ERROR_UNKNOWN_METHOD,
          DBUS_ERROR_UNKNOWN_INTERFACE, DBUS_ERROR_UNKNOWN_OBJECT, DBUS_ERROR_NO_REPLY,
          DBUS_ERROR_TIMEOUT}) {
        if (std::strcmp(name, absent) == 0) return true;
    }
    return false;
}

// Asks the portal to take the dialog down and expects no answer. The flush matters because the
// connection is closed right after, and a message still in the queue would be lost.
void close_request(DBusConnection* connection, const std::string& path) {
    Message close(dbus_message_new_method_call(kPortalName, path.c_str(), kRequest, "Close"));
    if (!close) return;
    dbus_message_set_no_reply(close.get(), TRUE);
    dbus_connection_send(connection, close.get(), nullptr);
    dbus_connection_flush(connection);
}

// Code 0 carries a choice, 1 and 2 mean the dialog ended without one, and anything else is an
// error. A choice that is not a local file is an error too, not a cancel.
DialogResult portal_response(const Response& response) {
    switch (response.code) {
        case 0: {
            if (!response.first_uri) return std::unexpected(std::string(kUnsupportedLocation));
            std::optional<std::string> path = file_uri_path(*response.first_uri);
            if (!path) return std::unexpected(std::string(kUnsupportedLocation));
            return std::move(*path);
        }
        case 1:
        case 2:
            return std::optional<std::string>();
        default:
            return std::unexpected(fmt::format("The file dialog answered {}", response.code));
    }
}

// Gives each dialog of this process its own token; atomic, so that dialogs on different threads
// cannot draw the same one.
std::atomic<std::uint64_t> next_token{1};

}  // namespace

// An empty outer optional means the portal cannot be used and the caller should try something
// else. The inner result is final, and an empty path in it means no choice or a cancel.
std::optional<DialogResult> portal_file_dialog(const DialogRequest& request,
                                               const DialogCancel& cancel) {
    // Sets up libdbus's locks before it is used from this thread; repeated calls have no further
    // effect.
    dbus_threads_init_default();
    Error error;
    // libdbus remembers the session bus's address from its first lookup; the
    // address is read here for every dialog instead.
    Connection connection;
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        connection.reset(dbus_connection_open_private(address, error.get()));
        // A connection opened by address is not yet known to the bus and has no unique name until
        // it is registered. `dbus_bus_get_private` in the other branch does this itself.
        if (connection && !dbus_bus_register(connection.get(), error.get())) connection.reset();
    } else {
        connection.reset(dbus_bus_get_private(DBUS_BUS_SESSION, error.get()));
    }
    if (!connection) return std::nullopt;  // no session bus
    // By default libdbus ends the whole process when such a bus connection drops, which would take
    // the host down with it.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);

    // The request's object path is known before the call, so its Response
    // cannot be missed.
    std::string sender = dbus_bus_get_unique_name(connection.get());
    // The portal builds the path from the unique name without its colon and with dots as
    // underscores. ":1.42" becomes "1_42", and with the token "vantorelle1" the path ends in
    // "/request/1_42/vantorelle1".
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    const std::string token = fmt::format("vantorelle{}", next_token.fetch_add(1));
    std::string handle = fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
    // The rule covers all requests under this sender and not just the predicted path, so a
    // different path chosen by the portal below the same prefix is still heard.
    const std::string match =
        fmt::format("type='signal',interface='{}',member='Response',path_namespace='{}/request/{}'",
                    kRequest, kPortalPath, sender);
    // Passing an error makes libdbus wait for the bus to confirm the rule, so it is in force
    // before the call is sent.
    dbus_bus_add_match(connection.get(), match.c_str(), error.get());
    if (error.set()) return std::unexpected(std::string(error.get()->message));
    std::vector<Response> responses;
    dbus_connection_add_filter(connection.get(), on_message, &responses, nullptr);
    // Declared after the connection and the vector, so it is destroyed before them and the filter
    // never outlives the vector it writes to.
    struct RemoveFilter {
        DBusConnection* connection;
        std::vector<Response>* responses;
        ~RemoveFilter() { dbus_connection_remove_filter(connection, on_message, responses); }
    } remove_filter{connection.get(), &responses};

    Message call = file_chooser_call(request, token);
    if (!call) return std::unexpected(std::string("Out of memory"));
    DBusPendingCall* raw_pending = nullptr;
    // No time limit is set, so a slow portal is not mistaken for a missing one; the way out is
    // `cancel`.
    if (!dbus_connection_send_with_reply(connection.get(), call.get(), &raw_pending,
                                         DBUS_TIMEOUT_INFINITE) ||
        raw_pending == nullptr) {
        return std::nullopt;  // disconnected
    }
    Pending pending(raw_pending);
    bool answered = false;
    for (;;) {
        // The reply can be stolen only once, which `answered` makes sure of. It merely names the
        // request; the user's choice comes later in the signal.
        if (!answered && dbus_pending_call_get_completed(pending.get())) {
            answered = true;
            Message reply(dbus_pending_call_steal_reply(pending.get()));
            if (!reply) return std::nullopt;
            if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
                const char* name = dbus_message_get_error_name(reply.get());
                if (no_portal_error(name)) return std::nullopt;
                Error failed;
                dbus_set_error_from_message(failed.get(), reply.get());
                return std::unexpected(std::string(failed.get()->message));
            }
            // An older portal may answer with a path of its own choice.
            const char* returned = nullptr;
            // A reply of another shape leaves the predicted path in `handle`.
            if (dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &returned,
                                      DBUS_TYPE_INVALID)) {
                handle = returned;
            }
        }
        // Responses are matched only after the reply, since `handle` may change until then. One
        // that came earlier waits in the vector.
        if (answered) {
            for (const Response& response : responses) {
                if (response.path == handle) return portal_response(response);
            }
        }
        // Checked after the responses, so a choice that has already arrived wins over a cancel.
        if (cancel.cancelled()) {
            // Before the reply came the predicted path names the request: the
            // portal handles the call before this Close, both from here.
            close_request(connection.get(), handle);
            return std::optional<std::string>();
        }
        // Waits up to 20 ms for traffic and runs `on_message` for what came in. False means the
        // connection has been lost.
        if (!dbus_connection_read_write_dispatch(connection.get(), kPollMs)) {
            return std::unexpected(std::string("The session bus closed"));
        }
    }
}

// ---- command-line tools ----------------------------------------------------

std::vector<std::string> dialog_tool_arguments(std::string_view tool,
                                               const DialogRequest& request) {
    // Any name other than "zenity" gets kdialog's arguments. With the extension "mid" the filters
    // read "mid | *.mid" and "mid (*.mid)". Each string is one argument and no shell is involved,
    // so a title or name needs no quoting.
    const std::string& ext = request.extension;
    if (tool == "zenity") {
        std::vector<std::string> args{"zenity", "--file-selection"};
        if (request.save) {
            args.insert(args.end(), {"--save", "--confirm-overwrite"});
        }
        args.push_back("--title=" + request.title);
        args.push_back(fmt::format("--file-filter={} | *.{}", ext, ext));
        if (request.save && !request.proposed.empty()) {
            args.push_back("--filename=" + request.proposed);
        }
        return args;
    }
    // kdialog takes the start name by position, so its place is filled even when there is none;
    // otherwise the filter would be read as the name.
    return {"kdialog",
            "--title",
            request.title,
            request.save ? "--getsavefilename" : "--getopenfilename",
            request.save ? request.proposed : std::string(),
            fmt::format("{} (*.{})", ext, ext)};
}

namespace {

// Owns one file descriptor, with -1 for none. Moving leaves -1 behind, so a descriptor is closed
// once; the move constructor also rules out copying.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Stops a tool that is still showing its dialog: SIGTERM, SIGKILL after a
// second, then reaps it.
void stop_tool(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Ends when the child has been reaped or there is no such child to wait for; an
        // interrupted wait is tried again after the pause.
        if (done == pid || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so a blocking wait is used here, repeated if a signal interrupts
    // it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// Runs the tool with its standard output on a pipe and reads the chosen path from there. The outer
// optional is empty when the tool is not installed; the inner result has the same meaning as for
// the portal.
std::optional<DialogResult> tool_file_dialog(std::string_view tool, const DialogRequest& request,
                                             const DialogCancel& cancel) {
    const std::vector<std::string> args = dialog_tool_arguments(tool, request);
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which must therefore stay unchanged until the
    // spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec keeps other child processes of the host from inheriting the pipe. The
    // duplicate made as descriptor 1 below does not carry the flag, so the tool does keep its
    // output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::system_category().message(errno));
    }
    Fd read_end(pipe_fds[0]);
    Fd write_end(pipe_fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool gets no input, and its warnings are discarded instead of appearing in the host's
    // error output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the blocked signals of the calling thread and the signals the host ignores.
    // Both are reset here, so that the SIGTERM sent by `stop_tool` takes effect.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned == ENOENT) return std::nullopt;  // not installed
    if (spawned != 0) return std::unexpected(std::system_category().message(spawned));
    { Fd closed(std::move(write_end)); }
    ::fcntl(read_end.fd, F_SETFL, O_NONBLOCK);

    std::string out;
    int status = 0;
    for (;;) {
        std::array<char, 4096> buffer{};
        ssize_t n = 0;
        // Reads what is there and returns, as the descriptor does not block. Emptying the pipe on
        // each turn keeps a tool with much output from stalling on a full one.
        while ((n = ::read(read_end.fd, buffer.data(), buffer.size())) > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR)
            return std::unexpected(std::system_category().message(errno));
        // Doubles as the pause of the loop; on a cancel it wakes at once and the tool is stopped
        // and reaped before returning.
        if (cancel.wait_for(std::chrono::milliseconds(kPollMs))) {
            stop_tool(pid);
            return std::optional<std::string>();
        }
    }
    // Collects what the tool wrote between the last read and its exit. The write end on this side
    // is already closed, so the read ends with 0, or with -1 if some other process still holds the
    // pipe.
    for (;;) {
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(read_end.fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (!WIFEXITED(status)) return std::unexpected(fmt::format("{} ended by a signal", tool));
    const int code = WEXITSTATUS(status);
    // Both tools exit with 1 when the user dismisses the dialog.
    if (code == 1) return std::optional<std::string>();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line end after the path has been stripped by now, so "/tmp/a.mid" and a newline count as
    // the path alone. An exit status of 0 without a path is treated as a failure.
    if (code != 0 || out.empty()) {
        return std::unexpected(fmt::format("{} failed with exit status {}", tool, code));
    }
    return std::optional<std::string>(std::move(out));
}

// Only an unavailable way leads on to the next; a cancel or an error from one that ran is returned
// as it is, so the user is not shown a second dialog.
DialogResult show_file_dialog(const DialogRequest& request, const DialogCancel& cancel) {
    if (std::optional<DialogResult> portal = portal_file_dialog(request, cancel)) return *portal;
    for (const std::string_view tool : {"zenity", "kdialog"}) {
        // A cancel between two attempts must not open another dialog.
        if (cancel.cancelled()) return std::optional<std::string>();
        if (std::optional<DialogResult> chosen = tool_file_dialog(tool, request, cancel)) {
            return *chosen;
        }
    }
    return std::unexpected(std::string(kNoDialog));
}

}  // namespace player_kit
