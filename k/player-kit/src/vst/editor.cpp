/*
 * Runs the player's interface inside a plug-in editor window and passes its edits to the edit
 * channel. before_frame prepares the interface on the first frame and again when the host sends a
 * theme flag; frame then builds it under the application mutex and reports edits once the lock is
 * gone. Between frames wants_repaint compares the shared output values with those last seen.
 * shut_down must run while the context given to before_frame still exists, because a pointer to it
 * is kept.
 */
#include "player_kit/vst/editor.hpp"

#include <utility>

#include "base/numeric.hpp"
#include "gui/id.hpp"
#include "player_kit/vst/surface.hpp"

namespace player_kit::vst {

// The seen values are read through the member application_, as the argument has been moved from by
// then; application_ must stay declared before them.
PluginEditorHost::PluginEditorHost(std::shared_ptr<PluginApplication> application,
                                   std::shared_ptr<EditChannel> edits, Clock::time_point opened,
                                   std::function<Clock::time_point()> now)
    : application_(std::move(application)),
      edits_(std::move(edits)),
      now_(std::move(now)),
      last_frame_(opened),
      seen_level_(application_->host_link->target_gain.load(std::memory_order_relaxed)),
      seen_meter_(application_->host_link->meter_level.load(std::memory_order_relaxed)),
      seen_tempo_(application_->host_link->host_tempo.load(std::memory_order_relaxed)) {}

void PluginEditorHost::before_frame(gui::Context& ctx) {
    const gui::Id key = gui::Id::from_text(kHostFinishKey);
    // Taken out, so that the flag is applied once and the player's own
    // theme toggle holds on the next frames.
    const std::optional<bool> dark = ctx.memory().get_temp<bool>(key);
    if (dark) ctx.memory().remove_temp<bool>(key);
    if (prepared_ && !dark) return;
    auto guard = application_->mutex.lock();
    // A failed lock leaves prepared_ false, so the next frame tries the preparation again.
    if (!guard) return;
    // kAppearanceNone occurs only on the first preparation, since later calls without a flag have
    // already returned.
    const std::uint8_t appearance = !dark   ? kAppearanceNone
                                    : *dark ? kAppearanceDark
                                            : kAppearanceLight;
    // Noted first: a fault after the registration still lets shut down
    // take the callback out.
    if (!prepared_) registered_ = &ctx;
    prepare_interface(*application_, ctx, !prepared_, appearance);
    prepared_ = true;
}

void PluginEditorHost::frame(gui::Context& ctx) {
    // Noted before the lock, so the idle interval also counts from a frame that could not get it.
    last_frame_ = now_();
    InterfaceFrameReport report;
    {
        auto guard = application_->mutex.lock();
        if (!guard) return;
        report = interface_frame(*application_, ctx);
    }
    report_frame_edits(*edits_, gesture_, report, ctx.will_discard(),
                       ctx.input().button_down(gui::PointerButton::Primary));
}

bool PluginEditorHost::wants_repaint() {
    const player::SharedOutputState& link = *application_->host_link;
    const float level = link.target_gain.load(std::memory_order_relaxed);
    const float meter = link.meter_level.load(std::memory_order_relaxed);
    const float tempo = link.host_tempo.load(std::memory_order_relaxed);
    const bool moved = !base::same_bits(level, seen_level_) ||
                       !base::same_bits(meter, seen_meter_) || !base::same_bits(tempo, seen_tempo_);
    // Stored before the decision, so one change asks for one repaint and not for one on each later
    // call.
    seen_level_ = level;
    seen_meter_ = meter;
    seen_tempo_ = tempo;
    if (link.playing.load(std::memory_order_relaxed) != 0 || moved || gesture_.open) return true;
    return now_() - last_frame_ >= kEditorIdleRepaint;
}

void PluginEditorHost::open_link(std::string_view) {}

void PluginEditorHost::shut_down() {
    // Comes before the early return, so an open gesture is ended even if no interface was ever
    // registered.
    end_open_gesture(*edits_, gesture_);
    if (registered_ == nullptr) return;
    // Also on a poisoned mutex: the callback must not outlive the context.
    auto guard = application_->mutex.lock_anyway();
    release_interface(*application_, *registered_);
    registered_ = nullptr;
}

}  // namespace player_kit::vst
