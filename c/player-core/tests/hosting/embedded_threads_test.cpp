// Opening the in-app editor on the fake instrument's view: its view runs an
// editor thread on the frame-surface table, and the editor a timer thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "fake_plugin.hpp"
#include "player/hosting/embedded.hpp"
#include "vst3_host/testing/fake_frame_peers.hpp"

namespace player {
namespace {

using vst3_host::EmbeddedViewSize;
using vst3_host::testing::FakePlugView;

// Gives each test its own fake plug-in, with an editor view switched on, and its own waker.
// Editors are locals of the test bodies, so they are gone before these members are destroyed.
class EmbeddedThreads : public ::testing::Test {
  protected:
    EmbeddedThreads() { fake_.world().settings.make_view = true; }

    std::expected<std::shared_ptr<vst3_host::EmbeddedEditor>, vst3_host::HostError> open(
        float scale = 1.0f) {
        // Creating the instance may record calls of its own. Clearing them leaves a list that
        // starts with the opening of the editor.
        auto instance = fake_.instance();
        fake_.clear_calls();
        return open_embedded_editor(instance, waker_, scale);
    }
    std::vector<std::string> view_calls() {
        std::vector<std::string> out;
        for (const auto& call : fake_.world().calls()) {
            // rfind with position 0 is a prefix test. It also lets through longer interface names
            // such as IPlugViewContentScaleSupport.
            if (call.rfind("IPlugView", 0) == 0) out.push_back(call);
        }
        return out;
    }
    test::FakePlugin fake_;
    RepaintWaker waker_;
};

TEST_F(EmbeddedThreads, TheInitialViewSizeComesFromGetSizeOverTheScale) {
    struct Case {
        vst3::ViewRect rect;
        float scale;
        EmbeddedViewSize size;
    };
    // Limits apply both before and after the division by the scale. In the first row 4000 x 100 is
    // first held to 3840 x 240. In the third, 1001 / 2 = 500.5 becomes 501. In the last, 3000 / 4
    // = 750, where an unclamped scale of 6 would give 500.
    const std::vector<Case> cases = {
        {{0, 0, 4000, 100}, 2.0f, {1400, 260}},  // 3840 / 2 = 1920 -> 1400; 240 / 2 -> 260
        {{0, 0, 800, 600}, 1.0f, {800, 600}},
        {{0, 0, 1001, 701}, 2.0f, {501, 351}},   // halves round away from zero
        {{100, 100, 50, 50}, 1.0f, {360, 260}},  // negative sizes: the smallest
        {{0, 0, 4000, 3000}, 1.0f, {1400, 960}},
        {{0, 0, 720, 520}, 0.25f, {1400, 960}},  // 0.25 is used as 0.5
        {{0, 0, 3000, 2000}, 6.0f, {750, 500}},  // 6 is used as 4
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initial_view_size(c.rect, c.scale), c.size) << c.rect.right << " " << c.scale;
    }
}

TEST_F(EmbeddedThreads, OpeningAttachesTheViewToTheTableWithScaleAndSize) {
    fake_.world().settings.view.size = {0, 0, 4000, 100};
    int repaints = 0;
    // The callback refers to the local `repaints`, while the waker belongs to the fixture and
    // outlives it. That is why the test installs an empty callback before it ends.
    install_repaint_callback(waker_, [&] { ++repaints; });
    auto editor = open(2.0f);
    ASSERT_TRUE(editor) << editor.error().to_string();
    EXPECT_TRUE((*editor)->active());
    EXPECT_EQ(vst3_host::embedded_view_size(**editor), (EmbeddedViewSize{1400, 260}));
    EXPECT_EQ((*editor)->shared().content_scale(), 2.0f);
    const auto& table = (*editor)->table();
    EXPECT_EQ(table.version, 1u);
    EXPECT_EQ(table.size, 48u);
    // The table's functions get this pointer back as their first argument, so it has to be the
    // editor's own shared state.
    EXPECT_EQ(table.user, &(*editor)->shared());
    EXPECT_EQ(table.present, &vst3_host::embedded_present);
    EXPECT_EQ(table.poll_events, &vst3_host::embedded_poll_events);
    EXPECT_EQ(table.wait_events, &vst3_host::embedded_wait_events);
    EXPECT_EQ(table.set_cursor, &vst3_host::embedded_set_cursor);
    const auto calls = view_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IPlugView::setFrame(frame)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IPlugView::attached(TarselFrameSurface)"),
              calls.end());
    const auto all = fake_.world().calls();
    EXPECT_NE(
        std::find(all.begin(), all.end(), "IPlugViewContentScaleSupport::setContentScaleFactor(2)"),
        all.end());
    // The editor is closed while the callback and its counter are still alive, and only then is
    // the callback replaced.
    editor->reset();
    install_repaint_callback(waker_, {});
}

TEST_F(EmbeddedThreads, ScalesAreClampedTo05Through4) {
    for (const auto& [given, used] : {std::pair{0.25f, 0.5f}, std::pair{6.0f, 4.0f}}) {
        auto editor = open(given);
        ASSERT_TRUE(editor);
        EXPECT_EQ((*editor)->shared().content_scale(), used) << given;
    }
}

// The default is already a logical size: at scale 2 it stays 980 x 620 and is not halved.
TEST_F(EmbeddedThreads, AFailingGetSizeKeepsTheDefaultSize) {
    fake_.world().answer("IPlugView::getSize", vst3::kResultFalse);
    auto editor = open(2.0f);
    ASSERT_TRUE(editor);
    EXPECT_EQ(vst3_host::embedded_view_size(**editor), (EmbeddedViewSize{980, 620}));
}

TEST_F(EmbeddedThreads, AResizeRequestBecomesTheLogicalSize) {
    fake_.world().settings.view.resize_on_focus = {{0, 0, 4000, 3000}, {0, 0, 100, 100}};
    auto editor = open(1.0f);
    ASSERT_TRUE(editor);
    int repaints = 0;
    install_repaint_callback(waker_, [&] { ++repaints; });
    // The fake asks its frame for 4000 x 3000 on focus, then 100 x 100.
    fake_.world().settings.view.resize_on_focus.pop_back();
    vst3_host::focus_embedded_editor(**editor, true);
    // Only the 4000 x 3000 request is left in the list at this point. A resize is held to 1600 x
    // 1080, a wider limit than the 1400 x 960 used for the opening size.
    EXPECT_EQ(vst3_host::embedded_view_size(**editor), (EmbeddedViewSize{1600, 1080}));
    EXPECT_GE(repaints, 1);
    // The small request is made by a direct call and ends at the same smallest size as at opening.
    on_editor_resize((*editor)->shared(), 100, 100);
    EXPECT_EQ(vst3_host::embedded_view_size(**editor), (EmbeddedViewSize{360, 260}));
    (*editor)->shared().set_content_scale(2.0f);
    // Requests are in pixels and are divided by the new scale: 2001 / 2 = 1000.5 gives 1001, and
    // 1001 / 2 = 500.5 gives 501.
    on_editor_resize((*editor)->shared(), 2001, 1001);
    EXPECT_EQ(vst3_host::embedded_view_size(**editor), (EmbeddedViewSize{1001, 501}));
    // `editor` was declared before `repaints` and so is destroyed after it. Without this line a
    // repaint during closing would write to a dead counter.
    install_repaint_callback(waker_, {});
}

// The three cases share one fixture, so the first two put their setting back; otherwise the next
// case would be refused for the earlier reason.
TEST_F(EmbeddedThreads, RefusalsNameTheirReason) {
    {
        fake_.world().settings.make_view = false;
        auto editor = open();
        ASSERT_FALSE(editor);
        EXPECT_EQ(editor.error().to_string(),
                  "plugin editor unavailable: plugin does not provide an editor view");
        fake_.world().settings.make_view = true;
    }
    {
        fake_.world().settings.view.platform_types = {"X11EmbedWindowID"};
        auto editor = open();
        ASSERT_FALSE(editor);
        EXPECT_EQ(editor.error().to_string(),
                  "plugin editor unavailable: plugin does not support in-app TarselFrameSurface "
                  "embedding");
        fake_.world().settings.view.platform_types = {"X11EmbedWindowID", "TarselFrameSurface"};
    }
    {
        fake_.world().answer("IPlugView::attached", 1);
        auto editor = open();
        ASSERT_FALSE(editor);
        EXPECT_EQ(editor.error().to_string(),
                  "VST3 ABI call `IPlugView::attached(embedded)` failed with status 1");
        const auto calls = view_calls();
        // Guards the index below: with fewer than two calls, the unsigned subtraction would wrap
        // around.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "IPlugView::attached(TarselFrameSurface)");
        // After a failed attach the frame must be taken away from the view again, and that must be
        // the last call the view sees.
        EXPECT_EQ(calls.back(), "IPlugView::setFrame(null)");
    }
}

TEST(EmbeddedPlugFrame, AnswersFrameAndRunLoopAndForwardsTimers) {
    auto shared = vst3_host::new_embedded_shared({}, 1.0f);
    auto frame = new_host_frame(shared);
    EmbeddedPlugFrame* plug = EmbeddedPlugFrame::create(frame);
    void* obj = nullptr;
    for (const auto& iid : {vst3::IPlugFrame::iid, vst3::IRunLoop::iid, vst3::FUnknown::iid}) {
        ASSERT_EQ(plug->queryInterface(iid.data(), &obj), vst3::kResultOk);
        // Each successful query adds a reference, which is dropped at once. The one from `create`
        // is released at the end of the test.
        static_cast<vst3::FUnknown*>(obj)->release();
    }
    EXPECT_EQ(plug->queryInterface(vst3::IPlugView::iid.data(), &obj), vst3::kNoInterface);
    // `obj` still holds the pointer from the loop's last query, so this shows that a refused query
    // clears it.
    EXPECT_EQ(obj, nullptr);

    vst3::IRunLoop* loop = plug->as<vst3::IRunLoop>();
    EXPECT_EQ(loop->registerEventHandler(nullptr, 3), vst3::kNotImplemented);
    EXPECT_EQ(loop->unregisterEventHandler(nullptr), vst3::kNotImplemented);
    auto* timer = vst3_host::testing::FakeTimerHandler::create();
    EXPECT_EQ(loop->registerTimer(timer, 5), vst3::kResultOk);
    EXPECT_TRUE(frame->has_timers());
    // The handler asked for 5, but the frame reports 16: short intervals are raised.
    EXPECT_EQ(frame->next_timer_interval(), 16u);
    // No editor and no timer thread exist here, so the test fires the timers by hand and can
    // expect exactly one call.
    frame->fire_timers();
    EXPECT_EQ(timer->fired(), 1);
    EXPECT_EQ(loop->unregisterTimer(timer), vst3::kResultOk);
    EXPECT_FALSE(frame->has_timers());

    // resizeView goes through the frame to the resize handler.
    vst3::ViewRect rect{0, 0, 500, 400};
    auto* bare = FakePlugView::create();
    EXPECT_EQ(plug->as<vst3::IPlugFrame>()->resizeView(bare, &rect), vst3::kResultOk);
    // At scale 1 and within the limits, the requested size arrives unchanged.
    EXPECT_EQ(shared->view_size(), (EmbeddedViewSize{500, 400}));
    bare->release();
    timer->release();
    plug->release();
}

TEST_F(EmbeddedThreads, AFramePresentedByThePlugInsEditorThreadReachesThePlayer) {
    auto editor = open(1.0f);
    ASSERT_TRUE(editor);
    // Another thread presents through the table the view was attached to, as
    // the plug-in's editor thread does.
    std::promise<void> presented;
    // The lambda holds its own copy of the table. The state behind `table.user` still belongs to
    // the editor, which stays open until after the join.
    std::thread plugin([&, table = (*editor)->table()] {
        // Two by three pixels of four bytes make 24 bytes. The vector is gone when the thread
        // ends, so the comparison further down needs the frame to hold its own copy.
        const std::vector<std::uint8_t> pixels(2 * 3 * 4, 0x7f);
        table.present(table.user, pixels.data(), 2, 3);
        presented.set_value();
    });
    presented.get_future().wait();
    // The join comes before any further ASSERT, because returning early with a joinable thread
    // would end the whole test program.
    plugin.join();
    std::uint64_t serial = 0;
    const auto frame = vst3_host::take_embedded_frame(**editor, serial);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 2u);
    EXPECT_EQ(frame->height, 3u);
    EXPECT_EQ(frame->pixels, std::vector<std::uint8_t>(24, 0x7f));
    EXPECT_EQ(serial, 1u);
    // The first take moved `serial` from 0 to 1. With no newer frame presented, asking again with
    // that serial yields nothing.
    EXPECT_FALSE(vst3_host::take_embedded_frame(**editor, serial));
}

}  // namespace
}  // namespace player
