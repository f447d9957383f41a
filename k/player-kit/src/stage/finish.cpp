/*
 * Computes round metal and drum head textures pixel by pixel and paints them as textured squares.
 * draw_instrument_finish looks for the variant's texture in the context's temporary memory and
 * only on a miss has instrument_finish_image pick a colour and finish_image fill the pixels. That
 * keeps the costly trigonometry out of ordinary frames.
 */
#include "player_kit/stage/finish.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "gui/memory.hpp"
#include "gui/shape.hpp"

namespace player_kit {

namespace {

// Single precision throughout: base's double routines on float arguments,
// each result rounded to float.
float fsin(float x) {
    return static_cast<float>(base::sin_f64(x));
}
float fcos(float x) {
    return static_cast<float>(base::cos_f64(x));
}
float fpow(float x, float y) {
    return static_cast<float>(base::pow_f64(x, y));
}

// The clamp is needed because shade can exceed 1: 213 * 1.3 = 276.9 has to end as 255.
std::uint8_t byte_of(float v) {
    return base::sat_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

gui::Color32 shaded(gui::Color32 base_color, float shade) {
    return gui::Color32::opaque(byte_of(static_cast<float>(base_color.r) * shade),
                                byte_of(static_cast<float>(base_color.g) * shade),
                                byte_of(static_cast<float>(base_color.b) * shade));
}

}  // namespace

gui::ColorImage instrument_finish_image(std::uint8_t variant) {
    switch (variant) {
        case kCrashFinish:
            return finish_image(gui::Color32::opaque(196, 138, 64), true);
        case kCymbalFinish:
            return finish_image(gui::Color32::opaque(213, 169, 84), true);
        case kHeadFinish:
            return finish_image(gui::Color32::opaque(227, 219, 202), false);
        default:
            return {};
    }
}

// The result depends on the arguments alone, since the noise starts from a fixed seed. Pixels
// outside the inscribed circle stay transparent, so the square image shows as a disc.
gui::ColorImage finish_image(gui::Color32 base_color, bool cymbal) {
    const bool head = !cymbal;
    constexpr float kSize = static_cast<float>(kFinishSize);
    gui::ColorImage image;
    image.width = kFinishSize;
    image.height = kFinishSize;
    image.pixels.assign(static_cast<std::size_t>(kFinishSize) * kFinishSize,
                        gui::Color32::transparent());
    std::uint32_t s = 19;
    for (int row = 0; row < kFinishSize; ++row) {
        for (int col = 0; col < kFinishSize; ++col) {
            // Unsigned overflow wraps by design. The first step gives 1045530198, whose upper 16
            // bits are 15953, so n is about -0.257; n stays within -0.5 to just under 0.5.
            // Stepping before the circle test keeps the sequence tied to the pixel position.
            s = s * 1664525u + 1013904223u;
            const float n = static_cast<float>(s >> 16) / 65536.0f - 0.5f;
            const float x = static_cast<float>(col) / kSize;
            const float y = static_cast<float>(row) / kSize;
            const float u = 2.0f * x - 1.0f;
            const float v = 2.0f * y - 1.0f;
            const float d = static_cast<float>(base::hypot_f64(u, v));
            if (d > 1.0f) continue;
            gui::Color32& pixel = image.pixels[static_cast<std::size_t>(row) * kFinishSize +
                                               static_cast<std::size_t>(col)];
            if (head) {
                // Lighter towards the top, where v is negative, and slightly darker in the middle
                // up to d = 1/3. The high power leaves most of the head alone and darkens the
                // edge: it takes off about 0.014 at d = 0.8 but 0.31 at d = 1.
                const float shade = 0.94f - 0.11f * v + 0.1f * n -
                                    0.065f * std::max(1.0f - 3.0f * d, 0.0f) -
                                    0.31f * fpow(d, 14.0f);
                pixel = shaded(base_color, shade);
                continue;
            }
            const float a = static_cast<float>(base::atan2_f64(v, u));
            const float bq = d / 0.23f;
            const float b = std::max(1.0f - bq * bq, 0.0f);
            // Doubling the angle makes opposite sides match, as on brushed metal. b is above 0
            // only within d < 0.23 and twists the streaks there, which sets the bell apart.
            const float k = fcos(0.96f * b + 2.0f * a + 0.89f);
            const float shade = 0.86f + 0.11f * fsin(4.1f * a + 0.4f * d) +
                                0.48f * fpow(std::fabs(k), 13.0f) + 0.19f * k +
                                0.07f * fcos(462.0f * d) + 0.07f * fsin(80.0f * d) + 0.12f * n +
                                0.18f * b - 0.12f * v;
            pixel = shaded(base_color, shade);
            if (k > 0.65f) {
                // t reaches at most 1.2 * 0.35 = 0.42, so the highlight tints the metal without
                // replacing it. Alpha blends 255 with 255 and stays 255, which keeps the
                // premultiplied colour valid.
                const float t = 1.2f * (k - 0.65f);
                const auto blend = [t](std::uint8_t target, std::uint8_t current) {
                    return byte_of(static_cast<float>(target) * t +
                                   static_cast<float>(current) * (1.0f - t) + 0.5f);
                };
                pixel = gui::Color32::premultiplied(blend(255, pixel.r), blend(244, pixel.g),
                                                    blend(203, pixel.b), blend(255, pixel.a));
            }
        }
    }
    return image;
}

void draw_instrument_finish(const gui::Painter& painter, gui::Rect rect, std::uint8_t variant) {
    // A range test, so the variant constants must lie between these two; a new one outside them
    // would draw nothing.
    if (variant < kCrashFinish || variant > kHeadFinish) return;
    gui::Context& ctx = painter.context();
    const gui::Id id = gui::Id::from_text("virel-finish").with(std::uint64_t{variant});
    // The id includes the variant, so the finishes do not overwrite each other's entry. An empty
    // handle counts as a miss too.
    std::optional<gui::TextureHandle> handle = ctx.memory().get_temp<gui::TextureHandle>(id);
    if (!handle || !*handle) {
        handle = ctx.load_texture("Instrument finish", instrument_finish_image(variant),
                                  gui::TextureOptions::linear());
        ctx.memory().insert_temp(id, *handle);
    }
    gui::Mesh mesh;
    mesh.texture = handle->id();
    const gui::Color32 white = gui::Color32::opaque(255, 255, 255);
    mesh.vertices = {{rect.min, {0.0f, 0.0f}, white},
                     {{rect.max.x, rect.min.y}, {1.0f, 0.0f}, white},
                     {rect.max, {1.0f, 1.0f}, white},
                     {{rect.min.x, rect.max.y}, {0.0f, 1.0f}, white}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    painter.mesh(std::move(mesh));
}

}  // namespace player_kit
