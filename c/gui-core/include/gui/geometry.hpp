#pragma once

namespace gui {

// Points and sizes in points (logical pixels; pixels = points x pixels per point).
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}

struct Rect {
    Vec2 min;
    Vec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    // Grown by d on every side (shrunk for a negative d).
    Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
    Rect translate(Vec2 v) const { return {min + v, max + v}; }
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A clip rectangle that clips nothing in practice.
inline constexpr Rect kEverything{{-1e9f, -1e9f}, {1e9f, 1e9f}};

}  // namespace gui
