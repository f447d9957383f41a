// The instrument's editor view: its sizes and scale, attaching on a frame
// surface or in an X11 window, the edit channel closing every live editor,
// and the player's interface as the editor runs it.
#include "player_kit/vst/view.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "child_editor_support.hpp"
#include "gui/context.hpp"
#include "gui/id.hpp"
#include "gui/testing.hpp"
#include "player/session/worker.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/vst/editor.hpp"
#include "player_kit/vst/surface.hpp"
#include "vidid/theme.hpp"
#include "view_fixtures.hpp"
#include "vst3_host/com/application.hpp"
#include "x11_testing/xvfb.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

// The name the editor threads are counted by. Tests wait for the count to become 0, 1 or 2 to
// learn how many editors are running.
constexpr const char* kEditorThread = "vidid-editor";

using View = Releasing<vst3::IPlugView>;

// The pointer handed back owns no reference: callers must not release it, and it is good only
// while they hold the view.
vst3::IPlugViewContentScaleSupport* scaling(vst3::IPlugView* view) {
    void* found = nullptr;
    EXPECT_EQ(view->queryInterface(vst3::IPlugViewContentScaleSupport::iid.data(), &found),
              vst3::kResultOk);
    // The query's reference; the view keeps living on the caller's.
    static_cast<vst3::FUnknown*>(found)->release();
    return static_cast<vst3::IPlugViewContentScaleSupport*>(found);
}

// The rectangle starts at -1 on all sides, so a getSize that succeeds without writing is noticed.
// With the origin checked to be 0, right and bottom are the width and height.
std::pair<std::int32_t, std::int32_t> size_of(vst3::IPlugView* view) {
    vst3::ViewRect rect{-1, -1, -1, -1};
    EXPECT_EQ(view->getSize(&rect), vst3::kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    return {rect.right, rect.bottom};
}

TEST(PluginView, OnlyEditorMakesAView) {
    auto plugin = instance();
    // The name must match to the letter: another case, a trailing space or a null name gives no
    // view.
    EXPECT_EQ(create_view(*plugin, "Editor"), nullptr);
    EXPECT_EQ(create_view(*plugin, nullptr), nullptr);
    EXPECT_EQ(create_view(*plugin, "editor "), nullptr);
    View view(create_view(*plugin, "editor"));
    ASSERT_NE(view.get(), nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), vst3::kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("TarselFrameSurface"), vst3::kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), vst3::kResultFalse);
    // A null type is an invalid argument, while a type that is merely unknown, such as HWND, gets
    // a plain no.
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(view->canResize(), vst3::kResultTrue);
    // The view reports wheel and key calls as not handled.
    EXPECT_EQ(view->onWheel(1.0f), vst3::kResultFalse);
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), vst3::kResultFalse);
}

TEST(PluginView, ScaleSetsThePhysicalSizeAndAsksTheHostToResize) {
    auto plugin = instance();
    View view(create_view(*plugin, "editor"));
    EXPECT_EQ(size_of(view.get()), std::make_pair(1080, 670));
    auto* scale = scaling(view.get());
    EXPECT_EQ(scale->setContentScaleFactor(2.0f), vst3::kResultOk);
    EXPECT_EQ(size_of(view.get()), std::make_pair(2160, 1340));
    // Refused factors must leave the one before in force, which is why the size is still 2160 x
    // 1340 below. 0.25 is too small, 4.5 too large, and NaN has to be caught although it compares
    // false with every limit.
    EXPECT_EQ(scale->setContentScaleFactor(0.25f), vst3::kInvalidArgument);
    EXPECT_EQ(scale->setContentScaleFactor(std::nanf("")), vst3::kInvalidArgument);
    EXPECT_EQ(scale->setContentScaleFactor(4.5f), vst3::kInvalidArgument);
    EXPECT_EQ(size_of(view.get()), std::make_pair(2160, 1340));

    View fresh(create_view(*plugin, "editor"));
    auto host = std::make_shared<vst3_host::HostFrame>();
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
    host->set_resize_handler([&](std::int32_t w, std::int32_t h) { asked.emplace_back(w, h); });
    Releasing<player::EmbeddedPlugFrame> frame(player::EmbeddedPlugFrame::create(host));
    ASSERT_EQ(fresh->setFrame(frame->as<vst3::IPlugFrame>()), vst3::kResultOk);
    // One reference is the test's own and one is the view's, taken by setFrame. The second goes
    // back when the frame is set to null further down.
    EXPECT_EQ(frame->reference_count(), 2u);
    EXPECT_EQ(scaling(fresh.get())->setContentScaleFactor(1.5f), vst3::kResultOk);
    // Setting the same factor again changes nothing, so the host is asked once, for 1080 * 1.5 by
    // 670 * 1.5, which is 1620 x 1005.
    EXPECT_EQ(scaling(fresh.get())->setContentScaleFactor(1.5f), vst3::kResultOk);
    EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1620, 1005}}));
    // The host's answer came back through onSize: the logical size is kept.
    EXPECT_EQ(size_of(fresh.get()), std::make_pair(1620, 1005));
    ASSERT_EQ(fresh->setFrame(nullptr), vst3::kResultOk);
    EXPECT_EQ(frame->reference_count(), 1u);
}

TEST(PluginView, SizeConstraintWidensToTheMinimumAndStaysWithinWhatOnSizeTakes) {
    auto plugin = instance();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        float scale;
        vst3::ViewRect asked;
        vst3::ViewRect answer;
    };
    // The smallest size is 800 x 548 points times the scale, so 1.3 gives 1040 x 712. A side is
    // cut to 8192 pixels, and the height is then lowered until the area fits 16,777,216 pixels:
    // 5000 wide allows 3355 rows, and 8192 wide allows 2048. In the last row widening would
    // overflow the coordinates, so the right and bottom edges stay at the largest integer.
    const Case cases[] = {
        {1.0f, {10, 20, 110, 120}, {10, 20, 810, 568}},
        {1.0f, {0, 0, 1000, 700}, {0, 0, 1000, 700}},
        {2.0f, {0, 0, 100, 100}, {0, 0, 1600, 1096}},
        {1.3f, {0, 0, 0, 0}, {0, 0, 1040, 712}},
        {1.0f, {5, 5, 5 + 9000, 5 + 100}, {5, 5, 5 + 8192, 5 + 548}},
        {1.0f, {0, 0, 5000, 5000}, {0, 0, 5000, 3355}},
        {1.0f, {0, 0, 8192, 8192}, {0, 0, 8192, 2048}},
        {1.0f, {kMax - 10, kMax - 10, kMax, kMax}, {kMax - 10, kMax - 10, kMax, kMax}},
    };
    for (const Case& c : cases) {
        // A new view for each case, so that a size taken by onSize in one row cannot influence the
        // next.
        View view(create_view(*plugin, "editor"));
        ASSERT_EQ(scaling(view.get())->setContentScaleFactor(c.scale), vst3::kResultOk);
        vst3::ViewRect rect = c.asked;
        EXPECT_EQ(view->checkSizeConstraint(&rect), vst3::kResultOk);
        EXPECT_EQ(std::vector<std::int32_t>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<std::int32_t>(
                      {c.answer.left, c.answer.top, c.answer.right, c.answer.bottom}))
            << "scale " << c.scale << ", " << c.asked.right - c.asked.left << " x "
            << c.asked.bottom - c.asked.top;
        // For rectangles that start at the origin the answer goes straight back in, since a host
        // will use it for its next onSize. What one method proposes the other has to accept.
        if (c.answer.left == 0) {
            EXPECT_EQ(view->onSize(&rect), vst3::kResultOk) << "the answer is taken";
        }
    }
    View view(create_view(*plugin, "editor"));
    EXPECT_EQ(view->checkSizeConstraint(nullptr), vst3::kInvalidArgument);
}

TEST(PluginView, OnSizeRefusesWhatTheEditorCannotDrawAndKeepsTheLogicalSize) {
    auto plugin = instance();
    View view(create_view(*plugin, "editor"));
    // This one is too wide for a side limit of 8192. The next has sides that fit, but its
    // 20,000,000 pixels are over the area limit.
    vst3::ViewRect wide{0, 0, 9000, 100};
    EXPECT_EQ(view->onSize(&wide), vst3::kInvalidArgument);
    vst3::ViewRect many{0, 0, 5000, 4000};
    EXPECT_EQ(view->onSize(&many), vst3::kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(size_of(view.get()), std::make_pair(1080, 670));
    // An empty rectangle is accepted and becomes 1 x 1. The 800 x 548 minimum belongs to
    // checkSizeConstraint; onSize does not enforce it.
    vst3::ViewRect empty{40, 40, 40, 40};
    EXPECT_EQ(view->onSize(&empty), vst3::kResultOk);
    EXPECT_EQ(size_of(view.get()), std::make_pair(1, 1));
    // At scale 2, 1000 x 501 pixels are 500 x 251 points (halves away from 0).
    ASSERT_EQ(scaling(view.get())->setContentScaleFactor(2.0f), vst3::kResultOk);
    vst3::ViewRect odd{0, 0, 1000, 501};
    EXPECT_EQ(view->onSize(&odd), vst3::kResultOk);
    // The size is kept in points, so it does not read back as given: 501 pixels became 251 points,
    // and 251 * 2 is 502.
    EXPECT_EQ(size_of(view.get()), std::make_pair(1000, 502));
}

TEST(PluginView, AMalformedSurfaceTableStartsNothing) {
    auto plugin = instance();
    View view(create_view(*plugin, "editor"));
    SurfaceHost host;
    // Each table is a copy of a good one with a single field changed, so a refusal can only come
    // from that field: the version, the size or the missing callback.
    vst3::FrameSurfaceTable version2 = *host.table;
    version2.version = 2;
    vst3::FrameSurfaceTable short_table = *host.table;
    short_table.size = 40;
    vst3::FrameSurfaceTable no_poll = *host.table;
    no_poll.poll_events = nullptr;
    for (vst3::FrameSurfaceTable* table : {&version2, &short_table, &no_poll}) {
        EXPECT_EQ(view->attached(table, "TarselFrameSurface"), vst3::kInvalidArgument);
    }
    EXPECT_EQ(view->attached(nullptr, "TarselFrameSurface"), vst3::kInvalidArgument);
    // Here the table is good and the platform type is not; the view must refuse it without
    // starting a thread.
    EXPECT_EQ(view->attached(host.table.get(), "HWND"), vst3::kInvalidArgument);
    EXPECT_EQ(view->attached(host.table.get(), nullptr), vst3::kInvalidArgument);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
}

TEST(PluginView, OneEditorAtATimeAndAttachingAgainAfterRemoved) {
    auto plugin = instance();
    View view(create_view(*plugin, "editor"));
    SurfaceHost host;
    ASSERT_EQ(view->setFrame(host.ipf()), vst3::kResultOk);
    // The timer belongs to a running editor, so setting the frame alone registers nothing. It
    // appears with attached, at an interval of 16 ms.
    EXPECT_FALSE(host.frame->has_timers()) << "no timer before an editor runs";
    ASSERT_EQ(view->attached(host.table.get(), "TarselFrameSurface"), vst3::kResultOk);
    EXPECT_EQ(host.frame->next_timer_interval(), 16u);
    auto first = host.next_frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 1080u);
    EXPECT_EQ(first->height, 670u);
    // A second attach is turned down while an editor runs, and the running one is left as it was:
    // the thread count stays at 1.
    EXPECT_EQ(view->attached(host.table.get(), "TarselFrameSurface"), vst3::kResultFalse);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 1));

    // Removing ends the editor thread, takes the timer out and drops the view's reference to the
    // frame. The host therefore has to call setFrame again before it attaches once more, as it
    // does below.
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
    EXPECT_FALSE(host.frame->has_timers());
    EXPECT_EQ(host.plug_frame->reference_count(), 1u) << "the frame is released";

    ASSERT_EQ(view->setFrame(host.ipf()), vst3::kResultOk);
    EXPECT_FALSE(host.frame->has_timers()) << "setFrame registers for a running editor only";
    ASSERT_EQ(view->attached(host.table.get(), "TarselFrameSurface"), vst3::kResultOk);
    EXPECT_TRUE(host.frame->has_timers());
    EXPECT_TRUE(host.next_frame());
    // The last release closes the editor and gives the frame back.
    view->release();
    // The reference was given up by hand, so the holder is emptied to keep its destructor from
    // releasing the view a second time.
    view.object = nullptr;
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
    EXPECT_FALSE(host.frame->has_timers());
    EXPECT_EQ(host.plug_frame->reference_count(), 1u);
}

TEST(PluginView, AnEditorThatCannotStartLeavesTheViewDetached) {
    auto plugin = instance();
    View view(create_view(*plugin, "editor"));
    {
        // The display variable is missing for this block only. The arguments themselves are well
        // formed, so the failed start is reported as kResultFalse and not as an invalid argument.
        x11_testing::ScopedEnv no_display("DISPLAY", nullptr);
        EXPECT_EQ(
            view->attached(reinterpret_cast<void*>(std::uintptr_t{0x400001}), "X11EmbedWindowID"),
            vst3::kResultFalse);
    }
    // 16384 x 200 points, taken at scale 0.5, are more pixels than the
    // editor draws at scale 1.
    ASSERT_EQ(scaling(view.get())->setContentScaleFactor(0.5f), vst3::kResultOk);
    vst3::ViewRect wide{0, 0, 8192, 100};
    ASSERT_EQ(view->onSize(&wide), vst3::kResultOk);
    // Changing the scale keeps the size in points and does not test whether it can still be drawn.
    // The width of 16384 pixels, twice what onSize takes, is therefore first refused by attached.
    ASSERT_EQ(scaling(view.get())->setContentScaleFactor(1.0f), vst3::kResultOk);
    EXPECT_EQ(size_of(view.get()), std::make_pair(16384, 200));
    SurfaceHost host;
    EXPECT_EQ(view->attached(host.table.get(), "TarselFrameSurface"), vst3::kResultFalse);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
    // Detached: a size the editor takes lets it start.
    vst3::ViewRect fits{0, 0, 900, 600};
    // The failed attempts must have left no half-attached state behind, or the attach after this
    // would be turned down as a second one.
    ASSERT_EQ(view->onSize(&fits), vst3::kResultOk);
    ASSERT_EQ(view->attached(host.table.get(), "TarselFrameSurface"), vst3::kResultOk);
    auto frame = host.next_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 900u);
    EXPECT_EQ(frame->height, 600u);
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
}

TEST(EditChannel, TerminatingClosesEveryOpenEditorWhole) {
    auto plugin = instance();
    Releasing<vst3_host::HostComponentHandler> handler(vst3_host::HostComponentHandler::create());
    ASSERT_EQ(set_component_handler(*plugin, handler.get()), vst3::kResultOk);
    SurfaceHost host_a;
    SurfaceHost host_b;
    View a(create_view(*plugin, "editor"));
    View b(create_view(*plugin, "editor"));
    // Never attached, so closing the channel also has to cope with a view that has no editor.
    View idle(create_view(*plugin, "editor"));
    for (auto [view, host] : {std::pair{a.get(), &host_a}, std::pair{b.get(), &host_b}}) {
        ASSERT_EQ(view->setFrame(host->ipf()), vst3::kResultOk);
        ASSERT_EQ(view->attached(host->table.get(), "TarselFrameSurface"), vst3::kResultOk);
        ASSERT_TRUE(host->next_frame());
    }
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 2));
    // The timers are fired from next_frame, which is not called again in this test. The restart
    // therefore stays in the queue until the channel is closed.
    queue_edit(*plugin->edits, {kEditRestart, 0, 0.0});

    // Closing must end both editor threads, take out their timers, give back the frames and the
    // handler, and empty the queue, all without the host calling removed on any view.
    close_edit_channel(*plugin);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
    for (SurfaceHost* host : {&host_a, &host_b}) {
        EXPECT_FALSE(host->frame->has_timers());
        EXPECT_EQ(host->plug_frame->reference_count(), 1u);
    }
    {
        // The queue is read under its own mutex, as other threads may add edits to it.
        auto guard = plugin->edits->queue_mutex.lock();
        ASSERT_TRUE(guard);
        EXPECT_TRUE(plugin->edits->queue.empty());
    }
    EXPECT_EQ(handler->reference_count(), 1u);
    EXPECT_EQ(handler->pending_restart_flags(), 0) << "the queued restart is dropped";
    // A handler given later is not kept, and later edits are dropped.
    Releasing<vst3_host::HostComponentHandler> later(vst3_host::HostComponentHandler::create());
    EXPECT_EQ(set_component_handler(*plugin, later.get()), vst3::kResultOk);
    // The call above answers kResultOk even on a closed channel; the count of 1 shows that no
    // reference was kept.
    EXPECT_EQ(later->reference_count(), 1u);
    queue_edit(*plugin->edits, {kEditRestart, 0, 0.0});
    {
        auto guard = plugin->edits->queue_mutex.lock();
        ASSERT_TRUE(guard);
        EXPECT_TRUE(plugin->edits->queue.empty());
    }
    // The views live on but start nothing on a closed channel.
    EXPECT_EQ(a->attached(host_a.table.get(), "TarselFrameSurface"), vst3::kResultFalse);
    // New views are refused as well, while removed still succeeds on a view whose editor the
    // channel has already closed.
    EXPECT_EQ(create_view(*plugin, "editor"), nullptr);
    EXPECT_EQ(a->removed(), vst3::kResultOk);
    EXPECT_TRUE(vidid_test::threads_become(kEditorThread, 0));
}

// The application behind an editor, locked as the editor host locks it.
struct LockedApp {
    // Building takes no lock. Tests that touch the state directly lock app.mutex themselves and
    // declare the guard after this object, so it is let go before the application is destroyed.
    std::shared_ptr<PluginApplication> app = [] {
        auto built = build_plugin_application();
        EXPECT_TRUE(built);
        return std::move(*built);
    }();
};

TEST(PluginApplication, PrepareInterfaceInstallsTheThemeAndTheEditorsRepaint) {
    LockedApp locked;
    PluginApplication& app = *locked.app;
    gui::Context ctx;
    gui::Context other;
    auto guard = app.mutex.lock();
    ASSERT_TRUE(guard);
    EXPECT_FALSE(app.state.waker.installed());
    // These tests give true on the first call for a context and false on later ones. Without an
    // appearance from the host the interface starts dark, and a later call without one keeps the
    // theme that is set.
    prepare_interface(app, ctx, true, kAppearanceNone);
    EXPECT_TRUE(vidid::theme_for_context(ctx).dark);
    EXPECT_TRUE(app.state.waker.installed());
    prepare_interface(app, ctx, false, kAppearanceLight);
    EXPECT_FALSE(vidid::theme_for_context(ctx).dark);
    EXPECT_EQ(app.state.theme_choice, 0);
    prepare_interface(app, ctx, false, kAppearanceNone);
    EXPECT_FALSE(vidid::theme_for_context(ctx).dark);

    // A second editor takes the waker over; only it may take it out again.
    prepare_interface(app, other, true, kAppearanceNone);
    EXPECT_FALSE(vidid::theme_for_context(other).dark) << "the theme choice holds";
    // The first context no longer holds the waker, so releasing it must leave the registration
    // alone. Otherwise the second editor would stop being woken.
    release_interface(app, ctx);
    EXPECT_TRUE(app.state.waker.installed());
    release_interface(app, other);
    EXPECT_FALSE(app.state.waker.installed());
}

TEST(PluginApplication, AHostLevelChangeBetweenFramesIsNoEdit) {
    LockedApp locked;
    PluginApplication& app = *locked.app;
    gui::testing::Harness harness;
    auto guard = app.mutex.lock();
    ASSERT_TRUE(guard);
    prepare_interface(app, harness.context(), true, kAppearanceNone);
    InterfaceFrameReport report;
    harness.run([&](gui::Context& ctx) { report = interface_frame(app, ctx); });
    EXPECT_FALSE(report.document_changed);
    EXPECT_FALSE(report.level_differs);
    EXPECT_EQ(report.level, 0.85f);

    // The host moves the level between two frames. The next frame takes 0.3 over into the document
    // and shows it, but reports no difference: sending it back as an edit would echo the host's
    // own change.
    store_host_level(*app.host_link, 0.3);
    harness.run([&](gui::Context& ctx) { report = interface_frame(app, ctx); });
    EXPECT_FALSE(report.level_differs);
    EXPECT_FALSE(report.document_changed) << "the level is no change of the document";
    EXPECT_EQ(report.level, 0.3f);
    EXPECT_EQ(app.state.document.level, 0.3f);
    // Done while the harness still exists, since the waker would otherwise keep hold of a context
    // that is about to go.
    release_interface(app, harness.context());
}

// The player's interface in the editor's 1080 x 670 points, one frame at a
// time; the report of the pass shown.
struct InterfaceFrames {
    LockedApp locked;
    PluginApplication& app = *locked.app;
    gui::testing::Harness harness{gui::ViewportInfo{{1080.0f, 670.0f}}};
    // Held for the life of the object, so every frame and every direct look at the state happens
    // under the lock. As the last member it is destroyed first, before the application that owns
    // the mutex.
    vst3::PoisonMutex::Guard guard = *app.mutex.lock();

    InterfaceFrames() {
        EXPECT_TRUE(wait_until_ready(app)) << "the opening take";
        prepare_interface(app, harness.context(), true, kAppearanceNone);
        frame();
    }
    // The body runs before the members are destroyed, so the interface is released while the lock
    // is held and the context is alive.
    ~InterfaceFrames() { release_interface(app, harness.context()); }

    InterfaceFrameReport frame() {
        InterfaceFrameReport shown;
        harness.run([&](gui::Context& ctx) {
            const InterfaceFrameReport report = interface_frame(app, ctx);
            // A run may take more than one pass over the interface. The report of a pass about to
            // be discarded is ignored, leaving that of the pass actually shown.
            if (!ctx.will_discard()) shown = report;
        });
        return shown;
    }
    InterfaceFrameReport click(gui::Vec2 at) {
        harness.pointer_move(at);
        // A frame between the move and the click lets the interface see the pointer over the
        // control first. The report returned is that of the frame that handled the click.
        frame();
        harness.click(at);
        return frame();
    }
};

// Where the controls sit in the plug-in's interface, in points.
constexpr gui::Vec2 kPlay{424.0f, 70.0f};
// The in-app editor test holds the same positions for play and volume, so a change of layout has
// to be made in both.
constexpr gui::Vec2 kOutputKnob{1010.0f, 68.0f};
// The tempo readout, which shows the host's tempo while following it.
constexpr gui::Vec2 kTempo{737.0f, 70.0f};

TEST(PluginApplication, InterfaceFramesReportLevelMovesApartFromDocumentChanges) {
    InterfaceFrames f;
    EXPECT_FALSE(f.frame().level_differs);
    // Turning the output knob down moves the level only.
    f.harness.pointer_move(kOutputKnob);
    f.frame();
    f.harness.push(gui::PointerButtonEvent{kOutputKnob, gui::PointerButton::Primary, true, {}});
    f.frame();
    // Dragging 27 points down lowers the level. The frame also writes the new level to the host
    // link, so both must be equal afterwards.
    f.harness.pointer_move({kOutputKnob.x, kOutputKnob.y + 27.0f});
    const InterfaceFrameReport turned = f.frame();
    EXPECT_TRUE(turned.level_differs);
    EXPECT_FALSE(turned.document_changed);
    EXPECT_LT(turned.level, 0.85f);
    EXPECT_EQ(f.app.host_link->target_gain.load(), turned.level);
    f.harness.push(gui::PointerButtonEvent{
        {kOutputKnob.x, kOutputKnob.y + 27.0f}, gui::PointerButton::Primary, false, {}});
    // Letting go of the knob moves nothing, so the difference is reported for the frame of the
    // move and not again.
    EXPECT_FALSE(f.frame().level_differs);

    // Unlinking the host's tempo turns following off: a document change.
    f.app.host_link->host_tempo.store(120.0f);
    // A frame has to show the host's tempo in the readout before the click on it can unlink it.
    f.frame();
    const InterfaceFrameReport off = f.click(kTempo);
    EXPECT_TRUE(off.document_changed);
    EXPECT_FALSE(off.level_differs);
    EXPECT_EQ(f.app.follow->load(), 0);
    EXPECT_FALSE(f.app.state.document.follow);
    // Following is turned on again by a command between frames. The next frame made no change
    // itself and so reports none.
    dispatch_app_command(f.app.state, f.harness.context(),
                         PlayerAction::plain(PlayerActionTag::ToggleFollowHost));
    EXPECT_FALSE(f.frame().document_changed);
    ASSERT_EQ(f.app.follow->load(), 1);

    // Play while following: the player takes its own transport, and that
    // is a change of the document.
    const InterfaceFrameReport played = f.click(kPlay);
    EXPECT_TRUE(played.document_changed);
    EXPECT_EQ(f.app.follow->load(), 0);
    EXPECT_FALSE(f.app.state.document.follow);
    EXPECT_EQ(f.app.host_link->playing.load(), 1);
    // Stop while not following changes nothing of the document.
    const InterfaceFrameReport stopped = f.click(kPlay);
    // Following was already off, so stopping leaves the document as it is, whereas the earlier
    // play had to switch following off.
    EXPECT_FALSE(stopped.document_changed);
    EXPECT_EQ(f.app.host_link->playing.load(), 0);
    EXPECT_EQ(f.app.follow->load(), 0) << "until following is turned on again";
}

// The editor host object alone, on a clock of the test's.
struct HostClock {
    PluginEditorHost::Clock::time_point now{};
    // The function handed out refers back to this object, so the clock must outlive the editor
    // host reading it. Time stands still until a test moves it.
    std::function<PluginEditorHost::Clock::time_point()> read() {
        return [this] { return now; };
    }
};

TEST(PluginEditorHost, AnIdleEditorDrawsAgainOnlyForMovesOrAfter300Ms) {
    LockedApp locked;
    auto edits = std::make_shared<EditChannel>();
    HostClock clock;
    clock.now += std::chrono::seconds(1);
    PluginEditorHost host(locked.app, edits, clock.now, clock.read());
    player::SharedOutputState& link = *locked.app->host_link;
    EXPECT_FALSE(host.wants_repaint());
    link.meter_level.store(0.5f);
    EXPECT_TRUE(host.wants_repaint());
    // Asking also remembers the values seen, so the same meter level counts as a move only once.
    EXPECT_FALSE(host.wants_repaint()) << "the move was seen";
    link.host_tempo.store(100.0f);
    EXPECT_TRUE(host.wants_repaint());
    store_host_level(link, 0.2);
    EXPECT_TRUE(host.wants_repaint());
    link.playing.store(1);
    EXPECT_TRUE(host.wants_repaint());
    // While playing is 1 the answer stays yes without any value having moved.
    EXPECT_TRUE(host.wants_repaint()) << "while the host plays";
    link.playing.store(0);
    // The clock stood still through all the answers above, so the 300 ms start at one known
    // moment. Stopping is no reason to draw either: at 299 ms the answer is no, and 1 ms later it
    // is yes.
    clock.now += std::chrono::milliseconds(299);
    EXPECT_FALSE(host.wants_repaint());
    clock.now += std::chrono::milliseconds(1);
    EXPECT_TRUE(host.wants_repaint());
    host.shut_down();
}

TEST(PluginEditorHost, TheHostsAppearanceIsAppliedOnce) {
    LockedApp locked;
    auto edits = std::make_shared<EditChannel>();
    PluginEditorHost host(locked.app, edits, PluginEditorHost::Clock::now());
    gui::Context ctx;
    const gui::Id key = gui::Id::from_text(kHostFinishKey);
    host.before_frame(ctx);
    EXPECT_TRUE(vidid::theme_for_context(ctx).dark);
    // Leaves a light appearance the way the surface presenter does after a host flag; the next
    // before_frame should apply it and take it out.
    ctx.memory().insert_temp(key, false);
    host.before_frame(ctx);
    EXPECT_FALSE(vidid::theme_for_context(ctx).dark);
    // The check is on the optional itself and not on the value in it. A false still stored there
    // would fail, which is what tells a consumed entry from a light one.
    EXPECT_FALSE(ctx.memory().get_temp<bool>(key)) << "taken out";
    // The player's own toggle is not undone by the next frames.
    {
        // The lock covers the command alone and is let go before the host prepares its next frame.
        auto guard = locked.app->mutex.lock();
        ASSERT_TRUE(guard);
        dispatch_app_command(locked.app->state, ctx,
                             PlayerAction::plain(PlayerActionTag::ToggleFinish));
    }
    // Two frames, because an appearance that was kept and applied again would turn the theme back
    // to light.
    host.before_frame(ctx);
    host.before_frame(ctx);
    EXPECT_TRUE(vidid::theme_for_context(ctx).dark);
    EXPECT_TRUE(locked.app->state.waker.installed());
    host.shut_down();
    EXPECT_FALSE(locked.app->state.waker.installed());
}

// Submits a new tempo and waits until the session has published its take,
// which wakes whatever the waker holds.
void publish_a_take(PluginApplication& app) {
    auto guard = app.mutex.lock();
    ASSERT_TRUE(guard);
    player::Settings settings = app.state.take.settings;
    // The tempo changes between 100 and 101, so the settings differ from the current take on every
    // call and there is new work to publish.
    settings.bpm = settings.bpm == 100 ? 101 : 100;
    ASSERT_TRUE(set_working_settings(app.state, std::move(settings)));
    // Waits up to 60 s for the session's result, still under the lock, and the poll that follows
    // picks it up.
    EXPECT_TRUE(player::wait_for_session_result(
        app.state.session, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    poll_session(app.state);
}

TEST(PluginView, AClosedEditorIsNoLongerWokenByTheSession) {
    auto plugin = instance();
    PluginApplication& app = *plugin->application;
    SurfaceHost host_a;
    SurfaceHost host_b;
    View a(create_view(*plugin, "editor"));
    View b(create_view(*plugin, "editor"));
    ASSERT_EQ(a->attached(host_a.table.get(), "TarselFrameSurface"), vst3::kResultOk);
    // Waiting for a frame makes sure the first editor has registered with the waker before the
    // second one starts. Without it the two could register in either order, and the second would
    // not surely be the newer.
    ASSERT_TRUE(host_a.next_frame());
    ASSERT_EQ(b->attached(host_b.table.get(), "TarselFrameSurface"), vst3::kResultOk);
    ASSERT_TRUE(host_b.next_frame());
    // The older editor closing leaves the newer one's registration.
    ASSERT_EQ(a->removed(), vst3::kResultOk);
    EXPECT_TRUE(app.state.waker.installed());
    // With the first editor gone this wakes the second. The call at the end does the same with
    // both closed and nothing left to wake.
    publish_a_take(app);
    ASSERT_EQ(b->removed(), vst3::kResultOk);
    EXPECT_FALSE(app.state.waker.installed());
    // Under AddressSanitizer a call into a freed context would end the run.
    publish_a_take(app);
}

}  // namespace
}  // namespace player_kit::vst
