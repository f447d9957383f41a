// The separate editor window on a private Xvfb: the editor thread's window
// as the test's own X11 connection sees it, and the fake view's calls.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instance_fixture.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/editor/linux.hpp"
#include "vst3_host/testing/fake_frame_peers.hpp"
#include "x11_testing/xvfb.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using namespace std::chrono_literals;
using test::FakeInstrument;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 10s;  // no test waits longer for a step

// xcb hands out replies and events as malloc memory that the caller must free, so unique_ptr needs
// this in place of delete.
template <typename T>
struct Free {
    void operator()(T* p) const noexcept { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free<T>>;

// Checks the condition every 5 ms and gives up with false after kBound. The condition is tested
// before the clock, so it runs at least once, and one that already holds returns without sleeping.
bool wait_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kBound;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The test's own connection to the private server.
class Peer {
  public:
    // xcb_connect does not return null on failure but a connection in an error state, which is why
    // the state is checked and not the pointer. The root is that of the first screen.
    explicit Peer(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Peer() { xcb_disconnect(c_); }
    // A copy would disconnect the same connection a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return root_; }

    // The reply is waited for, so the server has by then handled what this connection sent
    // earlier. A failed query, for instance on a window already gone, gives an empty list just
    // like a window without children.
    std::vector<xcb_window_t> children(xcb_window_t window) const {
        Owned<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
        if (!reply) {
            return {};
        }
        const xcb_window_t* first = xcb_query_tree_children(reply.get());
        // The ids lie inside the reply's own memory, so they are copied out before the reply is
        // freed on return.
        return {first, first + xcb_query_tree_children_length(reply.get())};
    }
    // The single top-level window, once there is exactly one.
    xcb_window_t editor_window() const {
        // The condition assigns top on each try, so the last list read is still there after the
        // wait. With no window at all the result is 0, which is no valid window id.
        std::vector<xcb_window_t> top;
        EXPECT_TRUE(wait_until([&] { return (top = children(root_)).size() == 1; }));
        return top.empty() ? 0 : top[0];
    }
    bool no_windows() const {
        // The editor's connection destroys its window independently of this one, so the server may
        // need a moment before the list is empty.
        return wait_until([&] { return children(root_).empty(); });
    }
    // The result is null if the server answers with an error, such as for a window that no longer
    // exists, so callers check it before reading.
    Owned<xcb_get_geometry_reply_t> geometry(xcb_window_t window) const {
        return Owned<xcb_get_geometry_reply_t>(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    }
    // Returns the raw bytes whatever the property's type, so a list of atoms comes back as four
    // bytes per atom. The length of 1024 counts 4-byte units, which allows for 4096 bytes.
    std::string property_text(xcb_window_t window, xcb_atom_t property) const {
        Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, property, XCB_ATOM_ANY, 0, 1024), nullptr));
        if (!reply) {
            return {};
        }
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        // The string is built from a byte range because the value has no terminating zero and may
        // hold zero bytes, as atoms do.
        return std::string(bytes, bytes + xcb_get_property_value_length(reply.get()));
    }
    // The 0 for only_if_exists makes the server create a name it does not know yet, so the result
    // does not depend on whether the editor interned it first.
    xcb_atom_t atom(const char* name) const {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    // Viewable is stronger than mapped: every ancestor must be mapped too. The X server refuses
    // the input focus to a window that is not viewable.
    bool viewable(xcb_window_t window) const {
        Owned<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The next event within `timeout`, if any.
    Owned<xcb_generic_event_t> next_event(std::chrono::milliseconds timeout) const {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // Events that xcb has already read from the socket are taken first; with one of those
            // queued, poll could sleep although an event is there.
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                return Owned<xcb_generic_event_t>(event);
            }
            // Waking up does not promise an event, since the bytes may be a reply or only part of
            // one. The loop therefore goes round again with just the time that is left, and less
            // than a whole millisecond counts as none.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(c_) != 0) {
                return nullptr;
            }
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }
    void send_client_message(xcb_window_t window, xcb_atom_t type, xcb_atom_t word) const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 means the data is read as five 32-bit words. A WM_PROTOCOLS message names its
        // protocol atom in the first; the others stay zero.
        message.format = 32;
        message.window = window;
        message.type = type;
        message.data.data32[0] = word;
        // No event mask: the event goes to the window's creator.
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        // xcb only buffers requests, so without the flush the message could stay here while the
        // test waits for its effect.
        xcb_flush(c_);
    }

    void resize(xcb_window_t window, std::uint32_t width, std::uint32_t height) const {
        // The values must follow the order of the mask bits, where width comes before height.
        const std::uint32_t size[] = {width, height};
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(c_);
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// A hosted instance on a fake plug-in that offers an editor view. The view is switched on before
// the instance is made, and the calls recorded while hosting it are dropped, so a test's call list
// starts with the editor's own calls.
class WindowFixture {
  public:
    WindowFixture() {
        fake.world().settings.make_view = true;
        instance.emplace(make_hosted_instance(fake.make()));
        fake.world().clear_calls();
    }
    FakeInstrument fake{"FakeInstrument"};
    // Optional because the fake must be set up in the constructor's body before the instance can
    // be built. Declared after the fake, it is destroyed before it.
    std::optional<HostedInstance> instance;
};

std::expected<x11_testing::Xvfb, std::string> start_server() {
    return x11_testing::Xvfb::start();
}

TEST(EditorWindowThreads, OpensTheViewsWindowWithTitleAndTheChildUnderIt) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    WindowFixture f;
    // The rectangle is left, top, right, bottom: 650 - 10 gives a width of 640 and 500 - 20 a
    // height of 480. Its corner does not move the window, which is expected at 120, 100.
    f.fake.world().settings.view.size = ViewRect{10, 20, 650, 500};
    // The scale of 6 is above what is passed on: the view is told 4, as the call list below shows.
    auto window = open_editor_window(*f.instance, "Drum Keys", 6.0f);
    ASSERT_TRUE(window) << window.error().to_string();
    EXPECT_TRUE(window->alive());

    Peer peer(server->display());
    const xcb_window_t ours = peer.editor_window();
    ASSERT_NE(ours, 0u);
    const auto geometry = peer.geometry(ours);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, 120);
    EXPECT_EQ(geometry->y, 100);
    EXPECT_EQ(geometry->width, 640);
    EXPECT_EQ(geometry->height, 480);
    EXPECT_EQ(geometry->border_width, 0);
    EXPECT_EQ(peer.property_text(ours, XCB_ATOM_WM_NAME), "Drum Keys");
    const xcb_atom_t delete_atom = peer.atom("WM_DELETE_WINDOW");
    const std::string protocols = peer.property_text(ours, peer.atom("WM_PROTOCOLS"));
    // Four bytes are exactly one atom, so WM_DELETE_WINDOW is the only protocol the window
    // announces.
    ASSERT_EQ(protocols.size(), 4u);
    EXPECT_EQ(std::memcmp(protocols.data(), &delete_atom, 4), 0);

    // The plug-in's child window sits in ours, which the view got as the
    // pointer value itself.
    EXPECT_EQ(peer.children(ours).size(), 1u);
    // The whole order is fixed here. The scale is set before the size is asked for, and the frame
    // is set before attaching, so the view can already reach it from inside attached. getSize
    // receives a rectangle that already holds the default 960 x 600.
    EXPECT_EQ(f.fake.calls(), (std::vector<std::string>{
                                  "IEditController::createView(editor)",
                                  "IPlugView::isPlatformTypeSupported(X11EmbedWindowID)",
                                  "IPlugViewContentScaleSupport::setContentScaleFactor(4)",
                                  "IPlugView::getSize(0,0,960,600)", "IPlugView::setFrame(frame)",
                                  "IPlugView::attached(X11EmbedWindowID)"}));

    f.fake.world().clear_calls();
    close_editor_window(*window);
    EXPECT_FALSE(window->alive());
    EXPECT_TRUE(peer.no_windows());
    // Closing runs the opening backwards: the view is removed first, and only then loses its
    // frame.
    EXPECT_EQ(f.fake.calls(),
              (std::vector<std::string>{"IPlugView::removed()", "IPlugView::setFrame(null)"}));
    // A second close does nothing.
    close_editor_window(*window);
    EXPECT_EQ(f.fake.calls().size(), 2u);
}

TEST(EditorWindowThreads, WindowSizeFromTheViewIsClamped) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    struct Case {
        std::string name;
        std::optional<ViewRect> size;  // none: getSize fails
        int width, height;
    };
    // Widths are held to 320 to 3840 and heights to 200 to 2160, each on its own. The inverted
    // rectangle has a width of 100 - 500 = -400 and ends at the minimum. The overflowing one is
    // 4294967295 wide, which a 32-bit subtraction would wrap to -1 and so to 320 instead of 3840.
    // A failing getSize gives the default of 960 x 600.
    const std::vector<Case> cases = {
        {"getSize fails", std::nullopt, 960, 600},
        {"100 x 5000", ViewRect{0, 0, 100, 5000}, 320, 2160},
        {"4000 x 150", ViewRect{0, 0, 4000, 150}, 3840, 200},
        {"inverted", ViewRect{500, 400, 100, 0}, 320, 200},
        {"overflowing", ViewRect{-2147483647 - 1, 0, 2147483647, 2147483647}, 3840, 2160},
        {"in range", ViewRect{0, 0, 321, 201}, 321, 201},
    };
    Peer peer(server->display());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        if (c.size) {
            f.fake.world().settings.view.size = *c.size;
        } else {
            f.fake.world().answer("IPlugView::getSize", kResultFalse);
        }
        auto window = open_editor_window(*f.instance, "Size", 1.0f);
        ASSERT_TRUE(window) << window.error().to_string();
        const auto geometry = peer.geometry(peer.editor_window());
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->width, c.width);
        EXPECT_EQ(geometry->height, c.height);
        close_editor_window(*window);
        // editor_window waits for exactly one top-level window, so the last case's window must be
        // gone before the next one opens.
        ASSERT_TRUE(peer.no_windows());
    }
}

TEST(EditorWindowThreads, OpeningFailuresLeaveNoWindowAndNoView) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    Peer peer(server->display());
    struct Case {
        std::string name;
        // Runs on a finished fixture, so it changes only what the opening meets and not how the
        // instance was hosted.
        std::function<void(WindowFixture&)> arrange;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no view", [](WindowFixture& f) { f.fake.world().settings.make_view = false; },
         "plugin editor unavailable: plugin does not provide a native editor view"},
        {"other platform types",
         [](WindowFixture& f) {
             f.fake.world().settings.view.platform_types = {"TarselFrameSurface", "HWND"};
         },
         "plugin editor unavailable: plugin view does not support X11EmbedWindowID"},
        {"attached refused",
         [](WindowFixture& f) { f.fake.world().answer("IPlugView::attached", kResultFalse); },
         "VST3 ABI call `IPlugView::attached` failed with status 1"},
        {"attached not implemented",
         [](WindowFixture& f) { f.fake.world().answer("IPlugView::attached", kNotImplemented); },
         "VST3 ABI call `IPlugView::attached` failed with status 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        c.arrange(f);
        // Counted after the instance exists and before opening, so an equal count afterwards means
        // that the failed opening kept no object, whichever step it failed at.
        const int live = f.fake.world().live_objects();
        auto window = open_editor_window(*f.instance, "Refused", 1.0f);
        ASSERT_FALSE(window);
        EXPECT_EQ(window.error().to_string(), c.text);
        EXPECT_TRUE(peer.no_windows());
        EXPECT_EQ(f.fake.world().live_objects(), live);  // the view was released
    }
    // The refused attach detached the frame again and made no child.
    WindowFixture f;
    // The same refusal once more, now for the error's fields and the order of calls.
    f.fake.world().answer("IPlugView::attached", kResultFalse);
    auto window = open_editor_window(*f.instance, "Refused", 1.0f);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().kind, HostError::Kind::AbiCall);
    EXPECT_EQ(window.error().status, kResultFalse);
    const auto calls = f.fake.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "IPlugView::attached(X11EmbedWindowID)");
    EXPECT_EQ(calls.back(), "IPlugView::setFrame(null)");
    // removed answers only a successful attached, so after a refusal the view loses its frame
    // without that call.
    EXPECT_TRUE(f.fake.calls_of("IPlugView::removed").empty());
}

TEST(EditorWindowThreads, WithoutADisplayOpeningFails) {
    x11_testing::ScopedEnv no_display("DISPLAY", nullptr);
    WindowFixture f;
    const int live = f.fake.world().live_objects();
    auto window = open_editor_window(*f.instance, "Nowhere", 1.0f);
    ASSERT_FALSE(window);
    // A missing display is reported as an unavailable editor, not as a failed plug-in call, and
    // nothing of the view may stay alive.
    EXPECT_EQ(window.error().kind, HostError::Kind::EditorUnavailable);
    EXPECT_EQ(window.error().to_string(),
              "plugin editor unavailable: could not connect to X11 display");
    EXPECT_EQ(f.fake.world().live_objects(), live);
}

TEST(EditorWindowThreads, ResizeRequestsBetweenTwoTurnsGiveOneConfigure) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    WindowFixture f;
    // The view's first onFocus(true) asks three times, inside one call.
    f.fake.world().settings.view.resize_on_focus = {
        {0, 0, 500, 400}, {0, 0, 600, 450}, {0, 0, 700, 500}};
    auto window = open_editor_window(*f.instance, "Resize", 1.0f);
    ASSERT_TRUE(window) << window.error().to_string();

    Peer peer(server->display());
    const xcb_window_t ours = peer.editor_window();
    // Structure events reach a connection only once it has asked for them. Event masks are kept
    // per client, so this leaves the editor's own selection alone.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(peer.get(), ours, XCB_CW_EVENT_MASK, &mask);
    // Setting the focus on a window that is not yet viewable is an X error, and the view would
    // then never ask for its sizes.
    ASSERT_TRUE(wait_until([&] { return peer.viewable(ours); }));
    xcb_set_input_focus(peer.get(), XCB_INPUT_FOCUS_POINTER_ROOT, ours, XCB_CURRENT_TIME);
    xcb_flush(peer.get());

    // The loop configures the window once, with the last size asked.
    std::vector<std::pair<int, int>> configured;
    // Records each size reported for our window until the wanted one arrives. The list is shared
    // by both calls below, so later sizes are added after the earlier ones.
    const auto collect_until = [&](int width, int height) {
        for (const auto deadline = Clock::now() + kBound; Clock::now() < deadline;) {
            auto event = peer.next_event(50ms);
            // The top bit of the type marks an event sent by another client, so it is masked off
            // before comparing.
            if (!event || (event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) {
                continue;
            }
            const auto* configure =
                reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            if (configure->window != ours) {
                continue;
            }
            configured.emplace_back(configure->width, configure->height);
            if (configure->width == width && configure->height == height) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(collect_until(700, 500));
    // A single entry proves the merging: 500 x 400 and 600 x 450 were asked for but never became a
    // window size.
    EXPECT_EQ(configured, (std::vector<std::pair<int, int>>{{700, 500}}));
    // The frame told the view each size at once; the loop tells it the
    // window's new size once.
    std::vector<std::string> expected = {
        "IPlugView::onSize(0,0,500,400)", "IPlugView::onSize(0,0,600,450)",
        "IPlugView::onSize(0,0,700,500)", "IPlugView::onSize(0,0,700,500)"};
    // The server reports the new size to both connections separately, so this test may see it
    // before the editor thread has told the view. The fourth onSize is therefore waited for before
    // the lists are compared.
    EXPECT_TRUE(wait_until([&] { return f.fake.calls_of("IPlugView::onSize").size() >= 4; }));
    EXPECT_EQ(f.fake.calls_of("IPlugView::onSize"), expected);
    EXPECT_EQ(f.fake.calls_of("IPlugView::onFocus"),
              std::vector<std::string>{"IPlugView::onFocus(1)"});

    // A move keeps the size: the view hears nothing new. The focus leaving
    // (seen by the view) and then a resize from outside mark the loop's way
    // past the move, so the view's calls are complete once it heard the new
    // size.
    const std::uint32_t position[] = {50, 60};
    xcb_configure_window(peer.get(), ours, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    xcb_set_input_focus(peer.get(), XCB_INPUT_FOCUS_POINTER_ROOT, peer.root(), XCB_CURRENT_TIME);
    xcb_flush(peer.get());
    EXPECT_TRUE(wait_until([&] { return f.fake.calls_of("IPlugView::onFocus").size() == 2; }));
    EXPECT_EQ(f.fake.calls_of("IPlugView::onFocus").back(), "IPlugView::onFocus(0)");
    peer.resize(ours, 710, 510);
    ASSERT_TRUE(collect_until(710, 510));
    // The second 700 x 500 is the move: the server reports it as a configure event too, with the
    // size unchanged.
    EXPECT_EQ(configured, (std::vector<std::pair<int, int>>{{700, 500}, {700, 500}, {710, 510}}));
    EXPECT_TRUE(wait_until([&] { return f.fake.calls_of("IPlugView::onSize").size() >= 5; }));
    // A call caused by the move would stand before this one and make the lists differ.
    expected.push_back("IPlugView::onSize(0,0,710,510)");
    EXPECT_EQ(f.fake.calls_of("IPlugView::onSize"), expected);
    close_editor_window(*window);
}

TEST(EditorWindowThreads, TheWindowManagersCloseRequestEndsTheThread) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    WindowFixture f;
    auto window = open_editor_window(*f.instance, "Close me", 1.0f);
    ASSERT_TRUE(window) << window.error().to_string();
    Peer peer(server->display());
    const xcb_window_t ours = peer.editor_window();
    const xcb_atom_t protocols = peer.atom("WM_PROTOCOLS");

    // Another protocol message leaves it open: the loop reads it before the
    // resize that follows, and the view hears of the resize only from a loop
    // that went on.
    peer.send_client_message(ours, protocols, peer.atom("WM_TAKE_FOCUS"));
    peer.resize(ours, 640, 480);
    EXPECT_TRUE(wait_until([&] {
        const auto sizes = f.fake.calls_of("IPlugView::onSize");
        // Only the last call is compared, because a size reported earlier may already have given
        // the view an onSize.
        return !sizes.empty() && sizes.back() == "IPlugView::onSize(0,0,640,480)";
    }));
    EXPECT_TRUE(window->alive());

    peer.send_client_message(ours, protocols, peer.atom("WM_DELETE_WINDOW"));
    // Nothing has called close at this point, so the thread must have ended by itself, taking the
    // window and the view's attachment with it.
    EXPECT_TRUE(wait_until([&] { return !window->alive(); }));
    EXPECT_TRUE(peer.no_windows());
    EXPECT_EQ(f.fake.calls_of("IPlugView::removed").size(), 1u);
    // The player's close only joins.
    close_editor_window(*window);
    // The count is still one: the thread has already removed the view, and closing must not do so
    // again.
    EXPECT_EQ(f.fake.calls_of("IPlugView::removed").size(), 1u);
}

TEST(EditorWindowThreads, ADestroyedWindowEndsTheThreadAndDroppingCloses) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    Peer peer(server->display());
    {
        WindowFixture f;
        // Declared after the fixture, the window is destroyed before it, while the instance it was
        // opened on still exists.
        auto window = open_editor_window(*f.instance, "Destroyed", 1.0f);
        ASSERT_TRUE(window) << window.error().to_string();
        // The window disappears without a close request, yet the view must still get its one
        // removed call.
        xcb_destroy_window(peer.get(), peer.editor_window());
        xcb_flush(peer.get());
        EXPECT_TRUE(wait_until([&] { return !window->alive(); }));
        EXPECT_EQ(f.fake.calls_of("IPlugView::removed").size(), 1u);
    }
    {
        WindowFixture f;
        {
            auto window = open_editor_window(*f.instance, "Dropped", 1.0f);
            ASSERT_TRUE(window) << window.error().to_string();
            EXPECT_EQ(peer.children(peer.root()).size(), 1u);
        }
        // Read straight after the scope without waiting, so dropping the window must have finished
        // removing the view before it returned.
        EXPECT_EQ(f.fake.calls_of("IPlugView::removed").size(), 1u);
        EXPECT_TRUE(peer.no_windows());
    }
}

}  // namespace
}  // namespace vst3_host
