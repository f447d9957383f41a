#pragma once
// The host's side of the child-window tests: a connection of the test that
// owns the parent window and drives the server (XTEST input, sent events).
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vidid {

template <typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
inline Owned<T> own(T* p) {
    return Owned<T>(p, &std::free);
}

// The host's side: a connection of the test that owns the parent window and
// drives the server.
class Host {
  public:
    Host() {
        c_ = xcb_connect(nullptr, nullptr);
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~Host() { xcb_disconnect(c_); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    xcb_connection_t* c() const { return c_; }
    xcb_window_t root() const { return screen_->root; }

    // A mapped top-level window at (0, 0) of `depth` (24 or 32).
    xcb_window_t make_parent(std::uint8_t depth, std::uint16_t w = 400, std::uint16_t h = 300) {
        xcb_visualid_t visual = screen_->root_visual;
        xcb_colormap_t colormap = screen_->default_colormap;
        if (depth != screen_->root_depth) {
            visual = 0;
            for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0;
                 xcb_depth_next(&d)) {
                if (d.data->depth != depth) continue;
                auto v = xcb_depth_visuals_iterator(d.data);
                if (v.rem > 0) visual = v.data->visual_id;
            }
            EXPECT_NE(visual, 0u) << "no visual of depth " << int(depth);
            colormap = xcb_generate_id(c_);
            xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, root(), visual);
        }
        const xcb_window_t w_id = xcb_generate_id(c_);
        const std::uint32_t values[] = {0, 0, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, colormap};
        xcb_create_window(
            c_, depth, w_id, root(), 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
        xcb_map_window(c_, w_id);
        sync();
        return w_id;
    }

    // Waits until the server has handled everything sent so far; events it
    // sent to other clients are then in their sockets.
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, root(), x, y, 0);
    }
    void move_pointer(std::int16_t x, std::int16_t y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void click(std::uint8_t button) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }

    // Sends an event of at most 32 bytes, padded with zeros.
    template <typename E>
    void send(xcb_window_t to, const E& event) {
        static_assert(sizeof(E) <= 32);
        char raw[32] = {};
        std::memcpy(raw, &event, sizeof(E));
        xcb_send_event(c_, 0, to, 0, raw);
    }
    void send_xembed(xcb_window_t to, std::uint32_t message, std::uint8_t format = 32) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = format;
        m.window = to;
        m.type = atom("_XEMBED");
        m.data.data32[1] = message;
        send(to, m);
    }
    void send_focus(xcb_window_t to, bool in, std::uint8_t detail) {
        xcb_focus_in_event_t f{};
        f.response_type = in ? XCB_FOCUS_IN : XCB_FOCUS_OUT;
        f.detail = detail;
        f.event = to;
        f.mode = XCB_NOTIFY_MODE_NORMAL;
        send(to, f);
    }
    void send_configure(xcb_window_t to, std::uint16_t w, std::uint16_t h) {
        xcb_configure_notify_event_t e{};
        e.response_type = XCB_CONFIGURE_NOTIFY;
        e.event = to;
        e.window = to;
        e.width = w;
        e.height = h;
        send(to, e);
    }

    xcb_atom_t atom(const char* name) {
        auto r = own(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return r ? r->atom : 0;
    }

    // XEMBED_REQUEST_FOCUS messages received so far.
    int focus_requests() {
        sync();
        int n = 0;
        while (auto e = own(xcb_poll_for_event(c_))) {
            if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
            if (m->type == atom("_XEMBED") && m->data.data32[1] == 3) ++n;
        }
        return n;
    }

    // Gives the keyboard focus to a small window of the host's own, away
    // from the parent.
    void focus_elsewhere() {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root(), 1000, 900, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c_, w);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        sync();
    }

    bool exists(xcb_window_t w) {
        xcb_generic_error_t* e = nullptr;
        auto r = own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), &e));
        free(e);
        return r != nullptr;
    }

  private:
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

}  // namespace vidid
