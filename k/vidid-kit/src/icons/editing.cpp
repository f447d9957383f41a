// Editing icons: signs, undo and redo, copies, tools, boxes, sorting,
// alignment, text and colour.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// The box is centred on (10, 10), so the signs inside it use that point as their middle.
void square(const IconBox& b) {
    frame(b, 3.5f, 3.5f, 16.5f, 16.5f, 2.2f);
}

// The front sheet is a whole frame, while the rear one is an open line that stops at 5, short of
// the front edge at 7.5. A full rear frame would show through, because neither sheet is filled.
void copy_sheets(const IconBox& b) {
    frame(b, 7.5f, 7.5f, 16.5f, 16.5f, 1.8f);
    line(b, {{5, 12.5f}, {3.5f, 12.5f}, {3.5f, 3.5f}, {12.5f, 3.5f}, {12.5f, 5}}, 1.2f);
}

}  // namespace

// The cast accepts any byte; values without a case here reach the default, which draws nothing and
// reports false.
bool paint_icons_editing(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Plus:
            bar(b, 10, 4, 10, 16);
            bar(b, 4, 10, 16, 10);
            break;
        case Minus:
            bar(b, 4, 10, 16, 10);
            break;
        case Close:
            bar(b, 5, 5, 15, 15);
            bar(b, 15, 5, 5, 15);
            break;
        case Undo: {
            Shape s;
            // The arc from -90 to 90 bulges to the right, joining the upper run at (12, 7.8) to
            // the lower one at (12, 15.4). The path begins at (3.8, 7.8), which is also the tip of
            // the arrow head drawn next.
            s.to(3.8f, 7.8f).to(12, 7.8f).arc(12, 11.6f, 3.8f, -90, 90, 10).to(8.4f, 15.4f);
            s.line(b);
            line(b, {{7.4f, 4.2f}, {3.8f, 7.8f}, {7.4f, 11.4f}});
            break;
        }
        case Redo: {
            Shape s;
            // Undo mirrored with x replaced by 20 - x. The arc must fall from 270 to 90 so that it
            // passes through 180, the left side; starting it at -90 would bulge to the right, into
            // the icon.
            s.to(16.2f, 7.8f).to(8, 7.8f).arc(8, 11.6f, 3.8f, 270, 90, 10).to(11.6f, 15.4f);
            s.line(b);
            line(b, {{12.6f, 4.2f}, {16.2f, 7.8f}, {12.6f, 11.4f}});
            break;
        }
        case Copy:
            copy_sheets(b);
            break;
        case Duplicate:
            copy_sheets(b);
            // The plus is centred on (12, 12), the middle of the front sheet, not the middle of
            // the icon.
            bar(b, 12, 9.9f, 12, 14.1f);
            bar(b, 9.9f, 12, 14.1f, 12);
            break;
        case Trash:
            bar(b, 3.5f, 5.5f, 16.5f, 5.5f);
            line(b, {{7.8f, 5.5f}, {7.8f, 3}, {12.2f, 3}, {12.2f, 5.5f}});
            // The bin is left open at the top, with both ends on the lid line at y 5.5, so the lid
            // closes it.
            line(b, {{5, 5.5f}, {6, 17}, {14, 17}, {15, 5.5f}}, 0.9f);
            bar(b, 8.6f, 8.8f, 8.6f, 13.8f);
            bar(b, 11.4f, 8.8f, 11.4f, 13.8f);
            break;
        case Pencil:
            loop(b, {{13.2f, 3.2f}, {16.8f, 6.8f}, {7, 16.6f}, {3.2f, 16.8f}, {3.4f, 13}});
            // Marks off the end of the pencil. Both ends lie on its long sides, where x + y is
            // 16.4 and 23.6, so moving the outline means recomputing them.
            bar(b, 11.2f, 5.2f, 14.8f, 8.8f);
            break;
        case Scissors:
            ring(b, 6, 14, 2.3f);
            ring(b, 14, 14, 2.3f);
            // Each blade starts at the rim of its ring: (7.4, 12.2) is about 2.28 from the centre
            // (6, 14), against a ring size of 2.3. The blades then cross on x 10.
            bar(b, 7.4f, 12.2f, 14.6f, 3.4f);
            bar(b, 12.6f, 12.2f, 5.4f, 3.4f);
            break;
        case Eraser:
            loop(b, {{11.8f, 3.4f}, {16.8f, 8.4f}, {10, 15.2f}, {6.4f, 15.2f}, {3.2f, 12}});
            // The band across the rubber ends on the two long sides, where x + y is 15.2 and 25.2.
            bar(b, 7.6f, 7.6f, 12.6f, 12.6f);
            bar(b, 10.6f, 16.8f, 16.8f, 16.8f);
            break;
        case MagicWand:
            bar(b, 3.5f, 16.5f, 11.5f, 8.5f, 1.6f);
            bar(b, 14, 3, 14, 8);
            bar(b, 11.5f, 5.5f, 16.5f, 5.5f);
            dot(b, 7, 4.5f, 0.8f);
            dot(b, 16, 11.5f, 0.8f);
            break;
        case Die:
            frame(b, 3.5f, 3.5f, 16.5f, 16.5f, 2.6f);
            dot(b, 7, 7, 1.15f);
            dot(b, 13, 7, 1.15f);
            dot(b, 10, 10, 1.15f);
            dot(b, 7, 13, 1.15f);
            dot(b, 13, 13, 1.15f);
            break;
        case SplitBox:
            square(b);
            // Three dashes, each 1.4 long with gaps of 2.5, form a broken divider whose middle
            // dash is centred on y 10.
            bar(b, 10, 5.4f, 10, 6.8f);
            bar(b, 10, 9.3f, 10, 10.7f);
            bar(b, 10, 13.2f, 10, 14.6f);
            break;
        case CollapseBox:
            square(b);
            line(b, {{6.2f, 7.4f}, {8.8f, 10}, {6.2f, 12.6f}});
            line(b, {{13.8f, 7.4f}, {11.2f, 10}, {13.8f, 12.6f}});
            break;
        case BoxPlus:
            square(b);
            bar(b, 10, 6.8f, 10, 13.2f);
            bar(b, 6.8f, 10, 13.2f, 10);
            break;
        case BoxMinus:
            square(b);
            bar(b, 6.8f, 10, 13.2f, 10);
            break;
        case Funnel:
            loop(b, {{3, 4}, {17, 4}, {11.6f, 10.4f}, {11.6f, 15.6f}, {8.4f, 17}, {8.4f, 10.4f}});
            break;
        case Sort:
            bar(b, 7, 16, 7, 4);
            line(b, {{4, 7}, {7, 4}, {10, 7}});
            bar(b, 13, 4, 13, 16);
            line(b, {{10, 13}, {13, 16}, {16, 13}});
            break;
        case Refresh:
            arc(b, 12, 10, 10, 6, 200, 340);
            // The corner of the head sits on the end of the arc: at 340 degrees, 10 + 6 cos gives
            // 15.64 and 10 + 6 sin gives 7.95. A new radius or end angle needs new head points.
            line(b, {{15.9f, 4.1f}, {15.64f, 7.95f}, {11.8f, 7.6f}});
            // The lower half is the upper one turned by 180 degrees about (10, 10), so every head
            // point (x, y) becomes (20 - x, 20 - y).
            arc(b, 12, 10, 10, 6, 20, 160);
            line(b, {{4.1f, 15.9f}, {4.36f, 12.05f}, {8.2f, 12.4f}});
            break;
        case AlignLeft:
            bar(b, 3.5f, 4.5f, 16.5f, 4.5f);
            // The four rows are spread evenly from 4.5 to 15.5, 11 / 3 or about 3.67 apart.
            // AlignCenter and AlignRight use the same heights, so only the short rows shift
            // between the three.
            bar(b, 3.5f, 8.17f, 12, 8.17f);
            bar(b, 3.5f, 11.83f, 16.5f, 11.83f);
            bar(b, 3.5f, 15.5f, 10, 15.5f);
            break;
        case AlignCenter:
            bar(b, 3.5f, 4.5f, 16.5f, 4.5f);
            bar(b, 6, 8.17f, 14, 8.17f);
            bar(b, 3.5f, 11.83f, 16.5f, 11.83f);
            bar(b, 7, 15.5f, 13, 15.5f);
            break;
        case AlignRight:
            bar(b, 3.5f, 4.5f, 16.5f, 4.5f);
            bar(b, 8, 8.17f, 16.5f, 8.17f);
            bar(b, 3.5f, 11.83f, 16.5f, 11.83f);
            bar(b, 10, 15.5f, 16.5f, 15.5f);
            break;
        case Text:
            line(b, {{4.5f, 6.2f}, {4.5f, 4}, {15.5f, 4}, {15.5f, 6.2f}});
            bar(b, 10, 4, 10, 16);
            bar(b, 7.5f, 16, 12.5f, 16);
            break;
        case Palette: {
            Shape s;
            // The arc covers the rim from (13.6, 16.24) round to 350 degrees, and the two curves
            // cut the notch and lead back to the start. The arc has to come first, because bez
            // begins at the last point stored.
            s.arc(10, 10, 7.2f, 60, 350, 20)
                .bez({17.4f, 11.4f}, {13.6f, 10.8f}, {13, 13.2f})
                .bez({12.6f, 14.8f}, {14.6f, 15.4f}, {13.6f, 16.24f});
            s.loop(b, kClosed);
            dot(b, 6.4f, 11, 1.1f);
            dot(b, 7.8f, 6.8f, 1.1f);
            dot(b, 12.2f, 6.2f, 1.1f);
            break;
        }
        case Drop: {
            Shape s;
            // The sides touch the circle as tangents. The tip is 9.4 above the centre and the
            // radius is 5, so the contact points lie acos(5 / 9.4), about 57.9 degrees, either
            // side of straight up: -32.1 and 212.1.
            s.to(10, 2.8f).arc(10, 12.2f, 5, -32.1f, 212.1f, 18);
            s.loop(b, kClosed);
            break;
        }
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
