/*
 * Checks how a pixel level is chosen and how a RasterTarget views the caller's pixel storage. The
 * first tests cover the mapping from processor flags to a level, then scoped overrides of the
 * selected level, which nest and end with their scope. The rest build views with make_target,
 * check how coordinates become row-major indices, and use death tests to pin the texts printed
 * when a shape or an index is refused.
 */
#include "dovavu_zir/surface/buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dovavu_zir {
namespace {

TEST(PixelLevelTest, ChoiceFollowsTheProcessorFeatures) {
    struct Case {
        bool sse41;
        bool avx2;
        PixelLevel expected;
    };
    const Case cases[] = {
        {false, false, PixelLevel::Portable},
        {false, true, PixelLevel::Portable},  // AVX2 alone does not count
        {true, false, PixelLevel::Sse41},
        {true, true, PixelLevel::Avx2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_pixel_level(c.sse41, c.avx2), c.expected) << c.sse41 << c.avx2;
    }
    EXPECT_EQ(to_string(PixelLevel::Portable), "portable");
    EXPECT_EQ(to_string(PixelLevel::Sse41), "sse4.1");
    EXPECT_EQ(to_string(PixelLevel::Avx2), "avx2");
}

TEST(PixelLevelTest, TestSwitchForcesEveryAvailableLevelAndRestores) {
    const PixelLevel hardware = hardware_pixel_level();
    EXPECT_EQ(select_pixel_level(), hardware);
    const auto levels = available_pixel_levels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), PixelLevel::Portable);
    EXPECT_EQ(levels.back(), hardware);
    // This relies on the enumerator values counting up from zero: a best level of value 2 must
    // give three entries.
    EXPECT_EQ(levels.size(), static_cast<std::size_t>(hardware) + 1);
    for (const PixelLevel level : levels) {
        const ForcedPixelLevel outer(level);
        EXPECT_EQ(select_pixel_level(), level);
        {
            const ForcedPixelLevel inner(PixelLevel::Portable);
            EXPECT_EQ(select_pixel_level(), PixelLevel::Portable);
        }
        // The inner guard must put back the level the outer guard set, not the hardware's.
        EXPECT_EQ(select_pixel_level(), level);
    }
    EXPECT_EQ(select_pixel_level(), hardware);
}

TEST(RasterTargetTest, MakeTargetStoresTheShapeWithoutCheckingTheCount) {
    std::vector<std::uint32_t> storage(5, 0);
    // 2 × 3 wants six pixels; the view is still made, and each access checks.
    const RasterTarget target = make_target(storage, 2, 3);
    EXPECT_EQ(target.pixels.data(), storage.data());
    EXPECT_EQ(target.pixels.size(), 5u);
    EXPECT_EQ(target.width, 2u);
    EXPECT_EQ(target.height, 3u);
    EXPECT_EQ(target.last_column, 1u);
    EXPECT_EQ(target.last_row, 2u);
}

TEST(RasterTargetTest, PixelAndRowSpanAddressRowMajorStorage) {
    std::vector<std::uint32_t> storage(12);
    for (std::uint32_t i = 0; i < storage.size(); ++i) storage[i] = i;
    const RasterTarget target = make_target(storage, 4, 3);
    EXPECT_EQ(target.pixel(0, 0), 0u);
    EXPECT_EQ(target.pixel(3, 0), 3u);
    EXPECT_EQ(target.pixel(1, 2), 9u);
    EXPECT_EQ(target.pixel(3, 2), 11u);
    // Only the index is checked: column 4 of row 1 is the first pixel of row 2.
    EXPECT_EQ(target.pixel(4, 1), 8u);
    // The index is 1 × 4 + 2 = 6, and the write reaches the caller's storage although the view
    // itself is const.
    target.pixel(2, 1) = 99;
    EXPECT_EQ(storage[6], 99u);

    // Unlike pixel, row_span takes the row first, then a half-open column range: columns 1 and 2
    // of row 1 are indices 5 and 6.
    const auto row = target.row_span(1, 1, 3);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row.data(), storage.data() + 5);
    EXPECT_TRUE(target.row_span(2, 4, 4).empty());
    EXPECT_EQ(target.row_span(2, 0, 4).size(), 4u);
    EXPECT_TRUE(target.row_span(3, 0, 0).empty());  // ends exactly at the pixel count
}

using RasterTargetDeathTest = ::testing::Test;

TEST(RasterTargetDeathTest, ProgrammingErrorsStopWithTheirTexts) {
    std::vector<std::uint32_t> storage(12);
    EXPECT_DEATH(make_target(storage, 0, 3), "assertion failed: width > 0");
    EXPECT_DEATH(make_target(storage, 4, 0), "assertion failed: height > 0");
    // Width is checked first.
    EXPECT_DEATH(make_target(storage, 0, 0), "assertion failed: width > 0");

    const RasterTarget target = make_target(storage, 4, 3);
    // Row 3 starts at index 12, one past the last pixel. The expected text is a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH(target.pixel(0, 3), "pixel \\(0, 3\\) lies outside the 12 pixels of the target");
    EXPECT_DEATH(target.pixel(12, 0), "pixel \\(12, 0\\) lies outside the 12 pixels");
    // Multiplied by the width in 64 bits, this row wraps to 2^64 − 4, still far past the last
    // pixel.
    EXPECT_DEATH(target.pixel(0, UINT64_MAX), "lies outside the 12 pixels");
    // Indices 7 and 6 both lie inside the storage, so only the reversed order of the bounds makes
    // this fail.
    EXPECT_DEATH(target.row_span(1, 3, 2),
                 "row 1 columns 3..2 lie outside the 12 pixels of the target");
    EXPECT_DEATH(target.row_span(2, 1, 5), "row 2 columns 1..5 lie outside the 12 pixels");
    EXPECT_DEATH(target.row_span(3, 0, 1), "row 3 columns 0..1 lie outside");
}

}  // namespace
}  // namespace dovavu_zir
