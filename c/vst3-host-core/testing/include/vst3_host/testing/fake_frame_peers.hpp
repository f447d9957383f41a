#pragma once
// What a plug-in hands to a host frame: a timer handler and a view. Both
// count what the frame does to them; any thread may call them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vst3/abi/view.hpp"
#include "vst3/com/object.hpp"
#include "vst3/surface/surface.hpp"

namespace vst3_host::testing {

class FakeWorld;

// How a view made by a fake controller behaves.
struct FakeViewSettings {
    // isPlatformTypeSupported answers kResultOk for these, else kResultFalse.
    std::vector<std::string> platform_types = {"X11EmbedWindowID", "TarselFrameSurface"};
    // What getSize writes when its answer ("IPlugView::getSize") is kResultOk.
    vst3::ViewRect size{0, 0, 400, 300};
    // The view answers IPlugViewContentScaleSupport.
    bool content_scale = true;
    // The first onFocus(true) asks the frame for these sizes, one
    // resizeView call each, before it returns.
    std::vector<vst3::ViewRect> resize_on_focus;
    // attached with "X11EmbedWindowID" puts a child window of the size above
    // into the parent, over the view's own connection to DISPLAY.
    bool child_window = true;
};

class FakeTimerHandler final : public vst3::Object<FakeTimerHandler, vst3::ITimerHandler> {
  public:
    // One reference, the caller's. `action` runs in every onTimer.
    static FakeTimerHandler* create(std::function<void()> action = {});

    void onTimer() noexcept override;

    int fired() const noexcept { return fired_.load(std::memory_order_acquire); }
    // Replaces the action; set before the frame may fire this handler.
    void set_action(std::function<void()> action) { action_ = std::move(action); }

  private:
    friend class vst3::Object<FakeTimerHandler, vst3::ITimerHandler>;
    explicit FakeTimerHandler(std::function<void()> action) : action_(std::move(action)) {}
    ~FakeTimerHandler() = default;

    std::function<void()> action_;
    std::atomic<int> fired_{0};
};

// A plug-in view. Made without a world it answers as a bare view (no
// platform type, attached refused) and only records onSize. Made by a fake
// controller it follows the world's view settings and answers ("IPlugView::
// attached" ...), logs its calls, and when attached:
// - to "X11EmbedWindowID": creates its child window in the parent;
// - to "TarselFrameSurface": copies the table and starts its editor thread,
//   which runs the jobs a test hands it (polls, presents and waits through
//   the table) until removed.
class FakePlugView final
    : public vst3::Object<FakePlugView, vst3::IPlugView, vst3::IPlugViewContentScaleSupport> {
  public:
    static FakePlugView* create(std::shared_ptr<FakeWorld> world = nullptr);

    vst3::tresult queryInterface(const vst3::TUID queried, void** obj) noexcept override;

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) noexcept override;
    vst3::tresult attached(void* parent, vst3::FIDString type) noexcept override;
    vst3::tresult removed() noexcept override;
    vst3::tresult onWheel(float) noexcept override;
    vst3::tresult onKeyDown(vst3::char16, vst3::int16, vst3::int16) noexcept override;
    vst3::tresult onKeyUp(vst3::char16, vst3::int16, vst3::int16) noexcept override;
    vst3::tresult getSize(vst3::ViewRect* size) noexcept override;
    vst3::tresult onSize(vst3::ViewRect* size) noexcept override;
    vst3::tresult onFocus(vst3::TBool state) noexcept override;
    vst3::tresult setFrame(vst3::IPlugFrame* frame) noexcept override;
    vst3::tresult canResize() noexcept override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) noexcept override;
    vst3::tresult setContentScaleFactor(vst3::ScaleFactor factor) noexcept override;

    // Every rectangle onSize was given, in order.
    std::vector<vst3::ViewRect> sizes() const;
    // The parent window attached gave with "X11EmbedWindowID"; 0 before.
    std::uint32_t parent_window() const noexcept {
        return parent_window_.load(std::memory_order_acquire);
    }
    // The child window, 0 when none was made.
    std::uint32_t child_window() const noexcept {
        return child_window_.load(std::memory_order_acquire);
    }

    using SurfaceJob = std::function<void(const vst3::FrameSurfaceTable&)>;
    // Runs `job` on the frame-surface editor thread; the future is ready when
    // it ran, broken when the thread ends first (or never started).
    std::future<void> run_on_surface(SurfaceJob job);

  private:
    friend class vst3::Object<FakePlugView, vst3::IPlugView, vst3::IPlugViewContentScaleSupport>;
    explicit FakePlugView(std::shared_ptr<FakeWorld> world);
    ~FakePlugView();

    void log(std::string entry) const;
    void stop_surface() noexcept;
    void close_child() noexcept;
    void surface_loop(vst3::FrameSurfaceTable table);

    const std::shared_ptr<FakeWorld> world_;
    mutable std::mutex mutex_;
    std::vector<vst3::ViewRect> sizes_;  // guarded by mutex_
    vst3::IPlugFrame* frame_ = nullptr;  // guarded by mutex_; not counted
    bool focus_resized_ = false;         // guarded by mutex_

    std::atomic<std::uint32_t> parent_window_{0};
    std::atomic<std::uint32_t> child_window_{0};
    void* connection_ = nullptr;  // the child window's xcb connection

    struct Job {
        SurfaceJob job;
        std::promise<void> done;
    };
    std::mutex jobs_mutex_;
    std::condition_variable jobs_changed_;
    std::deque<Job> jobs_;          // guarded by jobs_mutex_
    bool surface_stop_ = false;     // guarded by jobs_mutex_
    bool surface_running_ = false;  // guarded by jobs_mutex_
    std::thread surface_thread_;
};

}  // namespace vst3_host::testing
