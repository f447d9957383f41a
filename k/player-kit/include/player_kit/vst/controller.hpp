#pragma once
// The edit controller's side of the plug-in: the Volume parameter with its
// conversions and texts, and the edit channel through which the player's
// interface reports level gestures and document changes to the host's
// component handler, delivered by a 16 ms timer on the host's run loop or at
// the other flush points.
//
// Threads: edits are queued on the editor thread and delivered on whichever
// thread flushes (normally the host's UI thread). The queue and the handler
// have their own mutexes, never held together, and the handler is called
// with no plug-in lock held.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player_kit/vst/application.hpp"
#include "player_kit/vst/events.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/abi/view.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace player_kit::vst {

struct PluginInstance;
struct EditorSlot;

inline constexpr double kDefaultVolume = 0.85;

// Edit record kinds.
inline constexpr std::uint32_t kEditBegin = 0;
inline constexpr std::uint32_t kEditPerform = 1;
inline constexpr std::uint32_t kEditEnd = 2;
inline constexpr std::uint32_t kEditRestart = 3;

struct EditRecord {
    std::uint32_t kind = kEditBegin;
    std::uint32_t parameter = kVolumeParameter;
    double value = 0.0;  // normalized; perform only
    bool operator==(const EditRecord&) const = default;
};
static_assert(sizeof(EditRecord) == 16);

// Queued edits beyond this drop the oldest.
inline constexpr std::size_t kEditQueueCapacity = 4096;
// The timer interval asked of the host's run loop, in milliseconds.
inline constexpr vst3::TimerInterval kEditTimerInterval = 16;

struct EditChannel {
    // Set while the instance is terminated: edits are dropped, handlers
    // ignored and flushes deliver nothing.
    std::atomic<bool> closed{false};
    vst3::PoisonMutex handler_mutex;
    vst3::IComponentHandler* handler = nullptr;  // one reference; guarded by handler_mutex
    vst3::PoisonMutex queue_mutex;
    std::deque<EditRecord> queue;  // oldest first; guarded by queue_mutex
    // The editor slots of the views made so far, so that terminating can
    // close their editors; a view's slot goes with the view.
    vst3::PoisonMutex editors_mutex;
    std::vector<std::weak_ptr<EditorSlot>> editors;  // guarded by editors_mutex

    EditChannel() = default;
    EditChannel(const EditChannel&) = delete;
    EditChannel& operator=(const EditChannel&) = delete;
    // Releases the handler.
    ~EditChannel();
};

// Appends an edit (the oldest dropped at the capacity); nothing on a closed
// channel or a poisoned queue.
void queue_edit(EditChannel& channel, const EditRecord& record);

// Delivers the queued edits in order to the current handler (begin, perform,
// end, restart with kParamValuesChanged), stopping early when the channel
// closes meanwhile; without a handler they are dropped. A closed channel
// only empties its queue. kResultFalse on a poisoned lock or a fault.
vst3::tresult flush_edits(EditChannel& channel) noexcept;

// The gesture that the player's level control has open with the host.
struct EditGesture {
    bool open = false;
};

// Turns one interface frame's report into edits: nothing for a pass that
// the toolkit discards; a restart for a changed document; a begin (when no
// gesture is open) and a perform for a changed level; an end once the
// primary button is no longer held.
void report_frame_edits(EditChannel& channel, EditGesture& gesture,
                        const InterfaceFrameReport& report, bool pass_discarded,
                        bool primary_button_held);

// An editor that shuts down with its gesture open ends it.
void end_open_gesture(EditChannel& channel, EditGesture& gesture);

// The timer object: each tick flushes the channel it holds.
class EditTimer final : public vst3::Object<EditTimer, vst3::ITimerHandler> {
  public:
    static EditTimer* create(std::shared_ptr<EditChannel> channel);
    void onTimer() noexcept override;

  private:
    friend class vst3::Object<EditTimer, vst3::ITimerHandler>;
    explicit EditTimer(std::shared_ptr<EditChannel> channel) : channel_(std::move(channel)) {}
    ~EditTimer() = default;

    const std::shared_ptr<EditChannel> channel_;
};

// An editor's timer on the host's run loop; both references held, or none.
struct EditTimerSlot {
    vst3::IRunLoop* run_loop = nullptr;
    EditTimer* timer = nullptr;
};

// Unregisters and releases the slot's timer, then asks `frame` for the host's
// IRunLoop and registers a new timer of 16 ms on it. False (and an empty
// slot) when the frame is null, has no run loop or refuses the timer.
bool register_edit_timer(EditTimerSlot& slot, vst3::IPlugFrame* frame,
                         std::shared_ptr<EditChannel> channel);

// Unregisters the slot's timer and releases it and the run loop.
void unregister_edit_timer(EditTimerSlot& slot) noexcept;

// IEditController methods of the instance.
vst3::int32 get_parameter_count(PluginInstance& instance) noexcept;
vst3::tresult get_parameter_info(PluginInstance& instance, vst3::int32 index,
                                 vst3::ParameterInfo* info) noexcept;
vst3::tresult get_param_string_by_value(PluginInstance& instance, vst3::ParamID id,
                                        vst3::ParamValue value, vst3::TChar* string) noexcept;
vst3::tresult get_param_value_by_string(PluginInstance& instance, vst3::ParamID id,
                                        const vst3::TChar* string,
                                        vst3::ParamValue* value) noexcept;
vst3::ParamValue normalized_param_to_plain(PluginInstance& instance, vst3::ParamID id,
                                           vst3::ParamValue value) noexcept;
vst3::ParamValue plain_param_to_normalized(PluginInstance& instance, vst3::ParamID id,
                                           vst3::ParamValue plain) noexcept;
vst3::ParamValue get_param_normalized(PluginInstance& instance, vst3::ParamID id) noexcept;
vst3::tresult set_param_normalized(PluginInstance& instance, vst3::ParamID id,
                                   vst3::ParamValue value) noexcept;
vst3::tresult set_component_handler(PluginInstance& instance,
                                    vst3::IComponentHandler* handler) noexcept;

}  // namespace player_kit::vst
