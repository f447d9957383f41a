/*
 * Makes small material tiles out of repeatable noise and repeats them across a rectangle. For each
 * pixel, generate_surface_image computes a signed brightness level that overlay turns into a white
 * or black film, except for one kind whose pixels come straight from a hole pattern. The noise
 * starts from the same seed for each image, so a kind gives the same pixels whenever it is
 * generated and can be cached by kind alone. paint_material_texture fetches the cached tile, turns
 * it into a texture and lays it out as one mesh, cutting the last column and row to fit.
 */
#include "vidid_studio/components/instrument/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "cache.hpp"

namespace vidid_studio {

// Chains the shared id space, the name and the kind, so the same pair gives the same id again and
// one name can serve several kinds.
gui::Id hardware_key(const char* name, std::uint8_t kind) {
    return gui::Id::from_text(kHardwareIdSpace).with(name).with(static_cast<std::uint64_t>(kind));
}

namespace {

// The linear congruential generator of the surfaces: one 32-bit state, each
// step giving a value in -1 .. 0.9921875.
class SurfaceNoise {
  public:
    // The multiplication wraps modulo 2^32, which the generator relies on. The value is taken from
    // the top byte because the low bits of such a generator repeat after short periods. A top byte
    // of 0 gives -1, 128 gives 0 and 192 gives 0.5.
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 24) / 128.0f - 1.0f;
    }

  private:
    std::uint32_t state_ = 0x9FBE9u;
};

// Turns a signed level into a premultiplied film: above zero white, otherwise black, with the
// magnitude as alpha. Level 40 gives (40, 40, 40, 40), level -130 gives (0, 0, 0, 130) and 0 is
// fully transparent. Magnitudes beyond 255 are cut before the cast.
gui::Color32 overlay(float level) {
    if (level > 0.0f) {
        const auto v = base::sat_cast<std::uint8_t>(std::min(level, 255.0f));
        return gui::Color32::premultiplied(v, v, v, v);
    }
    const auto a = base::sat_cast<std::uint8_t>(std::min(-level, 255.0f));
    return gui::Color32::premultiplied(0, 0, 0, a);
}

// Works in cells of 6 by 6 pixels whose centre lies between pixels 2 and 3, so offsets are 0.5,
// 1.5 or 2.5 either way. Offset (1.5, 0.5) has squared length 2.5 and is in the hole; (1.5, 1.5)
// has 4.5 and is not. The second test therefore finds just the pixels under the hole, a light
// lower lip.
gui::Color32 perforation(std::uint32_t x, std::uint32_t y) {
    const float dx = static_cast<float>(x % 6) - 2.5f;
    const float dy = static_cast<float>(y % 6) - 2.5f;
    if (dx * dx + dy * dy < 4.0f) return gui::Color32::premultiplied(8, 9, 10, 255);
    if (std::fabs(dx) < 1.8f && dy > 1.0f) return gui::Color32::premultiplied(24, 24, 24, 24);
    return gui::Color32::premultiplied(0, 0, 0, 45);
}

}  // namespace

gui::ColorImage generate_surface_image(MaterialKind kind) {
    gui::ColorImage image;
    // An unknown kind gives an empty image with no pixels.
    if (kind >= kMaterialKindCount) return image;
    // These kinds repeat every 3, 4 or 6 pixels. 96 is a multiple of all three, so neighbouring
    // tiles join without a break, whereas 256 is not divisible by 3 or 6.
    const bool narrow = kind == 2 || kind == 3 || kind == 5;
    const std::uint32_t width = narrow ? 96 : 256;
    const std::uint32_t height = 96;
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<std::size_t>(width) * height);
    constexpr float kWeave[3] = {54.0f, -44.0f, -130.0f};
    constexpr float kMeshColumns[4] = {26.0f, 2.0f, -56.0f, -82.0f};
    constexpr float kMeshRows[3] = {32.0f, -9.0f, -66.0f};
    constexpr float kTwoPi = 6.28318530717958647692f;
    SurfaceNoise noise;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Every kind takes the same steps, so the sequence is the same for all.
        const float row = noise.next();
        float smooth = row;
        const auto fy = static_cast<float>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const float p = noise.next();
            // A running average along the row that keeps 91 percent of the previous pixel, which
            // stretches the noise into horizontal streaks. It starts from the row's own value, so
            // rows differ from the first pixel on.
            smooth = smooth * 0.91f + p * 0.09f;
            const auto fx = static_cast<float>(x);
            float level = 0.0f;
            switch (kind) {
                case 0:
                    level = 11.0f * p;
                    break;
                case 1:
                    level = 24.0f * smooth + 6.0f * p + 8.0f * row;
                    break;
                case 2: {
                    // A checkerboard of 3 by 3 blocks: odd blocks shade by row and even ones by
                    // column, like threads crossing. Pixel (5, 0) is odd and takes entry 0, 54;
                    // pixel (5, 3) is even and takes entry 2, -130.
                    const bool odd = (x / 3 + y / 3) % 2 == 1;
                    level = 26.0f * p + kWeave[odd ? y % 3 : x % 3];
                    break;
                }
                case 3:
                    level = 12.0f * p + kMeshColumns[x % 4] + kMeshRows[y % 3];
                    break;
                case 4: {
                    // One full cosine turn across the width brings the bend back to its start at
                    // the right edge, so the bands meet the next tile's at the same height, noise
                    // aside.
                    const float turn = kTwoPi * fx / static_cast<float>(width);
                    const auto wave = static_cast<float>(base::cos_f64(turn));
                    const float arg = 2.4f * wave + 1.76f * fy + 0.43f * p;
                    level = 16.0f * static_cast<float>(base::sin_f64(arg)) + 12.0f * p +
                            60.0f * smooth + 12.0f * row;
                    break;
                }
                case 6:
                    // The sum could reach 55 either way; the clamp flattens the peaks, more
                    // tightly on the light side.
                    level = std::clamp(36.0f * smooth + 19.0f * p, -32.0f, 21.0f);
                    break;
                default:
                    break;
            }
            image.pixels.push_back(kind == 5 ? perforation(x, y) : overlay(level));
        }
    }
    return image;
}

void paint_material_texture(MaterialKind kind, const gui::Painter& painter, gui::Rect rect) {
    if (kind >= kMaterialKindCount) return;
    gui::Context& ctx = painter.context();
    const auto print =
        detail::cached_print(ctx, "surface", kind, [kind] { return generate_surface_image(kind); });
    const gui::TextureId texture = vidid::print_texture(*print, ctx, 1.0f);
    const auto tile_w = static_cast<float>(print->levels->base->width);
    const auto tile_h = static_cast<float>(print->levels->base->height);
    const float x0 = rect.min.x;
    const float y0 = rect.min.y;
    const float x1 = rect.max.x;
    const float y1 = rect.max.y;
    // A rectangle with an infinite or undefined side gets no tiles.
    const bool finite =
        std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    // Rounding up covers the remainder with a partial tile, and the lower bound of 0 turns an
    // inverted rectangle into no tiles. A width of 300 with tiles 256 wide gives 2 columns.
    const std::int64_t columns =
        !finite ? 0
                : std::max<std::int64_t>(
                      0, base::sat_cast<std::int64_t>(std::ceil(rect.width() / tile_w)));
    const std::int64_t rows =
        !finite ? 0
                : std::max<std::int64_t>(
                      0, base::sat_cast<std::int64_t>(std::ceil(rect.height() / tile_h)));
    gui::Mesh mesh;
    mesh.texture = texture;
    const gui::Color32 white = gui::Color32::opaque(255, 255, 255);
    for (std::int64_t j = 0; j < rows; ++j) {
        for (std::int64_t i = 0; i < columns; ++i) {
            const float left = std::max(x0 + static_cast<float>(i) * tile_w, x0);
            const float top = std::max(y0 + static_cast<float>(j) * tile_h, y0);
            const float right = std::min(x0 + static_cast<float>(i + 1) * tile_w, x1);
            const float bottom = std::min(y0 + static_cast<float>(j + 1) * tile_h, y1);
            // A cut tile shows a matching part of the texture instead of squeezing all of it in.
            // With 300 units and 256 wide tiles, the second column is 44 wide and ends at u = 44 /
            // 256, about 0.17.
            const float u = (right - left) / tile_w;
            const float v = (bottom - top) / tile_h;
            const auto base_index = static_cast<std::uint32_t>(mesh.vertices.size());
            // White vertices leave the texture's own colours unchanged.
            mesh.vertices.push_back({{left, top}, {0.0f, 0.0f}, white});
            mesh.vertices.push_back({{right, top}, {u, 0.0f}, white});
            mesh.vertices.push_back({{left, bottom}, {0.0f, v}, white});
            mesh.vertices.push_back({{right, bottom}, {u, v}, white});
            for (const std::uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u})
                mesh.indices.push_back(base_index + k);
        }
    }
    painter.mesh(std::move(mesh));
}

}  // namespace vidid_studio
