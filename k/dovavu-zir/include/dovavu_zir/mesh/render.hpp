#pragma once
// Drawing one prepared mesh: each triangle is classified by what its pixels
// need (a texture sample, colour interpolation, blending) and handed to the
// span writer that does no more than that; two triangles forming an
// axis-aligned rectangle are drawn by a rectangle routine instead.
//
// Editor thread only; writes only target pixels inside the clip box.
#include <array>
#include <cstdint>
#include <string_view>

#include "dovavu_zir/raster/setup.hpp"
#include "dovavu_zir/renderer/textures.hpp"
#include "dovavu_zir/surface/buffer.hpp"

namespace dovavu_zir {

// A clip rectangle in target pixels.
struct ClipRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

// The integer clip box of a clip rectangle on a width × height target:
// minima truncated, maxima rounded up, both clamped to the target.
ClipBox mesh_clip_box(const ClipRect& clip, std::uint64_t width, std::uint64_t height);

// The routine a triangle (or rectangle pair) is drawn by.
enum class MeshDraw : std::uint8_t {
    TexturedGouraud,
    TexturedRect,
    TexturedFlat,
    GouraudOpaque,
    GouraudBlend,
    FillRect,
    BlendRect,
    SolidFill,
    SolidBlend,
};

std::string_view to_string(MeshDraw draw);

// Whether the six vertices (the first triangle's, then the second's) form an
// axis-aligned rectangle over the first triangle's bounds with one colour and
// texture coordinates running with the axes, the two triangles sharing a
// diagonal.
bool is_rect_pair(const std::array<PreparedVertex, 3>& first,
                  const std::array<PreparedVertex, 3>& second, float min_x, float min_y,
                  float max_x, float max_y);

// Receives each draw of a mesh walk in drawing order, with the triangle as
// filled for its routine (for a pair, the first triangle).
class MeshDrawSink {
  public:
    virtual void draw(MeshDraw kind, const ShadedTriangle& triangle) = 0;

  protected:
    ~MeshDrawSink() = default;
};

// Walks the mesh's triangles in index order, translated by (dx, dy), and
// reports what each is drawn by; skipped triangles are not reported. An index
// past the vertices or a partial last triangle stops the program.
void walk_mesh(const RasterTexture& texture, const ClipBox& clip, const PreparedMesh& mesh,
               float dx, float dy, MeshDrawSink& sink);

// Draws the mesh into the target inside the clip rectangle, translated by
// (dx, dy), with the span writers of `family` at `level`. A missing texture
// or an empty clip box draws nothing.
void render_mesh(Precision family, PixelLevel level, const TextureStore& store,
                 const RasterTarget& target, const ClipRect& clip, const PreparedMesh& mesh,
                 float dx, float dy);

}  // namespace dovavu_zir
