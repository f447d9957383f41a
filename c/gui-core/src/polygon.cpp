#include <cstdint>
#include <vector>

#include "gui/shape.hpp"

namespace gui {

namespace {

// Twice the signed area of triangle (a, b, c), in double so that the sign
// tests are exact for float inputs of moderate size.
double cross(Vec2 a, Vec2 b, Vec2 c) {
    const double abx = static_cast<double>(b.x) - a.x;
    const double aby = static_cast<double>(b.y) - a.y;
    const double acx = static_cast<double>(c.x) - a.x;
    const double acy = static_cast<double>(c.y) - a.y;
    return abx * acy - aby * acx;
}

// p inside or on triangle (a, b, c) of positive orientation.
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross(a, b, p) >= 0.0 && cross(b, c, p) >= 0.0 && cross(c, a, p) >= 0.0;
}

}  // namespace

std::vector<std::uint32_t> triangulate_polygon(const std::vector<Vec2>& points) {
    std::vector<std::uint32_t> triangles;
    const std::size_t n = points.size();
    if (n < 3) return triangles;
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i) area += cross({0.0f, 0.0f}, points[i], points[(i + 1) % n]);
    // Work on a positively turning ring; the triangles keep the polygon's turn.
    std::vector<std::uint32_t> ring(n);
    for (std::size_t i = 0; i < n; ++i)
        ring[i] = static_cast<std::uint32_t>(area >= 0.0 ? i : n - 1 - i);
    const auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (area >= 0.0) {
            triangles.insert(triangles.end(), {a, b, c});
        } else {
            triangles.insert(triangles.end(), {a, c, b});
        }
    };
    // Clip the first ear from the start of the ring each time: a vertex whose
    // corner turns positively and whose triangle holds no other vertex of
    // the ring.
    std::size_t i = 0;
    std::size_t misses = 0;
    while (ring.size() > 3 && misses < ring.size()) {
        const std::size_t m = ring.size();
        const std::uint32_t a = ring[(i + m - 1) % m];
        const std::uint32_t b = ring[i % m];
        const std::uint32_t c = ring[(i + 1) % m];
        bool ear = cross(points[a], points[b], points[c]) > 0.0;
        for (std::size_t k = 0; ear && k < m; ++k) {
            const std::uint32_t v = ring[k];
            if (v == a || v == b || v == c) continue;
            if (in_triangle(points[v], points[a], points[b], points[c])) ear = false;
        }
        if (ear) {
            emit(a, b, c);
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
            i = i % ring.size();
            misses = 0;
        } else {
            i = (i + 1) % m;
            ++misses;
        }
    }
    if (ring.size() == 3 && cross(points[ring[0]], points[ring[1]], points[ring[2]]) > 0.0) {
        emit(ring[0], ring[1], ring[2]);
    }
    return triangles;
}

}  // namespace gui
