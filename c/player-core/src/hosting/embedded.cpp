/*
 * Opens a plug-in's editor inside the application and ties the lifetimes of the parts it needs.
 * `open_embedded_editor` creates the view, checks that it can draw to a frame surface, sets scale
 * and size, gives it a frame and attaches it to a function table. From then on the plug-in's
 * resize requests go through EmbeddedPlugFrame and HostFrame to `on_editor_resize`, which updates
 * the shared state and asks for a repaint. Setup order matters because the view holds raw pointers
 * to the frame and the table.
 */
#include "player/hosting/embedded.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "base/numeric.hpp"

namespace player {
namespace {

float clamp_scale(float scale) noexcept {
    // A scale that is not a number is taken as 1.
    return std::isnan(scale) ? 1.0f : std::clamp(scale, 0.5f, 4.0f);
}

// Converts physical pixels to logical ones, then limits the result: 980 pixels at scale 2 give
// 490. The scale must already be clamped, which also rules out a division by zero.
std::uint32_t logical(double pixels, float scale, std::uint32_t lo, std::uint32_t hi) noexcept {
    return std::clamp(base::round_sat<std::uint32_t>(pixels / static_cast<double>(scale)), lo, hi);
}

// The editor with the reference to the in-app frame that its view was given;
// the frame goes only after the editor has closed and detached the view.
struct EditorHolder {
    std::unique_ptr<vst3_host::EmbeddedEditor> editor;
    EmbeddedPlugFrame* plug_frame = nullptr;  // one reference, ours

    // A member's own destructor would run only after this body, so the editor is reset by hand
    // first; otherwise the frame would be released while the view could still call it.
    ~EditorHolder() {
        editor.reset();
        if (plug_frame != nullptr) plug_frame->release();
    }
};

}  // namespace

// The caller owns the returned reference and must give it back with `release`.
EmbeddedPlugFrame* EmbeddedPlugFrame::create(std::shared_ptr<vst3_host::HostFrame> frame) {
    return new EmbeddedPlugFrame(std::move(frame));
}

vst3::tresult EmbeddedPlugFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) noexcept {
    return frame_->resize(view, rect);
}

// Only timers are offered to the plug-in; file descriptor events are refused.
vst3::tresult EmbeddedPlugFrame::registerEventHandler(vst3::IEventHandler*,
                                                      vst3::FileDescriptor) noexcept {
    return vst3::kNotImplemented;
}

vst3::tresult EmbeddedPlugFrame::unregisterEventHandler(vst3::IEventHandler*) noexcept {
    return vst3::kNotImplemented;
}

vst3::tresult EmbeddedPlugFrame::registerTimer(vst3::ITimerHandler* handler,
                                               vst3::TimerInterval milliseconds) noexcept {
    return frame_->register_timer(handler, milliseconds);
}

vst3::tresult EmbeddedPlugFrame::unregisterTimer(vst3::ITimerHandler* handler) noexcept {
    return frame_->unregister_timer(handler);
}

// Takes physical pixels and uses the scale in force at the time of the call: 1960 wide at scale 2
// becomes 980.
void on_editor_resize(vst3_host::EmbeddedShared& shared, std::uint32_t width,
                      std::uint32_t height) noexcept {
    const float scale = clamp_scale(shared.content_scale());
    (void)shared.set_view_size(
        {logical(width, scale, 360, 1600), logical(height, scale, 260, 1080)});
    shared.request_repaint();
}

std::shared_ptr<vst3_host::HostFrame> new_host_frame(
    std::shared_ptr<vst3_host::EmbeddedShared> shared) {
    auto frame = std::make_shared<vst3_host::HostFrame>();
    // The handler keeps a strong reference to the shared state, so a late resize still finds it
    // alive. A negative size saturates to 0 and then ends at the minimum size.
    frame->set_resize_handler(
        [shared = std::move(shared)](std::int32_t width, std::int32_t height) {
            on_editor_resize(*shared, base::sat_narrow<std::uint32_t>(width),
                             base::sat_narrow<std::uint32_t>(height));
        });
    return frame;
}

// The table stores a plain pointer to `shared`, so the shared state must outlive it.
std::unique_ptr<vst3::FrameSurfaceTable> new_frame_surface_table(
    vst3_host::EmbeddedShared& shared) {
    return std::make_unique<vst3::FrameSurfaceTable>(vst3::FrameSurfaceTable{
        vst3::FrameSurfaceTable::kVersion, vst3::FrameSurfaceTable::kSize, &shared,
        &vst3_host::embedded_present, &vst3_host::embedded_poll_events,
        &vst3_host::embedded_wait_events, &vst3_host::embedded_set_cursor});
}

// Clamps twice, in physical and then in logical pixels: 980 by 620 at scale 0.5 gives 1960 by
// 1240, cut to 1400 by 960. The saturating subtraction keeps extreme rectangles from overflowing,
// and an inverted one gets the minimum size.
vst3_host::EmbeddedViewSize initial_view_size(const vst3::ViewRect& rect, float scale) noexcept {
    const std::int32_t width = std::clamp(base::sat_sub(rect.right, rect.left), 360, 3840);
    const std::int32_t height = std::clamp(base::sat_sub(rect.bottom, rect.top), 240, 2160);
    const float s = clamp_scale(scale);
    return {logical(width, s, 360, 1400), logical(height, s, 260, 960)};
}

// Returns a handle whose last copy closes the editor. Failures before the attach need no undoing
// beyond the locals' destructors; a failed attach is undone by hand.
std::expected<std::shared_ptr<vst3_host::EmbeddedEditor>, vst3_host::HostError>
open_embedded_editor(vst3_host::HostedInstance instance, RepaintWaker waker, float scale) {
    // O1.
    std::optional<vst3_host::EditorView> view = vst3_host::create_editor_view(instance);
    if (!view) {
        return std::unexpected(
            vst3_host::HostError::editor_unavailable("plugin does not provide an editor view"));
    }
    vst3::IPlugView* plug_view = view->view();

    // O2.
    if (plug_view->isPlatformTypeSupported(kFrameSurfaceType) != vst3::kResultOk) {
        return std::unexpected(vst3_host::HostError::editor_unavailable(
            "plugin does not support in-app TarselFrameSurface embedding"));
    }

    // O3.
    const float content_scale = clamp_scale(scale);
    void* scaling = nullptr;
    if (plug_view->queryInterface(vst3::IPlugViewContentScaleSupport::iid.data(), &scaling) ==
            vst3::kResultOk &&
        scaling != nullptr) {
        auto* support = static_cast<vst3::IPlugViewContentScaleSupport*>(scaling);
        support->setContentScaleFactor(content_scale);
        // A successful `queryInterface` hands over a reference, which has to be returned.
        support->release();
    }

    // O4.
    const vst3_host::RepaintHandle repaint = [waker] { waker.wake(); };
    auto shared = vst3_host::new_embedded_shared(repaint, content_scale);

    // O5.
    vst3::ViewRect rect{0, 0, 980, 620};
    if (plug_view->getSize(&rect) == vst3::kResultOk) {
        (void)shared->set_view_size(initial_view_size(rect, content_scale));
    }

    // O6.
    auto frame = new_host_frame(shared);
    auto holder = std::make_shared<EditorHolder>();
    holder->plug_frame = EmbeddedPlugFrame::create(frame);
    // Set before attaching, so that the view can already ask for a resize or a timer from within
    // `attached`.
    plug_view->setFrame(holder->plug_frame->as<vst3::IPlugFrame>());

    // O7.
    auto table = new_frame_surface_table(*shared);
    const vst3::tresult status = plug_view->attached(table.get(), kFrameSurfaceType);

    // O8.
    if (status != vst3::kResultOk) {
        // The view loses its frame while both frame and table still exist; only then is the table
        // freed. The holder gives back the plug frame reference on return.
        vst3_host::close_plug_frame(*frame);
        plug_view->setFrame(nullptr);
        vst3_host::release_frame_deferred(*frame);
        table.reset();
        return std::unexpected(
            vst3_host::HostError::abi_call(vst3_host::labels::kPlugViewAttachedEmbedded, status));
    }

    // O9.
    auto stop = std::make_shared<vst3_host::EmbeddedStopState>();
    // The timer gets its own copies here, before `stop` and `frame` are moved into the editor.
    std::optional<std::thread> timer = vst3_host::spawn_embedded_timer(stop, repaint, frame);
    holder->editor = std::make_unique<vst3_host::EmbeddedEditor>(
        std::move(*view), std::move(shared), std::move(frame), std::move(stop), std::move(table),
        std::move(timer));
    vst3_host::EmbeddedEditor* editor = holder->editor.get();
    // Aliasing pointer: it points at the editor but owns the holder, so dropping the last copy
    // runs the holder's destructor and its close order.
    return std::shared_ptr<vst3_host::EmbeddedEditor>(std::move(holder), editor);
}

}  // namespace player
