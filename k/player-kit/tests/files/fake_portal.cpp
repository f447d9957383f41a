/*
 * Plays the portal's side of the file chooser over libdbus. The constructor connects, takes the
 * portal's bus name and only then starts a thread, which alone uses the connection until the
 * destructor has joined it. That thread turns each OpenFile or SaveFile message into a Call,
 * records it, replies with the request path and sends the response the test chose; Close messages
 * are recorded by path. The recorded lists are shared with the test's thread under one mutex, and
 * a condition variable announces each addition.
 */
#include "fake_portal.hpp"

#include <dbus/dbus.h>
#include <fmt/format.h>

#include <chrono>
#include <cstring>

namespace player_kit::testing {

// Keeps libdbus types out of the header. The object is owned through a raw pointer that the
// destructor deletes.
struct FakePortal::Impl {
    DBusConnection* connection = nullptr;
};

namespace {

// Flattens one filter, a name followed by an array of (kind, pattern) structs. A filter "audio"
// with two globs would read "audio:0:*.wav:0:*.mid".
std::string read_filter(DBusMessageIter* filter_struct) {
    DBusMessageIter fields, patterns;
    dbus_message_iter_recurse(filter_struct, &fields);
    const char* name = "";
    dbus_message_iter_get_basic(&fields, &name);
    dbus_message_iter_next(&fields);
    dbus_message_iter_recurse(&fields, &patterns);
    std::string out = name;
    for (; dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&patterns)) {
        DBusMessageIter pattern;
        dbus_message_iter_recurse(&patterns, &pattern);
        dbus_uint32_t kind = 0;
        dbus_message_iter_get_basic(&pattern, &kind);
        dbus_message_iter_next(&pattern);
        const char* glob = "";
        dbus_message_iter_get_basic(&pattern, &glob);
        out += fmt::format(":{}:{}", kind, glob);
    }
    return out;
}

// Reads the arguments in their fixed order: parent, title, then the options dictionary. The
// iterators are not checked for type, so the message must have the file chooser's signature.
FakePortal::Call read_call(DBusMessage* message) {
    FakePortal::Call call;
    call.method = dbus_message_get_member(message);
    DBusMessageIter args, dict;
    dbus_message_iter_init(message, &args);
    const char* text = "";
    dbus_message_iter_get_basic(&args, &text);
    call.parent = text;
    dbus_message_iter_next(&args);
    dbus_message_iter_get_basic(&args, &text);
    call.title = text;
    dbus_message_iter_next(&args);
    dbus_message_iter_recurse(&args, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = "";
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        const std::string k = key;
        // current_name is given a value only when the key is present, which lets a test tell a
        // missing name from an empty one.
        if (k == "handle_token" || k == "current_name") {
            dbus_message_iter_get_basic(&value, &text);
            (k == "handle_token" ? call.token : call.current_name.emplace()) = text;
        } else if (k == "modal") {
            dbus_bool_t modal = FALSE;
            dbus_message_iter_get_basic(&value, &modal);
            call.modal = modal != 0;
        } else if (k == "filters") {
            DBusMessageIter filters;
            dbus_message_iter_recurse(&value, &filters);
            for (; dbus_message_iter_get_arg_type(&filters) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&filters)) {
                call.filters.push_back(read_filter(&filters));
            }
        } else if (k == "current_filter") {
            call.current_filter = read_filter(&value);
        }
    }
    // The path follows the portal's rule for request objects: the caller's unique name without its
    // colon and with dots as underscores, then the token. Sender ":1.42" with token "t7" gives
    // ".../request/1_42/t7". This comes after the loop because the token may stand anywhere in the
    // options.
    const std::string unique = dbus_message_get_sender(message);
    std::string sender = unique.substr(unique.starts_with(':') ? 1 : 0);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    call.request_path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.token;
    return call;
}

// Emits the Response signal on the request's path: a code, then a dictionary of results. The
// dictionary is sent even when empty, since the signature requires it.
void send_response(DBusConnection* connection, const std::string& path, dbus_uint32_t code,
                   const std::string& uri) {
    DBusMessage* signal =
        dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    DBusMessageIter args, results, entry, variant, uris;
    dbus_message_iter_init_append(signal, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
    // Only code 0 carries "uris"; for the other codes the given URI is ignored.
    if (code == 0) {
        const char* key = "uris";
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        const char* value = uri.c_str();
        dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &value);
        // Containers must be closed in the reverse order of opening, innermost first.
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
    }
    dbus_message_iter_close_container(&args, &results);
    dbus_connection_send(connection, signal, nullptr);
    // The connection's queue holds its own reference, so this one can go before the signal is
    // written out.
    dbus_message_unref(signal);
}

}  // namespace

FakePortal::FakePortal(const std::string& address, Answer answer, std::string uri)
    : impl_(new Impl), answer_(answer), uri_(std::move(uri)) {
    // Lets libdbus be used from several threads, and so must come before the connection is opened.
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with other users of libdbus in this process, and it may
    // be closed explicitly.
    impl_->connection = dbus_connection_open_private(address.c_str(), &error);
    if (impl_->connection != nullptr && dbus_bus_register(impl_->connection, &error)) {
        // Registering turns on exit at disconnect, so this has to follow it. Otherwise losing the
        // bus would end the whole test process.
        dbus_connection_set_exit_on_disconnect(impl_->connection, FALSE);
        // Without queueing, a name held by another connection makes this fail at once instead of
        // waiting for its owner to leave.
        ready_ = dbus_bus_request_name(impl_->connection, "org.freedesktop.portal.Desktop",
                                       DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                       &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    }
    dbus_error_free(&error);
    if (ready_) thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the connection is closed, because serve() may still be using it. A
// private connection needs the close as well as the unref.
FakePortal::~FakePortal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (impl_->connection != nullptr) {
        dbus_connection_close(impl_->connection);
        dbus_connection_unref(impl_->connection);
    }
    delete impl_;
}

std::vector<FakePortal::Call> FakePortal::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakePortal::closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

// Returns false on timeout. The predicate is checked first, so calls that came in earlier count.
bool FakePortal::wait_for_calls(std::size_t n, int seconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return calls_.size() >= n; });
}

void FakePortal::serve() {
    DBusConnection* connection = impl_->connection;
    while (!stop_) {
        // The 10 ms limit bounds how long an idle thread takes to notice stop_. A false return
        // means the connection is gone.
        if (!dbus_connection_read_write(connection, 10)) return;
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser",
                                            "OpenFile") ||
                dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser",
                                            "SaveFile")) {
                const Call call = read_call(message);
                // Recorded before answering, so that the caller finds it.
                {
                    const std::lock_guard lock(mutex_);
                    calls_.push_back(call);
                }
                changed_.notify_all();
                // The reply goes out before the response signal, so the caller learns its request
                // path first.
                DBusMessage* reply = dbus_message_new_method_return(message);
                const char* path = call.request_path.c_str();
                dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
                dbus_connection_send(connection, reply, nullptr);
                dbus_message_unref(reply);
                switch (answer_) {
                    case Answer::Chosen:
                        send_response(connection, call.request_path, 0, uri_);
                        break;
                    case Answer::Cancelled:
                        send_response(connection, call.request_path, 1, uri_);
                        break;
                    case Answer::Ended:
                        send_response(connection, call.request_path, 2, uri_);
                        break;
                    case Answer::Silent:
                        break;
                }
                // Sending only queues messages; the flush writes out the reply and any response
                // now.
                dbus_connection_flush(connection);
            } else if (dbus_message_is_method_call(message, "org.freedesktop.portal.Request",
                                                   "Close")) {
                {
                    const std::lock_guard lock(mutex_);
                    closed_.push_back(dbus_message_get_path(message));
                }
                changed_.notify_all();
                // A caller may mark Close as needing no reply, and then none is sent.
                if (!dbus_message_get_no_reply(message)) {
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    dbus_connection_send(connection, reply, nullptr);
                    dbus_message_unref(reply);
                }
            }
            // Popping hands over a reference, so each message is released here, including the
            // unrelated ones that were ignored.
            dbus_message_unref(message);
        }
    }
}

}  // namespace player_kit::testing
