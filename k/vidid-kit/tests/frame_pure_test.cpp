/*
 * Checks the parts of the child window that need no X server, each with a table of inputs and
 * expected results. A visual's description becomes a pixel format or is refused, and a pixel
 * format then says how a buffer pixel is rearranged for the window. The other tables cover how a
 * frame is cut to fit the request limit and how errors are worded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vidid/child/frame.hpp"

namespace vidid {
namespace {

using Kind = XembedChildError::Kind;

// Accepted are TrueColor visuals of depth 24 or 32 with 32 bits per pixel and three separate 8-bit
// masks that fit in the depth. Each refused row breaks one of these rules or has an unknown pad or
// byte order.
TEST(ChildPixelFormat, VisualsTheEditorCanDrawInto) {
    // Takes the depth, the shifts of red, green and blue, whether there is alpha, its shift, and
    // whether bytes are swapped. A shift is the mask's lowest bit: 0xFF0000 gives 16. At depth 32
    // alpha takes the bits left over if they form one run of eight: masks 0xFF000000, 0xFF0000 and
    // 0xFF00 leave 0xFF, so its shift is 0. Masks that leave 0xF000000F give no alpha.
    const auto fmt = [](std::uint8_t depth, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        bool alpha, std::uint8_t a,
                        bool swap) { return ChildPixelFormat{depth, r, g, b, alpha, a, swap}; };
    const struct {
        const char* name;
        ChildVisualDescription visual;
        std::optional<ChildPixelFormat> format;
    } rows[] = {
        {"depth 24",
         {24, 4, 32, 32, 0, 0xFF0000, 0xFF00, 0xFF},
         fmt(24, 16, 8, 0, false, 0, false)},
        {"pad 8", {24, 4, 32, 8, 0, 0xFF0000, 0xFF00, 0xFF}, fmt(24, 16, 8, 0, false, 0, false)},
        {"pad 16", {24, 4, 32, 16, 0, 0xFF0000, 0xFF00, 0xFF}, fmt(24, 16, 8, 0, false, 0, false)},
        {"swapped masks",
         {24, 4, 32, 32, 0, 0xFF, 0xFF00, 0xFF0000},
         fmt(24, 0, 8, 16, false, 0, false)},
        {"MSBFirst", {24, 4, 32, 32, 1, 0xFF0000, 0xFF00, 0xFF}, fmt(24, 16, 8, 0, false, 0, true)},
        {"depth 32 alpha",
         {32, 4, 32, 32, 0, 0xFF0000, 0xFF00, 0xFF},
         fmt(32, 16, 8, 0, true, 24, false)},
        {"depth 32 low alpha",
         {32, 4, 32, 32, 0, 0xFF000000, 0xFF0000, 0xFF00},
         fmt(32, 24, 16, 8, true, 0, false)},
        {"depth 32 no alpha run",
         {32, 4, 32, 32, 0, 0x0FF00000, 0x000FF000, 0x00000FF0},
         fmt(32, 20, 12, 4, false, 0, false)},
        {"depth 30", {30, 4, 32, 32, 0, 0x3FF00000, 0xFFC00, 0x3FF}, std::nullopt},
        {"depth 16", {16, 4, 16, 32, 0, 0xF800, 0x7E0, 0x1F}, std::nullopt},
        {"DirectColor", {24, 5, 32, 32, 0, 0xFF0000, 0xFF00, 0xFF}, std::nullopt},
        {"24 bits per pixel", {24, 4, 24, 32, 0, 0xFF0000, 0xFF00, 0xFF}, std::nullopt},
        {"pad 64", {24, 4, 32, 64, 0, 0xFF0000, 0xFF00, 0xFF}, std::nullopt},
        {"byte order 2", {24, 4, 32, 32, 2, 0xFF0000, 0xFF00, 0xFF}, std::nullopt},
        {"7-bit mask", {24, 4, 32, 32, 0, 0x7F0000, 0xFF00, 0xFF}, std::nullopt},
        {"split mask", {24, 4, 32, 32, 0, 0xF0000F, 0xFF00, 0xFF}, std::nullopt},
        {"overlap", {32, 4, 32, 32, 0, 0xFF0000, 0xFF8000, 0xFF}, std::nullopt},
        {"depth 24 above bit 23", {24, 4, 32, 32, 0, 0xFF000000, 0xFF00, 0xFF}, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(child_pixel_format(row.visual), row.format) << row.name;
    }
}

// A request spends 28 bytes before its pixels, and each pixel takes 4. For the first row (262140 -
// 28) / 4 = 65528 pixels, which is 65 rows of 1000. When not even one row fits, the strip gets
// narrower: a limit of 40 leaves 3 pixels, so 5 columns are cut to 3. The pixel data is also
// capped at 1 MiB: 262144 / 1280 gives 204 rows.
TEST(ChildStripPlan, RequestLimitsCutFramesIntoStrips) {
    const struct {
        std::uint64_t limit;
        std::uint32_t width, height;
        ChildStripPlan plan;
    } rows[] = {
        {262140, 1000, 800, {1000, 65}},     // 13 bands, the last of 20 rows
        {16777212, 1280, 880, {1280, 204}},  // at most 1 MiB per request
        {28 + 4 * 100, 1000, 10, {100, 1}},
        {28 + 4 * 100, 50, 10, {50, 2}},
        {32, 5, 5, {1, 1}},
        {40, 5, 5, {3, 1}},
        {28 + 1048576 + 4000, 8192, 2048, {8192, 32}},
        {28 + 4 * 12, 3, 100, {3, 4}},
    };
    for (const auto& row : rows) {
        const auto plan = plan_child_strips(row.limit, row.width, row.height);
        ASSERT_TRUE(plan.has_value()) << row.limit;
        EXPECT_EQ(*plan, row.plan) << row.limit << " " << row.width << "x" << row.height;
    }
    // None of these leaves room for a single pixel; 31 is one byte short. A limit below 28 must be
    // caught before the subtraction, which would wrap round in unsigned arithmetic.
    for (const std::uint64_t limit : {0ull, 28ull, 31ull}) {
        const auto plan = plan_child_strips(limit, 10, 10);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error().kind, Kind::Unsuitable);
    }
}

// Each channel moves to its shift, and the bytes are swapped last. For the fifth row the shifts
// 24, 16, 8 and alpha 0 give 0x40201080, which swaps to 0x80102040. Without alpha in the format,
// those bits come out as zero.
TEST(ChildPixelConversion, BufferPixelsInTheVisualsLayout) {
    const std::uint32_t p = 0x80402010;  // alpha 80, red 40, green 20, blue 10
    const struct {
        ChildPixelFormat format;
        std::uint32_t out;
    } rows[] = {
        {{24, 16, 8, 0, false, 0, false}, 0x00402010},
        {{32, 16, 8, 0, true, 24, false}, 0x80402010},
        {{24, 0, 8, 16, false, 0, false}, 0x00102040},
        {{24, 16, 8, 0, false, 0, true}, 0x10204000},
        {{32, 24, 16, 8, true, 0, true}, 0x80102040},
        {{32, 20, 12, 4, false, 0, false}, 0x04020100},
    };
    for (const auto& row : rows)
        EXPECT_EQ(convert_child_pixel(p, row.format), row.out) << std::hex << row.out;
}

// The two numbers appear only in the pixel count text, as expected first and given second, while
// the sentence names them the other way round. The keyboard and X11 failures print their own
// detail string unchanged.
TEST(XembedChildError, Texts) {
    const struct {
        XembedChildError error;
        const char* text;
    } rows[] = {
        {{Kind::WrongThread, 0, 0, {}}, "X11 child window used from another thread"},
        {{Kind::NoParent, 0, 0, {}}, "X11 child window has no parent window"},
        {{Kind::SizeOutOfBounds, 0, 0, {}}, "X11 child window size is out of bounds"},
        {{Kind::ScaleOutOfRange, 0, 0, {}}, "X11 child window scale is out of range"},
        {{Kind::PixelCountMismatch, 900, 600, {}},
         "X11 child window frame has 600 pixels, expected 900"},
        {{Kind::Unsuitable, 0, 0, {}},
         "X11 parent window, screen, visual or request limit is unsuitable"},
        {{Kind::WindowClosed, 0, 0, {}}, "X11 child window is closed"},
        {{Kind::OutOfMemory, 0, 0, {}}, "X11 child window is out of memory"},
        {{Kind::KeyboardUnavailable, 0, 0, "X11 keyboard keymap is unavailable"},
         "X11 keyboard keymap is unavailable"},
        {{Kind::X11Failure, 0, 0, "X11 error BadWindow (code 3, request 25.0)"},
         "X11 error BadWindow (code 3, request 25.0)"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.error.to_string(), row.text);
}

}  // namespace
}  // namespace vidid
