#pragma once
// What a plug-in hands to a host frame: a timer handler and a view. Both
// count what the frame does to them; any thread may call them.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "vst3/abi/view.hpp"
#include "vst3/com/object.hpp"

namespace vst3_host::testing {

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

class FakePlugView final : public vst3::Object<FakePlugView, vst3::IPlugView> {
  public:
    static FakePlugView* create();

    vst3::tresult isPlatformTypeSupported(vst3::FIDString) noexcept override;
    vst3::tresult attached(void*, vst3::FIDString) noexcept override;
    vst3::tresult removed() noexcept override;
    vst3::tresult onWheel(float) noexcept override;
    vst3::tresult onKeyDown(vst3::char16, vst3::int16, vst3::int16) noexcept override;
    vst3::tresult onKeyUp(vst3::char16, vst3::int16, vst3::int16) noexcept override;
    vst3::tresult getSize(vst3::ViewRect* size) noexcept override;
    vst3::tresult onSize(vst3::ViewRect* size) noexcept override;
    vst3::tresult onFocus(vst3::TBool) noexcept override;
    vst3::tresult setFrame(vst3::IPlugFrame*) noexcept override;
    vst3::tresult canResize() noexcept override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect*) noexcept override;

    // Every rectangle onSize was given, in order.
    std::vector<vst3::ViewRect> sizes() const;

  private:
    friend class vst3::Object<FakePlugView, vst3::IPlugView>;
    FakePlugView() = default;
    ~FakePlugView() = default;

    mutable std::mutex mutex_;
    std::vector<vst3::ViewRect> sizes_;
};

}  // namespace vst3_host::testing
