#pragma once
// Opening a hosted plug-in's editor inside the player's own window (the
// standalone program only): the view gets the frame-surface table as its
// parent and an in-app frame whose run loop carries its timers; the frame's
// resize requests become the editor area's logical size.
#include <cstdint>
#include <expected>
#include <memory>

#include "player/session/waker.hpp"
#include "vst3/abi/view.hpp"
#include "vst3/com/object.hpp"
#include "vst3/surface/surface.hpp"
#include "vst3_host/com/frame.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/runtime/render.hpp"

namespace player {

// The platform type of the in-app editor.
inline constexpr const char* kFrameSurfaceType = "TarselFrameSurface";

// The IPlugFrame and IRunLoop an in-app view is given: resizes and timers go
// to the HostFrame; event handlers are not offered.
class EmbeddedPlugFrame final
    : public vst3::Object<EmbeddedPlugFrame, vst3::IPlugFrame, vst3::IRunLoop> {
  public:
    // One reference, the caller's.
    static EmbeddedPlugFrame* create(std::shared_ptr<vst3_host::HostFrame> frame);

    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) noexcept override;
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler,
                                       vst3::FileDescriptor fd) noexcept override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) noexcept override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler,
                                vst3::TimerInterval milliseconds) noexcept override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) noexcept override;

    vst3_host::HostFrame& frame() const noexcept { return *frame_; }

  private:
    friend class vst3::Object<EmbeddedPlugFrame, vst3::IPlugFrame, vst3::IRunLoop>;
    explicit EmbeddedPlugFrame(std::shared_ptr<vst3_host::HostFrame> frame)
        : frame_(std::move(frame)) {}
    ~EmbeddedPlugFrame() = default;

    const std::shared_ptr<vst3_host::HostFrame> frame_;
};

// The resize handler (Z1 to Z3): the pixel size over the shared scale
// (clamped to 0.5..4) becomes the view size, 360..1600 by 260..1080 points,
// then a repaint is asked for.
void on_editor_resize(vst3_host::EmbeddedShared& shared, std::uint32_t width,
                      std::uint32_t height) noexcept;

// A HostFrame whose resize handler is on_editor_resize over `shared`.
std::shared_ptr<vst3_host::HostFrame> new_host_frame(
    std::shared_ptr<vst3_host::EmbeddedShared> shared);

// Version 1, 48 bytes, `shared` as the user pointer, the four callbacks.
std::unique_ptr<vst3::FrameSurfaceTable> new_frame_surface_table(vst3_host::EmbeddedShared& shared);

// The view size the view's getSize answer gives (O5): physical pixels
// clamped to 360..3840 by 240..2160, then over the scale, 360..1400 by
// 260..960 points.
vst3_host::EmbeddedViewSize initial_view_size(const vst3::ViewRect& rect, float scale) noexcept;

// O1 to O9: the instance's editor view attached in-app, or the reason it
// cannot be.
std::expected<std::shared_ptr<vst3_host::EmbeddedEditor>, vst3_host::HostError>
open_embedded_editor(vst3_host::HostedInstance instance, RepaintWaker waker, float scale);

}  // namespace player
