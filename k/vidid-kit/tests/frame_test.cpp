/*
 * Drives the child window against a live X server, with a host on a second connection playing the
 * program that embeds it. The host fakes input or sends messages, the server queues them for the
 * child, and poll_child_input turns them into gui events that are compared whole. Requests on the
 * two connections have no order between them, so the cases place a sync, settle or child_sync
 * between a cause and its check. Creating, resizing, presenting and polling belong to one thread,
 * which the last case covers.
 */
#include "vidid/child/frame.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "x11_fixture.hpp"
#include "x11_host.hpp"

namespace vidid {
namespace {

using Kind = XembedChildError::Kind;

// Holds the host next to the server of the base fixture. Its helpers differ in what they wait for:
// `poll` for what the host sent, `settle` for faked input, `child_sync` for the child's own
// requests.
class ChildWindowTest : public testing::X11Test {
  protected:
    void SetUp() override {
        testing::X11Test::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the host would be built with no server to connect to.
        if (HasFatalFailure()) return;
        host_.emplace();
        map_keysym(kSilentKey, 0);
    }
    void TearDown() override {
        // The host is a client of the server, so its connection goes before the base fixture takes
        // its own parts down.
        host_.reset();
        testing::X11Test::TearDown();
    }
    Host& host() { return *host_; }

    // Returns a window that exists on the server, with the host in step. There is no empty child
    // to hand back after a failure, so it aborts once the reason has been recorded.
    XembedChild make(xcb_window_t parent, std::uint32_t w = 300, std::uint32_t h = 200) {
        auto child = create_child_window(parent, w, h);
        EXPECT_TRUE(child.has_value()) << child.error().to_string();
        if (!child) std::abort();
        host().sync();
        return std::move(*child);
    }
    // Polls once after the server has handled everything the host sent.
    std::vector<gui::Event> poll(XembedChild& child, float scale = 1.0f) {
        host().sync();
        auto input = poll_child_input(child, scale);
        EXPECT_TRUE(input.has_value()) << input.error().to_string();
        // A failed poll is recorded as a test failure and gives an empty list, so the caller's
        // comparison can still run.
        return input ? std::move(input->raw.events) : std::vector<gui::Event>{};
    }

    // Waits until the server has handled every request of the child: a
    // checked resize to the same size is a round trip on its connection.
    static void child_sync(XembedChild& child) {
        ASSERT_TRUE(resize_child_window(child, child.width(), child.height()).has_value());
    }

    // Polls until at least `n` events came (input faked through XTEST is
    // delivered after the requests that made it), at most five seconds.
    std::vector<gui::Event> collect(XembedChild& child, std::size_t n, float scale = 1.0f) {
        std::vector<gui::Event> events;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (events.size() < n && std::chrono::steady_clock::now() < end) {
            host().sync();
            wait_child_events(child, 0, 20'000'000);
            auto input = poll_child_input(child, scale);
            EXPECT_TRUE(input.has_value()) << input.error().to_string();
            if (!input) break;
            for (auto& e : input->raw.events) events.push_back(std::move(e));
        }
        return events;
    }

    // Waits until the server has delivered all input faked so far: a faked
    // press and release of a keycode without symbols comes after it (the
    // window gets no event from those), and the host sees each in the
    // server's key state.
    void settle() {
        // The release is faked only after the press was seen in the key state. Sent together, both
        // could pass between two looks and the press would be missed.
        for (const bool down : {true, false}) {
            host().fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, kSilentKey);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end) {
                auto keys =
                    own(xcb_query_keymap_reply(host().c(), xcb_query_keymap(host().c()), nullptr));
                ASSERT_TRUE(keys);
                // The key state has one bit per keycode: 255 is bit 7 of byte 31.
                if (((keys->keys[kSilentKey / 8] >> (kSilentKey % 8)) & 1) == (down ? 1 : 0)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        host().sync();
    }
    // The highest keycode X knows. SetUp takes its symbols away, so pressing it can produce no
    // text.
    static constexpr std::uint8_t kSilentKey = 255;

    // XEMBED_REQUEST_FOCUS messages the host got since the last call.
    int focus_requests(XembedChild& child) {
        // The child's round trip comes first: a focus request still on its way from the child
        // would otherwise be counted in the next call or not at all.
        child_sync(child);
        return host().focus_requests();
    }

    // Optional because the host needs a running server, which exists only once SetUp has run,
    // after the fixture is constructed.
    std::optional<Host> host_;
};

template <typename E>
int count(const std::vector<gui::Event>& events) {
    int n = 0;
    for (const auto& e : events) n += std::holds_alternative<E>(e) ? 1 : 0;
    return n;
}

// Looks at the new window from the host's connection, so everything checked is what the server
// holds and not what the child believes.
TEST_F(ChildWindowTest, CreationBuildsAnXembedClientInTheParent) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent, 300, 200);
    // The flag is cleared by reading it: a new window asks for one repaint, and the second call
    // says no.
    EXPECT_TRUE(child.take_needs_repaint());
    EXPECT_FALSE(child.take_needs_repaint());
    EXPECT_EQ(child.width(), 300u);
    EXPECT_EQ(child.height(), 200u);
    EXPECT_EQ(child.pixel_format(), (ChildPixelFormat{24, 16, 8, 0, false, 0, false}));

    xcb_connection_t* c = host().c();
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, child.window()), nullptr));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->parent, parent);
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, child.window()), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 300);
    EXPECT_EQ(geometry->height, 200);
    auto attributes = own(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child.window()), nullptr));
    ASSERT_TRUE(attributes);
    // Viewable is more than mapped: it also needs every ancestor to be mapped.
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);

    const xcb_atom_t info = host().atom("_XEMBED_INFO");
    auto prop = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, child.window(), info, XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
        nullptr));
    ASSERT_TRUE(prop);
    EXPECT_EQ(prop->type, info);
    EXPECT_EQ(prop->format, 32);
    // The length is in bytes: two 32-bit values.
    ASSERT_EQ(xcb_get_property_value_length(prop.get()), 8);
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.get()));
    // The XEMBED version, 0, followed by the flags, where bit 0 tells the embedder that the client
    // wants to be mapped.
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 1u);
}

TEST_F(ChildWindowTest, CreationRefusals) {
    const xcb_window_t parent = host().make_parent(24);
    // A successful creation gives an empty optional, which equals no kind, so an unexpected
    // success fails the comparison too.
    const auto kind = [](std::expected<XembedChild, XembedChildError> r) {
        return r ? std::optional<Kind>() : std::optional<Kind>(r.error().kind);
    };
    EXPECT_EQ(kind(create_child_window(0, 10, 10)), Kind::NoParent);
    EXPECT_EQ(kind(create_child_window(parent, 8193, 1)), Kind::SizeOutOfBounds);
    EXPECT_EQ(kind(create_child_window(parent, 1, 8193)), Kind::SizeOutOfBounds);
    // Both sides are below the limit of 8192, but 4097 * 4097 is 16,785,409 pixels: the area has a
    // limit of its own.
    EXPECT_EQ(kind(create_child_window(parent, 4097, 4097)), Kind::SizeOutOfBounds);

    // An input-only parent cannot hold a picture.
    const xcb_window_t input_only = xcb_generate_id(host().c());
    xcb_create_window(host().c(), 0, input_only, host().root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The child asks about the parent on another connection, so the server must have created it by
    // then.
    host().sync();
    EXPECT_EQ(kind(create_child_window(input_only, 10, 10)), Kind::Unsuitable);

    auto missing = create_child_window(0x3FFFFFF, 10, 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, Kind::X11Failure);
    // An id that names no window passes the local checks and fails only at the server. Request 14
    // is GetGeometry, which accepts any drawable, hence BadDrawable and not BadWindow.
    EXPECT_EQ(missing.error().to_string(), "X11 error BadDrawable (code 9, request 14.0)");

    // Each child opens its own connection from DISPLAY, so the host's open one does not help. This
    // step comes last because the creations above need the variable.
    x11_testing::ScopedEnv display("DISPLAY", nullptr);
    auto no_display = create_child_window(parent, 10, 10);
    ASSERT_FALSE(no_display.has_value());
    EXPECT_EQ(no_display.error().to_string(), "X11 connection failed: invalid display name");
}

// Replaces the depth the base fixture asks for, so the root window itself can serve as the
// unsuitable parent.
class Depth16Test : public ChildWindowTest {
  protected:
    int depth() const override { return 16; }
};

TEST_F(Depth16Test, AParentOfDepth16IsUnsuitable) {
    auto child = create_child_window(host().root(), 10, 10);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().kind, Kind::Unsuitable);
}

// Follows the size a child reports through zero sides, host changes and its own resizes. The
// newest word wins, whether it came from the host or from a resize.
TEST_F(ChildWindowTest, ZeroSizesAndResizeSequence) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent, 0, 600);
    xcb_connection_t* c = host().c();
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, child.window()), nullptr));
    ASSERT_TRUE(geometry);
    // X has no windows with a zero side, so the real window is 1 by 1 while the child goes on
    // reporting 0 by 600.
    EXPECT_EQ(geometry->width, 1);
    EXPECT_EQ(geometry->height, 1);
    EXPECT_EQ(child.width(), 0u);
    EXPECT_EQ(child.height(), 600u);
    // 0 * 600 is zero pixels, so an empty frame has the right length and is accepted.
    ASSERT_TRUE(present_child_frame(child, {}).has_value());

    // While a side is zero the host's sizes are not taken.
    host().send_configure(child.window(), 500, 400);
    poll(child);
    EXPECT_EQ(child.width(), 0u);
    EXPECT_EQ(child.height(), 600u);

    // A ConfigureNotify sent before the resize request is older than it.
    host().send_configure(child.window(), 640, 480);
    // Makes sure the server has passed the notification on before it sees the resize. Without this
    // the two connections could be served in either order, and the message might count as newer.
    host().sync();
    ASSERT_TRUE(resize_child_window(child, 300, 200).has_value());
    EXPECT_EQ(child.width(), 300u);
    poll(child);
    EXPECT_EQ(child.width(), 300u);
    EXPECT_EQ(child.height(), 200u);
    // A later one is taken.
    host().send_configure(child.window(), 320, 240);
    poll(child);
    EXPECT_EQ(child.width(), 320u);
    EXPECT_EQ(child.height(), 240u);

    ASSERT_TRUE(resize_child_window(child, 0, 10).has_value());
    EXPECT_EQ(child.width(), 0u);
    EXPECT_EQ(child.height(), 10u);
    EXPECT_EQ(resize_child_window(child, 8193, 1).error().kind, Kind::SizeOutOfBounds);
    EXPECT_EQ(resize_child_window(child, 4097, 4097).error().kind, Kind::SizeOutOfBounds);
    // A refused resize changes nothing: the height is still that of the last one accepted.
    EXPECT_EQ(child.height(), 10u);
}

// A width of 8193 is one above the limit. Dropping that notification must not drop the events
// queued behind it, or the button would stay pressed for the gui.
TEST_F(ChildWindowTest, AnOversizedConfigureNotifyIsPassedOverAndKeepsTheRelease) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    host().move_pointer(10, 20);
    settle();
    poll(child);
    host().fake(XCB_BUTTON_PRESS, 1);
    // Fixes the order in the child's queue, so that the notification lies between the press and
    // the release.
    settle();
    host().send_configure(child.window(), 8193, 100);
    host().fake(XCB_BUTTON_RELEASE, 1);
    settle();
    const gui::Vec2 at{10, 20};
    // Each button event comes after a move to its own position, even when the pointer has not
    // moved since.
    EXPECT_EQ(
        poll(child),
        (std::vector<gui::Event>{
            gui::PointerMovedEvent{at},
            gui::PointerButtonEvent{at, gui::PointerButton::Primary, true, {}},
            gui::PointerMovedEvent{at},
            gui::PointerButtonEvent{at, gui::PointerButton::Primary, false, gui::Modifiers{}}}));
    EXPECT_EQ(child.width(), 300u);
    EXPECT_EQ(child.height(), 200u);
}

// Walks through the X buttons. Pointer buttons produce an event and a focus request, wheel buttons
// only a scroll, and unknown ones only the position.
TEST_F(ChildWindowTest, ButtonsWheelAndFocusRequests) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    host().move_pointer(30, 40);
    settle();
    poll(child);
    // Moving the pointer over the window does not ask for the focus; only a press does.
    EXPECT_EQ(focus_requests(child), 0);

    host().fake(XCB_BUTTON_PRESS, 1);
    settle();
    const gui::Vec2 at{15, 20};
    // Positions are divided by the scale: pixel (30, 40) at scale 2 is (15, 20).
    EXPECT_EQ(poll(child, 2.0f),
              (std::vector<gui::Event>{
                  gui::PointerMovedEvent{at},
                  gui::PointerButtonEvent{at, gui::PointerButton::Primary, true, {}}}));
    EXPECT_EQ(focus_requests(child), 1);
    host().fake(XCB_BUTTON_RELEASE, 1);
    settle();
    poll(child);

    const gui::Vec2 here{30, 40};
    // X reports the wheel as buttons 4 to 7, and a click counts as one line in its direction. A
    // row with neither a button nor a wheel value stands for a button that is ignored.
    const struct {
        std::uint8_t button;
        std::optional<gui::PointerButton> pointer;
        std::optional<gui::Vec2> wheel;
    } rows[] = {
        {2, gui::PointerButton::Middle, {}},
        {3, gui::PointerButton::Secondary, {}},
        {8, gui::PointerButton::Extra1, {}},
        {9, gui::PointerButton::Extra2, {}},
        {4, {}, gui::Vec2{0, 1}},
        {5, {}, gui::Vec2{0, -1}},
        {6, {}, gui::Vec2{1, 0}},
        {7, {}, gui::Vec2{-1, 0}},
        {10, {}, {}},
    };
    for (const auto& row : rows) {
        host().fake(XCB_BUTTON_PRESS, row.button);
        settle();
        std::vector<gui::Event> expected = {gui::PointerMovedEvent{here}};
        if (row.pointer) expected.push_back(gui::PointerButtonEvent{here, *row.pointer, true, {}});
        if (row.wheel) expected.push_back(gui::WheelEvent{*row.wheel, {}, gui::WheelUnit::Lines});
        EXPECT_EQ(poll(child), expected) << int(row.button);
        // Read in each round, because the count starts again with every call: one request for a
        // pointer button, none for the wheel.
        EXPECT_EQ(focus_requests(child), row.pointer ? 1 : 0) << int(row.button);
        host().fake(XCB_BUTTON_RELEASE, row.button);
        settle();
        // Releases of wheel and unknown buttons give nothing but the position.
        const std::size_t released = row.pointer ? 2 : 1;
        EXPECT_EQ(poll(child).size(), released) << int(row.button);
    }
}

// One poll hands out no more than 256 of these clicks and leaves the rest for the next: 300 come
// out as 256, then 44, then none. Nothing is lost and nothing is repeated.
TEST_F(ChildWindowTest, ManyWheelClicksSpreadOverPolls) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    host().move_pointer(5, 5);
    // Keys go to a window of the host: the only events of the child below
    // are the clicks.
    host().focus_elsewhere();
    settle();
    poll(child);
    // In rounds: the server's input queue holds a few hundred events.
    for (int i = 0; i < 300; ++i) {
        host().click(5);
        // True at 49, 99 and so on up to 299, so the last fifty clicks are settled as well.
        if (i % 50 == 49) settle();
    }
    // The server writes input events one by one and the socket holds only a
    // few hundred; a round trip on the child's connection makes libxcb read
    // them all ahead.
    child_sync(child);
    EXPECT_EQ(count<gui::WheelEvent>(poll(child)), 256);
    EXPECT_EQ(count<gui::WheelEvent>(poll(child)), 44);
    EXPECT_EQ(count<gui::WheelEvent>(poll(child)), 0);
}

// Goes through the ways the focus can come and go: XEMBED messages, plain X focus events and
// modality. Losing it goes through one release step, which lets go of held buttons and reports the
// pointer as gone.
TEST_F(ChildWindowTest, FocusAndModality) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    host().move_pointer(10, 10);
    settle();
    poll(child);
    host().send_xembed(child.window(), 4);  // XEMBED_FOCUS_IN
    EXPECT_EQ(poll(child), (std::vector<gui::Event>{gui::FocusEvent{true}}));
    EXPECT_TRUE(child.focused());

    // An inferior or virtual focus change is not ours.
    host().send_focus(child.window(), false, XCB_NOTIFY_DETAIL_INFERIOR);
    host().send_focus(child.window(), false, XCB_NOTIFY_DETAIL_VIRTUAL);
    EXPECT_TRUE(poll(child).empty());
    EXPECT_TRUE(child.focused());

    // Held down on purpose while modality starts, so that there is a button to release.
    host().fake(XCB_BUTTON_PRESS, 3);
    settle();
    poll(child);
    EXPECT_EQ(focus_requests(child), 1);
    host().send_xembed(child.window(), 10);  // XEMBED_MODALITY_ON
    host().sync();
    // Polled directly, because the helper returns only the events and the viewport's focus flag is
    // checked as well.
    auto input = poll_child_input(child, 1.0f);
    ASSERT_TRUE(input.has_value());
    // The release is made up by the child at the last known position. It has to come before the
    // pointer is gone, so that the gui can tell where the button went up.
    EXPECT_EQ(input->raw.events,
              (std::vector<gui::Event>{
                  gui::PointerButtonEvent{{10, 10}, gui::PointerButton::Secondary, false, {}},
                  gui::PointerGoneEvent{}, gui::FocusEvent{false}}));
    EXPECT_FALSE(input->raw.viewport.focused);
    EXPECT_TRUE(child.modal());
    // Modal: the pointer is not followed and buttons are not taken.
    host().fake(XCB_BUTTON_RELEASE, 3);
    host().move_pointer(20, 20);
    host().fake(XCB_BUTTON_PRESS, 1);
    settle();
    // The real release of button 3 is swallowed too: it was already reported when modality began.
    EXPECT_TRUE(poll(child).empty());
    EXPECT_EQ(focus_requests(child), 0);
    host().fake(XCB_BUTTON_RELEASE, 1);
    settle();
    host().send_xembed(child.window(), 11);  // XEMBED_MODALITY_OFF
    // The focus was only suspended by modality, so it returns without a new XEMBED_FOCUS_IN.
    EXPECT_EQ(poll(child), (std::vector<gui::Event>{gui::FocusEvent{true}}));

    // A focus-out runs the release step even when nothing changed before.
    host().send_focus(child.window(), false, XCB_NOTIFY_DETAIL_NONLINEAR);
    host().send_focus(child.window(), false, XCB_NOTIFY_DETAIL_NONLINEAR);
    // The first focus-out gives both events. The second finds the focus already gone and repeats
    // only the pointer event.
    EXPECT_EQ(poll(child), (std::vector<gui::Event>{gui::PointerGoneEvent{}, gui::FocusEvent{false},
                                                    gui::PointerGoneEvent{}}));
    host().send_focus(child.window(), true, XCB_NOTIFY_DETAIL_NONLINEAR);
    host().send_xembed(child.window(), 99);  // unknown: ignored
    EXPECT_EQ(poll(child), (std::vector<gui::Event>{gui::FocusEvent{true}}));

    // XEMBED_FOCUS_OUT ends the focus with the release step; a message of another format
    // is not an XEMBED message.
    host().send_xembed(child.window(), 5);
    EXPECT_EQ(poll(child),
              (std::vector<gui::Event>{gui::PointerGoneEvent{}, gui::FocusEvent{false}}));
    EXPECT_FALSE(child.focused());
    host().send_xembed(child.window(), 4, 8);
    EXPECT_TRUE(poll(child).empty());
    EXPECT_FALSE(child.focused());
}

// Checks what a poll returns besides events: the logical size, scale, time and modifiers.
TEST_F(ChildWindowTest, InputCarriesScaleTimeAndModifiers) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent, 300, 200);
    // The scale must be positive and finite and must also leave a finite size. 1e-45f is above
    // zero, yet 300 divided by it is beyond what a float can hold.
    for (const float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 1e-45f}) {
        auto input = poll_child_input(child, scale);
        ASSERT_FALSE(input.has_value()) << scale;
        EXPECT_EQ(input.error().kind, Kind::ScaleOutOfRange);
    }
    host().move_pointer(60, 40);
    host().fake(XCB_KEY_PRESS, 50);  // Shift_L
    settle();
    host().sync();
    auto input = poll_child_input(child, 2.0f);
    ASSERT_TRUE(input.has_value());
    // 300 by 200 pixels at scale 2 are 150 by 100 points.
    EXPECT_EQ(input->screen_rect, (gui::Rect{{0, 0}, {150, 100}}));
    EXPECT_EQ(input->raw.viewport.inner_size, (gui::Vec2{150, 100}));
    EXPECT_EQ(input->raw.viewport.pixels_per_point, 2.0f);
    EXPECT_FALSE(input->raw.viewport.focused);
    // The modifier is reported although the window does not have the focus.
    EXPECT_TRUE(input->modifiers.shift);
    EXPECT_GE(input->raw.time, 0.0);
    host().fake(XCB_KEY_RELEASE, 50);
}

TEST_F(ChildWindowTest, KeysReachTheKeyboardAndFocusLossReleasesThem) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    // The keyboard is not set up with the window but when the first key arrives, so a child that
    // gets none never needs a keymap.
    EXPECT_FALSE(child.has_keyboard());
    host().move_pointer(10, 10);
    settle();
    host().send_xembed(child.window(), 4);
    poll(child);
    host().fake(XCB_KEY_PRESS, 38);  // a
    host().fake(XCB_KEY_PRESS, 54);  // c
    settle();
    EXPECT_EQ(poll(child),
              (std::vector<gui::Event>{
                  gui::KeyEvent{gui::Key::A, true, false, {}}, gui::TextEvent{"a"},
                  gui::KeyEvent{*gui::letter_key('c'), true, false, {}}, gui::TextEvent{"c"}}));
    EXPECT_TRUE(child.has_keyboard());
    host().send_xembed(child.window(), 5);  // XEMBED_FOCUS_OUT
    // The releases are made up by the child, in the order of the presses and after the focus
    // event. A key let go while another window has the focus would otherwise stay down for the
    // gui.
    EXPECT_EQ(poll(child),
              (std::vector<gui::Event>{gui::PointerGoneEvent{}, gui::FocusEvent{false},
                                       gui::KeyEvent{gui::Key::A, false, false, {}},
                                       gui::KeyEvent{*gui::letter_key('c'), false, false, {}}}));
    host().fake(XCB_KEY_RELEASE, 38);
    host().fake(XCB_KEY_RELEASE, 54);
    settle();
    // The keys were already reported as released, so the real releases must not show up a second
    // time.
    EXPECT_TRUE(poll(child).empty());
}

// Replacing the keymap under a held key would leave nothing to match its release with. The key is
// therefore released under its old meaning before the new map is used.
TEST_F(ChildWindowTest, AMappingChangeRebuildsTheKeyboard) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    host().move_pointer(10, 10);
    host().fake(XCB_KEY_PRESS, 38);
    settle();
    poll(child);
    ASSERT_TRUE(child.has_keyboard());
    map_keysym(38, 'q');
    // The release names A although keycode 38 already stands for q: it has to pair with the press
    // the gui saw.
    EXPECT_EQ(poll(child), (std::vector<gui::Event>{gui::KeyEvent{gui::Key::A, false, false, {}}}));
    host().fake(XCB_KEY_RELEASE, 38);
    settle();
    // The real release after the rebuild belongs to no reported press; this poll takes it out of
    // the queue before the next check.
    poll(child);
    host().fake(XCB_KEY_PRESS, 38);
    settle();
    EXPECT_EQ(poll(child),
              (std::vector<gui::Event>{gui::KeyEvent{*gui::letter_key('q'), true, false, {}},
                                       gui::TextEvent{"q"}}));
    host().fake(XCB_KEY_RELEASE, 38);
}

// The child connects to the real server before DISPLAY changes. The keyboard is set up only at the
// first key, so that step alone meets the fake server and fails.
TEST_F(ChildWindowTest, AKeyboardWithoutXkbFailsThePoll) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    auto fake = x11_testing::FakeServer::start();
    ASSERT_TRUE(fake.has_value()) << fake.error();
    x11_testing::ScopedEnv display("DISPLAY", (*fake)->display().c_str());
    host().move_pointer(10, 10);
    host().fake(XCB_KEY_PRESS, 38);
    settle();
    auto input = poll_child_input(child, 1.0f);
    ASSERT_FALSE(input.has_value());
    EXPECT_EQ(input.error().kind, Kind::KeyboardUnavailable);
    EXPECT_EQ(input.error().to_string(), "X11 keyboard keymap is unavailable");
    EXPECT_FALSE(child.has_keyboard());
    host().fake(XCB_KEY_RELEASE, 38);
}

// X answers a bad request later, on its own time. The failure therefore shows up in a poll after
// the one that sent the request.
TEST_F(ChildWindowTest, AnX11ErrorFailsTheNextPoll) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    // The host takes the window out and destroys the parent: the focus
    // request after a click goes to a window that is gone.
    xcb_reparent_window(host().c(), child.window(), host().root(), 0, 0);
    // Only possible after the reparenting above: destroying a window destroys its children, and
    // the child would then be closed instead of failing.
    xcb_destroy_window(host().c(), parent);
    host().move_pointer(10, 10);
    host().click(1);
    settle();
    // This poll handles the click and sends the focus request. It still succeeds, since the error
    // has not come back yet.
    ASSERT_TRUE(poll_child_input(child, 1.0f).has_value());
    std::optional<XembedChildError> failure;
    // At most 100 waits of 50 ms, about five seconds. The wait ends early when something arrives,
    // so the usual run is short.
    for (int i = 0; i < 100 && !failure; ++i) {
        wait_child_events(child, 0, 50'000'000);
        auto input = poll_child_input(child, 1.0f);
        if (!input) failure = input.error();
    }
    ASSERT_TRUE(failure.has_value());
    // Request 25 is SendEvent, the one that carries XEMBED messages.
    EXPECT_EQ(failure->to_string(), "X11 error BadWindow (code 3, request 25.0)");
}

// Once the window is gone the child stays closed: a later poll, a frame and a resize all give the
// same error.
TEST_F(ChildWindowTest, ADestroyedWindowIsClosed) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    xcb_destroy_window(host().c(), child.window());
    host().sync();
    auto input = poll_child_input(child, 1.0f);
    ASSERT_FALSE(input.has_value());
    EXPECT_EQ(input.error().kind, Kind::WindowClosed);
    EXPECT_TRUE(child.closed());
    EXPECT_EQ(poll_child_input(child, 1.0f).error().kind, Kind::WindowClosed);
    // As many pixels as the window had, so that the refusal cannot be taken for a wrong pixel
    // count.
    const std::vector<std::uint32_t> pixels(300 * 200);
    EXPECT_EQ(present_child_frame(child, pixels).error().kind, Kind::WindowClosed);
    EXPECT_EQ(resize_child_window(child, 10, 10).error().kind, Kind::WindowClosed);
}

TEST_F(ChildWindowTest, DroppingDestroysTheWindow) {
    const xcb_window_t parent = host().make_parent(24);
    xcb_window_t id = 0;
    {
        // The inner scope ends the child's life while the host stays connected and can still ask
        // for the window.
        XembedChild child = make(parent);
        id = child.window();
        EXPECT_TRUE(host().exists(id));
    }
    // Gone once the server has read the closed connection.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The server handles a closed connection in its own time, so the host asks again until the
    // window is gone or five seconds are over.
    while (host().exists(id) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(host().exists(id));
}

// The last two arguments are seconds and nanoseconds: 20'000'000 is a wait of 20 ms. The result
// tells whether there is something to poll, and waiting takes no event away.
TEST_F(ChildWindowTest, WaitingSeesEvents) {
    const xcb_window_t parent = host().make_parent(24);
    XembedChild child = make(parent);
    // Empties the queue of what creation left behind; otherwise the first wait would return at
    // once.
    poll(child);
    EXPECT_FALSE(wait_child_events(child, 0, 20'000'000));
    host().send_xembed(child.window(), 4);
    host().sync();
    EXPECT_TRUE(wait_child_events(child, 5, 0));
    EXPECT_EQ(poll(child), (std::vector<gui::Event>{gui::FocusEvent{true}}));
    // An event libxcb read ahead while awaiting a reply is not in the socket
    // any more; waiting still sees it, and the next poll takes it.
    host().send_xembed(child.window(), 5);
    host().sync();
    child_sync(child);
    // With no time to wait, only an event already read into libxcb's queue can make this true.
    EXPECT_TRUE(wait_child_events(child, 0, 0));
    EXPECT_EQ(poll(child),
              (std::vector<gui::Event>{gui::PointerGoneEvent{}, gui::FocusEvent{false}}));
}

// A frame whose pixels differ in every channel.
std::vector<std::uint32_t> pattern(std::uint32_t w, std::uint32_t h) {
    // Red steps by 7 per column and by 1 per row, green by 3 per row, so a strip drawn in the
    // wrong place does not match. For x = 10 and y = 3 the channels are 73, 9 and 9, giving
    // 0xFF490909.
    std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            p[y * w + x] =
                0xFF000000u | ((x * 7 + y) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
        }
    }
    return p;
}

// Fetches the window's pixels over the host's connection, one 32-bit value per pixel. A failed
// request or an unexpected length gives an empty vector, which the caller's size check turns into
// a failure.
std::vector<std::uint32_t> read_back(Host& host, xcb_window_t w, std::uint32_t width,
                                     std::uint32_t height) {
    auto image = own(xcb_get_image_reply(
        host.c(),
        xcb_get_image(host.c(), XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    if (!image) return {};
    const int n = xcb_get_image_data_length(image.get());
    // Guards the copy below: with another number of bytes per pixel the data would not fill `out`
    // exactly.
    if (static_cast<std::size_t>(n) != out.size() * 4) return {};
    std::memcpy(out.data(), xcb_get_image_data(image.get()), out.size() * 4);
    return out;
}

// Sends frames in strips of different shapes and compares them pixel by pixel with what the server
// stored, for both supported depths.
TEST_F(ChildWindowTest, FramesReadBackEqual) {
    for (const std::uint8_t depth : {24, 32}) {
        const xcb_window_t parent = host().make_parent(depth);
        XembedChild child = make(parent, 300, 200);
        EXPECT_EQ(child.pixel_format().depth, depth);
        // At depth 24 the top byte is not part of the picture, so it is left out of the
        // comparison.
        const std::uint32_t mask = depth == 24 ? 0x00FFFFFFu : 0xFFFFFFFFu;
        // 0 keeps the limit of the connection. 28 + 4 * 7 leaves 7 pixels, so a row of 300 takes
        // 43 requests. The last one leaves 3605 bytes, or 901 pixels, which is 3 full rows with a
        // remainder that must go unused: 67 bands, the last of 2 rows.
        for (const std::uint64_t limit :
             {std::uint64_t{0}, std::uint64_t{28 + 4 * 7}, std::uint64_t{28 + 4 * 300 * 3 + 5}}) {
            if (limit != 0) child.limit_request_bytes(limit);
            std::vector<std::uint32_t> frame = pattern(300, 200);
            // Makes each frame differ from the one before, so that pixels left over from the last
            // round are not taken for new ones.
            for (auto& p : frame) p ^= static_cast<std::uint32_t>(limit);
            ASSERT_TRUE(present_child_frame(child, frame).has_value());
            // The frame travels on the child's connection and is read back on the host's. Without
            // a round trip the host could read a picture that is only partly drawn.
            child_sync(child);
            std::vector<std::uint32_t> back = read_back(host(), child.window(), 300, 200);
            ASSERT_EQ(back.size(), frame.size());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < frame.size(); ++i)
                wrong += (back[i] & mask) != (frame[i] & mask) ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << "depth " << int(depth) << " limit " << limit;
        }
        const std::vector<std::uint32_t> short_frame(600);
        auto mismatch = present_child_frame(child, short_frame);
        // 30 * 30 makes 900 expected pixels, against the 600 supplied.
        ASSERT_TRUE(resize_child_window(child, 30, 30).has_value());
        mismatch = present_child_frame(child, short_frame);
        ASSERT_FALSE(mismatch.has_value());
        EXPECT_EQ(mismatch.error(), (XembedChildError{Kind::PixelCountMismatch, 900, 600, {}}));
    }
}

// Works with its own server instead of the fixture. The errors are collected in the thread and
// compared here, after the join, so they need no lock.
TEST(XembedChildThreads, AnotherThreadIsRefused) {
    x11_testing::ScopedEnv display("DISPLAY", nullptr);
    auto server = x11_testing::Xvfb::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    // Declared after the display variable and the server, so it is destroyed before them, and the
    // child before it in turn.
    Host host;
    const xcb_window_t parent = host.make_parent(24);
    auto child = create_child_window(parent, 50, 50);
    ASSERT_TRUE(child.has_value());
    std::optional<XembedChildError> poll_error, present_error, resize_error;
    std::thread([&] {
        auto input = poll_child_input(*child, 1.0f);
        if (!input) poll_error = input.error();
        // 50 * 50 pixels, the right number, so only the thread can be the reason for the refusal.
        const std::vector<std::uint32_t> pixels(2500);
        auto presented = present_child_frame(*child, pixels);
        if (!presented) present_error = presented.error();
        auto resized = resize_child_window(*child, 10, 10);
        if (!resized) resize_error = resized.error();
    }).join();
    // All three must be set before they are read: a call that went through would have left its
    // optional empty.
    ASSERT_TRUE(poll_error && present_error && resize_error);
    EXPECT_EQ(poll_error->kind, Kind::WrongThread);
    EXPECT_EQ(present_error->kind, Kind::WrongThread);
    EXPECT_EQ(resize_error->kind, Kind::WrongThread);
    // The refused resize has not touched the size.
    EXPECT_EQ(child->width(), 50u);
    // Read now, because the child is moved away below.
    const xcb_window_t id = child->window();
    // Dropped on another thread only the connection closes; the server then
    // frees the window with it.
    std::thread([moved = std::move(*child)]() mutable {
        // Moved once more into a local, so that the destructor runs at the end of this body, on
        // the other thread. The lambda is mutable because a captured value could not be moved from
        // otherwise.
        XembedChild gone = std::move(moved);
    }).join();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.exists(id) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(host.exists(id));
}

}  // namespace
}  // namespace vidid
