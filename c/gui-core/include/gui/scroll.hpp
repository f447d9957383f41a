#pragma once
// A scroll area: a viewport onto contents that may be larger than it,
// scrolled by the wheel and by dragging the style's scroll bars.
#include <functional>
#include <optional>

#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"

namespace gui {

class Context;
class Ui;

// What one showing of a scroll area found.
struct ScrollAreaOutput {
    // The whole area, sensed for hover.
    Response response;
    // Where the contents are seen (the area less nothing: the bars float above).
    Rect inner_rect;
    // The size the contents took in this pass.
    Vec2 content_size;
    // How far the contents are scrolled (0 at the start, positive scrolls right and down).
    Vec2 offset;
};

class ScrollArea {
  public:
    ScrollArea(Id id, bool horizontal, bool vertical)
        : id_(id), horizontal_(horizontal), vertical_(vertical) {}

    // Takes all the room the ui has left. The contents get a ui the size of
    // that room moved by the offset, clipped to it; they may grow beyond it
    // in the scrolled directions. The offset lives in the context's temporary
    // memory under the id and is kept within 0 .. content - room.
    ScrollAreaOutput show(Ui& ui, const std::function<void(Ui&)>& add_contents) const;

  private:
    Id id_;
    bool horizontal_;
    bool vertical_;
};

// Points one wheel line scrolls.
inline constexpr float kWheelLinePoints = 40.0f;

// The stored offset of a scroll area, if it was shown.
std::optional<Vec2> scroll_offset(Context& ctx, Id id);

}  // namespace gui
