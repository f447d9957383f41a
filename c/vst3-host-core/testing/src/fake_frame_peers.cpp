/*
 * Plays the plug-in side of a host's frame in tests: a timer handler that counts its firings, and
 * a plug view that logs what the host calls on it. Attaching leads either to an X11 child window
 * on a connection of the view's own, or to a thread that runs queued jobs against the host's
 * surface table. Removing or destroying the view ends both. One mutex guards the job queue and the
 * thread's state, another the frame and the sizes received.
 */
#include "vst3_host/testing/fake_frame_peers.hpp"

#include <fmt/format.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vst3_host/testing/fakes.hpp"

namespace vst3_host::testing {

using namespace vst3;

namespace {

constexpr std::string_view kX11Type = "X11EmbedWindowID";
constexpr std::string_view kSurfaceType = "TarselFrameSurface";

std::string rect_text(const ViewRect& r) {
    return fmt::format("{},{},{},{}", r.left, r.top, r.right, r.bottom);
}

}  // namespace

FakeTimerHandler* FakeTimerHandler::create(std::function<void()> action) {
    return new FakeTimerHandler(std::move(action));
}

// The count goes up first, so the action already sees its own firing counted. An exception leaving
// the action ends the process, as this method is noexcept.
void FakeTimerHandler::onTimer() noexcept {
    fired_.fetch_add(1, std::memory_order_acq_rel);
    if (action_) {
        action_();
    }
}

FakePlugView* FakePlugView::create(std::shared_ptr<FakeWorld> world) {
    return new FakePlugView(std::move(world));
}

// The world may be null: nothing is then logged or counted, and attached refuses.
FakePlugView::FakePlugView(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {
    if (world_) {
        world_->object_created();
    }
}

FakePlugView::~FakePlugView() {
    // The surface thread uses this object, so it has to be joined before the members go.
    stop_surface();
    close_child();
    if (world_) {
        world_->object_destroyed();
    }
}

void FakePlugView::log(std::string entry) const {
    if (world_) {
        world_->log(std::move(entry));
    }
}

tresult FakePlugView::queryInterface(const TUID queried, void** obj) noexcept {
    // Hides the scale interface when the settings say so; without a world it is left to the base
    // class.
    if (world_ && !world_->settings.view.content_scale && queried != nullptr && obj != nullptr &&
        uid_equals(queried, IPlugViewContentScaleSupport::iid)) {
        *obj = nullptr;
        return kNoInterface;
    }
    return Object::queryInterface(queried, obj);
}

tresult FakePlugView::isPlatformTypeSupported(FIDString type) noexcept {
    if (!world_) {
        return kResultFalse;
    }
    const std::string_view name = type == nullptr ? "" : type;
    log(fmt::format("IPlugView::isPlatformTypeSupported({})", name));
    const auto& types = world_->settings.view.platform_types;
    return std::find(types.begin(), types.end(), name) != types.end() ? kResultOk : kResultFalse;
}

tresult FakePlugView::attached(void* parent, FIDString type) noexcept {
    if (!world_) {
        return kResultFalse;
    }
    const std::string_view name = type == nullptr ? "" : type;
    log(fmt::format("IPlugView::attached({})", name));
    // The call is logged even when a set answer refuses it; a refusal leaves no window or thread
    // behind.
    const tresult answer = world_->result_of("IPlugView::attached");
    if (answer != kResultOk) {
        return answer;
    }
    const FakeViewSettings& settings = world_->settings.view;
    if (name == kX11Type) {
        // For X11 the pointer is itself the window ID, not an address to read from.
        const auto parent_id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent));
        parent_window_.store(parent_id, std::memory_order_release);
        if (!settings.child_window) {
            return kResultOk;
        }
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            // xcb_connect gives an object even on failure, and it must still be released.
            xcb_disconnect(connection);
            return kResultFalse;
        }
        const xcb_window_t child = xcb_generate_id(connection);
        // Any rectangle a test gives: 1..8192 pixels a side.
        const auto side = [](std::int32_t low, std::int32_t high) {
            // Widened to 64 bits so that extreme edges cannot overflow the subtraction: 0 to 400
            // gives 400, while 10 to 10 gives 1, as X11 refuses empty windows.
            return static_cast<std::uint16_t>(
                std::clamp<std::int64_t>(std::int64_t{high} - low, 1, 8192));
        };
        const std::uint16_t width = side(settings.size.left, settings.size.right);
        const std::uint16_t height = side(settings.size.top, settings.size.bottom);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, child, parent_id, 0, 0, width, height,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(connection, child);
        // A round trip: the window exists once attached returns.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        connection_ = connection;
        child_window_.store(child, std::memory_order_release);
        return kResultOk;
    }
    if (name == kSurfaceType && parent != nullptr) {
        FrameSurfaceTable table{};
        // Copied, then captured by value, so the thread does not depend on the host keeping its
        // table in place after this call.
        std::memcpy(&table, parent, sizeof table);
        try {
            // Held until the thread object is stored: the new thread's loop waits for this mutex,
            // and a second attach finds the surface running and is refused.
            std::lock_guard lock(jobs_mutex_);
            if (surface_running_) {
                return kResultFalse;
            }
            surface_stop_ = false;
            surface_running_ = true;
            surface_thread_ = std::thread([this, table] { surface_loop(table); });
        } catch (...) {
            surface_running_ = false;
            return kResultFalse;
        }
        return kResultOk;
    }
    return kResultFalse;
}

void FakePlugView::surface_loop(FrameSurfaceTable table) {
    for (;;) {
        Job job;
        {
            // The lock covers only taking a job, not running it, so a job may itself queue
            // another. A stop request wins over jobs still waiting.
            std::unique_lock lock(jobs_mutex_);
            jobs_changed_.wait(lock, [&] { return surface_stop_ || !jobs_.empty(); });
            if (surface_stop_) {
                return;  // pending jobs are dropped: their futures break
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A throwing job does not end the thread, and its future completes normally, so a test
        // cannot learn of the failure from it.
        try {
            job.job(table);
        } catch (...) {
        }
        job.done.set_value();
    }
}

// Jobs run one at a time in the order queued. With no surface running, the entry dies here with
// its promise unset, so the future becomes ready and get() throws a broken promise instead of
// waiting forever.
std::future<void> FakePlugView::run_on_surface(SurfaceJob job) {
    Job entry{std::move(job), {}};
    std::future<void> done = entry.done.get_future();
    {
        std::lock_guard lock(jobs_mutex_);
        if (surface_running_ && !surface_stop_) {
            jobs_.push_back(std::move(entry));
        }
    }
    jobs_changed_.notify_all();
    return done;
}

// Does nothing harmful when repeated or when no thread was started. It must not be called from a
// surface job, as a thread cannot join itself.
void FakePlugView::stop_surface() noexcept {
    std::thread thread;
    // Declared before the last lock and so destroyed after it is released: the dropped jobs'
    // destructors run without the mutex held.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(jobs_mutex_);
        surface_stop_ = true;
        surface_running_ = false;
        thread = std::move(surface_thread_);
    }
    jobs_changed_.notify_all();
    if (thread.joinable()) {
        // Joined without the mutex, which the loop needs to wake up and see the stop request.
        thread.join();
    }
    std::lock_guard lock(jobs_mutex_);
    dropped.swap(jobs_);
}

void FakePlugView::close_child() noexcept {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (connection == nullptr) {
        return;
    }
    // The exchange clears the published ID before the window goes. The flush sends the buffered
    // destroy request before the connection closes.
    if (const std::uint32_t child = child_window_.exchange(0)) {
        xcb_destroy_window(connection, child);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    connection_ = nullptr;
}

// Once this returns no surface job is running or will start, until the view is attached again. No
// set answer is consulted here.
tresult FakePlugView::removed() noexcept {
    log("IPlugView::removed()");
    stop_surface();
    close_child();
    return kResultOk;
}
tresult FakePlugView::onWheel(float) noexcept {
    return kResultFalse;
}
tresult FakePlugView::onKeyDown(char16, int16, int16) noexcept {
    return kResultFalse;
}
tresult FakePlugView::onKeyUp(char16, int16, int16) noexcept {
    return kResultFalse;
}
tresult FakePlugView::getSize(ViewRect* size) noexcept {
    if (size == nullptr) {
        return kInvalidArgument;
    }
    if (!world_) {
        *size = ViewRect{0, 0, 400, 300};
        return kResultOk;
    }
    // Logs the rectangle as the caller passed it in; a refusal leaves it untouched.
    log(fmt::format("IPlugView::getSize({})", rect_text(*size)));
    const tresult answer = world_->result_of("IPlugView::getSize");
    if (answer == kResultOk) {
        *size = world_->settings.view.size;
    }
    return answer;
}
tresult FakePlugView::onSize(ViewRect* size) noexcept {
    if (size == nullptr) {
        return kInvalidArgument;
    }
    log(fmt::format("IPlugView::onSize({})", rect_text(*size)));
    std::lock_guard lock(mutex_);
    sizes_.push_back(*size);
    return kResultOk;
}
// Only the first focus gained while a frame is set asks for the resizes. Focus without a frame
// does not use up that one chance, and setting another frame later does not renew it.
tresult FakePlugView::onFocus(TBool state) noexcept {
    log(fmt::format("IPlugView::onFocus({})", state != 0 ? 1 : 0));
    if (!world_ || state == 0) {
        return kResultOk;
    }
    IPlugFrame* frame = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (focus_resized_ || frame_ == nullptr) {
            return kResultOk;
        }
        focus_resized_ = true;
        frame = frame_;
    }
    // Called without the mutex, because the host may answer resizeView by calling onSize, which
    // locks it. Each rectangle is a copy, so the host cannot alter the settings through the
    // pointer.
    for (ViewRect rect : world_->settings.view.resize_on_focus) {
        frame->resizeView(this, &rect);
    }
    return kResultOk;
}
tresult FakePlugView::setFrame(IPlugFrame* frame) noexcept {
    log(fmt::format("IPlugView::setFrame({})", frame == nullptr ? "null" : "frame"));
    std::lock_guard lock(mutex_);
    frame_ = frame;
    return kResultOk;
}
tresult FakePlugView::canResize() noexcept {
    return kResultTrue;
}
// Accepts any rectangle as it stands, without adjusting it.
tresult FakePlugView::checkSizeConstraint(ViewRect* rect) noexcept {
    if (rect == nullptr) {
        return kInvalidArgument;
    }
    log(fmt::format("IPlugView::checkSizeConstraint({})", rect_text(*rect)));
    return kResultOk;
}
tresult FakePlugView::setContentScaleFactor(ScaleFactor factor) noexcept {
    log(fmt::format("IPlugViewContentScaleSupport::setContentScaleFactor({})", factor));
    return kResultOk;
}

std::vector<ViewRect> FakePlugView::sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
}

}  // namespace vst3_host::testing
