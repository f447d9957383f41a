// The editor thread in an X11 child window of a parent the test owns, on a
// private Xvfb.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "child_editor_support.hpp"
#include "dovavu_zir/renderer/pipeline.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "vidid/child/editor.hpp"
#include "vidid/fonts.hpp"
#include "x11_fixture.hpp"
#include "x11_host.hpp"

namespace vidid {
namespace {

using vidid_test::AppLog;
using vidid_test::TestApplication;
using vidid_test::threads_become;

// Runs the editor thread in a real X11 child window and checks it from outside, through the test's
// own connection to the server. The fixture pairs that connection with the application's log: the
// log tells when frames and turns have passed, and the server is then asked for the window's size,
// existence and pixels. One test compares those pixels with a headless rendering of the same
// scene. The connection is opened after the server's set-up and dropped before its tear-down.
class WindowEditor : public testing::X11Test {
  protected:
    void SetUp() override {
        testing::X11Test::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before connecting.
        if (HasFatalFailure()) return;
        host_.emplace();
    }
    void TearDown() override {
        // Left to the destructor, the connection would outlive the base class's tear-down.
        host_.reset();
        testing::X11Test::TearDown();
    }
    Host& host() { return *host_; }

    // The parent id is 64 bits wide here, so that a test can pass values no X11 window id can
    // hold.
    std::optional<ChildEditorHandle> open(std::uint64_t parent, std::uint32_t w, std::uint32_t h,
                                          float scale = 1.0f) {
        return open_child_editor_in_window(std::make_unique<TestApplication>(app), parent, w, h,
                                           scale);
    }
    void turns_pass(int n) {
        const int from = app->locked([&] { return app->turns; });
        ASSERT_TRUE(app->wait_until([&] { return app->turns >= from + n; }));
    }
    int frames() {
        return app->locked([&] { return app->before_frames; });
    }
    gui::ViewportInfo last_viewport() {
        return app->locked([&] { return app->viewports.back(); });
    }
    // The parent's only child window.
    xcb_window_t child_of(xcb_window_t parent) {
        // Gives 0, which is no window, when the query fails or the parent has no child or several.
        auto tree =
            own(xcb_query_tree_reply(host().c(), xcb_query_tree(host().c(), parent), nullptr));
        if (!tree || xcb_query_tree_children_length(tree.get()) != 1) return 0;
        return xcb_query_tree_children(tree.get())[0];
    }
    std::pair<int, int> size_of(xcb_window_t w) {
        auto g = own(xcb_get_geometry_reply(host().c(), xcb_get_geometry(host().c(), w), nullptr));
        // A failed query gives -1 x -1, which cannot equal a real window's size.
        return g ? std::pair<int, int>{g->width, g->height} : std::pair<int, int>{-1, -1};
    }

    std::shared_ptr<AppLog> app = std::make_shared<AppLog>();
    std::optional<Host> host_;
};

TEST_F(WindowEditor, TheEditorIsCutToTheParentsSize) {
    const xcb_window_t parent = host().make_parent(24, 1000, 900);
    auto editor = open(parent, 1200, 800);
    ASSERT_TRUE(editor.has_value());
    EXPECT_TRUE(threads_become("vidid-editor", 1));
    ASSERT_TRUE(app->wait_until([&] { return !app->viewports.empty(); }));
    // Each side is cut on its own: the width 1200 to the parent's 1000, while the height 800 fits
    // into 900 and stays.
    EXPECT_EQ(last_viewport().inner_size, (gui::Vec2{1000.0f, 800.0f}));
    const xcb_window_t child = child_of(parent);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(size_of(child), (std::pair<int, int>{1000, 800}));

    // A 1 × 1 frame.
    send_child_editor_command(*editor, ChildEditorCommand::resize(1, 1));
    ASSERT_TRUE(app->wait_until([&] { return app->viewports.size() >= 2; }));
    EXPECT_EQ(last_viewport().inner_size, (gui::Vec2{1.0f, 1.0f}));
    // The viewport is logged while the frame is still being built, so one more turn must pass
    // before the server is asked for the size.
    turns_pass(1);
    EXPECT_EQ(size_of(child), (std::pair<int, int>{1, 1}));
    close_child_editor(*editor);
    EXPECT_TRUE(threads_become("vidid-editor", 0));
    EXPECT_EQ(app->shut_downs, 1);
    host().sync();
    EXPECT_FALSE(host().exists(child));
}

TEST_F(WindowEditor, OneFramePerCommandAndScalesInPoints) {
    const xcb_window_t parent = host().make_parent(24, 1000, 800);
    auto editor = open(parent, 1000, 800, 2.0f);
    ASSERT_TRUE(editor.has_value());
    ASSERT_TRUE(app->wait_until([&] { return !app->viewports.empty(); }));
    EXPECT_EQ(last_viewport().inner_size, (gui::Vec2{500.0f, 400.0f}));
    EXPECT_EQ(last_viewport().pixels_per_point, 2.0f);
    // Start-up and the window's first expose may each draw; then it is quiet.
    turns_pass(3);
    // The number of start-up frames is not fixed, so later counts are relative to this one.
    const int settled = frames();
    turns_pass(4);
    EXPECT_EQ(frames(), settled);

    send_child_editor_command(*editor, ChildEditorCommand::set_scale(8.0f));
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames == settled + 1; }));
    turns_pass(4);
    EXPECT_EQ(frames(), settled + 1);
    EXPECT_EQ(last_viewport().pixels_per_point, 4.0f);
    EXPECT_EQ(last_viewport().inner_size, (gui::Vec2{250.0f, 200.0f}));
}

TEST_F(WindowEditor, StartUpFailuresReturnNothingAndShutDownOnce) {
    const xcb_window_t parent = host().make_parent(24);
    // The low 32 bits are the real parent's id. An editor that cut the value to 32 bits would open
    // in that window instead of failing.
    const std::uint64_t too_wide = (std::uint64_t{1} << 32) | parent;
    for (const std::uint64_t id : {too_wide, std::uint64_t{0x3FFFFFF}, std::uint64_t{0}}) {
        app = std::make_shared<AppLog>();
        EXPECT_FALSE(open(id, 300, 200).has_value()) << id;
        // These failures come after the application was handed over, so it is shut down once
        // without having drawn. A refused size, checked below, never gets that far and leaves the
        // count at 0.
        EXPECT_EQ(app->shut_downs, 1) << id;
        EXPECT_EQ(app->before_frames, 0);
        EXPECT_TRUE(threads_become("vidid-editor", 0));
    }
    // Invalid sizes start nothing at all.
    app = std::make_shared<AppLog>();
    EXPECT_FALSE(open(parent, 0, 600).has_value());
    EXPECT_EQ(app->shut_downs, 0);
}

class Depth16WindowEditor : public WindowEditor {
  protected:
    // The other tests make parents of depth 24 or 32; this one passes the root window itself as
    // the parent.
    int depth() const override { return 16; }
};

TEST_F(Depth16WindowEditor, AnUnsuitableParentReturnsNothing) {
    EXPECT_FALSE(open(host().root(), 300, 200).has_value());
    EXPECT_EQ(app->shut_downs, 1);
    EXPECT_TRUE(threads_become("vidid-editor", 0));
}

// The test scene rendered once, headless, as the editor renders it.
std::vector<std::uint32_t> reference_frame(std::uint32_t w, std::uint32_t h, bool bgra) {
    gui::Context ctx;
    install_kit_fonts(ctx);
    gui::RawInput raw;
    // The size is in points, which equal pixels only at scale 1, so the result can be compared
    // only with an editor opened at that scale.
    raw.viewport.inner_size = {static_cast<float>(w), static_cast<float>(h)};
    raw.viewport.pixels_per_point = 1.0f;
    gui::FullOutput out = ctx.run(raw, [](gui::Context& c) { vidid_test::test_scene(c); });
    dovavu_zir::RasterRenderer renderer = dovavu_zir::new_renderer(bgra);
    // Zeros cannot pass for drawn pixels, because the scene's backdrop covers the whole target
    // with opaque colour.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0u);
    dovavu_zir::render_frame(renderer, dovavu_zir::make_target(pixels, w, h), out.primitives,
                             out.textures, out.pixels_per_point);
    return pixels;
}

std::vector<std::uint32_t> read_back(Host& host, xcb_window_t w, std::uint32_t width,
                                     std::uint32_t height) {
    auto image = own(xcb_get_image_reply(
        host.c(),
        xcb_get_image(host.c(), XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    // Four bytes per pixel are expected, 256,000 for 320 x 200. A missing image or another length
    // gives an empty vector, which the caller's size check turns into a failure.
    if (!image ||
        static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != out.size() * 4)
        return {};
    std::memcpy(out.data(), xcb_get_image_data(image.get()), out.size() * 4);
    return out;
}

TEST_F(WindowEditor, PresentedFramesReadBackAsTheRendererDrewThem) {
    const std::vector<std::uint32_t> expected = reference_frame(320, 200, true);
    for (const std::uint8_t depth : {24, 32}) {
        app = std::make_shared<AppLog>();
        const xcb_window_t parent = host().make_parent(depth, 320, 200);
        auto editor = open(parent, 320, 200);
        ASSERT_TRUE(editor.has_value());
        // The frame is out once the next turn began.
        turns_pass(2);
        const xcb_window_t child = child_of(parent);
        ASSERT_NE(child, 0u);
        const std::vector<std::uint32_t> back = read_back(host(), child, 320, 200);
        ASSERT_EQ(back.size(), expected.size());
        // At depth 24 the top byte of a pixel carries no colour and is left out; at depth 32 the
        // alpha is compared too.
        const std::uint32_t mask = depth == 24 ? 0x00FFFFFFu : 0xFFFFFFFFu;
        // Mismatches are counted, so that a broken frame gives one message and not up to 64,000.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < back.size(); ++i)
            wrong += (back[i] & mask) != (expected[i] & mask) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "depth " << int(depth);
        // The last pixel is plain backdrop, 40, 60, 90 with blue in the lowest byte here. This
        // check does not depend on the reference rendering.
        EXPECT_EQ(back.back() & mask, 0xFF283C5Au & mask);
    }
}

TEST_F(WindowEditor, AnXtestClickReachesTheScenesButton) {
    const xcb_window_t parent = host().make_parent(24, 320, 200);
    auto editor = open(parent, 320, 200);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    const gui::Rect button = app->locked([&] { return app->button; });
    // At scale 1 the button's points are also pixels, so its centre can be used for the pointer
    // directly.
    const gui::Vec2 c{(button.min.x + button.max.x) / 2, (button.min.y + button.max.y) / 2};
    host().move_pointer(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
    host().sync();
    // Lets the editor take in the pointer's new position before the button is pressed.
    turns_pass(2);
    host().click(1);
    host().sync();
    ASSERT_TRUE(app->wait_until([&] { return app->clicks == 1; }));
}

class WindowEditorThreads : public WindowEditor {};

TEST_F(WindowEditorThreads, StoppingTheServerLeavesAnIdleEditorThatStillCloses) {
    const xcb_window_t parent = host().make_parent(24, 320, 200);
    auto editor = open(parent, 320, 200);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    const int drawn = frames();
    // The test's own connection goes first, while its server is still running.
    host_.reset();
    server_.reset();
    send_child_editor_command(*editor, ChildEditorCommand::resize(100, 100));
    send_child_editor_command(*editor, ChildEditorCommand::focus(false));
    // Losing the server must not end the thread: it stays until the close, and the two commands
    // above draw nothing, as the unchanged frame count shows.
    EXPECT_TRUE(threads_become("vidid-editor", 1));
    close_child_editor(*editor);
    EXPECT_TRUE(threads_become("vidid-editor", 0));
    EXPECT_EQ(app->shut_downs, 1);
    EXPECT_EQ(app->before_frames, drawn);
}

}  // namespace
}  // namespace vidid
