/*
 * Answers a host's calls on a plug-in's editor view by running a child editor, which draws in an
 * X11 window or through a frame surface table. A view keeps the editor, the host's frame and the
 * edit timer in an EditorSlot, with a mutex for each, and the instance's EditChannel lists the
 * slots weakly. attached opens the editor and then starts the timer; removed and the destructor
 * take both down, as close_edit_channel does for the slots still alive. Sizes are stored in
 * logical units and multiplied by the content scale when pixels are needed.
 */
#include "player_kit/vst/view.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/numeric.hpp"
#include "player_kit/vst/editor.hpp"
#include "player_kit/vst/instance.hpp"
#include "player_kit/vst/surface.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/com/object.hpp"
#include "vst3/surface/surface.hpp"

namespace player_kit::vst {
namespace {

// setContentScaleFactor refuses a factor outside these limits, while effective_view_scale clamps
// to them.
constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 4.0f;
// A scale change smaller than this asks nothing of the host.
constexpr float kScaleEpsilon = 1.1920929e-7f;

// A null host string equals nothing, which keeps null away from strcmp; `b` itself must not be
// null.
bool same_text(vst3::FIDString a, const char* b) noexcept {
    return a != nullptr && std::strcmp(a, b) == 0;
}

bool supported_type(vst3::FIDString type) noexcept {
    return same_text(type, kX11EmbedType) || same_text(type, kFrameSurfaceType);
}

// A table the editor can use: version 1, at least 48 bytes, all four
// callbacks. The callbacks are read only once the size says they are there.
std::optional<vst3::FrameSurfaceTable> usable_table(const void* parent) noexcept {
    // memcpy lets the host's pointer have any alignment. `parent` must not be null, which attach
    // has checked by then.
    vst3::FrameSurfaceTable head{};
    std::memcpy(&head, parent, offsetof(vst3::FrameSurfaceTable, user));
    // The version must match exactly, but a larger size passes: the second copy takes
    // sizeof(table) bytes and ignores what follows.
    if (head.version != vst3::FrameSurfaceTable::kVersion ||
        head.size < vst3::FrameSurfaceTable::kSize) {
        return std::nullopt;
    }
    vst3::FrameSurfaceTable table{};
    std::memcpy(&table, parent, sizeof(table));
    if (table.present == nullptr || table.poll_events == nullptr || table.wait_events == nullptr ||
        table.set_cursor == nullptr) {
        return std::nullopt;
    }
    return table;
}

// The slot's timer taken out and unregistered with no lock held.
void unregister_slot_timer(EditorSlot& slot) noexcept {
    // The exchange leaves an empty timer behind, so a second teardown, such as the destructor's
    // after removed, finds nothing to unregister. The lock_anyway guard is not tested, because
    // teardown has to go through in any case.
    EditTimerSlot taken;
    {
        auto guard = slot.timer_mutex.lock_anyway();
        taken = std::exchange(slot.timer, EditTimerSlot{});
    }
    unregister_edit_timer(taken);
}

// A reference on the slot's frame, or null.
vst3::IPlugFrame* slot_frame(EditorSlot& slot) noexcept {
    // The reference is taken under the lock, so setFrame or a teardown on another thread cannot
    // drop the last one between the read and addRef. The caller must release it.
    auto guard = slot.frame_mutex.lock();
    if (!guard || slot.frame == nullptr) return nullptr;
    slot.frame->addRef();
    return slot.frame;
}

// Registers the 16 ms timer on the stored frame's run loop, in place of the
// slot's earlier timer. A channel that closed meanwhile gets none.
void register_slot_timer(EditorSlot& slot, const std::shared_ptr<EditChannel>& channel) {
    unregister_slot_timer(slot);
    vst3::IPlugFrame* frame = slot_frame(slot);
    if (frame == nullptr) return;
    // `made` owns the new timer until the slot takes it. If the slot does not, the last call below
    // unregisters it again.
    EditTimerSlot made;
    const bool registered = register_edit_timer(made, frame, channel);
    frame->release();
    if (!registered) return;
    EditTimerSlot earlier;
    {
        auto guard = slot.timer_mutex.lock();
        // close_edit_channel sets the flag before it takes timer_mutex. So either the flag is seen
        // here, or the closing thread finds the stored timer and removes it.
        if (guard && !channel->closed.load(std::memory_order_acquire)) {
            earlier = std::exchange(slot.timer, made);
            made = EditTimerSlot{};
        }
    }
    unregister_edit_timer(earlier);
    unregister_edit_timer(made);
}

// The running editor taken out of the slot and closed (its thread joined).
void close_slot_editor(EditorSlot& slot) noexcept {
    // Closing waits for the editor's thread, so the handle is first moved out and the mutex let
    // go. Otherwise other users of the slot would wait for that join too.
    std::optional<vidid::ChildEditorHandle> editor;
    {
        auto guard = slot.editor_mutex.lock_anyway();
        editor.swap(slot.editor);
    }
    if (editor) vidid::close_child_editor(*editor);
}

// The final release can run host code, so it happens after the mutex is let go. The null left in
// the slot makes a repeated call do nothing.
void release_slot_frame(EditorSlot& slot) noexcept {
    vst3::IPlugFrame* frame = nullptr;
    {
        auto guard = slot.frame_mutex.lock_anyway();
        frame = std::exchange(slot.frame, nullptr);
    }
    if (frame != nullptr) frame->release();
}

bool editor_running(EditorSlot& slot) {
    auto guard = slot.editor_mutex.lock();
    return guard && slot.editor.has_value();
}

// Sends a command to the slot's running editor, if any, without waiting.
void send_to_editor(EditorSlot& slot, vidid::ChildEditorCommand command) {
    // The lock is held during the send: close_slot_editor takes the handle out under the same
    // lock, so no command goes to a handle that is being closed.
    auto guard = slot.editor_mutex.lock();
    if (guard && slot.editor) vidid::send_child_editor_command(*slot.editor, command);
}

// The defaults hold until the host's first accepted onSize, and also stand in when the size mutex
// cannot be locked.
struct LogicalSize {
    std::uint32_t width = kViewDefaultWidth;
    std::uint32_t height = kViewDefaultHeight;
};

// The reference-counted view handed to the host. It shares ownership of the application and the
// edit channel and keeps no pointer to the instance, so it can outlive that. The destructor is
// private, leaving destruction to the last release.
class PluginView final
    : public vst3::Object<PluginView, vst3::IPlugView, vst3::IPlugViewContentScaleSupport> {
  public:
    static PluginView* create(PluginInstance& instance) { return new PluginView(instance); }

    const std::shared_ptr<EditorSlot>& slot() const noexcept { return slot_; }

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) noexcept override {
        if (type == nullptr) return vst3::kInvalidArgument;
        return supported_type(type) ? vst3::kResultTrue : vst3::kResultFalse;
    }

    vst3::tresult attached(void* parent, vst3::FIDString type) noexcept override {
        // The first argument is the result given if attach throws. An exception leaving a noexcept
        // method would end the process.
        return vst3::guarded(vst3::kResultFalse, [&] { return attach(parent, type); });
    }

    vst3::tresult removed() noexcept override {
        return vst3::guarded(vst3::kResultFalse, [&] {
            // The order matters: the timer stops first, then the editor's thread is joined, so the
            // flush comes after the last edit that thread could queue. The frame goes last, once
            // its run loop is no longer needed.
            unregister_slot_timer(*slot_);
            close_slot_editor(*slot_);
            surface_mode_.store(false, std::memory_order_relaxed);
            (void)flush_edits(*edits_);
            release_slot_frame(*slot_);
            return vst3::kResultOk;
        });
    }

    // kResultFalse tells the host that the view did not use the event, leaving the host free to
    // handle it.
    vst3::tresult onWheel(float) noexcept override { return vst3::kResultFalse; }
    vst3::tresult onKeyDown(vst3::char16, vst3::int16, vst3::int16) noexcept override {
        return vst3::kResultFalse;
    }
    vst3::tresult onKeyUp(vst3::char16, vst3::int16, vst3::int16) noexcept override {
        return vst3::kResultFalse;
    }

    vst3::tresult getSize(vst3::ViewRect* size) noexcept override {
        if (size == nullptr) return vst3::kInvalidArgument;
        return vst3::guarded(vst3::kResultFalse, [&] {
            const LogicalSize logical = logical_size();
            const float scale = scale_now();
            *size = vst3::ViewRect{0, 0, physical_view_length(logical.width, scale),
                                   physical_view_length(logical.height, scale)};
            return vst3::kResultOk;
        });
    }

    vst3::tresult onSize(vst3::ViewRect* new_size) noexcept override {
        if (new_size == nullptr) return vst3::kInvalidArgument;
        return vst3::guarded(vst3::kResultFalse, [&] {
            // Saturation keeps extreme rectangles from overflowing: right 2147483647 with left -1
            // gives 2147483647, which the side limit then refuses. Empty or reversed rectangles
            // are not refused but raised to one pixel.
            std::int32_t width = base::sat_sub(new_size->right, new_size->left);
            std::int32_t height = base::sat_sub(new_size->bottom, new_size->top);
            if (width > kViewMaxSide || height > kViewMaxSide) return vst3::kInvalidArgument;
            width = std::max(width, 1);
            height = std::max(height, 1);
            if (std::int64_t{width} * height > kViewMaxPixels) return vst3::kInvalidArgument;
            const double scale = scale_now();
            // 1500 pixels at scale 1.5 are stored as 1000. One pixel at scale 4 would round to 0,
            // hence the lower limit of 1.
            const LogicalSize logical{std::max(base::round_sat<std::uint32_t>(width / scale), 1u),
                                      std::max(base::round_sat<std::uint32_t>(height / scale), 1u)};
            if (auto guard = size_mutex_.lock()) size_ = logical;
            // The editor gets the host's pixels, not the stored size scaled back up: 1000 pixels
            // at scale 3 are stored as 333, which would return as 999.
            send_to_editor(*slot_,
                           vidid::ChildEditorCommand::resize(static_cast<std::uint32_t>(width),
                                                             static_cast<std::uint32_t>(height)));
            (void)flush_edits(*edits_);
            return vst3::kResultOk;
        });
    }

    vst3::tresult onFocus(vst3::TBool state) noexcept override {
        return vst3::guarded(vst3::kResultFalse, [&] {
            send_to_editor(*slot_, vidid::ChildEditorCommand::focus(state != 0));
            (void)flush_edits(*edits_);
            return vst3::kResultOk;
        });
    }

    vst3::tresult setFrame(vst3::IPlugFrame* frame) noexcept override {
        return vst3::guarded(vst3::kResultFalse, [&] {
            // The timer sits on the old frame's run loop, so it must go before that frame is
            // released.
            unregister_slot_timer(*slot_);
            // The new reference is taken before the earlier one is dropped, so setting the same
            // frame twice cannot destroy it in between.
            if (frame != nullptr) frame->addRef();
            vst3::IPlugFrame* earlier = nullptr;
            {
                auto guard = slot_->frame_mutex.lock();
                if (!guard) {
                    if (frame != nullptr) frame->release();
                    return vst3::kResultFalse;
                }
                earlier = std::exchange(slot_->frame, frame);
            }
            if (earlier != nullptr) earlier->release();
            // Covers a frame that arrives after attached or replaces another. Without an editor
            // there is nothing to time, and attach registers the timer itself later.
            if (editor_running(*slot_)) register_slot_timer(*slot_, edits_);
            (void)flush_edits(*edits_);
            return vst3::kResultOk;
        });
    }

    vst3::tresult canResize() noexcept override { return vst3::kResultTrue; }

    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) noexcept override {
        if (rect == nullptr) return vst3::kInvalidArgument;
        return vst3::guarded(vst3::kResultFalse, [&] {
            const float scale = scale_now();
            std::int32_t width = base::sat_sub(rect->right, rect->left);
            std::int32_t height = base::sat_sub(rect->bottom, rect->top);
            // The minimum is applied first and the side limit after it, so the limit wins if a
            // large scale lifts the minimum above it.
            width = std::max(width, physical_view_length(kViewMinWidth, scale));
            height = std::max(height, physical_view_length(kViewMinHeight, scale));
            // No larger than onSize takes: a host that applies the answer
            // must not be refused.
            width = std::min(width, kViewMaxSide);
            height = std::min(height, kViewMaxSide);
            // The width is kept and the height gives way. Rounding down keeps the product within
            // the limit: with a limit of 100 pixels and a width of 30, the height would be at most
            // 3.
            height =
                static_cast<std::int32_t>(std::min<std::int64_t>(height, kViewMaxPixels / width));
            rect->right = base::sat_add(rect->left, width);
            rect->bottom = base::sat_add(rect->top, height);
            return vst3::kResultOk;
        });
    }

    vst3::tresult setContentScaleFactor(vst3::ScaleFactor factor) noexcept override {
        // NaN needs its own test, because both comparisons are false for it.
        if (!std::isfinite(factor) || factor < kMinScale || factor > kMaxScale) {
            return vst3::kInvalidArgument;
        }
        return vst3::guarded(vst3::kResultFalse, [&] {
            const float previous =
                effective_view_scale(scale_.exchange(factor, std::memory_order_relaxed));
            // The editor learns the scale before the host is asked to resize, so a resize command
            // that results from the request comes after it.
            send_to_editor(*slot_, vidid::ChildEditorCommand::set_scale(factor));
            if (std::fabs(previous - factor) > kScaleEpsilon) ask_host_resize();
            (void)flush_edits(*edits_);
            return vst3::kResultOk;
        });
    }

  private:
    friend class vst3::Object<PluginView, vst3::IPlugView, vst3::IPlugViewContentScaleSupport>;

    explicit PluginView(PluginInstance& instance)
        : application_(instance.application),
          edits_(instance.edits),
          slot_(std::make_shared<EditorSlot>()) {}

    // The last release: what removed does, then the rest goes.
    ~PluginView() {
        // After removed the slot is already empty, and these calls then do little more than flush.
        // They matter for a view released while still attached.
        vst3::guarded_void([&] {
            unregister_slot_timer(*slot_);
            close_slot_editor(*slot_);
            (void)flush_edits(*edits_);
            release_slot_frame(*slot_);
        });
    }

    float scale_now() const noexcept {
        return effective_view_scale(scale_.load(std::memory_order_relaxed));
    }

    // Returns a copy made under the lock, so width and height come from the same onSize call.
    LogicalSize logical_size() {
        auto guard = size_mutex_.lock();
        if (!guard) return LogicalSize{};
        return size_;
    }

    vst3::tresult attach(void* parent, vst3::FIDString type) {
        // 1, 2.
        if (parent == nullptr || !supported_type(type)) return vst3::kInvalidArgument;
        if (edits_->closed.load(std::memory_order_acquire)) return vst3::kResultFalse;
        {
            // An early refusal that avoids opening a second editor. The lock is not kept while the
            // editor opens, so step 6 has to test again.
            auto guard = slot_->editor_mutex.lock();
            if (!guard || slot_->editor) return vst3::kResultFalse;
        }
        // 3.
        auto host = std::make_unique<PluginEditorHost>(application_, edits_,
                                                       PluginEditorHost::Clock::now());
        const LogicalSize logical = logical_size();
        const float scale = scale_now();
        const auto width = static_cast<std::uint32_t>(physical_view_length(logical.width, scale));
        const auto height = static_cast<std::uint32_t>(physical_view_length(logical.height, scale));
        // 4, 5.
        std::optional<vidid::ChildEditorHandle> editor;
        if (same_text(type, kFrameSurfaceType)) {
            const std::optional<vst3::FrameSurfaceTable> table = usable_table(parent);
            if (!table) return vst3::kInvalidArgument;
            surface_mode_.store(true, std::memory_order_relaxed);
            editor = vidid::open_child_editor_on_surface(
                std::move(host), std::make_unique<FrameSurfacePresenter>(*table), width, height,
                scale);
        } else {
            surface_mode_.store(false, std::memory_order_relaxed);
            // Here the pointer's value is itself the window id and is never dereferenced, unlike
            // the surface case, where it points to a table.
            editor = vidid::open_child_editor_in_window(
                std::move(host), reinterpret_cast<std::uintptr_t>(parent), width, height, scale);
        }
        if (!editor) {
            surface_mode_.store(false, std::memory_order_relaxed);
            return vst3::kResultFalse;
        }
        // 6. The closed flag is read under the editor lock: a terminate that
        // set it before either closes this editor or is seen here.
        bool stored = false;
        {
            auto guard = slot_->editor_mutex.lock();
            if (guard && !slot_->editor && !edits_->closed.load(std::memory_order_acquire)) {
                slot_->editor = std::move(editor);
                // A moved-from optional still counts as holding a value, so it is emptied
                // explicitly.
                editor.reset();
                stored = true;
            }
        }
        if (!stored) {
            if (editor) vidid::close_child_editor(*editor);
            surface_mode_.store(false, std::memory_order_relaxed);
            return vst3::kResultFalse;
        }
        // 7.
        register_slot_timer(*slot_, edits_);
        return vst3::kResultOk;
    }

    // IPlugFrame::resizeView with the physical size at the current scale;
    // the frame is called with no lock held and its answer is not used.
    void ask_host_resize() {
        vst3::IPlugFrame* frame = slot_frame(*slot_);
        if (frame == nullptr) return;
        const LogicalSize logical = logical_size();
        const float scale = scale_now();
        // The host may call onSize from inside resizeView, and that takes size_mutex_, which
        // logical_size has already let go.
        vst3::ViewRect rect{0, 0, physical_view_length(logical.width, scale),
                            physical_view_length(logical.height, scale)};
        (void)frame->resizeView(as<vst3::IPlugView>(), &rect);
        frame->release();
    }

    const std::shared_ptr<PluginApplication> application_;
    const std::shared_ptr<EditChannel> edits_;
    // The channel holds this slot weakly, so its list entry expires once the view is gone.
    const std::shared_ptr<EditorSlot> slot_;
    vst3::PoisonMutex size_mutex_;
    LogicalSize size_;  // guarded by size_mutex_
    std::atomic<float> scale_{1.0f};
    std::atomic<bool> surface_mode_{false};
};

}  // namespace

float effective_view_scale(float content_scale) noexcept {
    // std::clamp would hand NaN straight back. Infinities need no such test, as they clamp to 0.5
    // or 4.
    if (std::isnan(content_scale)) return 1.0f;
    return std::clamp(content_scale, kMinScale, kMaxScale);
}

std::int32_t physical_view_length(std::uint32_t logical, float scale) noexcept {
    // Doubles hold any 32-bit length exactly. 333 at scale 1.25 is 416.25 and gives 416; a length
    // of 0 gives 1.
    const double length = static_cast<double>(logical) * static_cast<double>(scale);
    return std::max(base::round_sat<std::int32_t>(length), 1);
}

vst3::IPlugView* create_view(PluginInstance& instance, vst3::FIDString name) noexcept {
    if (!same_text(name, "editor")) return nullptr;
    return vst3::guarded<vst3::IPlugView*>(nullptr, [&]() -> vst3::IPlugView* {
        EditChannel& channel = *instance.edits;
        if (channel.closed.load(std::memory_order_acquire)) return nullptr;
        auto guard = channel.editors_mutex.lock();
        if (!guard) return nullptr;
        // Entries of released views are dropped here, so the list does not grow with each
        // reopening of the editor.
        std::erase_if(channel.editors,
                      [](const std::weak_ptr<EditorSlot>& slot) { return slot.expired(); });
        PluginView* view = PluginView::create(instance);
        try {
            // push_back can throw when memory runs out. The view is still a raw pointer at that
            // point, so it is released by hand before the guard turns the exception into null.
            channel.editors.push_back(view->slot());
        } catch (...) {
            view->release();
            throw;
        }
        return view->as<vst3::IPlugView>();
    });
}

void close_edit_channel(PluginInstance& instance) noexcept {
    vst3::guarded_void([&] {
        EditChannel& channel = *instance.edits;
        // The flag is set before any slot is visited: attach and register_slot_timer test it under
        // the same locks that the loop below takes, so neither can add something behind its back.
        channel.closed.store(true, std::memory_order_release);
        // Strong references keep the slots alive while they are closed, which happens after
        // editors_mutex is let go because it joins threads and calls the host.
        std::vector<std::shared_ptr<EditorSlot>> live;
        {
            auto guard = channel.editors_mutex.lock_anyway();
            // The views stay listed: an instance initialized again closes
            // them again when it terminates.
            std::erase_if(channel.editors,
                          [](const std::weak_ptr<EditorSlot>& slot) { return slot.expired(); });
            for (const std::weak_ptr<EditorSlot>& weak : channel.editors) {
                // A view may be released on another thread just after the clean-up above, so
                // lock() can still give null.
                if (std::shared_ptr<EditorSlot> slot = weak.lock()) live.push_back(std::move(slot));
            }
        }
        for (const std::shared_ptr<EditorSlot>& slot : live) {
            unregister_slot_timer(*slot);
            close_slot_editor(*slot);
            release_slot_frame(*slot);
        }
        (void)flush_edits(channel);  // a closed channel only empties its queue
        vst3::IComponentHandler* handler = nullptr;
        {
            auto guard = channel.handler_mutex.lock_anyway();
            handler = std::exchange(channel.handler, nullptr);
        }
        if (handler != nullptr) handler->release();
    });
}

}  // namespace player_kit::vst
