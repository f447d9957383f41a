// File icons: folders, documents, transfers, clipboards, links, bookmark.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

void folder(const IconBox& b) {
    loop(b, {{3, 4.5f}, {7.8f, 4.5f}, {9.6f, 6.5f}, {17, 6.5f}, {17, 15.5f}, {3, 15.5f}}, 0.9f);
}

// A sheet with its top right corner folded.
void sheet(const IconBox& b) {
    // The outline cuts the corner diagonally, 3.9 in each direction. The second stroke shares both
    // ends of that cut and turns at (11.6, 6.7), which completes the folded triangle; the two
    // calls must keep these points equal.
    loop(b, {{4.5f, 2.8f}, {11.6f, 2.8f}, {15.5f, 6.7f}, {15.5f, 17.2f}, {4.5f, 17.2f}}, 0.9f);
    line(b, {{11.6f, 2.8f}, {11.6f, 6.7f}, {15.5f, 6.7f}});
}

// Open at the top, so that the arrow of Download or Upload can stand in it.
void tray(const IconBox& b) {
    line(b, {{3.5f, 12.5f}, {3.5f, 16.5f}, {16.5f, 16.5f}, {16.5f, 12.5f}}, 0.9f);
}

void clipboard(const IconBox& b) {
    frame(b, 4.5f, 4.5f, 15.5f, 17.2f, 1.6f);
    // The clip straddles the board's top edge at y 4.5, reaching from 2.8 to 6.
    frame(b, 7.5f, 2.8f, 12.5f, 6, 1.0f);
}

// A chain link: a stadium of half length `half` and end radius `r` whose
// axis rises to the right at 45 degrees.
void link_loop(const IconBox& b, float cx, float cy, float half, float r) {
    // Splits the half length equally over x and y, as cos 45 is 0.7071. A half of 2.2 gives 1.56,
    // so the end centres lie that far right and up, and left and down, of (cx, cy).
    const float d = half * 0.70710678f;
    Shape s;
    // The first arc is the upper right cap and the second the lower left one. Each ends at the
    // angle where the other begins (225 is the same direction as -135), so the joining edge and
    // the closing edge become the straight sides.
    s.arc(cx + d, cy - d, r, -135, 45, 10).arc(cx - d, cy + d, r, 45, 225, 10);
    s.loop(b);
}

}  // namespace

// Draws the kind and returns true, or returns false with nothing drawn if the group has no such
// kind. The helpers go first in their cases, followed by the marks that tell the variants apart.
bool paint_icons_files(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Folder:
            folder(b);
            break;
        case FolderOpen:
            // The back of the folder stays open: it ends on the front panel's top edge at (15, 9)
            // instead of running on behind the panel.
            line(b, {{3, 15.5f}, {3, 4.5f}, {7.8f, 4.5f}, {9.6f, 6.5f}, {15, 6.5f}, {15, 9}}, 0.9f);
            loop(b, {{3, 15.5f}, {5.5f, 9}, {17.5f, 9}, {14.8f, 15.5f}}, 0.6f);
            break;
        case FolderPlus:
            folder(b);
            bar(b, 10, 8.8f, 10, 13.4f);
            bar(b, 7.7f, 11.1f, 12.3f, 11.1f);
            break;
        case File:
            sheet(b);
            break;
        case FileText:
            sheet(b);
            // The first row stops at 9.4 because the fold begins at x 11.6 and reaches down to y
            // 6.7; the rows below have the wider space.
            bar(b, 7.4f, 7, 9.4f, 7);
            bar(b, 7.4f, 10.4f, 12.6f, 10.4f);
            bar(b, 7.4f, 13.6f, 12.6f, 13.6f);
            break;
        case FilePlus:
            sheet(b);
            bar(b, 10, 9.2f, 10, 14.4f);
            bar(b, 7.4f, 11.8f, 12.6f, 11.8f);
            break;
        case FileCode:
            sheet(b);
            line(b, {{8.4f, 9.6f}, {6.6f, 11.8f}, {8.4f, 14}});
            line(b, {{11.6f, 9.6f}, {13.4f, 11.8f}, {11.6f, 14}});
            break;
        case FileAudio:
            sheet(b);
            ring(b, 8.4f, 13.8f, 1.5f);
            // The stem rises from x 9.9, the right side of the note head: centre 8.4 plus its size
            // 1.5.
            line(b, {{9.9f, 13.8f}, {9.9f, 8.6f}, {12.6f, 9.8f}});
            break;
        case FileImage:
            sheet(b);
            dot(b, 8, 9.6f, 1.1f);
            line(b, {{6.6f, 15}, {9.2f, 12.2f}, {11, 14}, {12.4f, 12.6f}, {13.6f, 13.8f}});
            break;
        case FileArchive:
            sheet(b);
            // The teeth alternate either side of x 9.8 in steps of 2 down the sheet, and the pull
            // tab follows below them.
            bar(b, 8.4f, 4.9f, 9.8f, 4.9f);
            bar(b, 9.8f, 6.9f, 11.2f, 6.9f);
            bar(b, 8.4f, 8.9f, 9.8f, 8.9f);
            frame(b, 8.2f, 11, 11.6f, 14.6f, 0.8f);
            break;
        case FileCheck:
            sheet(b);
            line(b, {{7, 12}, {9.2f, 14.2f}, {13, 10.2f}});
            break;
        case Download:
            bar(b, 10, 3, 10, 12.6f);
            line(b, {{6, 8.6f}, {10, 12.6f}, {14, 8.6f}});
            tray(b);
            break;
        case Upload:
            bar(b, 10, 13, 10, 3.4f);
            line(b, {{6, 7.4f}, {10, 3.4f}, {14, 7.4f}});
            tray(b);
            break;
        case Import:
            // The page's left edge is broken between y 6.2 and 13.8, so the arrow at y 10 enters
            // without crossing a line.
            line(b,
                 {{8, 6.2f},
                  {8, 2.8f},
                  {13.4f, 2.8f},
                  {16.5f, 5.9f},
                  {16.5f, 17.2f},
                  {8, 17.2f},
                  {8, 13.8f}},
                 0.9f);
            bar(b, 3, 10, 12.2f, 10);
            line(b, {{9, 6.8f}, {12.2f, 10}, {9, 13.2f}});
            break;
        case Export:
            // Here the gap is in the right edge at x 12, over the same heights as in Import, and
            // the arrow leaves through it. The outline therefore starts just below the cut corner.
            line(b,
                 {{12, 6.2f},
                  {12, 6},
                  {8.8f, 2.8f},
                  {3.5f, 2.8f},
                  {3.5f, 17.2f},
                  {12, 17.2f},
                  {12, 13.8f}},
                 0.9f);
            bar(b, 7.8f, 10, 17, 10);
            line(b, {{13.8f, 6.8f}, {17, 10}, {13.8f, 13.2f}});
            break;
        case Save:
            loop(b, {{3.5f, 3.5f}, {13.5f, 3.5f}, {16.5f, 6.5f}, {16.5f, 16.5f}, {3.5f, 16.5f}},
                 0.9f);
            line(b, {{6.5f, 3.5f}, {6.5f, 7.4f}, {12.5f, 7.4f}, {12.5f, 3.5f}});
            line(b, {{6, 16.5f}, {6, 11.4f}, {14, 11.4f}, {14, 16.5f}});
            break;
        case Archive:
            frame(b, 3, 4, 17, 7.8f, 1.0f);
            line(b, {{4.5f, 7.8f}, {4.5f, 16}, {15.5f, 16}, {15.5f, 7.8f}}, 0.9f);
            bar(b, 8.2f, 11, 11.8f, 11);
            break;
        case Inbox:
            loop(b, {{5.5f, 4}, {14.5f, 4}, {17, 10.5f}, {17, 16}, {3, 16}, {3, 10.5f}}, 0.9f);
            line(b,
                 {{3, 10.5f}, {7, 10.5f}, {8.2f, 12.8f}, {11.8f, 12.8f}, {13, 10.5f}, {17, 10.5f}});
            break;
        case Clipboard:
            clipboard(b);
            break;
        case ClipboardCheck:
            clipboard(b);
            line(b, {{7.3f, 11.6f}, {9.3f, 13.6f}, {12.9f, 9.8f}});
            break;
        case Paperclip: {
            Shape s;
            // Three half turns joined by upright wires. Each arc starts at the x where the
            // previous one ended: down at 13.8, up at 6.6, down at 11.6, then up at 8.6. Changing
            // a centre or radius without its neighbours makes the wires lean.
            s.to(13.8f, 6.6f)
                .arc(10.2f, 13.4f, 3.6f, 0, 180, 10)
                .arc(9.1f, 5.8f, 2.5f, 180, 360, 8)
                .arc(10.1f, 12.8f, 1.5f, 0, 180, 6)
                .to(8.6f, 7.2f);
            s.line(b);
            break;
        }
        case Link:
            // The centres are about 7.35 apart and each link reaches 2.2 + 2.6 = 4.8 along the
            // shared axis, so the two overlap by about 2.25.
            link_loop(b, 7.4f, 12.6f, 2.2f, 2.6f);
            link_loop(b, 12.6f, 7.4f, 2.2f, 2.6f);
            break;
        case LinkBroken:
            // Shorter links set further apart: centres about 9.62 apart against a reach of 1.6 +
            // 2.5 = 4.1 each, which leaves a gap of about 1.4. The four dashes fill the two free
            // corners.
            link_loop(b, 6.6f, 13.4f, 1.6f, 2.5f);
            link_loop(b, 13.4f, 6.6f, 1.6f, 2.5f);
            bar(b, 3.2f, 7.8f, 5.4f, 7.8f);
            bar(b, 7.8f, 3.2f, 7.8f, 5.4f);
            bar(b, 14.6f, 12.2f, 16.8f, 12.2f);
            bar(b, 12.2f, 14.6f, 12.2f, 16.8f);
            break;
        case Bookmark:
            loop(b, {{5, 3}, {15, 3}, {15, 17}, {10, 13.2f}, {5, 17}}, 0.9f);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
