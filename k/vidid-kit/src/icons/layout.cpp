// Layout icons: panels, splits, lists, boards, zoom, pins.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// The window frame that the panel icons divide.
void window(const IconBox& b) {
    // Dividers in the cases below end on these edges, x 3 and 17, y 4 and 16. They are written out
    // there again, so a change of size must be carried through each case.
    frame(b, 3, 4, 17, 16, 2.0f);
}

// A search lens, shared by the zoom icons.
void lens(const IconBox& b) {
    ring(b, 8.6f, 8.6f, 5.1f);
    // The handle starts about 5.23 from the centre of the lens, just beyond its size of 5.1, so it
    // meets the rim without entering the glass.
    bar(b, 12.3f, 12.3f, 17, 17);
}

// A push pin standing on its needle.
void push_pin(const IconBox& b) {
    // The outline mirrors about x 10, where the needle stands: paired points such as 7.6 and 12.4
    // add up to 20.
    loop(b, {{7.2f, 3.2f},
             {12.8f, 3.2f},
             {12, 4.4f},
             {12.4f, 9.6f},
             {14.8f, 12.2f},
             {5.2f, 12.2f},
             {7.6f, 9.6f},
             {8, 4.4f}});
    bar(b, 10, 12.2f, 10, 17);
}

}  // namespace

// The result says whether the kind belongs to this group; for a kind from elsewhere it is false
// and no primitive has been called.
bool paint_icons_layout(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Grid:
            // Four cells of 5.3 with a gap of 2.4 between them, which together fill 3.5 to 16.5.
            frame(b, 3.5f, 3.5f, 8.8f, 8.8f, 1.2f);
            frame(b, 11.2f, 3.5f, 16.5f, 8.8f, 1.2f);
            frame(b, 3.5f, 11.2f, 8.8f, 16.5f, 1.2f);
            frame(b, 11.2f, 11.2f, 16.5f, 16.5f, 1.2f);
            break;
        case SidebarLeft:
            window(b);
            bar(b, 8, 4, 8, 16);
            break;
        case SidebarRight:
            window(b);
            bar(b, 12, 4, 12, 16);
            break;
        case PanelTop:
            window(b);
            bar(b, 3, 8, 17, 8);
            break;
        case PanelBottom:
            window(b);
            bar(b, 3, 12, 17, 12);
            break;
        case SplitHorizontal:
            // The divider stands upright and the arrows point left and right, away from it. Their
            // shafts start 2.4 from the divider to keep it distinct.
            bar(b, 10, 3, 10, 17);
            bar(b, 3.3f, 10, 7.6f, 10);
            line(b, {{5.8f, 7.5f}, {3.3f, 10}, {5.8f, 12.5f}});
            bar(b, 12.4f, 10, 16.7f, 10);
            line(b, {{14.2f, 7.5f}, {16.7f, 10}, {14.2f, 12.5f}});
            break;
        case SplitVertical:
            // SplitHorizontal with x and y swapped in every point.
            bar(b, 3, 10, 17, 10);
            bar(b, 10, 3.3f, 10, 7.6f);
            line(b, {{7.5f, 5.8f}, {10, 3.3f}, {12.5f, 5.8f}});
            bar(b, 10, 12.4f, 10, 16.7f);
            line(b, {{7.5f, 14.2f}, {10, 16.7f}, {12.5f, 14.2f}});
            break;
        case Columns:
            window(b);
            // Thirds of the window's width: 3 + 14 / 3 is 7.67 and 3 + 28 / 3 is 12.33.
            bar(b, 7.67f, 4, 7.67f, 16);
            bar(b, 12.33f, 4, 12.33f, 16);
            break;
        case Rows:
            // Three rows of 3.5 with gaps of 1.25 add up to the 13 units between 3.5 and 16.5.
            frame(b, 3.5f, 3.5f, 16.5f, 7, 1.0f);
            frame(b, 3.5f, 8.25f, 16.5f, 11.75f, 1.0f);
            frame(b, 3.5f, 13, 16.5f, 16.5f, 1.0f);
            break;
        case List:
            for (const float y : {5.5f, 10.0f, 14.5f}) {
                dot(b, 4.5f, y, 1.0f);
                bar(b, 8, y, 16, y);
            }
            break;
        case ListTree:
            dot(b, 4.6f, 4.6f, 1.1f);
            bar(b, 7.6f, 4.6f, 16.5f, 4.6f);
            // The trunk starts below the root's dot and bends into the branch of the last child,
            // so it does not run on past it. The first child needs only the separate branch at y
            // 10.2.
            line(b, {{4.6f, 7.4f}, {4.6f, 15}, {8.2f, 15}}, 1.2f);
            bar(b, 4.6f, 10.2f, 8.2f, 10.2f);
            bar(b, 10.8f, 10.2f, 16.5f, 10.2f);
            bar(b, 10.8f, 15, 16.5f, 15);
            break;
        case Board:
            frame(b, 3, 3.5f, 6.8f, 15, 1.0f);
            frame(b, 8.1f, 3.5f, 11.9f, 11, 1.0f);
            frame(b, 13.2f, 3.5f, 17, 13.5f, 1.0f);
            break;
        case Table:
            window(b);
            bar(b, 3, 8, 17, 8);
            bar(b, 3, 12, 17, 12);
            // Starts at y 8 instead of the window's top, which keeps the header row undivided.
            bar(b, 8, 8, 8, 16);
            break;
        case Layers:
            loop(b, {{10, 3}, {17, 6.8f}, {10, 10.6f}, {3, 6.8f}});
            // Only the lower edges of the two sheets underneath are drawn, as the upper ones would
            // be hidden. Both drop by 3.8, like the diamond, so the edges stay parallel.
            line(b, {{3, 10.2f}, {10, 14}, {17, 10.2f}});
            line(b, {{3, 13.4f}, {10, 17.2f}, {17, 13.4f}});
            break;
        case ZoomIn:
            lens(b);
            bar(b, 8.6f, 6.3f, 8.6f, 10.9f);
            bar(b, 6.3f, 8.6f, 10.9f, 8.6f);
            break;
        case ZoomOut:
            lens(b);
            bar(b, 6.3f, 8.6f, 10.9f, 8.6f);
            break;
        case Crosshair:
            ring(b, 10, 10, 5.6f);
            // The ticks cross the ring: its top is at 10 - 5.6 = 4.4, and this one runs from 2.6
            // to 6. The space around the centre dot stays free.
            bar(b, 10, 2.6f, 10, 6);
            bar(b, 10, 14, 10, 17.4f);
            bar(b, 2.6f, 10, 6, 10);
            bar(b, 14, 10, 17.4f, 10);
            dot(b, 10, 10, 1.0f);
            break;
        case Pin:
            push_pin(b);
            break;
        case PinOff:
            push_pin(b);
            bar(b, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case AppWindow:
            window(b);
            bar(b, 3, 7.5f, 17, 7.5f);
            // The dots sit at y 5.75, halfway between the window's top at 4 and the title line at
            // 7.5.
            dot(b, 5.4f, 5.75f, 0.8f);
            dot(b, 7.6f, 5.75f, 0.8f);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
