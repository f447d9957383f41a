/*
 * Keeps an image together with up to three successively halved copies and picks the one that suits
 * a scale. Both print_level and print_texture walk down from the base through next_level, which
 * makes a missing level on first request and stores it behind the print's shared pointer, so
 * copies of a print share the work. Textures are held separately, in the context's temporary
 * memory, under a key made from the print's id and the level.
 */
#include "vidid/primitives/print.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace vidid {

Print new_print(std::string name, std::uint64_t salt, gui::ColorImage image) {
    Print print;
    print.id = gui::Id::from_text(kPrintIdSpace).with(std::string_view(name)).with(salt);
    print.name = std::move(name);
    print.levels = std::make_shared<detail::PrintLevels>();
    print.levels->base = std::make_shared<const gui::ColorImage>(std::move(image));
    return print;
}

// Averages blocks of 2 x 2 pixels on the stored premultiplied channels, so transparent pixels add
// no colour of their own. An odd last row or column would be dropped, which is why callers here
// test can_halve first.
gui::ColorImage halve_image(const gui::ColorImage& image) {
    gui::ColorImage out;
    out.width = image.width / 2;
    out.height = image.height / 2;
    out.pixels.reserve(static_cast<std::size_t>(out.width * out.height));
    const std::uint64_t w = image.width;
    for (std::uint64_t y = 0; y < out.height; ++y) {
        const gui::Color32* top = image.pixels.data() + (2 * y) * w;
        const gui::Color32* bottom = top + w;
        for (std::uint64_t x = 0; x < out.width; ++x) {
            const gui::Color32 a = top[2 * x];
            const gui::Color32 b = top[2 * x + 1];
            const gui::Color32 c = bottom[2 * x];
            const gui::Color32 d = bottom[2 * x + 1];
            // Adding 2 before the division rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2, not
            // 1.
            const auto mean = [](unsigned p, unsigned q, unsigned r, unsigned s) {
                return static_cast<std::uint8_t>((p + q + r + s + 2u) / 4u);
            };
            out.pixels.push_back(
                gui::Color32::premultiplied(mean(a.r, b.r, c.r, d.r), mean(a.g, b.g, c.g, d.g),
                                            mean(a.b, b.b, c.b, d.b), mean(a.a, b.a, c.a, d.a)));
        }
    }
    return out;
}

namespace {

bool can_halve(const gui::ColorImage& image) {
    return image.width >= 2 && image.height >= 2 && image.width % 2 == 0 && image.height % 2 == 0;
}

// The level below `level` (0 to 2), made once from `current`.
const std::shared_ptr<const gui::ColorImage>& next_level(detail::PrintLevels& levels, int level,
                                                         const gui::ColorImage& current) {
    const auto i = static_cast<std::size_t>(level);
    // Slot i holds level i + 1. Threads that ask for the same level at once wait for a single
    // halving.
    std::call_once(levels.made[i], [&] {
        levels.halved[i] = std::make_shared<const gui::ColorImage>(halve_image(current));
    });
    return levels.halved[i];
}

}  // namespace

std::shared_ptr<const gui::ColorImage> print_level(const Print& print, int level) {
    if (!print.levels || level < 0 || level > 3) return nullptr;
    std::shared_ptr<const gui::ColorImage> current = print.levels->base;
    for (int l = 0; l < level; ++l) {
        if (!can_halve(*current)) return nullptr;
        current = next_level(*print.levels, l, *current);
    }
    return current;
}

gui::TextureId print_texture(const Print& print, gui::Context& ctx, float texels_per_point) {
    float s = texels_per_point / ctx.viewport().pixels_per_point;
    int level = 0;
    std::shared_ptr<const gui::ColorImage> current = print.levels->base;
    // With 4 texels per point and 1 pixel per point, s goes 4, 2, 1 and stops at level 2. An
    // infinite or NaN ratio stays at the base.
    while (level < 3 && std::isfinite(s) && s >= 1.65f && can_halve(*current)) {
        current = next_level(*print.levels, level, *current);
        s /= 2.0f;
        ++level;
    }
    const gui::Id key =
        print.id.with(static_cast<std::uint64_t>(static_cast<std::uint32_t>(level)));
    gui::Memory& memory = ctx.memory();
    if (const auto handle = memory.get_temp<gui::TextureHandle>(key)) return handle->id();
    gui::TextureHandle handle =
        ctx.load_texture(print.name, *current, gui::TextureOptions::linear());
    // The id is read before the handle is moved into memory, where it keeps the texture alive.
    const gui::TextureId id = handle.id();
    memory.insert_temp(key, std::move(handle));
    return id;
}

}  // namespace vidid
