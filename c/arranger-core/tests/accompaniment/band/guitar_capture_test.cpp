#include "arranger/accompaniment/band/guitar_capture.hpp"

#include <gtest/gtest.h>

#include <bit>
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
    EXPECT_EQ(apply_part_level(none, 0, 0.5f), 0.5f * 0.58f);
    EXPECT_EQ(apply_part_level(none, 1, 0.37f), 0.37f);
    for (const std::uint8_t mode : {2, 3, 255}) {
        EXPECT_EQ(apply_part_level(none, mode, 0.5f), 0.5f + 0.5f * 0.58f) << int{mode};
    }
}

TEST(ApplyPartLevel, LevelReplacesTheMode) {
    // 128 keeps the intensity exactly, whatever the mode.
    for (const float c : {0.0f, 0.1f, 0.35f, 0.5f, 0.82f, 1.0f}) {
        EXPECT_EQ(apply_part_level(level(128), 0, c), c) << c;
        EXPECT_EQ(apply_part_level(level(128), 2, c), c) << c;
    }
    EXPECT_EQ(apply_part_level(level(0), 1, 0.5f), 0.5f * 0.14f);
    EXPECT_FLOAT_EQ(apply_part_level(level(255), 1, 0.5f), 0.5f + 0.94f * 0.5f);
    EXPECT_EQ(apply_part_level(level(255), 1, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(apply_part_level(level(64), 1, 0.82f),
                    0.82f * (64.0f * 0.86f / 128.0f + 0.14f));
}

// The float operations run in one fixed order; these bit patterns pin it.
TEST(ApplyPartLevel, GoldenBits) {
    struct Row {
        std::uint8_t level;
        float c;
        std::uint32_t bits;
    };
    const Row rows[] = {
        {1, 0.82f, 0x3DF664C3u},   {77, 0.3f, 0x3E49EF9Eu},  {127, 0.9f, 0x3F64DA1Cu},
        {129, 0.82f, 0x3F5242D5u}, {200, 0.3f, 0x3F2C4C4Fu}, {254, 0.6f, 0x3F79191Cu},
    };
    for (const Row& row : rows) {
        const float result = apply_part_level(level(row.level), 1, row.c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(result), row.bits)
            << int{row.level} << " " << row.c << " gives " << std::hexfloat << result;
    }
}

}  // namespace
}  // namespace arranger
