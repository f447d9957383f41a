/*
 * Checks the host side of a plug-in window: resize requests and timers on HostFrame, and the
 * HostPlugFrame object that a plug-in sees. A resize passes the clamped size to the window's
 * handler and to the view, while timers are kept in a list that holds a reference to each and are
 * fired together on demand. Much of the checking concerns calls that come back into the frame from
 * a handler or timer. Closing and releasing are separate steps: close_plug_frame stops all
 * activity, and release_frame_deferred later returns the timer references.
 */
#include "vst3_host/com/frame.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/testing/fake_frame_peers.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::FakePlugView;
using testing::FakeTimerHandler;

constexpr int32 kMax = std::numeric_limits<int32>::max();
constexpr int32 kMin = std::numeric_limits<int32>::min();

TEST(HostFrame, ResizeGivesTheHandlerAndTheViewAtLeastOnePixel) {
    struct Case {
        ViewRect rect;
        int32 width, height;
    };
    // Sizes are right minus left and bottom minus top, held between 1 and the int32 maximum. The
    // first gives 400 by 300; in the second, 10 - 50 = -40 and 0 - 0 = 0 both become 1. The third
    // has a width too large for int32 and stops at the maximum, where plain subtraction would
    // overflow.
    const std::vector<Case> cases = {
        {{10, 20, 410, 320}, 400, 300},
        {{50, 0, 10, 0}, 1, 1},  // right < left, empty height
        {{kMin, kMin, kMax, kMax}, kMax, kMax},
        {{kMax, 5, kMin, 6}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        HostFrame frame;
        std::vector<std::pair<int32, int32>> seen;
        frame.set_resize_handler([&](int32 w, int32 h) { seen.emplace_back(w, h); });
        FakePlugView* view = FakePlugView::create();
        // The frame takes a pointer to a rectangle it may write to, so each case is copied.
        ViewRect rect = c.rect;
        EXPECT_EQ(frame.resize(view, &rect), kResultOk);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], std::make_pair(c.width, c.height));
        const auto sizes = view->sizes();
        ASSERT_EQ(sizes.size(), 1u);
        // The view gets its size from the origin, so the requested position of 10, 20 is dropped.
        EXPECT_EQ(sizes[0].left, 0);
        EXPECT_EQ(sizes[0].top, 0);
        EXPECT_EQ(sizes[0].right, c.width);
        EXPECT_EQ(sizes[0].bottom, c.height);
        // The handler is kept for the next request.
        EXPECT_EQ(frame.resize(nullptr, &rect), kResultOk);
        EXPECT_EQ(seen.size(), 2u);
        view->release();
    }
}

// A handler must be free to use the frame it was called from, both for another resize and for the
// timer side. Taking the handler out during the call also keeps an inner request from recursing
// without end.
TEST(HostFrame, ResizeHandlerMayCallBackIntoTheFrame) {
    HostFrame frame;
    int calls = 0;
    frame.set_resize_handler([&](int32, int32) {
        ++calls;
        ViewRect inner{0, 0, 5, 5};
        // The handler is out while it runs, so the inner request finds none.
        EXPECT_EQ(frame.resize(nullptr, &inner), kResultOk);
        EXPECT_FALSE(frame.has_timers());
    });
    ViewRect rect{0, 0, 100, 100};
    EXPECT_EQ(frame.resize(nullptr, &rect), kResultOk);
    // One call for the outer request and none for the inner one; the handler is back in place for
    // the next resize.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame.resize(nullptr, &rect), kResultOk);
    EXPECT_EQ(calls, 2);
    // With no rectangle there is no size to pass on, so this is refused, unlike a null view.
    EXPECT_EQ(frame.resize(nullptr, nullptr), kInvalidArgument);
}

// After the call the frame puts the old handler back only if no new one was set meanwhile.
// Restoring it regardless would give 1, 1 here.
TEST(HostFrame, AHandlerSetDuringResizeWins) {
    HostFrame frame;
    std::vector<int> order;
    frame.set_resize_handler([&](int32, int32) {
        order.push_back(1);
        frame.set_resize_handler([&](int32, int32) { order.push_back(2); });
    });
    ViewRect rect{0, 0, 10, 10};
    frame.resize(nullptr, &rect);
    frame.resize(nullptr, &rect);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(HostFrame, ClosedFrameDropsItsResizeHandler) {
    HostFrame frame;
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    int calls = 0;
    frame.set_resize_handler([owner, &calls](int32, int32) { ++calls; });
    // From here the handler's capture is the only owner, so watch expires exactly when the frame
    // destroys the handler.
    owner.reset();
    close_plug_frame(frame);
    EXPECT_TRUE(watch.expired());
    FakePlugView* view = FakePlugView::create();
    ViewRect rect{0, 0, 30, 40};
    EXPECT_EQ(frame.resize(view, &rect), kResultOk);
    EXPECT_EQ(calls, 0);
    // The view still hears the size it asked for.
    EXPECT_EQ(view->sizes().size(), 1u);
    // A handler set after closing is never called, so a late setup cannot revive the window.
    frame.set_resize_handler([&](int32, int32) { ++calls; });
    frame.resize(nullptr, &rect);
    EXPECT_EQ(calls, 0);
    view->release();
}

TEST(HostFrame, PoisonedResizeLockSkipsTheHandler) {
    HostFrame frame;
    int calls = 0;
    frame.set_resize_handler([&](int32, int32) { ++calls; });
    // A poisoned lock makes the handler unusable, yet the request succeeds and the view still
    // hears its size.
    frame.poison_resize_state();
    FakePlugView* view = FakePlugView::create();
    ViewRect rect{0, 0, 30, 40};
    EXPECT_EQ(frame.resize(view, &rect), kResultOk);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(view->sizes().size(), 1u);
    view->release();
}

// Intervals are held within 16 to 250, so 5 becomes 16 and 1000 becomes 250. Registering the same
// handler again changes its interval without adding a second entry or reference.
TEST(HostFrame, TimerIntervalsAreClampedAndReregisteringKeepsOneEntry) {
    HostFrame frame;
    FakeTimerHandler* timer = FakeTimerHandler::create();
    EXPECT_FALSE(frame.has_timers());
    EXPECT_EQ(frame.next_timer_interval(), std::nullopt);
    EXPECT_EQ(frame.register_timer(timer, 5), kResultOk);
    EXPECT_EQ(frame.next_timer_interval(), 16u);
    EXPECT_EQ(frame.register_timer(timer, 1000), kResultOk);
    EXPECT_EQ(frame.next_timer_interval(), 250u);
    EXPECT_EQ(timer->reference_count(), 2u);  // ours and the list's, once
    frame.fire_timers();
    EXPECT_EQ(timer->fired(), 1);

    FakeTimerHandler* fast = FakeTimerHandler::create();
    EXPECT_EQ(frame.register_timer(fast, 40), kResultOk);
    // The shortest interval in the list wins: first 40 against 250, then 16.
    EXPECT_EQ(frame.next_timer_interval(), 40u);
    EXPECT_EQ(frame.register_timer(fast, 16), kResultOk);
    EXPECT_EQ(frame.next_timer_interval(), 16u);

    EXPECT_EQ(frame.unregister_timer(fast), kResultOk);
    EXPECT_EQ(fast->reference_count(), 1u);
    // Unregistering is harmless to repeat, whereas a null handler is an error.
    EXPECT_EQ(frame.unregister_timer(fast), kResultOk);  // not registered
    EXPECT_EQ(frame.unregister_timer(nullptr), kInvalidArgument);
    EXPECT_EQ(frame.register_timer(nullptr, 16), kInvalidArgument);
    EXPECT_EQ(frame.next_timer_interval(), 250u);
    frame.fire_timers();
    EXPECT_EQ(timer->fired(), 2);
    EXPECT_EQ(fast->fired(), 0);
    fast->release();
    // Gives back the reference held by the list, leaving only the test's own.
    release_frame_deferred(frame);
    EXPECT_EQ(timer->reference_count(), 1u);
    timer->release();
}

// Timers run in the order they were registered. Each must still be registered when its turn comes,
// so the second one, removed by the first, is skipped in the same pass.
TEST(HostFrame, FiringSkipsTimersUnregisteredByAnEarlierTimer) {
    HostFrame frame;
    FakeTimerHandler* first = FakeTimerHandler::create();
    FakeTimerHandler* second = FakeTimerHandler::create();
    FakeTimerHandler* third = FakeTimerHandler::create();
    first->set_action([&] { frame.unregister_timer(second); });
    // A timer that unregisters one that already ran changes nothing now.
    third->set_action([&] { frame.unregister_timer(first); });
    frame.register_timer(first, 16);
    frame.register_timer(second, 16);
    frame.register_timer(third, 16);
    frame.fire_timers();
    EXPECT_EQ(first->fired(), 1);
    EXPECT_EQ(second->fired(), 0);
    EXPECT_EQ(third->fired(), 1);
    EXPECT_EQ(second->reference_count(), 1u);
    frame.fire_timers();
    // The third timer removed the first during the pass before, so now only the third runs.
    EXPECT_EQ(first->fired(), 1);
    EXPECT_EQ(third->fired(), 2);
    release_frame_deferred(frame);
    for (auto* timer : {first, second, third}) {
        EXPECT_EQ(timer->release(), 0u);
    }
}

// The first timer closes the frame in the middle of a pass, and the next one must not run any
// more.
TEST(HostFrame, ClosingStopsFiringButKeepsTimersUntilTheDeferredRelease) {
    HostFrame frame;
    FakeTimerHandler* closer = FakeTimerHandler::create();
    FakeTimerHandler* later = FakeTimerHandler::create();
    closer->set_action([&] { close_plug_frame(frame); });
    frame.register_timer(closer, 16);
    frame.register_timer(later, 16);
    frame.fire_timers();
    EXPECT_EQ(closer->fired(), 1);
    EXPECT_EQ(later->fired(), 0);
    EXPECT_TRUE(frame.is_closed());
    EXPECT_FALSE(frame.has_timers());
    EXPECT_EQ(frame.next_timer_interval(), std::nullopt);
    EXPECT_EQ(frame.register_timer(later, 16), kResultFalse);
    frame.fire_timers();
    EXPECT_EQ(closer->fired(), 1);
    // Closing leaves the list's reference in place, so a handler is not destroyed while a pass may
    // still be using it. The deferred release below drops it.
    EXPECT_EQ(later->reference_count(), 2u);
    release_frame_deferred(frame);
    EXPECT_EQ(later->reference_count(), 1u);
    EXPECT_EQ(closer->release(), 0u);
    EXPECT_EQ(later->release(), 0u);
}

TEST(HostFrame, PoisonedTimerLock) {
    HostFrame frame;
    FakeTimerHandler* timer = FakeTimerHandler::create();
    frame.register_timer(timer, 16);
    frame.poison_timer_state();
    // Once the timer lock is poisoned, changes report an internal error, while the queries answer
    // as if there were no timers.
    EXPECT_EQ(frame.register_timer(timer, 20), kInternalError);
    EXPECT_EQ(frame.unregister_timer(timer), kInternalError);
    EXPECT_FALSE(frame.has_timers());
    EXPECT_EQ(frame.next_timer_interval(), std::nullopt);
    frame.fire_timers();
    EXPECT_EQ(timer->fired(), 0);
    // The references still go back.
    release_frame_deferred(frame);
    EXPECT_EQ(timer->release(), 0u);
}

// Destruction alone returns the references, even if the frame was neither closed nor released
// first.
TEST(HostFrame, DestroyedFrameReleasesItsTimers) {
    FakeTimerHandler* timer = FakeTimerHandler::create();
    {
        HostFrame frame;
        frame.register_timer(timer, 16);
        EXPECT_EQ(timer->reference_count(), 2u);
    }
    EXPECT_EQ(timer->release(), 0u);
}

TEST(HostPlugFrame, ResizesThroughItsFrameAndOffersNoRunLoop) {
    auto frame = std::make_shared<HostFrame>();
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    std::vector<int32> widths;
    frame->set_resize_handler([owner, &widths](int32 w, int32) { widths.push_back(w); });
    owner.reset();
    IPlugFrame* plug = HostPlugFrame::create(frame)->as<IPlugFrame>();
    // Starts as a non-null pointer, so the null check below proves that the refused query cleared
    // it.
    void* out = plug;
    EXPECT_EQ(plug->queryInterface(IRunLoop::iid.data(), &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    FakePlugView* view = FakePlugView::create();
    ViewRect rect{0, 0, 640, 480};
    // A plug-in's request reaches the shared frame, so the handler set there sees the width of
    // 640.
    EXPECT_EQ(plug->resizeView(view->as<IPlugView>(), &rect), kResultOk);
    EXPECT_EQ(widths, std::vector<int32>{640});
    EXPECT_EQ(view->sizes().size(), 1u);
    EXPECT_EQ(plug->resizeView(view, nullptr), kInvalidArgument);
    EXPECT_FALSE(watch.expired());
    // The test still holds the HostFrame, so it is the release of the plug frame, not the end of
    // the HostFrame, that drops the handler.
    EXPECT_EQ(plug->release(), 0u);
    // The last release dropped the window's handler.
    EXPECT_TRUE(watch.expired());
    view->release();
}

}  // namespace
}  // namespace vst3_host
