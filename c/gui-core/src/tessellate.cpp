/*
 * Turns shapes into ImGui draw-list geometry, and finished draw lists into clipped primitives with
 * their own meshes. `tessellate_shape` sets the shape's clip rectangle and lets `ShapeVisitor`
 * pick the drawing code for the shape's type. Most shapes go through ImGui's path and polygon
 * calls, while meshes and polygons write vertices and indices straight into the list's buffers.
 * Colours are premultiplied on our side and unmultiplied inside ImGui, so they are converted on
 * the way in and again in `append_primitives`.
 */
#include "tessellate.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/fmath.hpp"
#include "base/numeric.hpp"

namespace gui::detail {

namespace {

ImVec2 im(Vec2 v) {
    return {v.x, v.y};
}

ImU32 im_color(Color32 c) {
    const Color32 s = c.to_unmultiplied();
    return IM_COL32(s.r, s.g, s.b, s.a);
}

// The shifts come from ImGui's own macros, so this follows its channel order; each cast keeps just
// the low 8 bits.
Color32 from_im_color(ImU32 c) {
    return Color32::from_unmultiplied(static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT),
                                      static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
                                      static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT),
                                      static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT));
}

// ImGui turns radii into integer table indices: keep them in a range where
// that conversion is defined.
constexpr float kMaxExtent = 1.0e6f;

// Both bounds are exclusive, and a NaN fails the comparisons, so it is refused as well.
bool drawable(float v) {
    return v > 0.0f && v < kMaxExtent;
}

struct Radii {
    float nw, ne, sw, se;
};

// The rectangle's outline as the list's path, corners with their own radii
// (each at most half the shorter side), clockwise from the top-left corner.
void rect_path(ImDrawList& list, Rect r, Radii radii) {
    // A 100 by 20 rectangle has a limit of 10, so a radius of 16 is cut to 10 and opposite arcs
    // can't overlap. A negative extent gives a limit of 0.
    const float limit = std::clamp(std::min(r.width(), r.height()) * 0.5f, 0.0f, kMaxExtent);
    const auto fit = [&](float v) { return std::clamp(v, 0.0f, limit); };
    const float nw = fit(radii.nw);
    const float ne = fit(radii.ne);
    const float sw = fit(radii.sw);
    const float se = fit(radii.se);
    constexpr float pi = std::numbers::pi_v<float>;
    list.PathClear();
    // Angles run clockwise on screen because y grows downward: pi points left and 1.5 pi points
    // up. With a radius of 0 the arc's centre is the corner itself. ImGui joins the arcs with
    // straight edges, and the caller must then fill or stroke the path.
    list.PathArcTo({r.min.x + nw, r.min.y + nw}, nw, pi, pi * 1.5f);
    list.PathArcTo({r.max.x - ne, r.min.y + ne}, ne, pi * 1.5f, pi * 2.0f);
    list.PathArcTo({r.max.x - se, r.max.y - se}, se, 0.0f, pi * 0.5f);
    list.PathArcTo({r.min.x + sw, r.max.y - sw}, sw, pi * 0.5f, pi);
}

Radii radii_of(CornerRadius c) {
    return {static_cast<float>(c.nw), static_cast<float>(c.ne), static_cast<float>(c.sw),
            static_cast<float>(c.se)};
}

// Radii of an outline moved outward by d (inward for d < 0): a rounded corner
// follows, a sharp corner stays sharp.
Radii offset_radii(Radii r, float d) {
    // With d = 0.5 a radius of 4 becomes 4.5; with d = -3 a radius of 2 stops at 0 instead of
    // going negative.
    const auto move = [&](float v) { return v > 0.0f ? std::max(0.0f, v + d) : 0.0f; };
    return {move(r.nw), move(r.ne), move(r.sw), move(r.se)};
}

void polyline(ImDrawList& list, const std::vector<Vec2>& points, bool closed, Stroke stroke) {
    if (!stroke.visible() || points.size() < 2) return;
    std::vector<ImVec2> pts(points.size());
    std::transform(points.begin(), points.end(), pts.begin(), im);
    list.AddPolyline(pts.data(), static_cast<int>(pts.size()), im_color(stroke.color),
                     closed ? ImDrawFlags_Closed : ImDrawFlags_None, stroke.width);
}

void convex_fill(ImDrawList& list, const std::vector<Vec2>& points, Color32 fill) {
    // Fewer than three points enclose no area. The points must form a convex outline, as ImGui
    // fills them without checking.
    if (fill.a == 0 || points.size() < 3) return;
    std::vector<ImVec2> pts(points.size());
    std::transform(points.begin(), points.end(), pts.begin(), im);
    list.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), im_color(fill));
}

void add_mesh(ImDrawList& list, const Mesh& mesh, const TextureSlot& slot) {
    if (mesh.indices.empty() || mesh.vertices.empty() || mesh.indices.size() % 3 != 0) return;
    // Every index is checked before anything is reserved, because reserved space must be filled
    // completely.
    for (const std::uint32_t i : mesh.indices) {
        if (i >= mesh.vertices.size()) return;  // a broken mesh is not drawn
    }
    // The texture applies to this mesh alone; the matching pop restores the previous one for later
    // shapes.
    list.PushTextureID(slot(mesh.texture));
    const ImDrawIdx base = list._VtxCurrentIdx;
    list.PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
    for (const Vertex& v : mesh.vertices) {
        list._VtxWritePtr->pos = im(v.pos);
        list._VtxWritePtr->uv = im(v.uv);
        list._VtxWritePtr->col = im_color(v.color);
        ++list._VtxWritePtr;
    }
    for (const std::uint32_t i : mesh.indices) {
        *list._IdxWritePtr = base + i;
        ++list._IdxWritePtr;
    }
    // `PrimReserve` doesn't count the new vertices here, so the counter is moved on by hand for
    // the next primitive.
    list._VtxCurrentIdx += static_cast<ImDrawIdx>(mesh.vertices.size());
    list.PopTextureID();
}

void polygon_fill(ImDrawList& list, const PolygonShape& polygon) {
    if (polygon.fill.a == 0) return;
    // Triangulation lets the outline be concave, which the convex fill can't handle. The result
    // holds indices into `points`, so the points are written once, in their own order.
    const std::vector<std::uint32_t> triangles = triangulate_polygon(polygon.points);
    if (triangles.empty()) return;
    // The white pixel of ImGui's atlas leaves the vertex colour unchanged when it is multiplied
    // with the texture. These triangles get no antialiasing fringe.
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    const ImU32 col = im_color(polygon.fill);
    const ImDrawIdx base = list._VtxCurrentIdx;
    list.PrimReserve(static_cast<int>(triangles.size()), static_cast<int>(polygon.points.size()));
    for (const Vec2 p : polygon.points) {
        list._VtxWritePtr->pos = im(p);
        list._VtxWritePtr->uv = uv;
        list._VtxWritePtr->col = col;
        ++list._VtxWritePtr;
    }
    for (const std::uint32_t i : triangles) {
        *list._IdxWritePtr = base + i;
        ++list._IdxWritePtr;
    }
    list._VtxCurrentIdx += static_cast<ImDrawIdx>(polygon.points.size());
}

// The outline of an ellipse: enough segments that no chord strays more than
// the list's circle error (in pixels) from the curve, at least 12.
std::vector<ImVec2> ellipse_points(const ImDrawList& list, const EllipseShape& e,
                                   float pixels_per_point) {
    // The larger radius, in pixels, sets the segment count for the whole ellipse.
    const double r = static_cast<double>(std::max(e.radius.x, e.radius.y)) *
                     static_cast<double>(pixels_per_point);
    const double err = static_cast<double>(list._Data->CircleSegmentMaxError);
    double n = 12.0;
    if (r > err) {
        // A chord spanning an angle s strays r * (1 - cos(s / 2)) from the circle; this solves for
        // s. With r = 100 and an error of 0.3, s is about 0.155, giving 41 segments.
        const double step = 2.0 * base::acos_f64(1.0 - err / r);
        // If the step rounds to 0, the count stays at 12 and the division is avoided.
        if (step > 0.0) n = std::ceil(2.0 * std::numbers::pi / step);
    }
    // The cap of 512 bounds the work and takes precedence over the error limit for very large
    // ellipses.
    const std::uint32_t count = std::clamp(base::round_sat<std::uint32_t>(n), 12u, 512u);
    std::vector<ImVec2> pts(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / count;
        pts[i] = {e.center.x + static_cast<float>(base::cos_f64(a) * e.radius.x),
                  e.center.y + static_cast<float>(base::sin_f64(a) * e.radius.y)};
    }
    return pts;
}

struct ShapeVisitor {
    ImDrawList& list;
    const TextureSlot& slot;
    float pixels_per_point;

    void operator()(const CircleShape& c) const {
        if (!drawable(c.radius)) return;
        if (c.fill.a > 0) list.AddCircleFilled(im(c.center), c.radius, im_color(c.fill));
        // The segment count of 0 lets ImGui choose one from the radius. The outline is drawn after
        // the fill, so it lies on top.
        if (c.stroke.visible())
            list.AddCircle(im(c.center), c.radius, im_color(c.stroke.color), 0, c.stroke.width);
    }
    void operator()(const LineSegmentShape& l) const {
        polyline(list, {l.a, l.b}, false, l.stroke);
    }
    void operator()(const PathShape& p) const {
        // An open path has no inside, so its fill is ignored.
        if (p.closed) convex_fill(list, p.points, p.fill);
        polyline(list, p.points, p.closed, p.stroke);
    }
    void operator()(const PolygonShape& p) const { polygon_fill(list, p); }
    void operator()(const RectShape& r) const {
        // Written as negated comparisons so that a NaN size is rejected too.
        if (!(r.rect.width() > 0.0f) || !(r.rect.height() > 0.0f)) return;
        const Radii radii = radii_of(r.radius);
        if (r.fill.a > 0) {
            rect_path(list, r.rect, radii);
            list.PathFillConvex(im_color(r.fill));
        }
        if (r.stroke.visible()) {
            // ImGui centres a stroke on its path, so the path moves by half the width. An inside
            // stroke of width 2 shifts it 1 inward, leaving the stroke's outer edge on the
            // rectangle.
            const float half = r.stroke.width * 0.5f;
            const float d = r.stroke_kind == StrokeKind::Inside    ? -half
                            : r.stroke_kind == StrokeKind::Outside ? half
                                                                   : 0.0f;
            rect_path(list, r.rect.expand(d), offset_radii(radii, d));
            list.PathStroke(im_color(r.stroke.color), ImDrawFlags_Closed, r.stroke.width);
        }
    }
    void operator()(const MeshShape& m) const { add_mesh(list, m.mesh, slot); }
    void operator()(const EllipseShape& e) const {
        if (!drawable(e.radius.x) || !drawable(e.radius.y)) return;
        // Returns before computing points that nothing would use.
        if (e.fill.a == 0 && !e.stroke.visible()) return;
        const std::vector<ImVec2> pts = ellipse_points(list, e, pixels_per_point);
        const int n = static_cast<int>(pts.size());
        if (e.fill.a > 0) list.AddConvexPolyFilled(pts.data(), n, im_color(e.fill));
        if (e.stroke.visible())
            list.AddPolyline(pts.data(), n, im_color(e.stroke.color), ImDrawFlags_Closed,
                             e.stroke.width);
    }
    void operator()(const BoxShadowShape& s) const {
        if (s.color.a == 0) return;
        // The offset moves the shadow first, then the spread grows it on each side; a negative
        // spread can leave nothing to draw.
        const Rect r = s.rect.translate(s.offset).expand(s.spread);
        if (!(r.width() > 0.0f) || !(r.height() > 0.0f)) return;
        // The antialiasing fringe of a convex fill, widened to the blur,
        // fades the colour out across the shadow's edge.
        const float fringe = list._FringeScale;
        // At least one physical pixel, so a shadow without blur still gets a normal antialiased
        // edge. The fade needs antialiased fills enabled on the list.
        list._FringeScale = std::max(s.blur, 1.0f / pixels_per_point);
        rect_path(list, r, offset_radii(radii_of(s.radius), s.spread));
        list.PathFillConvex(im_color(s.color));
        // The fringe scale belongs to the whole list; left widened, it would blur the shapes drawn
        // afterwards.
        list._FringeScale = fringe;
    }
};

}  // namespace

void tessellate_shape(ImDrawList& list, const ClippedShape& shape, const TextureSlot& slot,
                      float pixels_per_point) {
    // The last argument intersects this clip with the one already on the stack, so a shape can't
    // draw outside an enclosing clip.
    list.PushClipRect(im(shape.clip.min), im(shape.clip.max), true);
    std::visit(ShapeVisitor{list, slot, pixels_per_point}, shape.shape);
    list.PopClipRect();
}

// Primitives are appended in command order, which keeps the painting order; what `out` already
// holds is kept.
void append_primitives(const ImDrawList& list, const TextureOfSlot& texture_of,
                       std::vector<ClippedPrimitive>& out) {
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        // Callback commands carry no geometry to copy. Skipping empty commands also guarantees
        // that the scan below finds at least one index.
        if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
        ClippedPrimitive prim;
        // The lookup writes the texture straight into the primitive; a command whose texture it
        // doesn't know is dropped.
        if (!texture_of(cmd.TextureId, prim.mesh.texture)) continue;
        prim.clip = {{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}};
        // ImGui appends vertices in order, so a command's vertices are one
        // run of the buffer.
        std::uint32_t lo = UINT32_MAX;
        std::uint32_t hi = 0;
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            // Indices are relative to the command's vertex offset. Indices 4, 5, 6 at offset 100
            // mean vertices 104 to 106, which become 0, 1, 2 in the new mesh.
            const std::uint32_t v =
                list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)] + cmd.VtxOffset;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        prim.mesh.indices.reserve(cmd.ElemCount);
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            prim.mesh.indices.push_back(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)] +
                                        cmd.VtxOffset - lo);
        }
        // Both ends are inclusive, hence the extra one.
        prim.mesh.vertices.reserve(hi - lo + 1);
        for (std::uint32_t v = lo; v <= hi; ++v) {
            const ImDrawVert& iv = list.VtxBuffer[static_cast<int>(v)];
            prim.mesh.vertices.push_back(
                {{iv.pos.x, iv.pos.y}, {iv.uv.x, iv.uv.y}, from_im_color(iv.col)});
        }
        out.push_back(std::move(prim));
    }
}

}  // namespace gui::detail
