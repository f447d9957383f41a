/*
 * Draws an indexed, textured triangle mesh by sorting its triangles into the cheapest kind of draw
 * that gives the right pixels. render_mesh finds the texture, turns the clip rectangle into a
 * pixel box and hands both to walk_mesh with a WriterSink. walk_mesh goes through the indices in
 * order, drops triangles that cannot cover anything, works out the colours that are constant over
 * a triangle and joins two triangles into one rectangle where it can. The sink then passes each
 * classified shape to a span writer or a rectangle routine. Mesh order is kept, since later shapes
 * composite over earlier ones.
 */
#include "dovavu_zir/mesh/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "../fatal.hpp"
#include "base/numeric.hpp"
#include "dovavu_zir/raster/rect.hpp"
#include "dovavu_zir/raster/span.hpp"
#include "dovavu_zir/texture/toolkit.hpp"

namespace dovavu_zir {
namespace {

// std::clamp needs its upper bound to be no lower than 0. A plain cast of a limit above 2^63 − 1
// would turn negative, so the limit is narrowed first.
std::int64_t clamp_to(std::int64_t v, std::uint64_t limit) {
    const std::int64_t top = base::sat_narrow<std::int64_t>(limit);
    return std::clamp<std::int64_t>(v, 0, top);
}

// Byte c of the word becomes channel c in 0..1, so 255 gives exactly 1.0 and 128 about 0.502.
ColorF color_floats(std::uint32_t word) {
    ColorF out{};
    for (std::size_t c = 0; c < 4; ++c) {
        out[c] = static_cast<float>((word >> (8 * c)) & 0xFFu) / 255.0f;
    }
    return out;
}

std::uint32_t alpha_of(std::uint32_t word) {
    return word >> 24;
}

// One channel of the combined colour: the product clamped to 0..1, made a
// byte with halves up, NaN giving 0.
std::uint32_t combined_channel(float texel, float flat) {
    float p = texel * flat;
    // Written so that a failed comparison picks the constant, which is how NaN ends as 0. For
    // bytes 128 and 200 the product is about 0.3937; times 255 plus 0.5 is 100.89, stored as 100.
    p = p > 0.0f ? p : 0.0f;
    p = p < 1.0f ? p : 1.0f;
    float b = p * 255.0f + 0.5f;
    b = b > 0.0f ? b : 0.0f;
    // A product of 1 arrives here as 255.5 and is brought back to 255.
    b = b < 255.0f ? b : 255.0f;
    return base::sat_cast<std::uint32_t>(b);
}

// Fetches a corner by its position in the index list, which must be in range; the index found
// there is checked, and one past the vertices stops the program. The offset goes onto a copy, so
// the mesh can be drawn again elsewhere.
PreparedVertex vertex_at(const PreparedMesh& mesh, std::size_t index_position, float dx, float dy) {
    const std::uint32_t index = mesh.indices[index_position];
    if (index >= mesh.vertices.size()) {
        detail::fatal("mesh index " + std::to_string(index) + " past its " +
                      std::to_string(mesh.vertices.size()) + " vertices");
    }
    PreparedVertex v = mesh.vertices[index];
    v.x += dx;
    v.y += dy;
    return v;
}

// Tells whether the three corners name more than one texture coordinate. A NaN coordinate counts
// as varying, so walk_mesh does not sample it as a constant texel.
bool tex_coords_vary(const std::array<PreparedVertex, 3>& v) {
    // Exact comparison; NaN differs from everything.
    for (std::size_t k = 1; k < 3; ++k) {
        if (!(v[k].u == v[0].u) || !(v[k].v == v[0].v)) return true;
    }
    return false;
}

}  // namespace

// Each name is that of the routine WriterSink::draw calls for the kind, hence "draw_textured_rect"
// beside the plainer ones.
std::string_view to_string(MeshDraw draw) {
    switch (draw) {
        case MeshDraw::TexturedGouraud:
            return "textured_gouraud";
        case MeshDraw::TexturedRect:
            return "draw_textured_rect";
        case MeshDraw::TexturedFlat:
            return "textured_flat";
        case MeshDraw::GouraudOpaque:
            return "gouraud_opaque";
        case MeshDraw::GouraudBlend:
            return "gouraud_blend";
        case MeshDraw::FillRect:
            return "fill_rect";
        case MeshDraw::BlendRect:
            return "blend_rect";
        case MeshDraw::SolidFill:
            return "solid_fill";
        case MeshDraw::SolidBlend:
            return "solid_blend";
    }
    return "unknown";
}

// Makes a half-open pixel box that keeps partly covered pixels: lower bounds are truncated, upper
// ones rounded up, then all are held within the target. A clip of 10.6 to 20.2 on a target 100
// wide gives 10 to 21. The box can come out empty, which render_mesh tests.
ClipBox mesh_clip_box(const ClipRect& clip, std::uint64_t width, std::uint64_t height) {
    return {clamp_to(base::sat_cast<std::int64_t>(clip.min_x), width),
            clamp_to(base::sat_cast<std::int64_t>(clip.min_y), height),
            clamp_to(base::sat_cast<std::int64_t>(std::ceil(clip.max_x)), width),
            clamp_to(base::sat_cast<std::int64_t>(std::ceil(clip.max_y)), height)};
}

bool is_rect_pair(const std::array<PreparedVertex, 3>& first,
                  const std::array<PreparedVertex, 3>& second, float min_x, float min_y,
                  float max_x, float max_y) {
    // The texture range comes from the first triangle alone; the second must hit the same
    // extremes. Since the larger u must sit at the right and the larger v at the bottom, a
    // mirrored image is refused and drawn as triangles.
    const float umin = std::min({first[0].u, first[1].u, first[2].u});
    const float umax = std::max({first[0].u, first[1].u, first[2].u});
    const float vmin = std::min({first[0].v, first[1].v, first[2].v});
    const float vmax = std::max({first[0].v, first[1].v, first[2].v});
    const std::uint32_t color = first[0].color;
    // Corner sets as bit masks: bit (y = max y)·2 + (x = max x).
    unsigned masks[2] = {0, 0};
    const std::array<PreparedVertex, 3>* triangles[2] = {&first, &second};
    for (int t = 0; t < 2; ++t) {
        for (const PreparedVertex& p : *triangles[t]) {
            // Exact equality is intended: a corner even slightly off the box means this is not a
            // rectangle. The caller must pass a box with min below max, or left and right could
            // not be told apart.
            if (!(p.x == min_x || p.x == max_x) || !(p.y == min_y || p.y == max_y)) return false;
            const bool right = p.x == max_x;
            const bool bottom = p.y == max_y;
            if (!(p.u == (right ? umax : umin)) || !(p.v == (bottom ? vmax : vmin))) return false;
            if (p.color != color) return false;
            const unsigned bit = 1u << ((bottom ? 2u : 0u) + (right ? 1u : 0u));
            if (masks[t] & bit) return false;  // a corner named twice
            masks[t] |= bit;
        }
    }
    // Corners top-left, top-right, bottom-left and bottom-right are bits 0 to 3. Masks 0b0111 and
    // 0b1110 cover all four and share 0b0110, a diagonal, so they tile the box. Masks 0b0111 and
    // 0b1011 share 0b0011, the top edge, and such triangles overlap instead.
    if ((masks[0] | masks[1]) != 0xFu) return false;
    const unsigned shared = masks[0] & masks[1];
    return shared == 0b0110u || shared == 0b1001u;
}

void walk_mesh(const RasterTexture& texture, const ClipBox& clip, const PreparedMesh& mesh,
               float dx, float dy, MeshDrawSink& sink) {
    const std::size_t count = mesh.indices.size();
    // Checked before anything is drawn; it also keeps i + 1 and i + 2 inside the index list below.
    if (count % 3 != 0) {
        detail::fatal("mesh of " + std::to_string(count) + " indices ends in a partial triangle");
    }
    std::size_t i = 0;
    while (i < count) {
        const std::array<PreparedVertex, 3> v{vertex_at(mesh, i, dx, dy),
                                              vertex_at(mesh, i + 1, dx, dy),
                                              vertex_at(mesh, i + 2, dx, dy)};
        bool finite = true;
        for (const PreparedVertex& p : v) {
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        }
        if (!finite) {
            i += 3;
            continue;
        }
        ShadedTriangle t;
        t.min_x = std::min({v[0].x, v[1].x, v[2].x});
        t.max_x = std::max({v[0].x, v[1].x, v[2].x});
        t.min_y = std::min({v[0].y, v[1].y, v[2].y});
        t.max_y = std::max({v[0].y, v[1].y, v[2].y});
        // An empty bounding box covers no pixel, and skipping it here spares the rectangle code a
        // division by zero.
        if (t.min_x >= t.max_x || t.min_y >= t.max_y) {
            i += 3;
            continue;
        }
        t.clip = clip;
        for (std::size_t k = 0; k < 3; ++k) {
            t.colors[k] = color_floats(v[k].color);
            t.positions[k] = {v[k].x, v[k].y};
            t.tex_coords[k] = {v[k].u, v[k].v};
        }
        const bool vary = tex_coords_vary(v);
        const bool equal_colors = v[0].color == v[1].color && v[0].color == v[2].color;
        // The flat fields are filled in just for equal corner colours, and the texel fields below
        // just for a constant coordinate, so a sink may read them only for the kinds that imply
        // those conditions.
        if (equal_colors) {
            t.flat_color = t.colors[0];
            t.flat_word = v[0].color;
        }
        if (!vary) {
            // One coordinate for all corners means one sampled colour for the whole triangle, so
            // the texture is read once here rather than per pixel.
            t.texel_word = sample_texture(texture, v[0].u, v[0].v);
            t.texel_color = color_floats(t.texel_word);
        }
        if (!vary && equal_colors) {
            std::uint32_t combined = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                combined |= combined_channel(t.texel_color[c], t.flat_color[c]) << (8 * c);
            }
            t.combined_word = combined;
        }
        bool pair = false;
        // Pairing needs one colour and a complete second triangle. If the test fails, that
        // triangle is classified by itself on the next turn.
        if (equal_colors && i + 6 <= count) {
            const std::array<PreparedVertex, 3> w{vertex_at(mesh, i + 3, dx, dy),
                                                  vertex_at(mesh, i + 4, dx, dy),
                                                  vertex_at(mesh, i + 5, dx, dy)};
            pair = is_rect_pair(v, w, t.min_x, t.min_y, t.max_x, t.max_y);
        }
        MeshDraw kind;
        if (vary) {
            kind = !equal_colors ? MeshDraw::TexturedGouraud
                   : pair        ? MeshDraw::TexturedRect
                                 : MeshDraw::TexturedFlat;
        } else if (!equal_colors) {
            // Interpolated alpha stays 255 only if the texel and all three corners are opaque;
            // otherwise the destination has to be blended in.
            const bool opaque = alpha_of(t.texel_word) == 255 && alpha_of(v[0].color) == 255 &&
                                alpha_of(v[1].color) == 255 && alpha_of(v[2].color) == 255;
            kind = opaque ? MeshDraw::GouraudOpaque : MeshDraw::GouraudBlend;
        } else {
            // The combined alpha reaches 255 only when both factors are opaque: 255 with 254 gives
            // 254.
            const bool opaque = alpha_of(t.combined_word) == 255;
            kind = pair ? (opaque ? MeshDraw::FillRect : MeshDraw::BlendRect)
                        : (opaque ? MeshDraw::SolidFill : MeshDraw::SolidBlend);
        }
        sink.draw(kind, t);
        // A pair consumes both triangles; advancing by 3 would composite half of the rectangle
        // twice.
        i += pair ? 6 : 3;
    }
}

namespace {

// Routes classified shapes to the routines that write pixels. It keeps references to the target,
// the texture and the writer table, so it must not outlive them; render_mesh uses it within one
// call.
class WriterSink final : public MeshDrawSink {
  public:
    WriterSink(Precision family, PixelLevel level, const RasterTarget& target,
               const RasterTexture& texture)
        : writers_(span_writers(family, level)),
          level_(level),
          target_(target),
          texture_(texture) {}

    void draw(MeshDraw kind, const ShadedTriangle& t) override {
        switch (kind) {
            case MeshDraw::TexturedGouraud:
                writers_.textured_gouraud(target_, texture_, t);
                break;
            // Rectangle kinds bypass the span writer table and take the pixel level directly, so
            // the precision family has no effect on them.
            case MeshDraw::TexturedRect:
                draw_textured_rect(level_, target_, texture_, t);
                break;
            case MeshDraw::TexturedFlat:
                writers_.textured_flat(target_, texture_, t);
                break;
            case MeshDraw::GouraudOpaque:
                writers_.gouraud_opaque(target_, t);
                break;
            case MeshDraw::GouraudBlend:
                writers_.gouraud_blend(target_, t);
                break;
            case MeshDraw::FillRect:
                fill_rect(level_, target_, t);
                break;
            case MeshDraw::BlendRect:
                blend_rect(level_, target_, t);
                break;
            case MeshDraw::SolidFill:
                writers_.solid_fill(target_, t);
                break;
            case MeshDraw::SolidBlend:
                writers_.solid_blend(target_, t);
                break;
        }
    }

  private:
    const SpanWriters& writers_;
    PixelLevel level_;
    const RasterTarget& target_;
    const RasterTexture& texture_;
};

}  // namespace

void render_mesh(Precision family, PixelLevel level, const TextureStore& store,
                 const RasterTarget& target, const ClipRect& clip, const PreparedMesh& mesh,
                 float dx, float dy) {
    // An empty mesh, an unknown texture or an empty clip box draws nothing and reports nothing.
    // Bad indices are found in walk_mesh, so a mesh dropped here is not checked for them.
    if (mesh.indices.empty() || mesh.vertices.empty()) return;
    const RasterTexture* texture = store.find(mesh.texture);
    if (texture == nullptr) return;
    const ClipBox box = mesh_clip_box(clip, target.width, target.height);
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
    WriterSink sink(family, level, target, *texture);
    walk_mesh(*texture, box, mesh, dx, dy, sink);
}

}  // namespace dovavu_zir
