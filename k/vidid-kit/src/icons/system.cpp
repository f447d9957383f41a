// System icons: settings, time, weather, devices, clouds and power.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// Paints the device, time and weather icons, with loops for parts that repeat around a centre and
// joined arcs for the cloud and the moon. The cloud outline comes from icon_cloud_points, which
// returns grid points without drawing, and this helper strokes them for the three cloud icons. The
// arc angles were worked out from the circles' crossings, so moving a centre or changing a radius
// means working them out again. paint_icons_system returns false, with nothing drawn, for kinds
// outside its switch.
void cloud(const IconBox& b) {
    const std::vector<Vec2> points = icon_cloud_points();
    icon_outline(b, points, kClosed);
}

}  // namespace

std::vector<Vec2> icon_cloud_points() {
    // Three lobes over a flat base: left, top and right, joined where
    // their circles cross.
    Shape s;
    // The first arc ends and the second starts at about (5.81, 9.71); the second and third join at
    // about (15, 9.4). The outer ends both lie at y = 15.5, so the closing edge is the flat base.
    s.arc(6, 12.6f, 2.9f, 90, 266.25f, 8)
        .arc(10.4f, 9.4f, 4.6f, 176.18f, 360.06f, 12)
        .arc(14.2f, 12.4f, 3.1f, 284.96f, 450, 8);
    // The points are in grid units and the first is not repeated at the end, so a user has to
    // close the shape.
    return s.points();
}

bool paint_icons_system(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Gear: {
            std::vector<Vec2> teeth;
            for (int k = 0; k < 8; ++k) {
                // Each tooth is four points: a foot at -14 degrees, two top corners at -8 and 8,
                // and a foot at 14. The next tooth starts at 45 - 14 = 31, which leaves a valley
                // of 17 degrees.
                const double base_angle = k * 45.0;
                for (const auto& [d, r] :
                     {std::pair{-14.0, 5.6}, {-8.0, 7.4}, {8.0, 7.4}, {14.0, 5.6}}) {
                    const double a = (base_angle + d) * std::numbers::pi / 180.0;
                    teeth.push_back({static_cast<float>(10.0 + r * base::cos_f64(a)),
                                     static_cast<float>(10.0 + r * base::sin_f64(a))});
                }
            }
            icon_outline(b, teeth, kClosed);
            ring(b, 10, 10, 2.6f);
            break;
        }
        case Globe:
            ring(b, 10, 10, 7.2f);
            // The oval is as tall as the ring, so it touches it at the top and bottom like a
            // meridian.
            oval(b, 20, 10, 10, 3.2f, 7.2f);
            bar(b, 2.8f, 10, 17.2f, 10);
            break;
        case Clock:
            ring(b, 10, 10, 7.2f);
            line(b, {{10, 5.8f}, {10, 10.2f}, {13.2f, 12}});
            break;
        case Stopwatch:
            ring(b, 10, 11, 6.2f);
            bar(b, 8, 2.8f, 12, 2.8f);
            // The ring's top is at 11 - 6.2 = 4.8, where this stem ends.
            bar(b, 10, 2.8f, 10, 4.8f);
            bar(b, 10, 11, 12.6f, 8.4f);
            bar(b, 15, 5.6f, 16.2f, 4.4f);
            break;
        case Calendar:
            frame(b, 3, 4.5f, 17, 17, 1.8f);
            bar(b, 3, 8.5f, 17, 8.5f);
            bar(b, 7, 2.8f, 7, 6);
            bar(b, 13, 2.8f, 13, 6);
            dot(b, 7, 11.8f, 0.85f);
            dot(b, 10, 11.8f, 0.85f);
            dot(b, 13, 11.8f, 0.85f);
            // The last row has two dots, not three, like a month that ends midweek.
            dot(b, 7, 14.4f, 0.85f);
            dot(b, 10, 14.4f, 0.85f);
            break;
        case Sun:
            ring(b, 10, 10, 3.3f);
            for (int k = 0; k < 8; ++k) {
                const double a = k * std::numbers::pi / 4.0;
                const double c = base::cos_f64(a);
                const double s = base::sin_f64(a);
                // The rays start at 5.4, which leaves a gap of 2.1 units around the disc of radius
                // 3.3.
                bar(b, static_cast<float>(10.0 + 5.4 * c), static_cast<float>(10.0 + 5.4 * s),
                    static_cast<float>(10.0 + 7.2 * c), static_cast<float>(10.0 + 7.2 * s));
            }
            break;
        case Moon: {
            Shape s;
            // The inner arc runs backwards, from 212.79 down to 57.21 degrees, and so cuts a bite
            // out of the disc. It starts near (8.56, 3.15), where the outer arc ends, and finishes
            // near (16.85, 11.44), where that one began.
            s.arc(10, 10, 7, 11.9f, 258.1f, 18).arc(13.6f, 6.4f, 6, 212.79f, 57.21f, 14);
            s.loop(b, kClosed);
            break;
        }
        case Monitor:
            frame(b, 2.8f, 3.5f, 17.2f, 13.5f, 1.8f);
            bar(b, 10, 13.5f, 10, 16.5f);
            bar(b, 6.5f, 16.5f, 13.5f, 16.5f);
            break;
        case Laptop:
            frame(b, 4.5f, 4, 15.5f, 12.5f, 1.4f);
            // The base shares its top edge with the bottom of the screen.
            loop(b, {{4.5f, 12.5f}, {15.5f, 12.5f}, {17.2f, 15.8f}, {2.8f, 15.8f}});
            break;
        case Phone:
            frame(b, 6, 2.8f, 14, 17.2f, 2.2f);
            bar(b, 9, 14.5f, 11, 14.5f);
            break;
        case Keyboard:
            frame(b, 2.8f, 5, 17.2f, 15, 1.8f);
            for (const float x : {6.0f, 8.7f, 11.3f, 14.0f}) {
                dot(b, x, 8, 0.8f);
                dot(b, x, 10.3f, 0.8f);
            }
            bar(b, 7, 12.6f, 13, 12.6f);
            break;
        case Printer:
            // The sheet is left open below because its ends rest on the printer's top edge at 7.5.
            line(b, {{5.5f, 7.5f}, {5.5f, 3}, {14.5f, 3}, {14.5f, 7.5f}});
            frame(b, 2.8f, 7.5f, 17.2f, 14, 1.6f);
            loop(b, {{5.5f, 11.6f}, {14.5f, 11.6f}, {14.5f, 17}, {5.5f, 17}});
            dot(b, 14.4f, 9.6f, 0.8f);
            break;
        case Cloud:
            cloud(b);
            break;
        case CloudUpload:
            cloud(b);
            // The shaft ends at the arrow tip; in the download icon the tip is at the lower end
            // instead.
            bar(b, 10, 14, 10, 9.4f);
            line(b, {{7.8f, 11.6f}, {10, 9.4f}, {12.2f, 11.6f}});
            break;
        case CloudDownload:
            cloud(b);
            bar(b, 10, 9, 10, 13.6f);
            line(b, {{7.8f, 11.4f}, {10, 13.6f}, {12.2f, 11.4f}});
            break;
        case Lightning:
            loop(b, {{11.5f, 2.6f},
                     {4.5f, 11.2f},
                     {9.6f, 11.2f},
                     {8.4f, 17.4f},
                     {15.5f, 8.6f},
                     {10.4f, 8.6f}});
            break;
        case Power:
            // The arc covers 280 degrees through the bottom and leaves 80 open around the top,
            // where the bar passes through.
            arc(b, 16, 10, 10.6f, 6.4f, -50, 230);
            bar(b, 10, 3, 10, 10);
            break;
        case Battery:
            frame(b, 2.8f, 6, 15.5f, 14, 1.6f);
            // The terminal sits 0.5 units outside the case, whose right edge is at 15.5. The
            // charge block below has a fixed length and does not show a real level.
            block(b, 16, 8.5f, 17.4f, 11.5f, 0.5f);
            block(b, 4.8f, 8, 10.5f, 12, 0.5f);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
