/*
 * Checks that floating-point values print as the shortest decimal that identifies them, without an
 * exponent even for 1e21 or 5e-7. Negative zero keeps its sign.
 */
#include "base/display.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DisplayFloat, DoubleForms) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {20.0, "20"},
        {106.5, "106.5"},
        {0.1, "0.1"},
        {-3.25, "-3.25"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1e21, "1000000000000000000000"},
        {5e-7, "0.0000005"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::display_float(c.value), c.text) << c.text;
}

// The argument type picks the precision: 19.99f is really about 19.98999977, which a float prints
// as "19.99" but a double must spell out further.
TEST(DisplayFloat, FloatPrintsItsOwnShortestForm) {
    EXPECT_EQ(base::display_float(19.99f), "19.99");
    EXPECT_EQ(base::display_float(0.1f), "0.1");
    EXPECT_EQ(base::display_float(320.0f), "320");
    // The double widening of the same float is longer.
    EXPECT_NE(base::display_float(static_cast<double>(19.99f)), "19.99");
    EXPECT_EQ(base::display_float(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

}  // namespace
