// Chart and business icons: lines, bars, pies, money, documents and bags.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// One open stroke drawn down the left side and then right along y 16.5, since y grows downwards.
// Chart marks go to the right of x 3.5 and above y 16.5 to stay inside the angle.
void axes(const IconBox& b) {
    line(b, {{3.5f, 3}, {3.5f, 16.5f}, {17, 16.5f}});
}

// Draws two cords from (x, 5.5) and, below them, the lower half of an ellipse. Angles 0 to 180 run
// through the bottom because y points down, so the bowl starts and ends at x ± 2.2, y 11.5,
// exactly where the cords end.
void scale_pan(const IconBox& b, float x) {
    line(b, {{x - 2.2f, 11.5f}, {x, 5.5f}, {x + 2.2f, 11.5f}});
    earc(b, 10, x, 11.5f, 2.2f, 2, 0, 180);
}

}  // namespace

// Returns true once it has drawn a kind from this group. For other values it draws nothing and
// returns false, so the result tells the caller whether the kind belongs here.
bool paint_icons_charts(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Pulse:
            line(b, {{2.5f, 10.5f},
                     {6, 10.5f},
                     {8, 5},
                     {11, 16},
                     {13.5f, 8.5f},
                     {15, 10.5f},
                     {17.5f, 10.5f}});
            break;
        case TrendUp:
            line(b, {{3, 15}, {8, 10}, {11, 13}, {17, 7}});
            line(b, {{13, 7}, {17, 7}, {17, 11}});
            break;
        // TrendUp flipped about y 10: each y becomes 20 - y, so the end point (17, 7) turns into
        // (17, 13). Change both together to keep them a pair.
        case TrendDown:
            line(b, {{3, 5}, {8, 10}, {11, 7}, {17, 13}});
            line(b, {{13, 13}, {17, 13}, {17, 9}});
            break;
        case BarChart:
            axes(b);
            block(b, 6.2f, 9, 8.6f, 14, 0.5f);
            block(b, 10.2f, 5, 12.6f, 14, 0.5f);
            block(b, 14.2f, 10.5f, 16.6f, 14, 0.5f);
            break;
        case LineChart:
            axes(b);
            line(b, {{6.5f, 12.5f}, {9.5f, 8.5f}, {12, 11}, {16, 5}});
            break;
        case PieChart: {
            Shape pie;
            // The arc starts at the right, (16.1, 10.5), and runs clockwise through the bottom and
            // left to the top, (9.5, 3.9). The point at the centre then lets the closing edge form
            // the second straight side.
            pie.arc(9.5f, 10.5f, 6.6f, 0, 270, 18).to(9.5f, 10.5f);
            pie.loop(b, kClosed);
            Shape slice;
            // The missing quarter, with its centre moved 1.5 right and 1.5 up so that a gap shows.
            // Six steps over 90 degrees match the 15 degree spacing of the large piece.
            slice.to(11, 9).arc(11, 9, 6.4f, 270, 360, 6);
            slice.loop(b, kClosed);
            break;
        }
        case Gauge:
            arc(b, 16, 10, 12.5f, 7.2f, 180, 360);
            bar(b, 10, 12.5f, 13.6f, 8);
            dot(b, 10, 12.5f, 1.4f);
            bar(b, 5, 15.8f, 15, 15.8f);
            break;
        case Percent:
            bar(b, 15, 4, 5, 16);
            ring(b, 6, 6, 2);
            ring(b, 14, 14, 2);
            break;
        case Dollar: {
            Shape s;
            // A falling angle runs anticlockwise: the upper arc goes over the top and down the
            // left to (10, 10.4). The lower arc starts at that same point and turns the other way,
            // which makes the S continuous.
            s.arc(10, 7.5f, 2.9f, -30, -270, 10).arc(10, 13.3f, 2.9f, -90, 150, 10);
            s.line(b);
            bar(b, 10, 2.8f, 10, 17.2f);
            break;
        }
        case Coins:
            ring(b, 12, 12, 5.2f);
            ring(b, 12, 12, 2.4f);
            // The rear coin is drawn only where the front one does not cover it. Equal circles of
            // radius 5.2 centred at (8, 8) and (12, 12) cross about 57 degrees either side of the
            // 45 degree line between them, hence the ends at 102 and 348.
            arc(b, 14, 8, 8, 5.2f, 102, 348);
            break;
        case Card:
            frame(b, 2.8f, 4.5f, 17.2f, 15.5f, 1.8f);
            bar(b, 2.8f, 8, 17.2f, 8, 1.95f);
            bar(b, 5.5f, 12.5f, 8.5f, 12.5f);
            break;
        case Receipt:
            loop(b, {{4.5f, 2.8f},
                     {15.5f, 2.8f},
                     {15.5f, 17},
                     {13.7f, 15.8f},
                     {11.8f, 17},
                     {10, 15.8f},
                     {8.2f, 17},
                     {6.3f, 15.8f},
                     {4.5f, 17}});
            bar(b, 7.5f, 6.5f, 12.5f, 6.5f);
            bar(b, 7.5f, 9.5f, 12.5f, 9.5f);
            bar(b, 7.5f, 12.5f, 10.5f, 12.5f);
            break;
        case Wallet:
            frame(b, 2.8f, 5.5f, 16.5f, 16, 2.0f);
            line(b, {{3.6f, 6}, {12.8f, 3.2f}, {13.8f, 5.5f}});
            frame(b, 12, 8.8f, 17.2f, 12.7f, 1.0f);
            dot(b, 14.2f, 10.75f, 0.9f);
            break;
        case Calculator:
            frame(b, 4, 2.8f, 16, 17.2f, 2.0f);
            block(b, 6.5f, 5, 13.5f, 7.8f, 0.6f);
            for (const float y : {10.5f, 12.7f, 14.9f}) {
                dot(b, 7, y, 0.85f);
                dot(b, 10, y, 0.85f);
                dot(b, 13, y, 0.85f);
            }
            break;
        case Scale:
            bar(b, 10, 3.5f, 10, 16.5f);
            bar(b, 6.5f, 16.5f, 13.5f, 16.5f);
            bar(b, 4.8f, 5.5f, 15.2f, 5.5f);
            // Each pan hangs from an end of the beam, x 4.8 and 15.2. The beam height 5.5 is also
            // written into scale_pan, so the two must move together.
            scale_pan(b, 4.8f);
            scale_pan(b, 15.2f);
            break;
        case Briefcase:
            frame(b, 2.8f, 6, 17.2f, 16.5f, 1.8f);
            line(b, {{7.5f, 6}, {7.5f, 3.5f}, {12.5f, 3.5f}, {12.5f, 6}});
            bar(b, 2.8f, 10.5f, 17.2f, 10.5f);
            break;
        case Parcel:
            loop(b, {{10, 2.8f},
                     {16.8f, 6.4f},
                     {16.8f, 13.6f},
                     {10, 17.2f},
                     {3.2f, 13.6f},
                     {3.2f, 6.4f}});
            line(b, {{3.2f, 6.4f}, {10, 10}, {16.8f, 6.4f}});
            bar(b, 10, 10, 10, 17.2f);
            // The tape joins the midpoints of two opposite edges of the top face: (10, 2.8) to
            // (3.2, 6.4) gives (6.6, 4.6), and (10, 10) to (16.8, 6.4) gives (13.4, 8.2).
            bar(b, 6.6f, 4.6f, 13.4f, 8.2f);
            break;
        case ShoppingBag:
            loop(b, {{4.2f, 6.5f}, {15.8f, 6.5f}, {16.6f, 17}, {3.4f, 17}}, 0.9f);
            arc(b, 10, 10, 6.5f, 3, 180, 360);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
