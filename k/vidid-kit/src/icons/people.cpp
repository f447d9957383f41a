// People and message icons: bells, tags, marks, users, mail, speech,
// flag, award, flame and bulb.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// Paints the message and people icons from grid coordinates, either with one call per stroke or by
// collecting points in a Shape and drawing them once as an outline or a fill. Angles are in
// degrees and, as y grows downwards, they turn clockwise on screen: 180 to 360 is the upper half
// of a circle. paint_icons_people picks the drawing by kind and returns false for a kind it does
// not own, which lets paint_icon go on to the next family. The bell body is shared by the plain
// and the struck-out icon, so an edit changes both.
void bell(const IconBox& b) {
    Shape s;
    // The dome of radius 4.8 about (10, 8.6) starts at x = 5.2 and ends at 14.8, the same x as the
    // points next to it, so the sides run straight down before they flare out to the rim.
    s.to(3.5f, 14.8f)
        .to(5.2f, 12.4f)
        .arc(10, 8.6f, 4.8f, 180, 360, 12)
        .to(14.8f, 12.4f)
        .to(16.5f, 14.8f);
    s.loop(b, kClosed);
    // The clapper is the lower half of a circle, just under the rim at 14.8.
    earc(b, 8, 10, 15, 2, 2, 0, 180);
    bar(b, 10, 2.6f, 10, 3.8f);
}

}  // namespace

bool paint_icons_people(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Bell:
            bell(b);
            break;
        case BellOff:
            bell(b);
            bar(b, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case Tag:
            // The outline is symmetric about the diagonal x = y, and the hole at (7, 7) lies on
            // it.
            loop(b, {{3, 3}, {10.2f, 3}, {17, 9.8f}, {9.8f, 17}, {3, 10.2f}}, 0.9f);
            ring(b, 7, 7, 1.4f);
            break;
        case Hash:
            // The uprights lean 1.5 units over their height of 13. The upper crossbar is shifted
            // right by 0.5 to follow that lean.
            bar(b, 8, 3.5f, 6.5f, 16.5f);
            bar(b, 13.5f, 3.5f, 12, 16.5f);
            bar(b, 4, 7.5f, 16.5f, 7.5f);
            bar(b, 3.5f, 12.5f, 16, 12.5f);
            break;
        case Sparkles:
            // Each sparkle alternates tips with inner points close to its centre. This one is
            // centred on (11, 10.5) with tips 6.5 away and inner points 1.5 off on both axes.
            fill(b,
                 {{11, 4},
                  {12.5f, 9},
                  {17.5f, 10.5f},
                  {12.5f, 12},
                  {11, 17},
                  {9.5f, 12},
                  {4.5f, 10.5f},
                  {9.5f, 9}},
                 0.3f);
            fill(b,
                 {{5, 2.6f},
                  {5.6f, 4.4f},
                  {7.4f, 5},
                  {5.6f, 5.6f},
                  {5, 7.4f},
                  {4.4f, 5.6f},
                  {2.6f, 5},
                  {4.4f, 4.4f}},
                 0.2f);
            fill(b,
                 {{15.5f, 2.6f},
                  {15.95f, 3.85f},
                  {17.2f, 4.3f},
                  {15.95f, 4.75f},
                  {15.5f, 6},
                  {15.05f, 4.75f},
                  {13.8f, 4.3f},
                  {15.05f, 3.85f}},
                 0.2f);
            break;
        case Star: {
            std::vector<Vec2> star;
            for (int k = 0; k < 10; ++k) {
                // Starting at -90 degrees puts the first tip straight up, at (10, 3). Even k gives
                // a tip and odd k an inner corner.
                const double a = (-90.0 + k * 36.0) * std::numbers::pi / 180.0;
                const double r = k % 2 == 0 ? 7.6 : 3.1;
                // The centre is at y = 10.6 because the lower tips reach only about 6.15 below it
                // while the top one reaches 7.6 above; the star then spans about 3 to 16.75.
                star.push_back({static_cast<float>(10.0 + r * base::cos_f64(a)),
                                static_cast<float>(10.6 + r * base::sin_f64(a))});
            }
            icon_fill_polygon(b, star, kClosed);
            break;
        }
        case Heart: {
            Shape s;
            // The lobes meet on the middle line: the left arc ends and the right one starts at
            // about (10, 6). Closing the shape draws the right flank back to the bottom point.
            s.to(10, 16.6f)
                .arc(6.8f, 7.6f, 3.6f, 135, 333.4f, 12)
                .arc(13.2f, 7.6f, 3.6f, 206.6f, 405, 12);
            s.fill(b, kClosed);
            break;
        }
        case User:
            ring(b, 10, 6.8f, 3.4f);
            // The shoulders peak at y = 11, below the head, whose lowest point is 10.2.
            arc(b, 16, 10, 17.5f, 6.5f, 180, 360);
            break;
        case Users:
            ring(b, 7.8f, 7.2f, 3);
            arc(b, 14, 7.8f, 17.2f, 5.4f, 180, 360);
            // The second person is drawn only where the first does not cover it: this arc runs
            // from 250 through 360 to 110 degrees, so the head is open on its left, and the
            // shoulder below is a single quarter circle.
            arc(b, 10, 13.6f, 6.4f, 2.6f, 250, 470);
            arc(b, 8, 14, 17.2f, 3.6f, 270, 360);
            break;
        case UserPlus:
            ring(b, 8, 7, 3.2f);
            arc(b, 14, 8, 17.4f, 5.6f, 180, 360);
            bar(b, 15.3f, 5.7f, 15.3f, 10.3f);
            bar(b, 13, 8, 17.6f, 8);
            break;
        case Envelope:
            frame(b, 2.8f, 4.5f, 17.2f, 15.5f, 1.8f);
            line(b, {{3.4f, 5.6f}, {10, 10.8f}, {16.6f, 5.6f}});
            break;
        case PaperPlane:
            // The point (8.6, 11.4) is a notch cut in towards the nose; the crease then joins it
            // to the nose.
            loop(b, {{17.2f, 2.8f}, {11.2f, 17.2f}, {8.6f, 11.4f}, {2.8f, 8.8f}});
            bar(b, 8.6f, 11.4f, 17.2f, 2.8f);
            break;
        case Speech:
            loop(b,
                 {{3, 4},
                  {17, 4},
                  {17, 13.5f},
                  {9, 13.5f},
                  {5.5f, 16.8f},
                  {5.5f, 13.5f},
                  {3, 13.5f}},
                 0.9f);
            break;
        case Flag:
            bar(b, 4.5f, 2.8f, 4.5f, 17.2f);
            loop(b, {{4.5f, 3.5f}, {16, 3.5f}, {13, 7.25f}, {16, 11}, {4.5f, 11}});
            break;
        case Award:
            ring(b, 10, 7.5f, 4.8f);
            // The ribbon ends lie about 4.84 from the ring's centre, so they start on its stroke.
            line(b, {{7, 11.3f}, {5.8f, 17}, {10, 15}, {14.2f, 17}, {13, 11.3f}});
            break;
        case Flame: {
            // A main tongue and a shorter one on its left; the last curve
            // ends on the first point, which the closed outline already has.
            Shape s;
            // Control points in line with each other across a joint keep the edge smooth, as at
            // (4.6, 11.8); where they turn back, as at (6.6, 5.8) and (11, 2.6), the flame gets a
            // tip.
            s.to(10, 17.2f)
                .bez({6.4f, 17.2f}, {4.4f, 14.8f}, {4.6f, 11.8f})
                .bez({4.8f, 9.4f}, {6, 7.6f}, {6.6f, 5.8f})
                .bez({7.4f, 7.4f}, {8, 8.4f}, {8.8f, 9.2f})
                .bez({8.8f, 6.6f}, {9.6f, 4.4f}, {11, 2.6f})
                .bez({13.6f, 5.2f}, {15.4f, 8.4f}, {15.4f, 11.8f})
                .bez({15.4f, 14.8f}, {13.6f, 17.2f}, {10, 17.2f})
                .drop_last();
            s.fill(b);
            break;
        }
        case LightBulb: {
            Shape s;
            // The glass covers 290 degrees and leaves 70 open at the bottom, where the lines
            // narrow to the neck at y = 14.
            s.arc(10, 8, 5.2f, 125, 415, 18).to(12.6f, 14).to(7.4f, 14);
            s.loop(b, kClosed);
            bar(b, 7.8f, 15.6f, 12.2f, 15.6f);
            bar(b, 8.8f, 17.2f, 11.2f, 17.2f);
            break;
        }
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
