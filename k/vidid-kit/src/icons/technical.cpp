// Technical icons: keys and brackets, hardware, storage, connections,
// version control and code.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// Wifi and WifiOff share these strokes, so both keep the same waves. The arcs have one centre at
// (10, 15.5) and radii growing by 3.4. Their quarter turn is centred on 270 degrees, the side of
// smaller y, so the widest reaches 10 ± 10.2 · cos 45°, about 2.8 to 17.2 in x.
void wifi_arcs(const IconBox& b) {
    arc(b, 8, 10, 15.5f, 3.4f, 225, 315);
    arc(b, 10, 10, 15.5f, 6.8f, 225, 315);
    arc(b, 14, 10, 15.5f, 10.2f, 225, 315);
    dot(b, 10, 15.5f, 1.2f);
}

}  // namespace

// Draws one icon and returns true, or draws nothing and returns false when the kind is not in this
// group. Shapes are laid out around (10, 10) and keep roughly within 2.6 to 17.2 on both axes, so
// a new icon should stay in that range to match its neighbours.
bool paint_icons_technical(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Command:
            // This three-quarter turn runs from (6, 8) the long way round to (8, 6), leaving open
            // the quarter that faces the middle. The bars below start at those two points.
            arc(b, 10, 6, 6, 2, 90, 360);
            arc(b, 10, 14, 6, 2, 180, 450);
            arc(b, 10, 6, 14, 2, 0, -270);
            arc(b, 10, 14, 14, 2, 270, 540);
            bar(b, 8, 6, 8, 14);
            bar(b, 12, 6, 12, 14);
            bar(b, 6, 8, 14, 8);
            bar(b, 6, 12, 14, 12);
            break;
        case Terminal:
            frame(b, 2.8f, 3.5f, 17.2f, 16.5f, 2.0f);
            line(b, {{6, 7.5f}, {8.8f, 10}, {6, 12.5f}});
            bar(b, 10.5f, 13, 14, 13);
            break;
        case Code:
            line(b, {{7, 6}, {3, 10}, {7, 14}});
            line(b, {{13, 6}, {17, 10}, {13, 14}});
            bar(b, 11.5f, 4.5f, 8.5f, 15.5f);
            break;
        case Braces:
            // The right brace is this outline mirrored with x replaced by 20 - x: 5.8 becomes 14.2
            // and 4.2 becomes 15.8. Edit both lists together.
            line(b,
                 {{8, 3.5f},
                  {5.8f, 3.5f},
                  {5.8f, 8.8f},
                  {4.2f, 10},
                  {5.8f, 11.2f},
                  {5.8f, 16.5f},
                  {8, 16.5f}},
                 0.9f);
            line(b,
                 {{12, 3.5f},
                  {14.2f, 3.5f},
                  {14.2f, 8.8f},
                  {15.8f, 10},
                  {14.2f, 11.2f},
                  {14.2f, 16.5f},
                  {12, 16.5f}},
                 0.9f);
            break;
        case Brackets:
            line(b, {{7.5f, 3.5f}, {4.5f, 3.5f}, {4.5f, 16.5f}, {7.5f, 16.5f}});
            line(b, {{12.5f, 3.5f}, {15.5f, 3.5f}, {15.5f, 16.5f}, {12.5f, 16.5f}});
            break;
        case Bug:
            // The other strokes are fitted to this body: its left edge is 10 - 4.2 = 5.8, where
            // the middle leg starts, and its lower end is 11.6 + 5.2 = 16.8, where the centre line
            // stops.
            oval(b, 16, 10, 11.6f, 4.2f, 5.2f);
            arc(b, 8, 10, 6.8f, 2.4f, 180, 360);
            bar(b, 10, 8.6f, 10, 16.8f);
            bar(b, 5.8f, 9.6f, 3, 8);
            bar(b, 5.8f, 12.2f, 2.8f, 12.2f);
            bar(b, 6, 14.6f, 3, 16.2f);
            bar(b, 14.2f, 9.6f, 17, 8);
            bar(b, 14.2f, 12.2f, 17.2f, 12.2f);
            bar(b, 14, 14.6f, 17, 16.2f);
            bar(b, 8.4f, 4.6f, 7, 2.8f);
            bar(b, 11.6f, 4.6f, 13, 2.8f);
            break;
        case Cpu:
            frame(b, 5.5f, 5.5f, 14.5f, 14.5f, 1.6f);
            block(b, 8, 8, 12, 12, 0.6f);
            // Each p serves as x for the pins above and below and as y for those at the sides,
            // giving eight pins that end on the frame at 5.5 and 14.5.
            for (const float p : {8.0f, 12.0f}) {
                bar(b, p, 2.8f, p, 5.5f);
                bar(b, p, 14.5f, p, 17.2f);
                bar(b, 2.8f, p, 5.5f, p);
                bar(b, 14.5f, p, 17.2f, p);
            }
            break;
        case Memory:
            frame(b, 2.8f, 6, 17.2f, 13.5f, 1.0f);
            block(b, 5, 8.2f, 7.4f, 11.2f, 0.5f);
            block(b, 8.8f, 8.2f, 11.2f, 11.2f, 0.5f);
            block(b, 12.6f, 8.2f, 15, 11.2f, 0.5f);
            for (const float x : {5.0f, 8.3f, 11.7f, 15.0f}) bar(b, x, 13.5f, x, 16);
            break;
        case HardDrive:
            frame(b, 2.8f, 6, 17.2f, 14, 2.0f);
            bar(b, 5.8f, 10, 10.5f, 10);
            dot(b, 14.2f, 10, 1.0f);
            break;
        case Database:
            // The half width of 6.5 puts the rim at x 3.5 and 16.5, where the side bars run. The
            // two later arcs cover just the half with larger y, so the last one closes the bottom.
            oval(b, 20, 10, 5.5f, 6.5f, 2.5f);
            bar(b, 3.5f, 5.5f, 3.5f, 14.5f);
            bar(b, 16.5f, 5.5f, 16.5f, 14.5f);
            earc(b, 12, 10, 10, 6.5f, 2.5f, 0, 180);
            earc(b, 12, 10, 14.5f, 6.5f, 2.5f, 0, 180);
            break;
        case Server:
            frame(b, 3, 3.5f, 17, 9, 1.6f);
            frame(b, 3, 11, 17, 16.5f, 1.6f);
            // 6.25 and 13.75 are the mid-heights of the two frames, (3.5 + 9) / 2 and (11 + 16.5)
            // / 2.
            dot(b, 6, 6.25f, 0.9f);
            dot(b, 6, 13.75f, 0.9f);
            bar(b, 9.5f, 6.25f, 14, 6.25f);
            bar(b, 9.5f, 13.75f, 14, 13.75f);
            break;
        case Usb:
            bar(b, 10, 4.6f, 10, 14.4f);
            fill(b, {{8.2f, 5.4f}, {10, 2.6f}, {11.8f, 5.4f}}, 0.3f);
            dot(b, 10, 15.6f, 1.5f);
            // The two side branches leave the stem at different heights, 12.6 and 10.6, and end in
            // different shapes, a dot and a block.
            line(b, {{10, 12.6f}, {6, 10.2f}, {6, 8}});
            dot(b, 6, 7.4f, 1.15f);
            line(b, {{10, 10.6f}, {14, 8.4f}, {14, 6.8f}});
            block(b, 12.9f, 4.6f, 15.1f, 6.8f, 0.5f);
            break;
        case PowerPlug:
            loop(b, {{5.5f, 7.5f}, {14.5f, 7.5f}, {14.5f, 10}, {12, 13.5f}, {8, 13.5f}, {5.5f, 10}},
                 0.8f);
            bar(b, 8, 3, 8, 7.5f);
            bar(b, 12, 3, 12, 7.5f);
            bar(b, 10, 13.5f, 10, 17.2f);
            break;
        case Route:
            ring(b, 5.5f, 14.5f, 2);
            ring(b, 14.5f, 5.5f, 2);
            // The ends touch the rings at 5.5 + 2 and 14.5 - 2. The inner points overshoot each
            // other, x 15 before x 5, which bends the path into an S.
            curve(b, {7.5f, 14.5f}, {15, 14.5f}, {5, 5.5f}, {12.5f, 5.5f});
            break;
        case Wifi:
            wifi_arcs(b);
            break;
        case WifiOff:
            wifi_arcs(b);
            bar(b, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case Broadcast:
            dot(b, 10, 10, 1.6f);
            arc(b, 8, 10, 10, 4, 145, 215);
            // The negative start lets the sweep pass straight through 0 degrees. The left side
            // mirrors it as 180 ± 35, hence 145 to 215.
            arc(b, 8, 10, 10, 4, -35, 35);
            arc(b, 10, 10, 10, 7.2f, 145, 215);
            arc(b, 10, 10, 10, 7.2f, -35, 35);
            break;
        case Network:
            frame(b, 7.5f, 2.8f, 12.5f, 7, 1.0f);
            frame(b, 2.8f, 13, 7.8f, 17.2f, 1.0f);
            frame(b, 12.2f, 13, 17.2f, 17.2f, 1.0f);
            bar(b, 10, 7, 10, 10);
            // The ends sit at the middle of the lower boxes: (2.8 + 7.8) / 2 = 5.3 and (12.2 +
            // 17.2) / 2 = 14.7.
            line(b, {{5.3f, 13}, {5.3f, 10}, {14.7f, 10}, {14.7f, 13}});
            break;
        case Branch:
            ring(b, 6, 4.6f, 1.9f);
            ring(b, 6, 15.4f, 1.9f);
            ring(b, 14, 6.6f, 1.9f);
            // Lines stop at ring edges rather than centres: 4.6 + 1.9 = 6.5 and 15.4 - 1.9 = 13.5.
            // The curve below ends at that same lower point.
            bar(b, 6, 6.5f, 6, 13.5f);
            curve(b, {14, 8.5f}, {14, 12.4f}, {6, 10.4f}, {6, 13.5f});
            break;
        case Commit:
            ring(b, 10, 10, 3.2f);
            bar(b, 2.8f, 10, 6.8f, 10);
            bar(b, 13.2f, 10, 17.2f, 10);
            break;
        case Fork:
            ring(b, 10, 15.4f, 1.9f);
            ring(b, 5.5f, 4.6f, 1.9f);
            ring(b, 14.5f, 4.6f, 1.9f);
            line(b, {{5.5f, 6.5f}, {5.5f, 8.4f}, {10, 10.6f}, {14.5f, 8.4f}, {14.5f, 6.5f}}, 0.9f);
            bar(b, 10, 10.6f, 10, 13.5f);
            break;
        case Binary:
            line(b, {{4.4f, 6.2f}, {7, 4}, {7, 16}});
            bar(b, 4.6f, 16, 9.4f, 16);
            oval(b, 16, 13.6f, 10, 2.9f, 6);
            break;
        case Matrix:
            bar(b, 5, 3.5f, 5, 8);
            dot(b, 5, 11, 0.9f);
            bar(b, 5, 14, 5, 16.5f);
            dot(b, 10, 4, 0.9f);
            bar(b, 10, 7, 10, 12.5f);
            dot(b, 10, 16, 0.9f);
            bar(b, 15, 3.5f, 15, 6);
            dot(b, 15, 9, 0.9f);
            bar(b, 15, 12, 15, 16.5f);
            break;
        case LinkedRings:
            ring(b, 7.4f, 7.8f, 3.6f);
            ring(b, 12.6f, 7.8f, 3.6f);
            // The centres are about 5.2 apart in each pair, less than the 7.2 of two radii, so
            // every ring crosses the other two.
            ring(b, 10, 12.3f, 3.6f);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
