// The editor thread on a scripted frame surface: opening, commands, closing
// and the frame loop's timing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "child_editor_support.hpp"
#include "vidid/child/editor.hpp"
#include "vidid/child/frame_loop.hpp"

namespace vidid {
namespace {

using namespace std::chrono_literals;
using vidid_test::AppLog;
using vidid_test::ScriptedSurface;
using vidid_test::SurfaceLog;
using vidid_test::TestApplication;
using vidid_test::threads_become;

// Runs the editor thread against a scripted application and a scripted surface, so that frames,
// turns, waits and commands can be counted without a window. The fixture owns two shared logs:
// open() hands the thread objects that write to them, and the tests block on the logs until a
// count is reached, then compare. While the thread runs, the logs are read under their mutex; once
// close_child_editor has joined it, they are read directly. The wait calculation is also checked
// on its own, as a plain function.
class SurfaceEditor : public ::testing::Test {
  protected:
    // The editor keeps the logs that are current at this call, so assigning a new `app` or
    // `surface` later affects just the next opening.
    std::optional<ChildEditorHandle> open(std::uint32_t w, std::uint32_t h, float scale = 1.0f) {
        return open_child_editor_on_surface(std::make_unique<TestApplication>(app),
                                            std::make_unique<ScriptedSurface>(surface), w, h,
                                            scale);
    }
    int frames() {
        return app->locked([&] { return app->before_frames; });
    }
    // Waits until the loop has run `n` more turns than now.
    void turns_pass(int n) {
        // wants_repaint counts the turns, so this shows that the loop came round again whether or
        // not it drew. That makes it the way to prove that no further frame came.
        const int from = app->locked([&] { return app->turns; });
        ASSERT_TRUE(app->wait_until([&] { return app->turns >= from + n; }));
    }
    // Needs at least one finished first pass, since back() on an empty vector is undefined; wait
    // for a viewport or a presented frame first.
    gui::ViewportInfo last_viewport() {
        return app->locked([&] { return app->viewports.back(); });
    }

    std::shared_ptr<AppLog> app = std::make_shared<AppLog>();
    std::shared_ptr<SurfaceLog> surface = std::make_shared<SurfaceLog>();
};

TEST_F(SurfaceEditor, OpenRefusesSizesAndScalesWithoutStartingAThread) {
    struct Case {
        std::uint32_t w, h;
        float scale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two limits are probed. A side of 8193 fails even with one pixel across, while 4097 x 4096 =
    // 16,781,312 has sides within range but exceeds the area of 8192 x 2048 = 16,777,216, which
    // the next test opens.
    const Case cases[] = {{8192, 2049, 1.0f}, {0, 600, 1.0f},  {600, 0, 1.0f},
                          {8193, 1, 1.0f},    {1, 8193, 1.0f}, {4097, 4096, 1.0f},
                          {800, 600, nan},    {800, 600, inf}, {800, 600, -inf}};
    for (const Case& c : cases) {
        EXPECT_FALSE(open(c.w, c.h, c.scale).has_value()) << c.w << " x " << c.h << " " << c.scale;
        EXPECT_TRUE(threads_become("vidid-editor", 0));
    }
    EXPECT_EQ(app->shut_downs, 0);
    EXPECT_EQ(app->before_frames, 0);
}

TEST_F(SurfaceEditor, TheLargestEditorOpensAndDrawsOneFrame) {
    auto editor = open(8192, 2048);
    ASSERT_TRUE(editor.has_value());
    EXPECT_TRUE(threads_become("vidid-editor", 1));
    ASSERT_TRUE(surface->wait_until([&] { return !surface->frames.empty(); }));
    // Closing joins the thread, so the logs can be read below without their locks.
    close_child_editor(*editor);
    EXPECT_EQ(surface->frames[0].width, 8192u);
    EXPECT_EQ(surface->frames[0].height, 2048u);
    EXPECT_EQ(surface->last_pixels.size(), 8192u * 2048u);
    EXPECT_TRUE(threads_become("vidid-editor", 0));
    EXPECT_EQ(app->shut_downs, 1);
}

TEST_F(SurfaceEditor, ScaleIsClampedAndSetsTheScreenInPoints) {
    struct Case {
        float scale, runs_at;
    };
    // Finite scales are clamped to 0.5 to 4 instead of refused, zero and negative ones included.
    // At 0.1 the editor runs at 0.5, so 1000 x 800 pixels become 2000 x 1600 points.
    for (const Case c : {Case{0.1f, 0.5f}, Case{0.0f, 0.5f}, Case{-2.0f, 0.5f}, Case{2.0f, 2.0f},
                         Case{8.0f, 4.0f}}) {
        app = std::make_shared<AppLog>();
        auto editor = open(1000, 800, c.scale);
        ASSERT_TRUE(editor.has_value());
        ASSERT_TRUE(app->wait_until([&] { return !app->viewports.empty(); }));
        const gui::ViewportInfo v = last_viewport();
        EXPECT_EQ(v.pixels_per_point, c.runs_at) << c.scale;
        EXPECT_EQ(v.inner_size, (gui::Vec2{1000.0f / c.runs_at, 800.0f / c.runs_at}));
    }
    app = std::make_shared<AppLog>();
    auto editor = open(1000, 800, 2.0f);
    ASSERT_TRUE(editor.has_value());
    ASSERT_TRUE(app->wait_until([&] { return app->viewports.size() == 1; }));
    EXPECT_EQ(last_viewport().inner_size, (gui::Vec2{500.0f, 400.0f}));
    // The same clamp holds for a command to an open editor: 8 runs at 4, and 1000 x 800 pixels
    // give 250 x 200 points.
    send_child_editor_command(*editor, ChildEditorCommand::set_scale(8.0f));
    ASSERT_TRUE(app->wait_until([&] { return app->viewports.size() == 2; }));
    EXPECT_EQ(last_viewport().pixels_per_point, 4.0f);
    EXPECT_EQ(last_viewport().inner_size, (gui::Vec2{250.0f, 200.0f}));
}

TEST_F(SurfaceEditor, OneFrameAfterStartUpAndOnePerCommandWithIdleWakesBetween) {
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    // The first turn's wait is what is left of its frame's budget, if anything.
    ASSERT_TRUE(surface->wait_until([&] { return surface->waits.size() >= 5; }));
    EXPECT_EQ(frames(), 1);
    {
        std::lock_guard lock(surface->mutex);
        for (std::size_t i = surface->waits.size() - 4; i < surface->waits.size(); ++i)
            EXPECT_EQ(surface->waits[i], 25ms) << i;
        ASSERT_EQ(surface->frames.size(), 1u);
        EXPECT_EQ(surface->cursors, std::vector<gui::CursorIcon>{gui::CursorIcon::Default});
    }

    send_child_editor_command(*editor, ChildEditorCommand::focus(false));
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames == 2; }));
    // Waiting for the second frame shows only that it came; the extra turns show that the command
    // caused no third one.
    turns_pass(4);
    EXPECT_EQ(frames(), 2);
    EXPECT_FALSE(last_viewport().focused);

    send_child_editor_command(*editor, ChildEditorCommand::resize(1, 1));
    ASSERT_TRUE(surface->wait_until([&] { return surface->frames.size() == 3; }));
    turns_pass(4);
    EXPECT_EQ(frames(), 3);
    // Declared after `editor`, so it is released before the handle closes. Held any longer, it
    // would block the thread in the surface's wait while the close waits to join it.
    std::lock_guard lock(surface->mutex);
    EXPECT_EQ(surface->frames.back().width, 1u);
    EXPECT_EQ(surface->frames.back().height, 1u);
    ASSERT_EQ(surface->last_pixels.size(), 1u);
    // The backdrop 40, 60, 90 is 0x28, 0x3C, 0x5A with red in the lowest byte and the opaque alpha
    // on top.
    EXPECT_EQ(surface->last_pixels[0], 0xFF5A3C28u);  // the backdrop, red first in memory
}

TEST_F(SurfaceEditor, InputAndTheApplicationAskForFrames) {
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    surface->queue(gui::PointerMovedEvent{{5.0f, 5.0f}});
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames == 2; }));
    app->locked([&] { return app->want_repaint = true; });
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames >= 5; }));
    app->locked([&] { return app->want_repaint = false; });
    // A frame already asked for may still be drawn after the flag is cleared, so the count is
    // taken two turns later.
    turns_pass(2);
    const int settled = frames();
    turns_pass(3);
    EXPECT_EQ(frames(), settled);
}

TEST(ChildEditorWait, BudgetDeadlineAndIdleWake) {
    struct Case {
        bool drew;
        std::chrono::nanoseconds elapsed;
        std::optional<std::chrono::nanoseconds> until;
        std::chrono::nanoseconds wait;
    };
    // After a drawn frame the wait is at least the rest of 16 ms: 2 ms elapsed leaves 14 ms, and a
    // 5 ms deadline does not shorten it. A later deadline lengthens the wait up to the 25 ms idle
    // wake, so 40 ms gives 25 ms. Without a drawn frame the budget plays no part, and the wait is
    // the deadline or 25 ms, whichever is shorter.
    const Case cases[] = {
        {true, 2ms, std::nullopt, 14ms}, {true, 2ms, 5ms, 14ms},   {true, 2ms, 40ms, 25ms},
        {true, 2ms, 20ms, 20ms},         {true, 16ms, 3ms, 3ms},   {true, 30ms, std::nullopt, 0ms},
        {true, 30ms, 0ms, 0ms},          {false, 2ms, 15ms, 15ms}, {false, 2ms, std::nullopt, 25ms},
        {false, 0ms, 90ms, 25ms},        {false, 0ms, 0ms, 0ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(child_editor_wait(c.drew, c.elapsed, c.until), c.wait)
            << c.drew << " " << c.elapsed.count() << " " << (c.until ? c.until->count() : -1);
    }
}

// The waits that followed the frame-th presented frame.
std::vector<std::chrono::nanoseconds> waits_after(SurfaceLog& log, std::size_t frame) {
    std::lock_guard lock(log.mutex);
    std::vector<std::chrono::nanoseconds> out;
    // The surface adds to both vectors under one lock, so equal indices describe the same wait.
    // The stored value is a count of presented frames, which makes `frame` one-based.
    for (std::size_t i = 0; i < log.waits.size(); ++i)
        if (log.wait_frames[i] == frame) out.push_back(log.waits[i]);
    return out;
}

TEST_F(SurfaceEditor, RepaintDelaysOfTheOutputSetTheWaits) {
    // From the second frame on every frame asks for a repaint in 40 ms: a
    // 25 ms wait, a turn without a frame, then the frame.
    app->repaint_after = 0.040;
    app->repaint_from_frame = 2;
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    send_child_editor_command(*editor, ChildEditorCommand::focus(true));
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames == 3; }));
    close_child_editor(*editor);
    // The turn counts differ by two because the first wait is capped at 25 ms and ends in a turn
    // that draws nothing; about 15 ms of the 40 ms remain for the second wait.
    EXPECT_EQ(app->frame_turns[2] - app->frame_turns[1], 2);
    const auto after_second = waits_after(*surface, 2);
    ASSERT_EQ(after_second.size(), 2u);
    EXPECT_EQ(after_second[0], 25ms);
    EXPECT_LT(after_second[1], 25ms);

    // 5 ms after the second frame: the rest of the 16 ms budget wins.
    app = std::make_shared<AppLog>();
    // The surface log must be new as well, as waits_after counts frames from the start of the log.
    surface = std::make_shared<SurfaceLog>();
    app->repaint_after = 0.005;
    app->repaint_from_frame = 2;
    editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    send_child_editor_command(*editor, ChildEditorCommand::focus(true));
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames == 3; }));
    close_child_editor(*editor);
    const auto after_five = waits_after(*surface, 2);
    ASSERT_FALSE(after_five.empty());
    // The wait is 16 ms less the time the frame took, so only a range can be checked.
    EXPECT_LE(after_five[0], 16ms);
    EXPECT_GT(after_five[0], 4ms);
}

TEST_F(SurfaceEditor, OpenLinksReachTheApplicationInOrder) {
    // The first address is repeated at the end, so merging or sorting the links would fail the
    // comparison.
    app->open_urls = {"https://example.org/one", "https://example.org/two",
                      "https://example.org/one"};
    app->copy = "copied";
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    close_child_editor(*editor);
    EXPECT_EQ(app->links, app->open_urls);
}

// Adds nothing to the fixture but a suite name of its own, by which a test filter can select these
// tests.
class ChildEditorThreads : public SurfaceEditor {};

TEST_F(ChildEditorThreads, InvalidCommandsAreNotSentAndTheNinthIsDropped) {
    app->hold = true;
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    // From here the thread is stopped inside its first before_frame, so nothing takes commands out
    // of the queue until release().
    ASSERT_TRUE(app->wait_until([&] { return app->held; }));
    send_child_editor_command(*editor, ChildEditorCommand::resize(0, 600));
    send_child_editor_command(*editor, ChildEditorCommand::resize(8192, 2049));
    send_child_editor_command(
        *editor, ChildEditorCommand::set_scale(std::numeric_limits<float>::quiet_NaN()));
    // The three invalid commands above take no place in the queue. These six resizes, the scale
    // and the focus fill its eight places, so the resize to 99 x 99 is lost. The second frame
    // therefore has the size of the last queued resize, 10 + 6 = 16 by 20, and one frame applies
    // all eight.
    for (std::uint32_t k = 1; k <= 6; ++k)
        send_child_editor_command(*editor, ChildEditorCommand::resize(10 + k, 20));
    send_child_editor_command(*editor, ChildEditorCommand::set_scale(2.0f));
    send_child_editor_command(*editor, ChildEditorCommand::focus(false));
    send_child_editor_command(*editor, ChildEditorCommand::resize(99, 99));
    app->release();
    ASSERT_TRUE(surface->wait_until([&] { return surface->frames.size() == 2; }));
    {
        std::lock_guard lock(surface->mutex);
        EXPECT_EQ(surface->frames[1].width, 16u);
        EXPECT_EQ(surface->frames[1].height, 20u);
    }
    const gui::ViewportInfo v = last_viewport();
    EXPECT_FALSE(v.focused);
    EXPECT_EQ(v.pixels_per_point, 2.0f);
    turns_pass(3);
    EXPECT_EQ(frames(), 2);
}

TEST_F(ChildEditorThreads, CloseThroughTheQueueSetsTheStopFlagEvenWhenFull) {
    app->hold = true;
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    ASSERT_TRUE(app->wait_until([&] { return app->held; }));
    for (int i = 0; i < 8; ++i)
        send_child_editor_command(*editor, ChildEditorCommand::focus(i % 2 == 0));
    EXPECT_FALSE(editor->stop_requested());
    // The eight focus commands have filled the queue, so the close takes effect through the stop
    // flag, not through a free place.
    send_child_editor_command(*editor, ChildEditorCommand::close());
    EXPECT_TRUE(editor->stop_requested());
    app->release();
    // The thread shuts the application down by itself; the close that follows must not do it a
    // second time.
    ASSERT_TRUE(app->wait_until([&] { return app->shut_downs == 1; }));
    close_child_editor(*editor);
    EXPECT_EQ(app->before_frames, 1);
    EXPECT_EQ(app->shut_downs, 1);
}

TEST_F(ChildEditorThreads, ClosingTwiceAndDroppingAClosedHandleAreHarmless) {
    {
        auto editor = open(200, 100);
        ASSERT_TRUE(editor.has_value());
        EXPECT_TRUE(threads_become("vidid-editor", 1));
        turns_pass(1);
        close_child_editor(*editor);
        EXPECT_TRUE(editor->joined());
        EXPECT_TRUE(threads_become("vidid-editor", 0));
        close_child_editor(*editor);
        send_child_editor_command(*editor, ChildEditorCommand::focus(true));
        // Moving an optional leaves the source engaged, so two handles are destroyed at the end of
        // this block, and the application must still be shut down just once.
        std::optional<ChildEditorHandle> moved = std::move(editor);
        close_child_editor(*moved);
    }
    EXPECT_EQ(app->shut_downs, 1);
    // Dropping an open handle closes it.
    {
        auto editor = open(200, 100);
        ASSERT_TRUE(editor.has_value());
    }
    EXPECT_TRUE(threads_become("vidid-editor", 0));
    // Both openings share one log, so the count adds up to two.
    EXPECT_EQ(app->shut_downs, 2);
}

TEST_F(ChildEditorThreads, AFaultInTheApplicationEndsTheEditorLikeLeaving) {
    app->throw_in_frame = 2;
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    turns_pass(2);
    send_child_editor_command(*editor, ChildEditorCommand::focus(false));
    ASSERT_TRUE(app->wait_until([&] { return app->shut_downs == 1; }));
    // The thread has already left its loop; a command sent now must neither fail nor draw.
    send_child_editor_command(*editor, ChildEditorCommand::focus(true));
    close_child_editor(*editor);
    EXPECT_EQ(app->shut_downs, 1);
    EXPECT_EQ(app->before_frames, 2);
}

TEST_F(ChildEditorThreads, ARepaintAskedFromAnotherThreadDrawsWithinOneTurn) {
    auto editor = open(200, 100);
    ASSERT_TRUE(editor.has_value());
    turns_pass(3);
    ASSERT_EQ(frames(), 1);
    std::thread([&] {
        // shut_down clears `context` under this mutex, so holding it keeps the pointer valid
        // during the call.
        std::lock_guard lock(app->mutex);
        app->context->request_repaint();
    }).join();
    const int asked_at = app->locked([&] { return app->turns; });
    ASSERT_TRUE(app->wait_until([&] { return app->before_frames == 2; }));
    std::lock_guard lock(app->mutex);
    // With 7 turns counted after the request, the frame must begin at a count of 8 at the latest.
    EXPECT_LE(app->frame_turns[1], asked_at + 1);
}

}  // namespace
}  // namespace vidid
