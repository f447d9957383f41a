// The contact sheet of every icon at 16, 20 and 48 px, written as SVG for
// review beside the test binary (vidid-icon-contact-sheet.svg), with its
// digest pinned.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "gui/testing.hpp"
#include "vidid/icons.hpp"

namespace {

// Painting and reading back must name the same layer, so both go through this one constant.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("icon-sheet")};

TEST(IconSheet, AllKindsAtThreeSizes) {
    constexpr int kColumns = 20;
    // Rounds up so a partly filled last row still counts: 230 icons would give (230 + 19) / 20 =
    // 12 rows.
    constexpr int kRows = (vidid::kIconCount + kColumns - 1) / kColumns;
    const float sizes[] = {16.0f, 20.0f, 48.0f};
    float height = 0.0f;
    // Each size gets its own band of rows, with 8 px added to every row. With 12 rows the bands
    // take 288, 336 and 672 px, 1296 in all.
    for (const float s : sizes) height += kRows * (s + 8.0f);
    const float width = kColumns * (48.0f + 8.0f);
    gui::testing::Harness h(gui::ViewportInfo{{width, height}, 1.0f});
    h.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        float top = 0.0f;
        for (const float s : sizes) {
            const float cell = s + 8.0f;
            for (int k = 0; k < vidid::kIconCount; ++k) {
                // The column step stays at 56 px for all three sizes, so a given icon sits in the
                // same column of each band. Only the row step follows the size; the 4 px offset is
                // half of the 8 px gap.
                const float x = static_cast<float>(k % kColumns) * 56.0f + 4.0f;
                const float y = top + static_cast<float>(k / kColumns) * cell + 4.0f;
                vidid::paint_icon(static_cast<std::uint8_t>(k), p, {{x, y}, {x + s, y + s}},
                                  gui::Color32::opaque(24, 28, 36));
            }
            top += kRows * cell;
        }
    });
    // Shapes are read only after the frame has run.
    const std::string svg =
        gui::testing::shapes_to_svg(h.context().layer_shapes(kLayer), {width, height});
    // Beside the test binary, wherever the test is run from.
    const std::filesystem::path sheet =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() /
        "vidid-icon-contact-sheet.svg";
    std::ofstream(sheet, std::ios::binary) << svg;
    // The digest covers the string in memory, not the file just written.
    const std::string digest =
        base::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    EXPECT_GOLDEN(
        "k/vidid-kit/tests/golden/icon_contact_sheet.txt",
        fmt::format("shapes {}\nsvg sha256 {}\n", h.context().layer_shapes(kLayer).size(), digest));
}

}  // namespace
