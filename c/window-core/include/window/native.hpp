#pragma once
#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/context.hpp"
#include "gui/window_options.hpp"

namespace window {

// The application a native window runs: per frame a logic step (before the
// toolkit's passes) and a drawing step (once per pass).
class App {
  public:
    virtual ~App() = default;
    virtual void logic(gui::Context& ctx) { (void)ctx; }
    virtual void ui(gui::Context& ctx) = 0;
    // The colour under everything, premultiplied, components 0..1.
    virtual std::array<float, 4> clear_color() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

// Called once with the context, before the first frame; an error text ends
// the run with that text.
using AppCreator =
    std::function<std::expected<std::unique_ptr<App>, std::string>(gui::Context& ctx)>;

// Opens the window, runs frames until it is closed and returns; a start or
// run failure comes back as its text. Frames run only when input arrives or
// a repaint is due. With `persist_window`, the persisted interface memory and
// the window geometry are restored from the application's state file at start
// and written every 30 seconds and on exit.
std::expected<void, std::string> run_native(std::string_view app_name,
                                            const gui::WindowOptions& options,
                                            const AppCreator& creator);

}  // namespace window
