#include "arranger/accompaniment/band/guitar_capture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace arranger {
namespace {

PartControls level(std::uint8_t value) {
    PartControls controls;
    controls.level = value;
    return controls;
}

TEST(ApplyPartLevel, LevelModesWithoutALevel) {
    const PartControls none;
    EXPECT_EQ(apply_part_level(none, 0, 0.5f), 0.29f);  // half of 0.58f, exactly
    EXPECT_EQ(apply_part_level(none, 1, 0.37f), 0.37f);
    for (const std::uint8_t mode : {2, 3, 255}) {
        // 0.5 + 0.29 rounds to the float just below 0.79f.
        EXPECT_EQ(apply_part_level(none, mode, 0.5f), std::nextafter(0.79f, 0.0f)) << int{mode};
    }
}

TEST(ApplyPartLevel, LevelReplacesTheMode) {
    // 128 keeps the intensity exactly, whatever the mode.
    for (const float c : {0.0f, 0.1f, 0.35f, 0.5f, 0.82f, 1.0f}) {
        EXPECT_EQ(apply_part_level(level(128), 0, c), c) << c;
        EXPECT_EQ(apply_part_level(level(128), 2, c), c) << c;
    }
    EXPECT_EQ(apply_part_level(level(0), 1, 0.5f), 0.07f);    // 0.14 c
    EXPECT_EQ(apply_part_level(level(255), 1, 0.5f), 0.97f);  // c + 0.94 (1 - c)
    EXPECT_EQ(apply_part_level(level(255), 1, 1.0f), 1.0f);
    EXPECT_EQ(apply_part_level(level(64), 1, 0.82f), 0.82f * 0.57f);  // 0.43 + 0.14
}

// The float operations run in one fixed order, all in f32. The rows marked
// "order" were searched for: on them the written order and the other
// plausible ones give different bits. For a level up to 128, c * (e * 0.86 *
// 0.0078125 + 0.14) against c * e * 0.86 / 128 + c * 0.14 (distributed, in
// either association) and the same in double; above 128, c + ((e - 128) *
// ((1 - c) * 0.94)) / 127 against ((e - 128) * (1 - c)) * 0.94 / 127,
// (e - 128) / 127 * ((1 - c) * 0.94), a product with 1 / 127, (1 - c) * (0.94
// * (e - 128)) / 127, c * (1 - k) + k and the same in double.
TEST(ApplyPartLevel, GoldenBits) {
    struct Row {
        std::uint8_t level;
        float c;
        std::uint32_t bits;
    };
    const Row rows[] = {
        {1, 0.01f, 0x3AC04EA5u},    // order
        {155, 0.06f, 0x3E7DCCE9u},  // order
        {1, 0.82f, 0x3DF664C3u},   {77, 0.3f, 0x3E49EF9Eu},  {127, 0.9f, 0x3F64DA1Cu},
        {129, 0.82f, 0x3F5242D5u}, {200, 0.3f, 0x3F2C4C4Fu}, {254, 0.6f, 0x3F79191Cu},
    };
    for (const Row& row : rows) {
        const float result = apply_part_level(level(row.level), 1, row.c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(result), row.bits)
            << int{row.level} << " " << row.c << " gives " << std::hexfloat << result;
    }
}

// Without a level: c * 0.58 lowers; c + (1 - c) * 0.58 raises, which at these
// intensities differs from 0.58 + 0.42 * c and from the double result.
TEST(ApplyPartLevel, ModeBits) {
    const struct {
        std::uint8_t mode;
        float c;
        std::uint32_t bits;
    } rows[] = {
        {0, 0.3f, 0x3E322D0Eu},  {2, 0.02f, 0x3F16A161u},  {2, 0.11f, 0x3F204EA5u},
        {3, 0.21f, 0x3F2B0F28u}, {255, 0.4f, 0x3F3F7CEEu},
    };
    for (const auto& row : rows) {
        const float result = apply_part_level(PartControls{}, row.mode, row.c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(result), row.bits)
            << int{row.mode} << " " << row.c << " gives " << std::hexfloat << result;
    }
}

}  // namespace
}  // namespace arranger
