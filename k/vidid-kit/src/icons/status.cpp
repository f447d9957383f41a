// Status icons: checks, notices, eyes, locks, circled signs, shields, keys,
// badge, loader and hourglass.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

void circle(const IconBox& b) {
    ring(b, 10, 10, 7.2f);
}

void eye(const IconBox& b) {
    Shape s;
    // Two arcs of radius 9 with centres 5.5 below and above the middle meet at about (2.9, 10) and
    // (17.1, 10) and give an almond shape. The second starts where the first ends, so the outline
    // runs around once without crossing itself.
    s.arc(10, 15.5f, 9, 217.67f, 322.33f, 10).arc(10, 4.5f, 9, 37.67f, 142.33f, 10);
    s.loop(b, kClosed);
    ring(b, 10, 10, 2.4f);
}

// The body's top edge is at y = 9, where the callers' shackle lines end.
void shackle_body(const IconBox& b) {
    frame(b, 4, 9, 16, 17, 1.8f);
    dot(b, 10, 13, 1.1f);
}

void shield(const IconBox& b) {
    Shape s;
    // Runs clockwise from the top, with the two curves meeting in the bottom point at (10, 17.2).
    // Closing the outline adds the last edge from (3.8, 5.2) to the top.
    s.to(10, 2.8f)
        .to(16.2f, 5.2f)
        .to(16.2f, 9.8f)
        .bez({16.2f, 13.6f}, {13.4f, 15.8f}, {10, 17.2f})
        .bez({6.6f, 15.8f}, {3.8f, 13.6f}, {3.8f, 9.8f})
        .to(3.8f, 5.2f);
    s.loop(b, kClosed);
}

}  // namespace

bool paint_icons_status(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Check:
            line(b, {{4, 10.5f}, {8, 14.5f}, {16, 6}});
            break;
        case Info:
            circle(b);
            // Stem below and dot above; Alert has the reverse order.
            bar(b, 10, 9.2f, 10, 14);
            dot(b, 10, 6.2f, 1.05f);
            break;
        case Warning:
            loop(b, {{10, 3}, {17.6f, 16.4f}, {2.4f, 16.4f}}, 0.9f);
            bar(b, 10, 7.8f, 10, 11.6f);
            dot(b, 10, 14, 1.0f);
            break;
        case Alert:
            circle(b);
            bar(b, 10, 5.8f, 10, 10.8f);
            dot(b, 10, 13.8f, 1.05f);
            break;
        case Eye:
            eye(b);
            break;
        case EyeOff:
            eye(b);
            bar(b, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case Lock: {
            Shape s;
            // The legs stand at 6.8 and 13.2, which is 3.2 either side of the arc's centre, so
            // they run straight into the bow.
            s.to(6.8f, 9).to(6.8f, 6.2f).arc(10, 6.2f, 3.2f, 180, 360, 10).to(13.2f, 9);
            s.line(b);
            shackle_body(b);
            break;
        }
        case Unlock: {
            Shape s;
            // The bow stops at 325 degrees, near (12.6, 4.4), and has no right leg, which leaves
            // it open.
            s.to(6.8f, 9).to(6.8f, 6.2f).arc(10, 6.2f, 3.2f, 180, 325, 10);
            s.line(b);
            shackle_body(b);
            break;
        }
        case CheckCircle:
            circle(b);
            line(b, {{6.8f, 10.2f}, {9, 12.4f}, {13.4f, 7.8f}});
            break;
        case CloseCircle:
            circle(b);
            bar(b, 7.2f, 7.2f, 12.8f, 12.8f);
            bar(b, 12.8f, 7.2f, 7.2f, 12.8f);
            break;
        case HelpCircle: {
            circle(b);
            Shape s;
            // The hook ends at 390 degrees, which is 30, near (12.25, 9.3), then turns in to the
            // middle and drops to 11.6, leaving room for the dot at 14.2.
            s.arc(10, 8, 2.6f, 180, 390, 10).to(10, 10.9f).to(10, 11.6f);
            s.line(b, kCorner);
            dot(b, 10, 14.2f, 1.0f);
            break;
        }
        case MinusCircle:
            circle(b);
            bar(b, 6.5f, 10, 13.5f, 10);
            break;
        case PlusCircle:
            circle(b);
            bar(b, 10, 6.5f, 10, 13.5f);
            bar(b, 6.5f, 10, 13.5f, 10);
            break;
        case Prohibited:
            circle(b);
            // The ends lie 5.1 units off the centre on both axes, about 7.21 away, so the slash
            // just meets the ring.
            bar(b, 4.9f, 4.9f, 15.1f, 15.1f);
            break;
        case Shield:
            shield(b);
            break;
        case ShieldCheck:
            shield(b);
            line(b, {{7, 10}, {9.2f, 12.2f}, {13.2f, 8}});
            break;
        case ShieldAlert:
            shield(b);
            bar(b, 10, 6.4f, 10, 10.4f);
            dot(b, 10, 13.2f, 1.0f);
            break;
        case Key:
            ring(b, 6.8f, 13.2f, 3.4f);
            // The shaft starts about 3.39 from the centre of the bow, on its ring. Both teeth
            // start on the shaft, where x + y = 20, and stand at right angles to it.
            bar(b, 9.2f, 10.8f, 16, 4);
            bar(b, 14.2f, 5.8f, 16, 7.6f);
            bar(b, 12.2f, 7.8f, 13.6f, 9.2f);
            break;
        case Fingerprint:
            // Three arcs around (10, 11) with radii 2 units apart; the outer bars continue the
            // ends of the innermost one at 7.8 and 12.2.
            arc(b, 14, 10, 11, 6.2f, 195, 345);
            arc(b, 14, 10, 11, 4.2f, 165, 375);
            arc(b, 12, 10, 11, 2.2f, 180, 360);
            bar(b, 12.2f, 11, 12.2f, 14.6f);
            bar(b, 7.8f, 11, 7.8f, 13);
            bar(b, 10, 10.8f, 10, 17);
            break;
        case Verified: {
            std::vector<Vec2> star;
            for (int k = 0; k < 16; ++k) {
                // Steps of 22.5 degrees alternate between radius 7.4 and 6, which gives a badge
                // with eight points.
                const double a = k * std::numbers::pi / 8.0;
                const double r = k % 2 == 0 ? 7.4 : 6.0;
                star.push_back({static_cast<float>(10.0 + r * base::cos_f64(a)),
                                static_cast<float>(10.0 + r * base::sin_f64(a))});
            }
            icon_outline(b, star, kClosed);
            line(b, {{7, 10.2f}, {9.1f, 12.3f}, {13.2f, 8.2f}});
            break;
        }
        case Loader:
            for (int k = 0; k < 8; ++k) {
                // Eight equal spokes, 45 degrees apart, from radius 4 to 7.2. Nothing here depends
                // on time, so the drawing stands still.
                const double a = k * std::numbers::pi / 4.0;
                const double c = base::cos_f64(a);
                const double s = base::sin_f64(a);
                bar(b, static_cast<float>(10.0 + 4.0 * c), static_cast<float>(10.0 + 4.0 * s),
                    static_cast<float>(10.0 + 7.2 * c), static_cast<float>(10.0 + 7.2 * s));
            }
            break;
        case Hourglass:
            bar(b, 4.5f, 3, 15.5f, 3);
            bar(b, 4.5f, 17, 15.5f, 17);
            // The waist (10, 10) is listed twice, once for each side, so the outline pinches there
            // instead of crossing over.
            loop(b, {{6.2f, 3},
                     {13.8f, 3},
                     {13.8f, 5.6f},
                     {10, 10},
                     {13.8f, 14.4f},
                     {13.8f, 17},
                     {6.2f, 17},
                     {6.2f, 14.4f},
                     {10, 10},
                     {6.2f, 5.6f}});
            // The sand is a small triangle inside the lower half, clear of the bottom bar at 17.
            fill(b, {{7.8f, 15.6f}, {12.2f, 15.6f}, {10, 13.4f}}, 0.3f);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
