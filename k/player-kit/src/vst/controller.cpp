/*
 * Presents the volume to the host as the single parameter and carries interface edits back to it.
 * report_frame_edits turns a frame's report into records in the EditChannel's queue, and a timer
 * on the host's run loop calls flush_edits to send them to the component handler. Once the channel
 * is closed, queue_edit takes no more records and flush_edits sends none. The host's own reads and
 * writes of the volume bypass the queue and go to the gain shared with the audio side.
 */
#include "player_kit/vst/controller.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "player_kit/vst/instance.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/text/fill.hpp"

namespace player_kit::vst {
namespace {

// The longest text `getParamValueByString` reads, terminator included.
constexpr std::size_t kValueTextUnits = 32;

bool is_high_surrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A high surrogate must be followed directly by a low one: D83D DE00 passes, while either unit
// alone fails.
bool well_formed_utf16(const vst3::TChar* units, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (is_high_surrogate(units[i])) {
            if (i + 1 >= count || !is_low_surrogate(units[i + 1])) return false;
            ++i;
        } else if (is_low_surrogate(units[i])) {
            return false;
        }
    }
    return true;
}

// The number a value text names, in percent: white space around it and any
// trailing '%' signs are ignored.
std::optional<double> parse_percent(std::string_view text) noexcept {
    text = base::trim_unicode(text);
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    text = base::trim_unicode(text);
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be a number: "50 %" gives 50 after the trimming, but "50x" and "12,5"
    // stop early and are refused.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    // from_chars also reads "inf" and "nan".
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace

// The channel owns one reference to its handler, taken in set_component_handler.
EditChannel::~EditChannel() {
    if (handler != nullptr) handler->release();
}

void queue_edit(EditChannel& channel, const EditRecord& record) {
    if (channel.closed.load(std::memory_order_acquire)) return;
    auto guard = channel.queue_mutex.lock();
    if (!guard) return;
    // A full queue loses its oldest record, so the latest values still reach the host.
    if (channel.queue.size() >= kEditQueueCapacity) channel.queue.pop_front();
    channel.queue.push_back(record);
}

vst3::tresult flush_edits(EditChannel& channel) noexcept {
    return vst3::guarded(vst3::kResultFalse, [&]() -> vst3::tresult {
        // 1, 2.
        std::deque<EditRecord> records;
        {
            auto guard = channel.queue_mutex.lock();
            if (!guard) return vst3::kResultFalse;
            // Takes all records at once, so the lock is held only briefly. They are gone from the
            // queue even if no handler is set, and old edits are not sent to one that arrives
            // later.
            records.swap(channel.queue);
        }
        if (channel.closed.load(std::memory_order_acquire)) return vst3::kResultOk;
        // 3.
        vst3::IComponentHandler* handler = nullptr;
        {
            auto guard = channel.handler_mutex.lock();
            if (!guard) return vst3::kResultFalse;
            handler = channel.handler;
            // Our own reference keeps the handler alive during the calls below, even if
            // set_component_handler replaces it meanwhile.
            if (handler != nullptr) handler->addRef();
        }
        if (handler == nullptr) return vst3::kResultOk;
        // 4. No plug-in lock is held while the host is called.
        for (const EditRecord& record : records) {
            // Checked again for each record, since the channel may be closed while the host is
            // being called.
            if (channel.closed.load(std::memory_order_acquire)) break;
            switch (record.kind) {
                case kEditBegin:
                    handler->beginEdit(record.parameter);
                    break;
                case kEditPerform:
                    handler->performEdit(record.parameter, record.value);
                    break;
                case kEditEnd:
                    handler->endEdit(record.parameter);
                    break;
                // Records of the restart kind end up here and make the host read the parameter
                // values again.
                default:
                    handler->restartComponent(vst3::RestartFlags::kParamValuesChanged);
                    break;
            }
        }
        handler->release();
        return vst3::kResultOk;
    });
}

// Wraps volume changes in the begin and end calls the host expects. A drag that changes the level
// in three frames queues one begin, three performs and, once the button is up, one end. A change
// made without the button opens and closes its gesture in the same frame.
void report_frame_edits(EditChannel& channel, EditGesture& gesture,
                        const InterfaceFrameReport& report, bool pass_discarded,
                        bool primary_button_held) {
    // A discarded pass queues nothing and leaves an open gesture for a later pass to finish.
    if (pass_discarded) return;
    if (report.document_changed) queue_edit(channel, EditRecord{kEditRestart, 0, 0.0});
    if (report.level_differs) {
        if (!gesture.open) {
            gesture.open = true;
            queue_edit(channel, EditRecord{kEditBegin, kVolumeParameter, 0.0});
        }
        queue_edit(channel,
                   EditRecord{kEditPerform, kVolumeParameter, static_cast<double>(report.level)});
    }
    if (gesture.open && !primary_button_held) end_open_gesture(channel, gesture);
}

// Can be called with no gesture open. The flag is cleared first, so each begin gets one end.
void end_open_gesture(EditChannel& channel, EditGesture& gesture) {
    if (!gesture.open) return;
    gesture.open = false;
    queue_edit(channel, EditRecord{kEditEnd, kVolumeParameter, 0.0});
}

// The caller receives a reference to give back with release(). The timer shares ownership of the
// channel, which therefore lives at least as long as the timer.
EditTimer* EditTimer::create(std::shared_ptr<EditChannel> channel) {
    return new EditTimer(std::move(channel));
}

void EditTimer::onTimer() noexcept {
    flush_edits(*channel_);
}

// Empties the slot first, so a slot has at most one timer. On a false return the slot stays empty
// and no reference is kept.
bool register_edit_timer(EditTimerSlot& slot, vst3::IPlugFrame* frame,
                         std::shared_ptr<EditChannel> channel) {
    unregister_edit_timer(slot);
    if (frame == nullptr) return false;
    void* found = nullptr;
    if (frame->queryInterface(vst3::IRunLoop::iid.data(), &found) != vst3::kResultOk ||
        found == nullptr) {
        return false;
    }
    auto* run_loop = static_cast<vst3::IRunLoop*>(found);
    EditTimer* timer = EditTimer::create(std::move(channel));
    if (run_loop->registerTimer(timer, kEditTimerInterval) != vst3::kResultOk) {
        // queryInterface handed over a reference to the run loop, so both objects have to be
        // released here.
        timer->release();
        run_loop->release();
        return false;
    }
    // The slot now owns both references, until unregister_edit_timer.
    slot.run_loop = run_loop;
    slot.timer = timer;
    return true;
}

// The timer is unregistered before its reference goes, so that the run loop is not left with a
// dead pointer. Clearing the slot makes a second call harmless.
void unregister_edit_timer(EditTimerSlot& slot) noexcept {
    if (slot.run_loop != nullptr && slot.timer != nullptr) {
        slot.run_loop->unregisterTimer(slot.timer);
    }
    if (slot.timer != nullptr) slot.timer->release();
    if (slot.run_loop != nullptr) slot.run_loop->release();
    slot = EditTimerSlot{};
}

vst3::int32 get_parameter_count(PluginInstance&) noexcept {
    return 1;
}

vst3::tresult get_parameter_info(PluginInstance&, vst3::int32 index,
                                 vst3::ParameterInfo* info) noexcept {
    if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
    *info = vst3::ParameterInfo{};
    info->id = kVolumeParameter;
    vst3::fill_string128(info->title, "Volume");
    vst3::fill_string128(info->shortTitle, "Vol");
    vst3::fill_string128(info->units, "%");
    // Zero steps means a continuous parameter.
    info->stepCount = 0;
    info->defaultNormalizedValue = kDefaultVolume;
    info->unitId = 0;
    info->flags = vst3::ParameterFlags::kCanAutomate;
    return vst3::kResultOk;
}

vst3::tresult get_param_string_by_value(PluginInstance&, vst3::ParamID id, vst3::ParamValue value,
                                        vst3::TChar* string) noexcept {
    if (id != kVolumeParameter || !std::isfinite(value) || string == nullptr) {
        return vst3::kInvalidArgument;
    }
    return vst3::guarded(vst3::kResultFalse, [&]() -> vst3::tresult {
        // 0.756 becomes "75.6%", and 1.2 is clamped to "100.0%".
        const std::string text = fmt::format("{:.1f}%", std::clamp(value, 0.0, 1.0) * 100.0);
        vst3::fill_string128(string, text);
        return vst3::kResultOk;
    });
}

// Reverses the text form: "75.6%" gives 0.756, and "150" is clamped to 1.0. A refused text leaves
// *value untouched.
vst3::tresult get_param_value_by_string(PluginInstance&, vst3::ParamID id,
                                        const vst3::TChar* string,
                                        vst3::ParamValue* value) noexcept {
    if (id != kVolumeParameter || string == nullptr || value == nullptr) {
        return vst3::kInvalidArgument;
    }
    return vst3::guarded(vst3::kResultFalse, [&]() -> vst3::tresult {
        std::size_t length = 0;
        while (length < kValueTextUnits && string[length] != 0) ++length;
        // No terminator within the first 32 units; at most 31 characters are accepted, and nothing
        // beyond the limit is read.
        if (length == kValueTextUnits) return vst3::kResultFalse;
        if (!well_formed_utf16(string, length)) return vst3::kResultFalse;
        const std::string text = vst3::decode_char16(string, length);
        const auto number = parse_percent(text);
        if (!number) return vst3::kResultFalse;
        *value = std::clamp(*number / 100.0, 0.0, 1.0);
        return vst3::kResultOk;
    });
}

// Plain values are percentages, so 0.25 becomes 25; plain_param_to_normalized is the way back.
vst3::ParamValue normalized_param_to_plain(PluginInstance&, vst3::ParamID,
                                           vst3::ParamValue value) noexcept {
    return std::clamp(value, 0.0, 1.0) * 100.0;
}

vst3::ParamValue plain_param_to_normalized(PluginInstance&, vst3::ParamID,
                                           vst3::ParamValue plain) noexcept {
    return std::clamp(plain / 100.0, 0.0, 1.0);
}

vst3::ParamValue get_param_normalized(PluginInstance& instance, vst3::ParamID id) noexcept {
    if (id != kVolumeParameter) return 0.0;
    // Reads the target, not the gain that the audio side may still be moving towards it.
    return static_cast<double>(instance.host_link->target_gain.load(std::memory_order_relaxed));
}

// Queues no edit, so a value set by the host is not sent back to it as a change from the
// interface.
vst3::tresult set_param_normalized(PluginInstance& instance, vst3::ParamID id,
                                   vst3::ParamValue value) noexcept {
    if (id != kVolumeParameter || !std::isfinite(value)) return vst3::kInvalidArgument;
    store_host_level(*instance.host_link, value);
    return vst3::kResultOk;
}

vst3::tresult set_component_handler(PluginInstance& instance,
                                    vst3::IComponentHandler* handler) noexcept {
    return vst3::guarded(vst3::kResultFalse, [&]() -> vst3::tresult {
        EditChannel& channel = *instance.edits;
        if (channel.closed.load(std::memory_order_acquire)) return vst3::kResultOk;
        // Taken before the old handler is released, so setting the same handler again cannot drop
        // its last reference in between.
        if (handler != nullptr) handler->addRef();
        vst3::IComponentHandler* old = nullptr;
        {
            auto guard = channel.handler_mutex.lock();
            if (!guard) {
                // The channel did not take the handler, so the reference from above is given back.
                if (handler != nullptr) handler->release();
                return vst3::kResultFalse;
            }
            old = std::exchange(channel.handler, handler);
        }
        // Released after the lock is let go, because release() runs the host's code.
        if (old != nullptr) old->release();
        return vst3::kResultOk;
    });
}

}  // namespace player_kit::vst
