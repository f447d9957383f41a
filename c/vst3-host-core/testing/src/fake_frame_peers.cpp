#include "vst3_host/testing/fake_frame_peers.hpp"

namespace vst3_host::testing {

using namespace vst3;

FakeTimerHandler* FakeTimerHandler::create(std::function<void()> action) {
    return new FakeTimerHandler(std::move(action));
}

void FakeTimerHandler::onTimer() noexcept {
    fired_.fetch_add(1, std::memory_order_acq_rel);
    if (action_) {
        action_();
    }
}

FakePlugView* FakePlugView::create() {
    return new FakePlugView();
}

tresult FakePlugView::isPlatformTypeSupported(FIDString) noexcept {
    return kResultFalse;
}
tresult FakePlugView::attached(void*, FIDString) noexcept {
    return kResultFalse;
}
tresult FakePlugView::removed() noexcept {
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
    *size = ViewRect{0, 0, 400, 300};
    return kResultOk;
}
tresult FakePlugView::onSize(ViewRect* size) noexcept {
    if (size == nullptr) {
        return kInvalidArgument;
    }
    std::lock_guard lock(mutex_);
    sizes_.push_back(*size);
    return kResultOk;
}
tresult FakePlugView::onFocus(TBool) noexcept {
    return kResultOk;
}
tresult FakePlugView::setFrame(IPlugFrame*) noexcept {
    return kResultOk;
}
tresult FakePlugView::canResize() noexcept {
    return kResultTrue;
}
tresult FakePlugView::checkSizeConstraint(ViewRect*) noexcept {
    return kResultOk;
}

std::vector<ViewRect> FakePlugView::sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
}

}  // namespace vst3_host::testing
