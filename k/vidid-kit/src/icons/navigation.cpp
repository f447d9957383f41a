// Navigation icons: home, search, chevrons, arrows, dots, grips, window moves.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

// Paints one icon as a few strokes and dots and returns true, or paints nothing and returns false
// when the kind belongs to another family. paint_icon tries the families in turn and stops at the
// first true, so a false here must mean that nothing was drawn. Coordinates lie on a grid 20 units
// wide with y growing downwards, and the box turns them into pixels, so the same numbers serve any
// icon size. Left and right variants are mirrored about x = 10, so a change to one side needs the
// same change on the other.
bool paint_icons_navigation(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    // The raw byte may match no enumerator listed here; it then lands in default.
    switch (static_cast<IconKind>(kind)) {
        case Home:
            line(b, {{3, 9.2f}, {10, 3}, {17, 9.2f}});
            // The walls start at y = 8, a little under the roof line, which passes x = 5 at about
            // 7.43. The stroke is 1.42 units wide, so the two still touch. The notch from 8.6 to
            // 11.4 is the door.
            line(b, {{5, 8},
                     {5, 16.8f},
                     {8.6f, 16.8f},
                     {8.6f, 12},
                     {11.4f, 12},
                     {11.4f, 16.8f},
                     {15, 16.8f},
                     {15, 8}});
            break;
        case Search:
            ring(b, 8.6f, 8.6f, 5.1f);
            // The handle starts 3.7 units right of and below the centre, about 5.23 away, so it
            // begins on the stroke of the ring with radius 5.1.
            bar(b, 12.3f, 12.3f, 17, 17);
            break;
        case ChevronLeft:
            // The tip is 5 units from the ends across and 5 down, which gives 45 degree arms.
            line(b, {{12.2f, 5}, {7.2f, 10}, {12.2f, 15}});
            break;
        case ChevronRight:
            line(b, {{7.8f, 5}, {12.8f, 10}, {7.8f, 15}});
            break;
        case ChevronUp:
            line(b, {{5, 12.2f}, {10, 7.2f}, {15, 12.2f}});
            break;
        case ChevronDown:
            line(b, {{5, 7.8f}, {10, 12.8f}, {15, 7.8f}});
            break;
        case DoubleChevronLeft:
            // The two tips, at 5 and 10.5, are 5.5 units apart.
            line(b, {{10, 5}, {5, 10}, {10, 15}});
            line(b, {{15.5f, 5}, {10.5f, 10}, {15.5f, 15}});
            break;
        case DoubleChevronRight:
            line(b, {{4.5f, 5}, {9.5f, 10}, {4.5f, 15}});
            line(b, {{10, 5}, {15, 10}, {10, 15}});
            break;
        case ChevronsUpDown:
            line(b, {{6, 7.6f}, {10, 3.6f}, {14, 7.6f}});
            line(b, {{6, 12.4f}, {10, 16.4f}, {14, 12.4f}});
            break;
        case ArrowLeft:
            // The shaft ends exactly on the tip of the head; move both together or the arrow comes
            // apart.
            bar(b, 16.5f, 10, 3.8f, 10);
            line(b, {{8.6f, 5.2f}, {3.8f, 10}, {8.6f, 14.8f}});
            break;
        case ArrowRight:
            bar(b, 3.5f, 10, 16.2f, 10);
            line(b, {{11.4f, 5.2f}, {16.2f, 10}, {11.4f, 14.8f}});
            break;
        case ArrowUp:
            bar(b, 10, 16.5f, 10, 3.8f);
            line(b, {{5.2f, 8.6f}, {10, 3.8f}, {14.8f, 8.6f}});
            break;
        case ArrowDown:
            bar(b, 10, 3.5f, 10, 16.2f);
            line(b, {{5.2f, 11.4f}, {10, 16.2f}, {14.8f, 11.4f}});
            break;
        case ArrowUpRight:
            bar(b, 5, 15, 15, 5);
            line(b, {{7.5f, 5}, {15, 5}, {15, 12.5f}});
            break;
        case ArrowDownLeft:
            bar(b, 15, 5, 5, 15);
            line(b, {{5, 7.5f}, {5, 15}, {12.5f, 15}});
            break;
        case CornerDownRight:
            // The elbow has its own larger corner radius. At a right angle the rounding begins one
            // radius from the corner, so the bend runs from (5, 10.5) to (7, 12.5).
            line(b, {{5, 3.5f}, {5, 12.5f}, {15.6f, 12.5f}}, 2.0f);
            line(b, {{11.6f, 8.5f}, {15.6f, 12.5f}, {11.6f, 16.5f}});
            break;
        case CornerUpLeft:
            line(b, {{15, 16.5f}, {15, 7.5f}, {4.4f, 7.5f}}, 2.0f);
            line(b, {{8.4f, 3.5f}, {4.4f, 7.5f}, {8.4f, 11.5f}});
            break;
        case ExternalLink:
            // The open line stops at (9, 4.5) and (15.5, 11), which leaves the top right corner
            // free for the arrow tip at (15.5, 4.5).
            line(b, {{9, 4.5f}, {4.5f, 4.5f}, {4.5f, 15.5f}, {15.5f, 15.5f}, {15.5f, 11}}, 1.2f);
            bar(b, 9.5f, 10.5f, 15.5f, 4.5f);
            line(b, {{11, 4.5f}, {15.5f, 4.5f}, {15.5f, 9}});
            break;
        case DotsHorizontal:
            dot(b, 5, 10, 1.25f);
            dot(b, 10, 10, 1.25f);
            dot(b, 15, 10, 1.25f);
            break;
        case DotsVertical:
            dot(b, 10, 5, 1.25f);
            dot(b, 10, 10, 1.25f);
            dot(b, 10, 15, 1.25f);
            break;
        case Move:
            bar(b, 10, 3, 10, 17);
            bar(b, 3, 10, 17, 10);
            line(b, {{7.8f, 5.2f}, {10, 3}, {12.2f, 5.2f}});
            line(b, {{7.8f, 14.8f}, {10, 17}, {12.2f, 14.8f}});
            line(b, {{5.2f, 7.8f}, {3, 10}, {5.2f, 12.2f}});
            line(b, {{14.8f, 7.8f}, {17, 10}, {14.8f, 12.2f}});
            break;
        case GripVertical:
            // Two columns, 2.5 units either side of the middle, in three rows.
            for (const float y : {5.0f, 10.0f, 15.0f}) {
                dot(b, 7.5f, y, 1.2f);
                dot(b, 12.5f, y, 1.2f);
            }
            break;
        case GripHorizontal:
            for (const float x : {5.0f, 10.0f, 15.0f}) {
                dot(b, x, 7.5f, 1.2f);
                dot(b, x, 12.5f, 1.2f);
            }
            break;
        case Expand:
            // Both arrows point outwards, and the middle between (8.8, 11.2) and (11.2, 8.8) stays
            // empty.
            bar(b, 11.2f, 8.8f, 16, 4);
            line(b, {{11.2f, 4}, {16, 4}, {16, 8.8f}});
            bar(b, 8.8f, 11.2f, 4, 16);
            line(b, {{4, 11.2f}, {4, 16}, {8.8f, 16}});
            break;
        case Shrink:
            // Here the heads sit on the inner ends of the bars, so the arrows point at the centre.
            bar(b, 16.5f, 3.5f, 11.5f, 8.5f);
            line(b, {{11.5f, 4.2f}, {11.5f, 8.5f}, {15.8f, 8.5f}});
            bar(b, 3.5f, 16.5f, 8.5f, 11.5f);
            line(b, {{4.2f, 11.5f}, {8.5f, 11.5f}, {8.5f, 15.8f}});
            break;
        case FullScreen:
            line(b, {{3.5f, 7.5f}, {3.5f, 3.5f}, {7.5f, 3.5f}});
            line(b, {{12.5f, 3.5f}, {16.5f, 3.5f}, {16.5f, 7.5f}});
            line(b, {{16.5f, 12.5f}, {16.5f, 16.5f}, {12.5f, 16.5f}});
            line(b, {{7.5f, 16.5f}, {3.5f, 16.5f}, {3.5f, 12.5f}});
            break;
        case Squares:
            frame(b, 3.5f, 3.5f, 12.5f, 12.5f, 1.4f);
            frame(b, 7.5f, 7.5f, 16.5f, 16.5f, 1.4f);
            break;
        case SignIn:
            line(b, {{11, 3.5f}, {15.5f, 3.5f}, {15.5f, 16.5f}, {11, 16.5f}}, 1.2f);
            // The shaft ends at 11.8, just past the open side of the door at 11 and short of its
            // back at 15.5.
            bar(b, 3.5f, 10, 11.8f, 10);
            line(b, {{8.4f, 6.6f}, {11.8f, 10}, {8.4f, 13.4f}});
            break;
        case SignOut:
            line(b, {{9, 3.5f}, {4.5f, 3.5f}, {4.5f, 16.5f}, {9, 16.5f}}, 1.2f);
            bar(b, 8.5f, 10, 16.5f, 10);
            line(b, {{13.1f, 6.6f}, {16.5f, 10}, {13.1f, 13.4f}});
            break;
        case Compass:
            ring(b, 10, 10, 7.2f);
            // A narrow diamond centred on (10, 10): about 8.5 units along its long diagonal and
            // 3.4 across.
            fill(b, {{13, 7}, {11.2f, 11.2f}, {7, 13}, {8.8f, 8.8f}}, 0.3f);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
