/*
 * Joins a plug-in view that draws into memory to the user interface that shows it. The drawing
 * side reaches an EmbeddedShared through the embedded_* functions, leaving frames and fetching
 * input records; the host side works on an EmbeddedEditor, which queues input, resizes, focuses
 * and takes frames. Frame, input and view size each have their own mutex, and a poisoned one makes
 * calls give up instead of using the data. The timer thread only asks for repaints: the timers
 * themselves fire in take_embedded_frame, on the thread that takes the frame. Closing runs once
 * and stops that thread before the view is detached.
 */
#include "vst3_host/editor/embedded.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/numeric.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

// With no interval from the frame the timer thread still wakes this often, so a timer added later
// is noticed within about 100 ms without a notification.
constexpr TimerInterval kIdleTimerWakeMs = 100;

// The cast is unchecked: the context must be the EmbeddedShared pointer itself. Null stays null,
// which is why the callers test for it first.
EmbeddedShared* shared_of(void* context) noexcept {
    return static_cast<EmbeddedShared*>(context);
}

// Merges one lambda per input type into a single visitor; an alternative that no lambda accepts
// stops the build.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// One side of the area in pixels: the logical size (at least `low`) times
// the scale, rounded half away from zero and clamped to low..high.
std::int32_t pixel_side(float logical, float scale, std::int32_t low, std::int32_t high) {
    // fmax ignores a NaN operand, so a NaN size becomes `low`. For example 100 at scale 2 with low
    // 320 gives 640, not 200.
    const float pixels = std::fmax(logical, static_cast<float>(low)) * scale;
    // The second clamp is needed for scales below 1: 320 at 0.5 is 160 pixels and is raised to 320
    // again.
    return std::clamp(base::round_sat<std::int32_t>(pixels), low, high);
}

// Holds the stop mutex except while it waits or calls out, and ends on a stop request or a
// poisoned mutex.
void run_timer(const std::shared_ptr<EmbeddedStopState>& stop, const RepaintHandle& repaint,
               const std::shared_ptr<HostFrame>& frame) {
    // An optional, so that the loop can drop the guard around the callback and fill it again.
    std::optional<PoisonMutex::Guard> held;
    if (auto locked = stop->mutex.lock()) {
        held.emplace(std::move(*locked));
    } else {
        return;
    }
    while (!stop->stop) {
        const TimerInterval interval = frame->next_timer_interval().value_or(kIdleTimerWakeMs);
        // Gives up the mutex while waiting and ends early when `changed` is notified, so closing
        // need not sit out a long interval.
        held->wait_for(stop->changed, std::chrono::milliseconds(interval));
        if (stop->mutex.is_poisoned() || stop->stop) {
            return;
        }
        if (frame->has_timers()) {
            // The callback must run unlocked: close_embedded_editor takes this mutex to set the
            // stop flag and would otherwise wait for the host's repaint code.
            held.reset();
            if (repaint) {
                guarded_void([&] { repaint(); });
            }
            // A stop set during the callback is seen by the loop condition once the mutex is held
            // again.
            auto locked = stop->mutex.lock();
            if (!locked) {
                return;
            }
            held.emplace(std::move(*locked));
        }
    }
}

}  // namespace

EmbeddedShared::EmbeddedShared(RepaintHandle repaint, float content_scale)
    : repaint_(std::move(repaint)), scale_(content_scale) {}

// Copies width * height * 4 bytes out of `pixels`, with no padding between rows; the buffer is not
// kept after the call.
void EmbeddedShared::present(const std::uint8_t* pixels, std::uint32_t width,
                             std::uint32_t height) noexcept {
    if (pixels == nullptr || width == 0 || height == 0 || width > kEmbeddedFrameLimit ||
        height > kEmbeddedFrameLimit) {
        return;
    }
    if (auto guard = frame_mutex_.lock()) {
        // Widened before multiplying, so the product is not formed in 32 bits. A 640 x 480 frame
        // takes 1,228,800 bytes.
        const std::size_t bytes = std::size_t{width} * height * 4;
        try {
            // Unchanged when the memory cannot be had: the frame is dropped.
            pixels_.assign(pixels, pixels + bytes);
        } catch (...) {
            return;
        }
        // Size and serial change only after the copy has succeeded, so they keep describing the
        // stored pixels when a frame is dropped.
        width_ = width;
        height_ = height;
        ++serial_;
    }
    // Also after a poisoned slot stored nothing.
    request_repaint();
}

// Moves the oldest records out first and returns how many were written. It does not block for new
// input.
std::uint32_t EmbeddedShared::poll_events(SurfaceInputEvent* records,
                                          std::uint32_t capacity) noexcept {
    if (records == nullptr || capacity == 0) {
        return 0;
    }
    auto guard = input_mutex_.lock();
    if (!guard) {
        return 0;
    }
    // With 5 records queued and room for 3, three are taken, the head moves on by three and two
    // remain.
    const std::size_t taken = std::min<std::size_t>(capacity, count_);
    for (std::size_t i = 0; i < taken; ++i) {
        records[i] = ring_[head_];
        head_ = (head_ + 1) % kEmbeddedInputLimit;
    }
    count_ -= taken;
    return static_cast<std::uint32_t>(taken);
}

// True means there is something to look at: a record, a wake or the closing editor. False means a
// timeout, an early wake-up without cause or a poisoned mutex.
bool EmbeddedShared::wait_events(std::uint32_t timeout_ms) noexcept {
    auto guard = input_mutex_.lock();
    if (!guard) {
        return false;
    }
    // Only the wake flag is used up here. Queued records and closing remain, so later waits return
    // at once until the records are polled, or for good once closing.
    const auto pending = [this] {
        if (closing_ || wake_ || count_ > 0) {
            wake_ = false;
            return true;
        }
        return false;
    };
    if (pending()) {
        return true;
    }
    // The timeout is capped, so a caller passing a huge value still gets control back regularly.
    guard->wait_for(input_changed_,
                    std::chrono::milliseconds(std::min(timeout_ms, kEmbeddedWaitLimitMs)));
    if (input_mutex_.is_poisoned()) {
        return false;
    }
    return pending();
}

EmbeddedViewSize EmbeddedShared::view_size() const noexcept {
    auto guard = size_mutex_.lock();
    return guard ? view_size_ : kEmbeddedDefaultViewSize;
}

bool EmbeddedShared::set_view_size(EmbeddedViewSize size) noexcept {
    auto guard = size_mutex_.lock();
    if (!guard) {
        return false;
    }
    view_size_ = size;
    return true;
}

// Adds a record at the tail and wakes one waiter. Consecutive pointer moves collapse into one, so
// a fast pointer cannot fill the ring.
bool EmbeddedShared::queue(const SurfaceInputEvent& record) noexcept {
    auto guard = input_mutex_.lock();
    if (!guard) {
        return false;
    }
    constexpr auto kMoved = static_cast<std::uint32_t>(SurfaceInputKind::PointerMoved);
    // The newest record sits just before the tail: with head 3 and count 2 it is at index 4,
    // wrapped at the ring's limit.
    SurfaceInputEvent* newest =
        count_ == 0 ? nullptr : &ring_[(head_ + count_ - 1) % kEmbeddedInputLimit];
    // Only the newest record may be replaced. Merging with an older move would carry the pointer
    // past a click queued in between.
    if (record.kind == kMoved && newest != nullptr && newest->kind == kMoved) {
        *newest = record;
    } else {
        // A full ring gives up its oldest record, so the latest input gets in.
        if (count_ == kEmbeddedInputLimit) {
            head_ = (head_ + 1) % kEmbeddedInputLimit;
            --count_;
        }
        ring_[(head_ + count_) % kEmbeddedInputLimit] = record;
        ++count_;
    }
    wake_ = true;
    input_changed_.notify_one();
    return true;
}

// Ends a wait without adding a record. The flag makes it stick when nobody is waiting yet, and the
// notification goes out even if the mutex is poisoned.
void EmbeddedShared::wake(bool all) noexcept {
    if (auto guard = input_mutex_.lock()) {
        wake_ = true;
    }
    if (all) {
        input_changed_.notify_all();
    } else {
        input_changed_.notify_one();
    }
}

void EmbeddedShared::mark_closing() noexcept {
    {
        // Even a poisoned state learns that the editor closes.
        auto guard = input_mutex_.lock_anyway();
        closing_ = true;
        wake_ = true;
    }
    input_changed_.notify_all();
}

// `last_serial` belongs to the caller and names the frame it already has; nullopt means nothing
// newer could be delivered.
std::optional<EmbeddedFrame> EmbeddedShared::take_frame(std::uint64_t& last_serial) const {
    auto guard = frame_mutex_.lock();
    if (!guard || serial_ == last_serial || width_ == 0 || height_ == 0 || pixels_.empty()) {
        return std::nullopt;
    }
    std::optional<EmbeddedFrame> frame;
    try {
        // The pixels are copied under the mutex, since present() may overwrite them as soon as it
        // is released.
        frame.emplace(EmbeddedFrame{width_, height_, pixels_});
    } catch (...) {
        return std::nullopt;  // no memory for the copy: the frame stays new
    }
    last_serial = serial_;
    return frame;
}

// Reads even a poisoned slot, unlike take_frame.
std::uint64_t EmbeddedShared::serial() const noexcept {
    auto guard = frame_mutex_.lock_anyway();
    return serial_;
}

std::size_t EmbeddedShared::queued() const noexcept {
    auto guard = input_mutex_.lock_anyway();
    return count_;
}

void EmbeddedShared::request_repaint() const noexcept {
    if (repaint_) {
        guarded_void([&] { repaint_(); });
    }
}

// From here on lock() refuses the slot: present() stores nothing and take_frame() returns nullopt.
void EmbeddedShared::poison_frame_slot() noexcept {
    frame_mutex_.lock_anyway().poison();
}
void EmbeddedShared::poison_input_state() noexcept {
    input_mutex_.lock_anyway().poison();
}
void EmbeddedShared::poison_view_size() noexcept {
    size_mutex_.lock_anyway().poison();
}

std::shared_ptr<EmbeddedShared> new_embedded_shared(RepaintHandle repaint, float content_scale) {
    return std::make_shared<EmbeddedShared>(std::move(repaint), content_scale);
}

void embedded_present(void* context, const std::uint8_t* pixels, std::uint32_t width,
                      std::uint32_t height) noexcept {
    if (context != nullptr) {
        shared_of(context)->present(pixels, width, height);
    }
}

std::uint32_t embedded_poll_events(void* context, SurfaceInputEvent* records,
                                   std::uint32_t capacity) noexcept {
    return context == nullptr ? 0 : shared_of(context)->poll_events(records, capacity);
}

std::uint32_t embedded_wait_events(void* context, std::uint32_t timeout_ms) noexcept {
    return context != nullptr && shared_of(context)->wait_events(timeout_ms) ? 1 : 0;
}

void embedded_set_cursor(void* context, std::int32_t code) noexcept {
    if (context != nullptr) {
        shared_of(context)->set_cursor(code);
    }
}

// Returns nullopt when the thread cannot be started. The thread owns its stop state and frame
// jointly, so both outlive the editor if need be.
std::optional<std::thread> spawn_embedded_timer(std::shared_ptr<EmbeddedStopState> stop,
                                                RepaintHandle repaint,
                                                std::shared_ptr<HostFrame> frame) {
    try {
        return std::thread(
            [stop = std::move(stop), repaint = std::move(repaint), frame = std::move(frame)] {
                // "vst3-embedded-timer" cut to the 15 bytes Linux keeps.
                pthread_setname_np(pthread_self(), "vst3-embedded-t");
                guarded_void([&] { run_timer(stop, repaint, frame); });
            });
    } catch (...) {
        return std::nullopt;
    }
}

std::uint32_t EmbeddedModifiers::bits() const noexcept {
    std::uint32_t bits = 0;
    if (shift) bits |= SurfaceModifiers::kShift;
    if (ctrl) bits |= SurfaceModifiers::kCtrl;
    if (alt) bits |= SurfaceModifiers::kAlt;
    if (command) bits |= SurfaceModifiers::kCommand;
    return bits;
}

// Turns the host's typed input into the flat record kept in the ring.
SurfaceInputEvent to_surface_input(const EmbeddedInput& input) noexcept {
    using namespace embedded_input;
    return std::visit(
        Overloaded{
            [](const PointerMoved& e) {
                return SurfaceInputEvent::pointer_moved(e.x, e.y, e.modifiers.bits());
            },
            [](const Button& e) {
                return e.pressed ? SurfaceInputEvent::button_pressed(e.button, e.x, e.y,
                                                                     e.modifiers.bits())
                                 : SurfaceInputEvent::button_released(e.button, e.x, e.y,
                                                                      e.modifiers.bits());
            },
            [](const PointerLeft&) { return SurfaceInputEvent::pointer_left(); },
            [](const Scroll& e) {
                return SurfaceInputEvent::scroll(e.dx, e.dy, e.modifiers.bits());
            },
            [](const Key& e) {
                // Key indices count from 0 and the surface codes from 1, so index 0 becomes code
                // 1.
                const auto code = static_cast<SurfaceKey>(e.index + 1);
                return e.pressed ? SurfaceInputEvent::key_pressed(code, e.modifiers.bits())
                                 : SurfaceInputEvent::key_released(code, e.modifiers.bits());
            },
            [](const Text& e) { return SurfaceInputEvent::text(e.code_point, e.modifiers.bits()); },
            [](const HostFlag& e) { return SurfaceInputEvent::host_flag(e.set); },
            [](const Language& e) { return SurfaceInputEvent::language(e.index); },
        },
        input);
}

EmbeddedEditor::EmbeddedEditor(EditorView view, std::shared_ptr<EmbeddedShared> shared,
                               std::shared_ptr<HostFrame> frame,
                               std::shared_ptr<EmbeddedStopState> stop,
                               std::unique_ptr<FrameSurfaceTable> table,
                               std::optional<std::thread> timer)
    : view_(std::in_place, std::move(view)),
      shared_(std::move(shared)),
      frame_(std::move(frame)),
      stop_(std::move(stop)),
      table_(std::move(table)),
      timer_(std::move(timer)) {}

// Closing twice is harmless: after an explicit close this call finds the editor inactive.
EmbeddedEditor::~EmbeddedEditor() {
    close_embedded_editor(*this);
}

void EmbeddedEditor::poison_view() noexcept {
    view_mutex_.lock_anyway().poison();
}
void EmbeddedEditor::poison_busy() noexcept {
    busy_.lock_anyway().poison();
}

void queue_embedded_input(EmbeddedEditor& editor, const EmbeddedInput& input) noexcept {
    const SurfaceInputEvent record = to_surface_input(input);
    if (!editor.active()) {
        return;
    }
    editor.shared().queue(record);
    // Timers fire when a frame is taken, so the host is asked to come for one.
    if (editor.frame().has_timers()) {
        editor.shared().request_repaint();
    }
}

// Passes the view its scale first and its size second, both under the view mutex.
void resize_embedded_editor(EmbeddedEditor& editor, float width, float height,
                            float scale) noexcept {
    if (!editor.active()) {
        return;
    }
    scale = std::clamp(scale, 0.5f, 4.0f);
    editor.shared_->set_content_scale(scale);
    // At scale 1.5 a logical 960 x 600 becomes 1440 x 900 pixels.
    const std::int32_t pixel_width = pixel_side(width, scale, 320, 3840);
    const std::int32_t pixel_height = pixel_side(height, scale, 220, 2160);
    if (auto guard = editor.view_mutex_.lock(); guard && editor.view_) {
        IPlugView* view = editor.view_->view();
        void* found = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::iid.data(), &found) == kResultOk &&
            found != nullptr) {
            auto* scaling = static_cast<IPlugViewContentScaleSupport*>(found);
            scaling->setContentScaleFactor(scale);
            // A successful queryInterface hands over a reference, which must be given back.
            scaling->release();
        }
        ViewRect rect{0, 0, pixel_width, pixel_height};
        // The view may alter the rectangle in place, and onSize then receives the adjusted one.
        view->checkSizeConstraint(&rect);
        view->onSize(&rect);
    }
    editor.shared_->wake();
    if (editor.frame_->has_timers()) {
        editor.shared_->request_repaint();
    }
}

std::optional<EmbeddedFrame> take_embedded_frame(EmbeddedEditor& editor,
                                                 std::uint64_t& last_serial) {
    if (editor.active()) {
        // Only tried, not waited for: a call that overlaps another one, or is made from inside a
        // timer, skips the timers and still takes its frame.
        if (auto busy = editor.busy_.try_lock()) {
            editor.frame_->fire_timers();
        }
    }
    // Also reached after closing, so the last frame can still be shown.
    return editor.shared_->take_frame(last_serial);
}

EmbeddedViewSize embedded_view_size(const EmbeddedEditor& editor) noexcept {
    return editor.shared().view_size();
}

void focus_embedded_editor(EmbeddedEditor& editor, bool focused) noexcept {
    if (!editor.active()) {
        return;
    }
    if (auto guard = editor.view_mutex_.lock(); guard && editor.view_) {
        editor.view_->view()->onFocus(focused ? 1 : 0);
    }
    editor.shared_->wake();
    if (editor.frame_->has_timers()) {
        editor.shared_->request_repaint();
    }
}

// The order matters: release waiting threads, close the frame, join the timer thread, detach the
// view, and let the frame go last.
void close_embedded_editor(EmbeddedEditor& editor) noexcept {
    // The exchange lets exactly one caller through, even when two threads close together.
    if (!editor.active_.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    editor.shared_->mark_closing();
    close_plug_frame(*editor.frame_);
    {
        // Set under the mutex, so the timer thread cannot miss it between testing the flag and
        // starting to wait.
        auto guard = editor.stop_->mutex.lock_anyway();
        editor.stop_->stop = true;
    }
    editor.stop_->changed.notify_all();
    if (std::optional<std::thread> timer = std::exchange(editor.timer_, std::nullopt)) {
        guarded_void([&] {
            if (timer->joinable()) {
                timer->join();
            }
        });
    }
    // The view is moved out of the editor so that it is destroyed after the view mutex has been
    // released.
    std::optional<EditorView> view;
    {
        // Even a poisoned view is detached: the table it draws through is
        // freed with the editor.
        auto guard = editor.view_mutex_.lock_anyway();
        if (editor.view_) {
            IPlugView* plug = editor.view_->view();
            plug->removed();
            plug->setFrame(nullptr);
            view.emplace(std::move(*editor.view_));
            editor.view_.reset();
        }
    }
    view.reset();
    release_frame_deferred(*editor.frame_);
}

}  // namespace vst3_host
