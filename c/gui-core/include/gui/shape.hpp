#pragma once
#include <cstdint>
#include <variant>
#include <vector>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/texture.hpp"

namespace gui {

struct Stroke {
    float width = 0.0f;
    Color32 color;
    bool visible() const { return width > 0.0f && color.a > 0; }
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Where a rectangle's stroke lies: inside the rectangle, centred on its edge,
// or outside it.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// Corner radii in points, one byte each.
struct CornerRadius {
    std::uint8_t nw = 0;
    std::uint8_t ne = 0;
    std::uint8_t sw = 0;
    std::uint8_t se = 0;
    static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
    friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

// A vertex: position in points, texture coordinates, premultiplied colour.
struct Vertex {
    Vec2 pos;
    Vec2 uv;
    Color32 color;
    friend bool operator==(const Vertex&, const Vertex&) = default;
};

// Triangles (three indices each) over a vertex list, drawn with one texture.
struct Mesh {
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
    TextureId texture;
    friend bool operator==(const Mesh&, const Mesh&) = default;
};

struct CircleShape {
    Vec2 center;
    float radius = 0.0f;
    Color32 fill;
    Stroke stroke;
    friend bool operator==(const CircleShape&, const CircleShape&) = default;
};

// A straight line with butt ends.
struct LineSegmentShape {
    Vec2 a;
    Vec2 b;
    Stroke stroke;
    friend bool operator==(const LineSegmentShape&, const LineSegmentShape&) = default;
};

// A polyline, open or closed; a closed convex path may be filled.
struct PathShape {
    std::vector<Vec2> points;
    bool closed = false;
    Color32 fill;
    Stroke stroke;
    friend bool operator==(const PathShape&, const PathShape&) = default;
};

// A simple (not self-intersecting, possibly concave) polygon, filled by ear
// clipping.
struct PolygonShape {
    std::vector<Vec2> points;
    Color32 fill;
    friend bool operator==(const PolygonShape&, const PolygonShape&) = default;
};

struct RectShape {
    Rect rect;
    CornerRadius radius;
    Color32 fill;
    Stroke stroke;
    StrokeKind stroke_kind = StrokeKind::Inside;
    friend bool operator==(const RectShape&, const RectShape&) = default;
};

struct MeshShape {
    Mesh mesh;
    friend bool operator==(const MeshShape&, const MeshShape&) = default;
};

// The soft shadow of a (rounded) rectangle: moved by `offset`, grown by
// `spread`, and faded out over `blur` points centred on its edge.
struct BoxShadowShape {
    Rect rect;
    CornerRadius radius;
    Vec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    Color32 color;
    friend bool operator==(const BoxShadowShape&, const BoxShadowShape&) = default;
};

// An axis-aligned ellipse: centre and the two radii (x, y).
struct EllipseShape {
    Vec2 center;
    Vec2 radius;
    Color32 fill;
    Stroke stroke;
    friend bool operator==(const EllipseShape&, const EllipseShape&) = default;
};

using Shape = std::variant<CircleShape, LineSegmentShape, PathShape, PolygonShape, RectShape,
                           MeshShape, BoxShadowShape, EllipseShape>;

struct ClippedShape {
    Rect clip;
    Shape shape;
    friend bool operator==(const ClippedShape&, const ClippedShape&) = default;
};

// Layers are painted by order, and within one order in the order of their
// first use in the pass.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

struct LayerId {
    Order order = Order::Middle;
    Id id = Id::root();
    friend bool operator==(const LayerId&, const LayerId&) = default;
};

// Ear clipping of a simple polygon: index triples into `points`, each
// triangle turning the same way as the polygon. A polygon that is not simple
// gets the triangles found before clipping got stuck.
std::vector<std::uint32_t> triangulate_polygon(const std::vector<Vec2>& points);

}  // namespace gui
