// The Volume parameter's conversions and texts, and the edit channel: queued
// gesture edits delivered to the host's component handler by the 16 ms
// timer on the host's run loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/text/fill.hpp"
#include "vst3_host/com/application.hpp"
#include "vst3_host/com/frame.hpp"
#include "vst_fixtures.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

// The host's editor frame with its run loop, over the host's HostFrame.
class TestFrame final : public vst3::Object<TestFrame, vst3::IPlugFrame, vst3::IRunLoop> {
  public:
    // Construction goes through here because the constructor and destructor are private: a frame
    // lives on the heap and is shared by reference count, which Editor's Releasing gives back.
    static TestFrame* create(std::shared_ptr<vst3_host::HostFrame> frame) {
        return new TestFrame(std::move(frame));
    }
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) override {
        return frame_->resize(view, rect);
    }
    // Refused because the edit channel's delivery needs only the timer half of the run loop.
    vst3::tresult registerEventHandler(vst3::IEventHandler*, vst3::FileDescriptor) override {
        return vst3::kNotImplemented;
    }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler*) override {
        return vst3::kNotImplemented;
    }
    // The timer goes to the HostFrame, so a test makes it tick by calling fire_timers() and never
    // waits for real time to pass.
    vst3::tresult registerTimer(vst3::ITimerHandler* handler,
                                vst3::TimerInterval milliseconds) override {
        interval = milliseconds;
        return frame_->register_timer(handler, milliseconds);
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override {
        return frame_->unregister_timer(handler);
    }
    // Milliseconds asked for by the latest registerTimer, or 0 if there was none. Unregistering
    // leaves it as it is.
    vst3::TimerInterval interval = 0;

  private:
    // The base has to be a friend to destroy the object through the private destructor.
    friend class vst3::Object<TestFrame, vst3::IPlugFrame, vst3::IRunLoop>;
    explicit TestFrame(std::shared_ptr<vst3_host::HostFrame> frame) : frame_(std::move(frame)) {}
    ~TestFrame() = default;
    std::shared_ptr<vst3_host::HostFrame> frame_;
};

// Records the order of begin, perform, end and restart; may act in
// performEdit.
class RecordingHandler final : public vst3::Object<RecordingHandler, vst3::IComponentHandler> {
  public:
    static RecordingHandler* create() { return new RecordingHandler(); }
    vst3::tresult beginEdit(vst3::ParamID id) override {
        calls.push_back("begin " + std::to_string(id));
        return vst3::kResultOk;
    }
    // The value is written by std::to_string with six decimals, 0.8f giving "perform 0.800000", so
    // expected texts must be built with std::to_string too.
    vst3::tresult performEdit(vst3::ParamID, vst3::ParamValue value) override {
        calls.push_back("perform " + std::to_string(value));
        // Runs after the call is recorded and while the flush is still in progress, which lets a
        // test re-enter the channel. The check is needed because calling an empty std::function
        // throws.
        if (on_perform) on_perform();
        return vst3::kResultOk;
    }
    vst3::tresult endEdit(vst3::ParamID id) override {
        calls.push_back("end " + std::to_string(id));
        return vst3::kResultOk;
    }
    // The flags are recorded as a plain number: kParamValuesChanged, which is 4 in VST3, appears
    // as "restart 4".
    vst3::tresult restartComponent(vst3::int32 flags) override {
        calls.push_back("restart " + std::to_string(flags));
        return vst3::kResultOk;
    }
    std::vector<std::string> calls;
    std::function<void()> on_perform;

  private:
    friend class vst3::Object<RecordingHandler, vst3::IComponentHandler>;
    RecordingHandler() = default;
    ~RecordingHandler() = default;
};

std::u16string units(std::u16string_view text) {
    return std::u16string(text);
}

TEST(VolumeParameter, InfoConversionsAndStoredLevel) {
    auto plugin = instance();
    EXPECT_EQ(get_parameter_count(*plugin), 1);
    vst3::ParameterInfo info{};
    // With one parameter the valid index is 0, so index 1 is the first one out of range.
    EXPECT_EQ(get_parameter_info(*plugin, 1, &info), vst3::kInvalidArgument);
    EXPECT_EQ(get_parameter_info(*plugin, 0, nullptr), vst3::kInvalidArgument);
    ASSERT_EQ(get_parameter_info(*plugin, 0, &info), vst3::kResultOk);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(vst3::decode_text(info.title), "Volume");
    EXPECT_EQ(vst3::decode_text(info.shortTitle), "Vol");
    EXPECT_EQ(vst3::decode_text(info.units), "%");
    // In VST3 a step count of 0 means a continuous parameter, unit 0 is the root unit and flag 1
    // is kCanAutomate.
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.defaultNormalizedValue, 0.85);
    EXPECT_EQ(info.unitId, 0);
    EXPECT_EQ(info.flags, 1);

    // The two conversions do not check the id: 9 and 3 name no parameter and still convert. They
    // scale by 100 and limit the result, so 1.5 gives 100 rather than 150, and 150 gives 1.0
    // rather than 1.5.
    EXPECT_EQ(normalized_param_to_plain(*plugin, 9, 0.5), 50.0);
    EXPECT_EQ(normalized_param_to_plain(*plugin, 0, 1.5), 100.0);
    EXPECT_EQ(plain_param_to_normalized(*plugin, 0, 150.0), 1.0);
    EXPECT_EQ(plain_param_to_normalized(*plugin, 3, -5.0), 0.0);

    // The level is stored as a float, so it reads back as 0.85f widened to double, about
    // 0.85000002. An exact comparison with 0.85, the default in the info, would fail.
    EXPECT_EQ(get_param_normalized(*plugin, 0), static_cast<double>(0.85f));
    // A value out of range is limited and accepted, not refused: 1.7 is stored as 1.0 and -0.2 as
    // 0.0.
    EXPECT_EQ(set_param_normalized(*plugin, 0, 1.7), vst3::kResultOk);
    EXPECT_EQ(get_param_normalized(*plugin, 0), 1.0);
    EXPECT_EQ(set_param_normalized(*plugin, 0, -0.2), vst3::kResultOk);
    EXPECT_EQ(get_param_normalized(*plugin, 0), 0.0);
    EXPECT_EQ(set_param_normalized(*plugin, 1, 0.5), vst3::kInvalidArgument);
    // NaN has no nearest limit, so it is refused and the level stays at the 0.0 set before.
    EXPECT_EQ(set_param_normalized(*plugin, 0, std::numeric_limits<double>::quiet_NaN()),
              vst3::kInvalidArgument);
    EXPECT_EQ(get_param_normalized(*plugin, 0), 0.0);
    // The getter has no way to report an error, so an unknown id reads as 0.0.
    EXPECT_EQ(get_param_normalized(*plugin, 7), 0.0);
}

TEST(VolumeParameter, Texts) {
    auto plugin = instance();
    struct ToText {
        double value;
        const char* text;
    };
    // Texts have one decimal and the value is limited first, so 1.4 reads 100.0%. The last row
    // covers rounding: 0.0005 is 0.05%, shown as 0.1%.
    for (const ToText c : {ToText{0.85, "85.0%"}, ToText{0.333, "33.3%"}, ToText{1.4, "100.0%"},
                           ToText{-1.0, "0.0%"}, ToText{0.0005, "0.1%"}}) {
        vst3::String128 out{};
        ASSERT_EQ(get_param_string_by_value(*plugin, 0, c.value, out), vst3::kResultOk);
        EXPECT_EQ(vst3::decode_text(out), c.text) << c.value;
    }
    vst3::String128 out{};
    EXPECT_EQ(get_param_string_by_value(*plugin, 0, std::numeric_limits<double>::quiet_NaN(), out),
              vst3::kInvalidArgument);
    EXPECT_EQ(get_param_string_by_value(*plugin, 1, 0.5, out), vst3::kInvalidArgument);
    EXPECT_EQ(get_param_string_by_value(*plugin, 0, 0.5, nullptr), vst3::kInvalidArgument);

    // The value counts only where the result is kResultOk; in the other rows it is a filler.
    struct FromText {
        std::u16string text;
        vst3::tresult result;
        double value;
    };
    // Spaces, Unicode ones included, and trailing percent signs are ignored, and finite numbers
    // are limited to 0 to 100%: 150 gives 1.0. Other characters, a lone surrogate, infinity and
    // 1e400, which overflows a double, are refused rather than limited. The last three rows test
    // the 32-unit limit: 3 digits and 28 spaces make 31 units, leaving room for the terminator,
    // and 111 becomes 1.0. Forty digits do not fit, and the 5 after 32 spaces lies beyond what is
    // read.
    const FromText cases[] = {
        {u"85", vst3::kResultOk, 0.85},
        {u" 85 % ", vst3::kResultOk, 0.85},
        {u"85.0%%", vst3::kResultOk, 0.85},
        {u"\u00a085\u2003%", vst3::kResultOk, 0.85},
        {u"150", vst3::kResultOk, 1.0},
        {u"-3", vst3::kResultOk, 0.0},
        {u"abc", vst3::kResultFalse, 0.0},
        {u"85 x", vst3::kResultFalse, 0.0},
        {u"%", vst3::kResultFalse, 0.0},
        {u"inf", vst3::kResultFalse, 0.0},
        {u"1e400", vst3::kResultFalse, 0.0},
        {units(u"8\xd800"), vst3::kResultFalse, 0.0},
        {std::u16string(31, u'1').substr(0, 3) + std::u16string(28, u' '), vst3::kResultOk, 1.0},
        {std::u16string(40, u'1'), vst3::kResultFalse, 0.0},
        {std::u16string(32, u' ') + u"5", vst3::kResultFalse, 0.0},
    };
    for (const FromText& c : cases) {
        std::u16string terminated = c.text;
        terminated.push_back(u'\0');
        // Lies outside 0 to 1, so a call that reports success without writing the value fails the
        // comparison below.
        double value = -7.0;
        EXPECT_EQ(get_param_value_by_string(*plugin, 0, terminated.data(), &value), c.result)
            << c.text.size();
        if (c.result == vst3::kResultOk) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    // Forty units without a terminator among the first 32.
    std::u16string unterminated(40, u'5');
    double value = 0.0;
    EXPECT_EQ(get_param_value_by_string(*plugin, 0, unterminated.data(), &value),
              vst3::kResultFalse);
    // An unknown id or a null pointer is kInvalidArgument, while text that cannot be read as a
    // number is kResultFalse.
    EXPECT_EQ(get_param_value_by_string(*plugin, 2, u"5", &value), vst3::kInvalidArgument);
    EXPECT_EQ(get_param_value_by_string(*plugin, 0, nullptr, &value), vst3::kInvalidArgument);
    EXPECT_EQ(get_param_value_by_string(*plugin, 0, u"5", nullptr), vst3::kInvalidArgument);
}

// An editor's frame with the host objects: its HostFrame drives the timer.
struct Editor {
    // Declared first because the frame's initializer uses it.
    std::shared_ptr<vst3_host::HostFrame> host = std::make_shared<vst3_host::HostFrame>();
    Releasing<TestFrame> frame{TestFrame::create(host)};
    EditTimerSlot timer;
    // The body runs before the members are destroyed, so the frame and its host still exist when
    // the timer is removed. A test may already have unregistered the slot, so a second call has to
    // be harmless.
    ~Editor() { unregister_edit_timer(timer); }
};

TEST(EditChannel, ADragGivesOneGestureDeliveredAtTheNextTimerTick) {
    auto plugin = instance();
    Releasing<RecordingHandler> recorder(RecordingHandler::create());
    ASSERT_EQ(set_component_handler(*plugin, recorder.get()), vst3::kResultOk);
    // Declared after the plugin and the recorder, so it is destroyed first and the timer is gone
    // before either of them.
    Editor editor;
    ASSERT_TRUE(register_edit_timer(editor.timer, editor.frame.get(), plugin->edits));
    EXPECT_EQ(editor.frame->interval, 16);

    EditGesture gesture;
    // Press and drag over three frames, one pass discarded, then release.
    report_frame_edits(*plugin->edits, gesture, {false, true, 0.8f}, false, true);
    // The fourth argument marks the discarded pass: its 0.7 appears nowhere in the recorded calls.
    report_frame_edits(*plugin->edits, gesture, {false, true, 0.7f}, true, true);
    report_frame_edits(*plugin->edits, gesture, {false, true, 0.75f}, false, true);
    // The drag is over and the value is committed. The two closing frames add a restart and an
    // end, but no further perform for 0.75.
    report_frame_edits(*plugin->edits, gesture, {true, false, 0.75f}, false, true);
    report_frame_edits(*plugin->edits, gesture, {false, false, 0.75f}, false, false);
    EXPECT_TRUE(recorder->calls.empty()) << "nothing before the timer";
    // One tick delivers the whole queue in the order it was filled.
    editor.host->fire_timers();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"begin 0", "perform " + std::to_string(0.8f),
                                        "perform " + std::to_string(0.75f), "restart 4", "end 0"}));
    recorder->calls.clear();
    // The first tick emptied the queue, so a second one has nothing to repeat.
    editor.host->fire_timers();
    EXPECT_TRUE(recorder->calls.empty());

    // An editor that shuts down mid-gesture ends it.
    report_frame_edits(*plugin->edits, gesture, {false, true, 0.5f}, false, true);
    end_open_gesture(*plugin->edits, gesture);
    // The gesture is already closed, so this repeat adds nothing and one end is recorded. There is
    // no restart either, since this drag was never committed.
    end_open_gesture(*plugin->edits, gesture);
    editor.host->fire_timers();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"begin 0", "perform " + std::to_string(0.5f), "end 0"}));

    unregister_edit_timer(editor.timer);
    EXPECT_FALSE(editor.host->has_timers());
}

TEST(EditChannel, TheHostsHandlerReceivesPerformsAndRestarts) {
    auto plugin = instance();
    Releasing<vst3_host::HostComponentHandler> handler(vst3_host::HostComponentHandler::create());
    ASSERT_EQ(set_component_handler(*plugin, handler.get()), vst3::kResultOk);
    // One reference is the test's and one the channel's; setting a null handler below gives the
    // channel's back.
    EXPECT_EQ(handler->reference_count(), 2u);
    EditGesture gesture;
    // A change and its commit can arrive in a single frame, which then queues both the perform and
    // the restart.
    report_frame_edits(*plugin->edits, gesture, {true, true, 0.25f}, false, false);
    // Called directly here, in place of the timer tick.
    EXPECT_EQ(flush_edits(*plugin->edits), vst3::kResultOk);
    std::vector<vst3_host::ParameterEdit> drained;
    drained.reserve(8);
    EXPECT_EQ(handler->drain(drained), 1u);
    EXPECT_EQ(drained[0].value, static_cast<double>(0.25f));
    EXPECT_EQ(handler->pending_restart_flags(), vst3::RestartFlags::kParamValuesChanged);
    ASSERT_EQ(set_component_handler(*plugin, nullptr), vst3::kResultOk);
    EXPECT_EQ(handler->reference_count(), 1u);
}

TEST(EditChannel, AHostWithoutARunLoopGetsNoTimer) {
    auto plugin = instance();
    auto host = std::make_shared<vst3_host::HostFrame>();
    Releasing<vst3_host::HostPlugFrame> frame(vst3_host::HostPlugFrame::create(host));
    EditTimerSlot slot;
    EXPECT_FALSE(register_edit_timer(slot, frame.get(), plugin->edits));
    // A refused registration leaves the slot empty, so there is nothing to undo later.
    EXPECT_EQ(slot.timer, nullptr);
    EXPECT_EQ(slot.run_loop, nullptr);
    EXPECT_FALSE(register_edit_timer(slot, nullptr, plugin->edits));
    EXPECT_EQ(plugin->edits.use_count(), 1) << "no timer holds the channel";

    // Without a timer the queue keeps the newest 4096 edits.
    for (int i = 0; i < 5000; ++i) {
        // The values count up from 0, so each one tells its place in the queue: of 5000 edits the
        // first 904, 0 to 903, are dropped and 904 becomes the oldest.
        queue_edit(*plugin->edits, {kEditPerform, 0, static_cast<double>(i)});
    }
    // The handler is set only after the edits were queued: they wait in the channel until a flush
    // finds one.
    Releasing<RecordingHandler> recorder(RecordingHandler::create());
    ASSERT_EQ(set_component_handler(*plugin, recorder.get()), vst3::kResultOk);
    ASSERT_EQ(flush_edits(*plugin->edits), vst3::kResultOk);
    ASSERT_EQ(recorder->calls.size(), 4096u);
    EXPECT_EQ(recorder->calls.front(), "perform " + std::to_string(904.0));
}

TEST(EditChannel, AHandlerThatCallsBackFromPerformEditDoesNotDeadlock) {
    auto plugin = instance();
    Releasing<RecordingHandler> first(RecordingHandler::create());
    Releasing<RecordingHandler> second(RecordingHandler::create());
    // Both calls re-enter the channel on the flushing thread, so the flush must not hold a lock
    // they need while it is in performEdit.
    first->on_perform = [&] {
        EXPECT_EQ(set_component_handler(*plugin, second.get()), vst3::kResultOk);
        queue_edit(*plugin->edits, {kEditEnd, 0, 0.0});
    };
    ASSERT_EQ(set_component_handler(*plugin, first.get()), vst3::kResultOk);
    queue_edit(*plugin->edits, {kEditPerform, 0, 0.5});
    queue_edit(*plugin->edits, {kEditRestart, 0, 0.0});
    ASSERT_EQ(flush_edits(*plugin->edits), vst3::kResultOk);
    // The restart still goes to the first handler although performEdit has just replaced it. The
    // end queued meanwhile is not part of this flush; the next one takes it to the second handler.
    EXPECT_EQ(first->calls.size(), 2u) << "the flush keeps the handler it took";
    ASSERT_EQ(flush_edits(*plugin->edits), vst3::kResultOk);
    EXPECT_EQ(second->calls, std::vector<std::string>{"end 0"});
}

TEST(EditChannel, AClosedChannelIgnoresHandlersAndDropsEdits) {
    auto plugin = instance();
    Releasing<RecordingHandler> recorder(RecordingHandler::create());
    ASSERT_EQ(set_component_handler(*plugin, recorder.get()), vst3::kResultOk);
    queue_edit(*plugin->edits, {kEditPerform, 0, 0.5});
    plugin->edits->closed.store(true);
    // One edit was queued before closing and one comes after it; neither may reach the handler.
    queue_edit(*plugin->edits, {kEditPerform, 0, 0.6});
    Releasing<RecordingHandler> later(RecordingHandler::create());
    // The call reports success although the handler is ignored, so the count of 1 below is what
    // shows that the channel took no reference.
    EXPECT_EQ(set_component_handler(*plugin, later.get()), vst3::kResultOk);
    EXPECT_EQ(later->reference_count(), 1u) << "not kept";
    EXPECT_EQ(flush_edits(*plugin->edits), vst3::kResultOk);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(plugin->edits->queue.empty());

    // Reopening tells dropped edits from ones merely held back: held ones would be delivered by
    // this flush.
    plugin->edits->closed.store(false);
    EXPECT_EQ(flush_edits(*plugin->edits), vst3::kResultOk);
    EXPECT_TRUE(recorder->calls.empty()) << "the dropped edits stay dropped";
}

TEST(EditChannel, APoisonedHandlerLockRefuses) {
    auto plugin = instance();
    {
        // The inner scope releases the lock before the calls below need it; the poison outlasts
        // the guard.
        auto guard = plugin->edits->handler_mutex.lock();
        ASSERT_TRUE(guard);
        guard->poison();
    }
    // Even clearing the handler needs the lock, so it is refused as well.
    EXPECT_EQ(set_component_handler(*plugin, nullptr), vst3::kResultFalse);
    queue_edit(*plugin->edits, {kEditPerform, 0, 0.5});
    EXPECT_EQ(flush_edits(*plugin->edits), vst3::kResultFalse);
}

}  // namespace
}  // namespace player_kit::vst
