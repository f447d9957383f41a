// The in-app editor with a real plug-in editor thread on the frame-surface
// table: the fake view's thread presents, polls and waits through the
// table while the test plays the player's interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "instance_fixture.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst3_host/testing/fake_frame_peers.hpp"
#include "wait_testing/wait.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using namespace std::chrono_literals;
using test::FakeInstrument;
using testing::FakePlugView;
using testing::FakeTimerHandler;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 10s;  // no test waits longer for a step

// The player's side of one in-app editor, assembled as the player's opening
// code does: the fake's view attached to a table over the shared state, a
// host frame with its timers, the timer thread.
class EmbeddedFixture {
  public:
    explicit EmbeddedFixture(bool content_scale = true) {
        fake.world().settings.make_view = true;
        fake.world().settings.view.content_scale = content_scale;
        instance.emplace(make_hosted_instance(fake.make()));
        auto made = create_editor_view(*instance);
        if (!made) {
            ADD_FAILURE() << "no view";
            return;
        }
        view = static_cast<FakePlugView*>(made->view());
        shared = new_embedded_shared([this] { repaints.fetch_add(1); }, 1.0f);
        frame = std::make_shared<HostFrame>();
        plug_frame = HostPlugFrame::create(frame);
        view->setFrame(plug_frame->as<IPlugFrame>());
        auto table = std::make_unique<FrameSurfaceTable>(FrameSurfaceTable{
            FrameSurfaceTable::kVersion, FrameSurfaceTable::kSize, shared.get(), &embedded_present,
            &embedded_poll_events, &embedded_wait_events, &embedded_set_cursor});
        EXPECT_EQ(view->attached(table.get(), "TarselFrameSurface"), kResultOk);
        auto stop = std::make_shared<EmbeddedStopState>();
        auto timer = spawn_embedded_timer(
            stop, [this] { repaints.fetch_add(1); }, frame);
        EXPECT_TRUE(timer.has_value());
        editor = std::make_unique<EmbeddedEditor>(std::move(*made), shared, frame, stop,
                                                  std::move(table), std::move(timer));
        fake.world().clear_calls();
    }
    ~EmbeddedFixture() {
        editor.reset();
        plug_frame->release();
    }

    // Runs `job` on the plug-in's editor thread and waits for it.
    void on_plugin(FakePlugView::SurfaceJob job) {
        auto done = view->run_on_surface(std::move(job));
        ASSERT_EQ(done.wait_for(kBound), std::future_status::ready);
        done.get();
    }
    void present(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                 bool null = false) {
        on_plugin([&](const FrameSurfaceTable& table) {
            table.present(table.user, null ? nullptr : pixels.data(), width, height);
        });
    }
    std::vector<SurfaceInputEvent> poll(std::uint32_t capacity) {
        std::vector<SurfaceInputEvent> records(capacity);
        std::uint32_t count = 0;
        on_plugin([&](const FrameSurfaceTable& table) {
            count = table.poll_events(table.user, records.data(), capacity);
        });
        records.resize(count);
        return records;
    }
    // wait events on the plug-in thread: its answer and how long it took.
    std::pair<std::uint32_t, Clock::duration> wait(std::uint32_t timeout_ms) {
        std::uint32_t answer = 2;
        Clock::duration took{};
        on_plugin([&](const FrameSurfaceTable& table) {
            const auto start = Clock::now();
            answer = table.wait_events(table.user, timeout_ms);
            took = Clock::now() - start;
        });
        return {answer, took};
    }

    FakeInstrument fake{"FakeInstrument"};
    std::optional<HostedInstance> instance;
    FakePlugView* view = nullptr;
    std::atomic<int> repaints{0};
    std::shared_ptr<EmbeddedShared> shared;
    std::shared_ptr<HostFrame> frame;
    HostPlugFrame* plug_frame = nullptr;
    std::unique_ptr<EmbeddedEditor> editor;
};

embedded_input::Key key(std::uint32_t index) {
    return embedded_input::Key{index, true, {}};
}

TEST(EmbeddedEditorThreads, PresentKeepsValidFramesAndTakeHandsEachOnce) {
    EmbeddedFixture f;
    std::uint64_t last = 0;
    const std::vector<std::uint8_t> big(std::size_t{8193} * 10 * 4, 7);
    f.present(big, 8193, 10);
    f.present(big, 10, 8193);
    f.present({}, 0, 10);
    f.present({1, 2, 3, 4}, 1, 0);
    f.present({1, 2, 3, 4}, 1, 1, /*null=*/true);
    EXPECT_EQ(f.shared->serial(), 0u);
    EXPECT_EQ(f.repaints.load(), 0);
    EXPECT_FALSE(take_embedded_frame(*f.editor, last));

    const std::vector<std::uint8_t> pixels = {1, 2,  3,  4,  5,  6,  7,  8,
                                              9, 10, 11, 12, 13, 14, 15, 16};
    f.present(pixels, 2, 2);
    EXPECT_EQ(f.shared->serial(), 1u);
    EXPECT_EQ(f.repaints.load(), 1);
    auto frame = take_embedded_frame(*f.editor, last);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 2u);
    EXPECT_EQ(frame->height, 2u);
    EXPECT_EQ(frame->pixels, pixels);  // bytes unchanged
    EXPECT_EQ(last, 1u);
    EXPECT_FALSE(take_embedded_frame(*f.editor, last));

    // The same size again is still a new frame; the largest side is allowed.
    f.present(std::vector<std::uint8_t>(std::size_t{8192} * 4, 9), 8192, 1);
    EXPECT_EQ(f.shared->serial(), 2u);
    frame = take_embedded_frame(*f.editor, last);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 8192u);
    EXPECT_EQ(frame->pixels.size(), std::size_t{8192} * 4);
    // A caller that saw an older serial gets the newest frame.
    std::uint64_t other = 1;
    EXPECT_TRUE(take_embedded_frame(*f.editor, other));
    EXPECT_EQ(other, 2u);
}

TEST(EmbeddedEditorThreads, PresentIntoAPoisonedSlotStoresNothingButAsksForARepaint) {
    EmbeddedFixture f;
    f.shared->poison_frame_slot();
    f.present({1, 2, 3, 4}, 1, 1);
    EXPECT_EQ(f.repaints.load(), 1);
    std::uint64_t last = 0;
    EXPECT_FALSE(take_embedded_frame(*f.editor, last));
    EXPECT_EQ(f.shared->serial(), 0u);
}

TEST(EmbeddedEditorThreads, TheQueueKeepsTheNewest256AndPollTakesTheOldestFirst) {
    EmbeddedFixture f;
    for (std::uint32_t i = 0; i < 300; ++i) {
        queue_embedded_input(*f.editor, key(i % 35));
    }
    EXPECT_EQ(f.shared->queued(), 256u);
    EXPECT_TRUE(f.poll(0).empty());
    std::uint32_t count = 7;
    f.on_plugin(
        [&](const FrameSurfaceTable& table) { count = table.poll_events(table.user, nullptr, 4); });
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(f.shared->queued(), 256u);

    const auto first = f.poll(4);
    auto rest = f.poll(512);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(rest.size(), 252u);
    rest.insert(rest.begin(), first.begin(), first.end());
    for (std::uint32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rest[i].kind, 6u);
        EXPECT_EQ(rest[i].b, (i + 44) % 35 + 1);  // records 44..299 survive
    }
    EXPECT_TRUE(f.poll(8).empty());
}

TEST(EmbeddedEditorThreads, PointerMovesInARowBecomeTheLastOne) {
    EmbeddedFixture f;
    for (int i = 0; i < 10; ++i) {
        queue_embedded_input(*f.editor, embedded_input::PointerMoved{float(i), float(2 * i), {}});
    }
    auto records = f.poll(16);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].x, 9.0f);
    EXPECT_EQ(records[0].y, 18.0f);

    // Only a move at the back is replaced.
    queue_embedded_input(*f.editor, embedded_input::PointerMoved{1.0f, 1.0f, {}});
    queue_embedded_input(*f.editor, embedded_input::Button{0, true, 1.0f, 1.0f, {}});
    queue_embedded_input(*f.editor, embedded_input::PointerMoved{2.0f, 2.0f, {}});
    queue_embedded_input(*f.editor, embedded_input::PointerMoved{3.0f, 3.0f, {}});
    records = f.poll(16);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].x, 1.0f);
    EXPECT_EQ(records[1].kind, 2u);
    EXPECT_EQ(records[2].x, 3.0f);
}

TEST(EmbeddedEditorThreads, WaitEndsSoonWithoutInputAndAtOnceWithIt) {
    EmbeddedFixture f;
    // Nothing pending: false, long before the 5 s asked for.
    const auto [idle, idle_took] = f.wait(5000);
    EXPECT_EQ(idle, 0u);
    EXPECT_LT(idle_took, 2s);

    queue_embedded_input(*f.editor, key(3));
    const auto [input, input_took] = f.wait(5000);
    EXPECT_EQ(input, 1u);
    EXPECT_LT(input_took, 80ms);
    // The record is still queued: a wait does not consume it.
    EXPECT_EQ(f.wait(5000).first, 1u);
    EXPECT_EQ(f.poll(4).size(), 1u);

    // A resize and a focus change wake the plug-in once each.
    resize_embedded_editor(*f.editor, 500.0f, 400.0f, 1.0f);
    EXPECT_EQ(f.wait(5000).first, 1u);
    EXPECT_EQ(f.wait(0).first, 0u);
    focus_embedded_editor(*f.editor, true);
    EXPECT_EQ(f.wait(0).first, 1u);
    EXPECT_EQ(f.wait(0).first, 0u);

    // Input that arrives while the plug-in waits wakes it.
    std::atomic<bool> woke{false};
    auto waiting = f.view->run_on_surface([&](const FrameSurfaceTable& table) {
        for (int turn = 0; turn < 100 && !woke; ++turn) {
            woke = table.wait_events(table.user, 5000) != 0;
        }
    });
    queue_embedded_input(*f.editor, embedded_input::PointerLeft{});
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(woke);
}

TEST(EmbeddedEditorThreads, APoisonedInputStateAnswersNothing) {
    EmbeddedFixture f;
    queue_embedded_input(*f.editor, key(1));
    f.shared->poison_input_state();
    EXPECT_EQ(f.wait(0).first, 0u);
    EXPECT_TRUE(f.poll(4).empty());
}

TEST(EmbeddedEditorThreads, ResizeScalesClampsAndAsksTheView) {
    struct Case {
        float width, height, scale;
        std::string scale_text, rect;
        float stored_scale;
    };
    const std::vector<Case> cases = {
        {100.0f, 100.0f, 8.0f, "4", "0,0,1280,880", 4.0f},     // 320 x 4, 220 x 4
        {2000.0f, 1000.0f, 2.0f, "2", "0,0,3840,2000", 2.0f},  // width limited to 3840
        {800.0f, 600.0f, 0.25f, "0.5", "0,0,400,300", 0.5f},
        {500.5f, 300.25f, 1.0f, "1", "0,0,501,300", 1.0f},  // halves away from zero
        {1000.0f, 1500.0f, 1.5f, "1.5", "0,0,1500,2160", 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        EmbeddedFixture f;
        resize_embedded_editor(*f.editor, c.width, c.height, c.scale);
        EXPECT_EQ(f.fake.calls(),
                  (std::vector<std::string>{
                      "IPlugViewContentScaleSupport::setContentScaleFactor(" + c.scale_text + ")",
                      "IPlugView::checkSizeConstraint(" + c.rect + ")",
                      "IPlugView::onSize(" + c.rect + ")"}));
        EXPECT_EQ(f.shared->content_scale(), c.stored_scale);
    }
    // A view without content scaling gets only the size.
    EmbeddedFixture plain(/*content_scale=*/false);
    resize_embedded_editor(*plain.editor, 100.0f, 100.0f, 1.0f);
    EXPECT_EQ(plain.fake.calls(),
              (std::vector<std::string>{"IPlugView::checkSizeConstraint(0,0,320,220)",
                                        "IPlugView::onSize(0,0,320,220)"}));
}

TEST(EmbeddedEditorThreads, FocusReachesTheViewAndViewSizeIsShared) {
    EmbeddedFixture f;
    focus_embedded_editor(*f.editor, true);
    focus_embedded_editor(*f.editor, false);
    EXPECT_EQ(f.fake.calls_of("IPlugView::onFocus"),
              (std::vector<std::string>{"IPlugView::onFocus(1)", "IPlugView::onFocus(0)"}));

    EXPECT_EQ(embedded_view_size(*f.editor), (EmbeddedViewSize{980, 620}));
    EXPECT_TRUE(f.shared->set_view_size({700, 500}));
    EXPECT_EQ(embedded_view_size(*f.editor), (EmbeddedViewSize{700, 500}));
    f.shared->poison_view_size();
    EXPECT_FALSE(f.shared->set_view_size({900, 900}));
    EXPECT_EQ(embedded_view_size(*f.editor), (EmbeddedViewSize{980, 620}));

    f.on_plugin([](const FrameSurfaceTable& table) { table.set_cursor(table.user, 7); });
    EXPECT_EQ(f.shared->cursor(), 7);

    // A poisoned view lock skips the view but still wakes the plug-in.
    f.editor->poison_view();
    f.fake.world().clear_calls();
    focus_embedded_editor(*f.editor, true);
    resize_embedded_editor(*f.editor, 500.0f, 500.0f, 1.0f);
    EXPECT_TRUE(f.fake.calls().empty());
    EXPECT_EQ(f.wait(0).first, 1u);
}

TEST(EmbeddedEditorThreads, TimerThreadAsksForRepaintsOnlyWhileTimersAreRegistered) {
    EmbeddedFixture f;
    // Three turns of the idle thread (one wait each, 100 ms apart) ask for
    // nothing.
    // (The thread names itself once it runs.)
    ASSERT_TRUE(wait_testing::wait_until(
        [] { return wait_testing::thread_sleeps("vst3-embedded-t").has_value(); }));
    const auto first = wait_testing::thread_sleeps("vst3-embedded-t");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(wait_testing::wait_until(
        [&] { return wait_testing::thread_sleeps("vst3-embedded-t").value_or(0) >= *first + 3; }));
    EXPECT_EQ(f.repaints.load(), 0);

    // With a timer every turn asks for one repaint.
    FakeTimerHandler* timer = FakeTimerHandler::create();
    ASSERT_EQ(f.frame->register_timer(timer, 5), kResultOk);  // runs at 16 ms
    EXPECT_TRUE(wait_testing::wait_until([&] { return f.repaints.load() >= 10; }));
    // The thread never fires the plug-in's timers: the player's take does.
    EXPECT_EQ(timer->fired(), 0);
    std::uint64_t last = 0;
    take_embedded_frame(*f.editor, last);
    EXPECT_EQ(timer->fired(), 1);
    // Input and a resize also ask for a repaint while timers exist.
    const int before = f.repaints.load();
    queue_embedded_input(*f.editor, key(0));
    EXPECT_GT(f.repaints.load(), before);

    // Firing is skipped while its lock is poisoned.
    f.editor->poison_busy();
    take_embedded_frame(*f.editor, last);
    EXPECT_EQ(timer->fired(), 1);

    f.editor.reset();
    EXPECT_EQ(timer->reference_count(), 1u);  // the frame let it go
    timer->release();
}

TEST(EmbeddedEditorThreads, CloseWakesABlockedWaitAndRunsOnce) {
    EmbeddedFixture f;
    FakeTimerHandler* timer = FakeTimerHandler::create();
    ASSERT_EQ(f.frame->register_timer(timer, 20), kResultOk);
    std::atomic<int> woken_turn{-1};
    std::promise<void> started;
    auto waiting = f.view->run_on_surface([&](const FrameSurfaceTable& table) {
        started.set_value();
        for (int turn = 0; turn < 100; ++turn) {
            if (table.wait_events(table.user, 5000) != 0) {
                woken_turn = turn;
                return;
            }
        }
    });
    ASSERT_EQ(started.get_future().wait_for(kBound), std::future_status::ready);
    close_embedded_editor(*f.editor);
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_GE(woken_turn.load(), 0);
    EXPECT_FALSE(f.editor->active());
    EXPECT_TRUE(f.frame->is_closed());
    EXPECT_EQ(timer->reference_count(), 1u);
    EXPECT_EQ(f.fake.calls(),
              (std::vector<std::string>{"IPlugView::removed()", "IPlugView::setFrame(null)"}));
    // The table stays usable until the editor is dropped: closing is pending,
    // so the wait returns at once, far inside its 5 s.
    const auto start = Clock::now();
    EXPECT_EQ(f.editor->table().wait_events(f.editor->table().user, 5000), 1u);
    EXPECT_LT(Clock::now() - start, 2500ms);

    // Later operations do nothing: input is dropped, the view is gone.
    f.fake.world().clear_calls();
    const int repaints = f.repaints.load();
    queue_embedded_input(*f.editor, key(4));
    EXPECT_EQ(f.shared->queued(), 0u);
    resize_embedded_editor(*f.editor, 500.0f, 500.0f, 1.0f);
    focus_embedded_editor(*f.editor, true);
    close_embedded_editor(*f.editor);
    EXPECT_TRUE(f.fake.calls().empty());
    EXPECT_EQ(f.repaints.load(), repaints);
    timer->release();
}

TEST(EmbeddedEditorThreads, DroppingClosesAndReleasesEverything) {
    std::weak_ptr<EmbeddedShared> weak;
    {
        EmbeddedFixture f;
        weak = f.shared;
        f.shared.reset();
        EXPECT_FALSE(weak.expired());  // the editor holds it
        f.editor.reset();
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(f.fake.calls(),
                  (std::vector<std::string>{"IPlugView::removed()", "IPlugView::setFrame(null)"}));
        f.instance.reset();
        // The view went with the editor: only the factory is left alive.
        EXPECT_EQ(f.fake.live_instances(), 0);
    }
}

}  // namespace
}  // namespace vst3_host
