#pragma once
// A floating window: a title bar with a close button, moved by its title
// bar, resized from its bottom-right corner, its contents scrolled
// vertically when taller than the window.
#include <functional>
#include <optional>
#include <string>

#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"

namespace gui {

class Context;
class Ui;

class FloatingWindow {
  public:
    // `open` is the window's open state: the window shows only while it is
    // true, and its close button sets it to false. Null shows it always,
    // without a close button.
    FloatingWindow(std::string title, Id id, Vec2 default_size, bool* open)
        : title_(std::move(title)), id_(id), default_size_(default_size), open_(open) {}

    // Shows the window on its own layer. It first shows centred in the
    // viewport at its default size; its position and size then live in the
    // context's temporary memory under its id. Returns the window's
    // response, none when it is closed.
    std::optional<Response> show(Context& ctx, const std::function<void(Ui&)>& add_contents) const;

  private:
    std::string title_;
    Id id_;
    Vec2 default_size_;
    bool* open_;
};

// The window's rectangle as last stored, if it was shown.
std::optional<Rect> floating_window_rect(Context& ctx, Id id);

}  // namespace gui
