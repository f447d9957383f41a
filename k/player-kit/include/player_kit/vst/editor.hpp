#pragma once
// The editor host object: what a view's editor thread runs for each frame.
// It readies the editor's context, runs the player's interface under the
// application's mutex, turns each frame's report into edits for the host,
// and decides when an idle editor still needs a frame. It lives on the
// "vidid-editor" thread alone.
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "gui/context.hpp"
#include "player_kit/vst/application.hpp"
#include "player_kit/vst/controller.hpp"
#include "vidid/child/editor.hpp"

namespace player_kit::vst {

// An idle editor draws again after this long without a frame.
inline constexpr std::chrono::milliseconds kEditorIdleRepaint{300};

class PluginEditorHost final : public vidid::ChildEditorApplication {
  public:
    using Clock = std::chrono::steady_clock;
    // `now` reads the clock (replaceable for tests); `opened` is the time
    // the view attached, which counts as the last frame.
    PluginEditorHost(std::shared_ptr<PluginApplication> application,
                     std::shared_ptr<EditChannel> edits, Clock::time_point opened,
                     std::function<Clock::time_point()> now = &Clock::now);

    // Takes the host player's appearance flag out of the context's memory;
    // on the first frame, and whenever such a flag came, readies the
    // interface with it.
    void before_frame(gui::Context& ctx) override;
    // One pass of the player's interface; its report becomes edits unless
    // the pass is run again.
    void frame(gui::Context& ctx) override;
    // While the host plays, the level, meter or host tempo moved since the
    // last question, a level gesture is open, or 300 ms passed since the
    // last frame.
    bool wants_repaint() override;
    // Links are not opened from inside a host.
    void open_link(std::string_view url) override;
    // Ends an open level gesture and takes this editor's repaint callback
    // out of the waker.
    void shut_down() override;

  private:
    std::shared_ptr<PluginApplication> application_;
    std::shared_ptr<EditChannel> edits_;
    std::function<Clock::time_point()> now_;
    Clock::time_point last_frame_;
    EditGesture gesture_;
    bool prepared_ = false;
    // The context this editor registered in the waker, once it did.
    const gui::Context* registered_ = nullptr;
    // The host link's values at the last repaint question.
    float seen_level_;
    float seen_meter_;
    float seen_tempo_;
};

}  // namespace player_kit::vst
