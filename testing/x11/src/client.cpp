/*
 * Drives and reads windows over one XCB connection, which the constructor opens and the destructor
 * closes. A query sends its request, blocks for the reply and passes reply and error to own(), so
 * a refusal becomes nullopt, false, zero or an empty list. Input goes through fake(), which ends
 * in a round trip. A failed connection leaves c_ null; public methods that need the connection
 * test for that, directly or in fake(), while sync(), atom(), children() and class_of() rely on
 * their caller having done so.
 */
#include "x11_testing/client.hpp"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace x11_testing {

namespace {

// A reply of XCB, freed with free().
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes the reply and drops the error the same call stored in `*error`. The
// error is read here, in the body: an argument `error` could be read before
// the call that sets it, in either order the compiler picks.
template <class T>
Reply<T> own(T* reply, xcb_generic_error_t** error) {
    // Null when the request succeeded, which free() accepts.
    std::free(*error);
    *error = nullptr;
    // A refused request has a null reply; callers test the returned pointer before reading it.
    return Reply<T>(reply, &std::free);
}

}  // namespace

// The members are set only once the connection has proved good, so a non-null c_ also means that
// root_ and the screen size are valid.
Client::Client() {
    // The test servers take local connections without authorization. Asked
    // for none, XCB skips its lookup in the authority file, whose library
    // keeps the file name in a static buffer that a toolkit opening its own
    // display at the same time (under Xlib's lock, which this connection
    // cannot take) writes too.
    xcb_auth_info_t no_authorization{};
    xcb_connection_t* c =
        xcb_connect_to_display_with_auth_info(nullptr, &no_authorization, nullptr);
    // XCB reports a failed connection through its error state, not a null pointer, and even a
    // failed one has to be released.
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return;
    }
    // The first screen is used whatever screen number DISPLAY names: the null last argument above
    // means that number is not asked for.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    c_ = c;
    root_ = screen->root;
    screen_width_ = screen->width_in_pixels;
    screen_height_ = screen->height_in_pixels;
}

Client::~Client() {
    if (c_ != nullptr) xcb_disconnect(c_);
}

// GetInputFocus is used only because it has a reply. The server handles one client's requests in
// order, so once the reply is here, everything sent earlier has been processed.
void Client::sync() {
    xcb_generic_error_t* error = nullptr;
    own(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), &error), &error);
}

void Client::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    if (c_ == nullptr) return;
    // Only motion needs the root, to say which screen x and y refer to. Coordinates travel as
    // 16-bit signed values, so they must lie within -32768 to 32767.
    xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : 0,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    sync();
}

void Client::move_to(int x, int y) {
    // Detail 0 makes the position absolute; 1 would make it an offset from the pointer.
    fake(XCB_MOTION_NOTIFY, 0, x, y);
}

void Client::button(bool pressed) {
    fake(pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0);
}

void Client::key(std::uint32_t keysym) {
    if (c_ == nullptr) return;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    // Both ends are included: keycodes 8 to 255 give 248, which still fits the request's 8-bit
    // count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_generic_error_t* error = nullptr;
    const auto map = own(
        xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            &error),
        &error);
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < per; ++i) {
            // The table holds `per` keysyms for each keycode in turn. With 7 per keycode and a
            // lowest keycode of 8, a match at index 212 is k = 30, i = 2, so keycode 38. The first
            // match ends the search, so one key is pressed even when several carry the keysym.
            if (syms[k * per + i] != keysym) continue;
            const auto code = static_cast<std::uint8_t>(setup->min_keycode + k);
            fake(XCB_KEY_PRESS, code, 0, 0);
            fake(XCB_KEY_RELEASE, code, 0, 0);
            return;
        }
    }
}

// Finds out by trying to take the pointer itself, as the core protocol has no request that just
// asks.
bool Client::pointer_grabbed() {
    if (c_ == nullptr) return false;
    xcb_generic_error_t* error = nullptr;
    const auto reply =
        own(xcb_grab_pointer_reply(
                c_,
                xcb_grab_pointer(c_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                 XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                &error),
            &error);
    if (!reply) return false;
    // The attempt succeeded, so this client now holds the grab. It is given up, and the server has
    // handled that before the return; otherwise later pointer events would still come here.
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
        sync();
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

std::optional<std::pair<int, int>> Client::origin(std::uint32_t window) {
    if (c_ == nullptr || window == 0) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    const auto reply = own(xcb_translate_coordinates_reply(
                               c_, xcb_translate_coordinates(c_, window, root_, 0, 0), &error),
                           &error);
    if (!reply) return std::nullopt;
    return std::pair{int{reply->dst_x}, int{reply->dst_y}};
}

// The position comes from origin(), because GetGeometry's own x and y are relative to the parent,
// which may be a window manager's frame. The window can go between the two requests, so both
// answers are needed.
std::optional<std::array<int, 4>> Client::root_geometry(std::uint32_t window) {
    if (c_ == nullptr || window == 0) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), &error), &error);
    const auto at = origin(window);
    if (!geometry || !at) return std::nullopt;
    return std::array<int, 4>{at->first, at->second, int{geometry->width}, int{geometry->height}};
}

std::pair<int, int> Client::screen_size() const {
    return {screen_width_, screen_height_};
}

bool Client::viewable(std::uint32_t window) {
    if (c_ == nullptr || window == 0) return false;
    xcb_generic_error_t* error = nullptr;
    const auto attributes = own(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), &error), &error);
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent gives false.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool Client::managed(std::uint32_t window) {
    if (c_ == nullptr || window == 0) return false;
    xcb_generic_error_t* error = nullptr;
    const auto state = own(
        xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
            &error),
        &error);
    // A property that is not set is no error: the reply arrives with type None, so having a reply
    // proves nothing yet.
    return state && state->type != XCB_NONE && xcb_get_property_value_length(state.get()) > 0 &&
           viewable(window);
}

// Walks down from the root, asking each window which of its children holds the pointer, until
// `window` turns up or there is no child left. Window 0 gives false, since the loop ends before
// comparing it. Each step is its own request, so a window that vanishes on the way also gives
// false.
bool Client::under_pointer(std::uint32_t window) {
    if (c_ == nullptr) return false;
    xcb_window_t at = root_;
    while (at != XCB_NONE) {
        if (at == window) return true;
        xcb_generic_error_t* error = nullptr;
        const auto reply =
            own(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, at), &error), &error);
        if (!reply) return false;
        at = reply->child;
    }
    return false;
}

// The 0 argument creates the atom when the server does not know it yet, so a fresh server gives a
// usable value too; XCB_NONE comes back only when the request fails.
std::uint32_t Client::atom(const char* name) {
    xcb_generic_error_t* error = nullptr;
    const auto reply =
        own(xcb_intern_atom_reply(
                c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                &error),
            &error);
    return reply ? reply->atom : xcb_atom_t{XCB_NONE};
}

std::vector<std::uint32_t> Client::children(std::uint32_t window) {
    xcb_generic_error_t* error = nullptr;
    const auto tree = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), &error), &error);
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    // Copied into the vector before `tree` frees the reply. The order is the server's stacking
    // order, bottom window first.
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

// WM_CLASS holds the instance and the class, each ending in a NUL.
std::optional<std::string> Client::class_of(std::uint32_t window) {
    xcb_generic_error_t* error = nullptr;
    const auto reply =
        own(xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                &error),
            &error);
    // An unset property arrives with type None, and one of another type is not text to be split
    // here.
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string value(bytes,
                            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const std::size_t end_of_instance = value.find('\0');
    if (end_of_instance == std::string::npos) return std::nullopt;
    // "xterm", NUL, "XTerm", NUL gives "XTerm". Without the last NUL, find() returns npos and the
    // rest is taken whole.
    const std::string cls = value.substr(end_of_instance + 1);
    return cls.substr(0, cls.find('\0'));
}

// The root is tested as well: depth 0 looks at it alone, depth 2 goes on to its grandchildren.
// Parents come before their children in the result.
std::vector<std::uint32_t> Client::windows_with_class(const std::string& cls, int depth) {
    std::vector<std::uint32_t> out;
    if (c_ == nullptr) return out;
    // A lambda cannot name itself, so it is handed itself as `self`.
    const auto walk = [&](const auto& self, std::uint32_t window, int below) -> void {
        if (class_of(window) == cls) out.push_back(window);
        if (below == 0) return;
        for (const std::uint32_t child : children(window)) self(self, child, below - 1);
    };
    walk(walk, root_, depth);
    return out;
}

// Goes depth first and stops at the first match. 0 can stand for "none" because it is never a
// window's ID.
std::uint32_t Client::find_class(const std::string& cls) {
    if (c_ == nullptr) return 0;
    const auto walk = [&](const auto& self, std::uint32_t window) -> std::uint32_t {
        if (class_of(window) == cls && viewable(window)) return window;
        for (const std::uint32_t child : children(window))
            if (const std::uint32_t found = self(self, child); found != 0) return found;
        return 0;
    };
    return walk(walk, root_);
}

std::optional<std::vector<std::uint32_t>> Client::pixels(std::uint32_t window, int width,
                                                         int height) {
    if (c_ == nullptr || window == 0 || width <= 0 || height <= 0) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    const auto image =
        own(xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              static_cast<std::uint16_t>(width),
                                              static_cast<std::uint16_t>(height), ~0u),
                                &error),
            &error);
    // Only images of exactly four bytes per pixel pass: 4 by 4 must give 64 bytes. A width above
    // 65535 is cut by the cast in the request and then fails here, as the count uses the full
    // value.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) !=
                      count * sizeof(std::uint32_t))
        return std::nullopt;
    std::vector<std::uint32_t> out(count);
    std::memcpy(out.data(), xcb_get_image_data(image.get()), count * sizeof(std::uint32_t));
    // The top byte is not colour and may hold alpha on a 32-bit window: 0xFF336699 becomes
    // 0x00336699, so both depths compare alike.
    for (std::uint32_t& word : out) word &= 0x00FFFFFFu;
    return out;
}

// Returns once the server has taken the message, which says nothing about whether the window has
// closed.
void Client::ask_to_close(std::uint32_t window) {
    if (c_ == nullptr || window == 0) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // SendEvent takes an event as exactly 32 raw bytes.
    char raw[32] = {};
    static_assert(sizeof(message) == sizeof(raw));
    std::memcpy(raw, &message, sizeof(raw));
    // Checked, so that a window gone meanwhile answers here.
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_send_event_checked(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, raw));
    std::free(error);
}

}  // namespace x11_testing
