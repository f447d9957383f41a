/*
 * Measures the base math functions against the C library's long double versions and against exact
 * values. Range tests sample each function over an interval and bound its worst error, while table
 * tests cover limits, signed zeros, infinities and NaN. `ulp_error` is the shared yardstick, so a
 * result is judged by the spacing of doubles near the reference and not by an absolute difference.
 * The references assume a long double with more precision than a double.
 */
#include "base/fmath.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The largest float lies just below 2^128, so 128 gives infinity. At the other end 2^-149 is the
// smallest subnormal, and -200 falls far below it and gives zero.
TEST(Exp2F32, ExactPowersAndEnds) {
    EXPECT_EQ(base::exp2_f32(0.0f), 1.0f);
    EXPECT_EQ(base::exp2_f32(10.0f), 1024.0f);
    EXPECT_EQ(base::exp2_f32(-3.0f), 0.125f);
    EXPECT_EQ(base::exp2_f32(0.5f), 1.41421356f);
    EXPECT_EQ(base::exp2_f32(128.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(base::exp2_f32(-200.0f), 0.0f);
    EXPECT_EQ(base::exp2_f32(-149.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(std::isnan(base::exp2_f32(std::nanf(""))));
}

TEST(Exp2F32, AgreesWithTheCorrectlyRoundedValue) {
    // A long-double reference rounded once to float is the correctly rounded
    // result for these inputs; ours must match it exactly.
    for (int i = -2000; i <= 2000; ++i) {
        // Covers about -20.6 to 20.6. Dividing by 97 makes most inputs fall between round binary
        // fractions, where rounding is put to the test.
        const float x = static_cast<float>(i) / 97.0f;
        const float expected = static_cast<float>(std::exp2(static_cast<long double>(x)));
        EXPECT_EQ(base::exp2_f32(x), expected) << x;
    }
}

// Note 69 is 440 Hz and twelve notes make an octave, so 81 doubles it and 57 halves it exactly.
// Note 60 is 440 * 2^(-9/12), which is irrational, so it is compared with a small tolerance.
TEST(Exp2F32, NoteFrequencies) {
    EXPECT_EQ(base::midi_note_frequency(69.0f), 440.0f);
    EXPECT_EQ(base::midi_note_frequency(81.0f), 880.0f);
    EXPECT_EQ(base::midi_note_frequency(57.0f), 220.0f);
    EXPECT_FLOAT_EQ(base::midi_note_frequency(60.0f), 261.625565f);
    EXPECT_FLOAT_EQ(base::midi_note_frequency(28.0f), 41.2034447f);
}

using F64 = double (*)(double);
using Reference = long double (*)(long double);

// |got - ref| in units of the last place of a double at ref (the subnormal
// spacing below the normal range).
double ulp_error(double got, long double ref) {
    // A reference of 1.0 gives a spacing of 2^-52. The clamp at -1022 stops the spacing at
    // 2^-1074, the smallest step a double has, and also covers a reference of zero, whose `ilogb`
    // is a huge negative number.
    const long double spacing = std::ldexp(1.0L, std::max(std::ilogb(ref), -1022) - 52);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / spacing);
}

// One function with its reference and a closed interval to sample; both pointers must compute the
// same function or the measured error means nothing.
struct RangeCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and have to write
    // their fixed argument as a constant.
    F64 ours;
    // Must see exactly the inputs `ours` sees. That is why the power rows widen the double 2.2
    // instead of writing 2.2L, whose slightly different value would be counted as error.
    Reference reference;
    double lo;
    double hi;
};

// This and the wrappers after it have the exact `Reference` signature, so the table can point to
// them and the long double overload is the one called.
long double exp_l(long double x) {
    return std::exp(x);
}
long double exp2_l(long double x) {
    return std::exp2(x);
}
long double sin_l(long double x) {
    return std::sin(x);
}
long double cos_l(long double x) {
    return std::cos(x);
}

long double tan_l(long double x) {
    return std::tan(x);
}
long double asin_l(long double x) {
    return std::asin(x);
}
long double acos_l(long double x) {
    return std::acos(x);
}
long double log_l(long double x) {
    return std::log(x);
}
long double log10_l(long double x) {
    return std::log10(x);
}

// Long decays raise this base to a frame count. At 5e5 frames the result is near e^-694, still a
// normal double, while the 1e7 frames used in the last test underflow to zero. The range row
// floors the count on both sides so that they use the same whole exponent.
constexpr double kBaseNearOne = 1.0 - 0.0013873;

// The piano's argument ranges first, then each function's whole domain.
const RangeCase kRanges[] = {
    {"exp, decays and filters", base::exp_f64, exp_l, -50.0, 1.0},
    {"exp, whole range", base::exp_f64, exp_l, -745.0, 709.78},
    {"exp2, pitch and cents", base::exp2_f64, exp2_l, -20.0, 8.0},
    {"exp2, whole range", base::exp2_f64, exp2_l, -1074.0, 1023.99},
    {"sin, steps and strike", base::sin_f64, sin_l, -10.0, 10.0},
    {"cos, steps and strike", base::cos_f64, cos_l, -10.0, 10.0},
    {"sin, whole range", base::sin_f64, sin_l, -0x1p28, 0x1p28},
    {"cos, whole range", base::cos_f64, cos_l, -0x1p28, 0x1p28},
    {"x^2.2", [](double x) { return base::pow_f64(x, 2.2); },
     [](long double x) { return std::pow(x, static_cast<long double>(2.2)); }, 0.0, 1.0},
    {"x^1.6", [](double x) { return base::pow_f64(x, 1.6); },
     [](long double x) { return std::pow(x, static_cast<long double>(1.6)); }, 0.0, 1.0},
    {"k^0.46", [](double x) { return base::pow_f64(x, 0.46); },
     [](long double x) { return std::pow(x, static_cast<long double>(0.46)); }, 1.0, 20.0},
    {"k^1.48", [](double x) { return base::pow_f64(x, 1.48); },
     [](long double x) { return std::pow(x, static_cast<long double>(1.48)); }, 1.0, 20.0},
    {"17^y", [](double y) { return base::pow_f64(17.0, y); },
     [](long double y) { return std::pow(17.0L, y); }, 0.4, 1.6},
    {"(1 - c)^frames", [](double n) { return base::pow_f64(kBaseNearOne, std::floor(n)); },
     [](long double n) { return std::pow(static_cast<long double>(kBaseNearOne), std::floor(n)); },
     0.0, 5e5},
    {"x^-3.3, wide", [](double x) { return base::pow_f64(x, -3.3); },
     [](long double x) { return std::pow(x, static_cast<long double>(-3.3)); }, 1e-30, 1e30},
    {"1.5^y, whole range", [](double y) { return base::pow_f64(1.5, y); },
     [](long double y) { return std::pow(1.5L, y); }, -1830.0, 1750.0},
    {"tan, one turn", base::tan_f64, tan_l, -1.5707, 1.5707},
    {"tan, whole range", base::tan_f64, tan_l, -0x1p28, 0x1p28},
    {"asin", base::asin_f64, asin_l, -1.0, 1.0},
    {"acos", base::acos_f64, acos_l, -1.0, 1.0},
    {"asin near 1", base::asin_f64, asin_l, 0.999999, 1.0},
    {"acos near -1", base::acos_f64, acos_l, -1.0, -0.999999},
    {"acos near 0", base::acos_f64, acos_l, -1e-6, 1e-6},
    {"log near 1", base::log_f64, log_l, 0.5, 2.0},
    {"log, wide", base::log_f64, log_l, 1e-300, 1e300},
    {"log10 near 1", base::log10_f64, log10_l, 0.5, 2.0},
    {"log10, wide", base::log10_f64, log10_l, 1e-300, 1e300},
    {"atan2(x, 1)", [](double x) { return base::atan2_f64(x, 1.0); },
     [](long double x) { return std::atan2(x, 1.0L); }, -20.0, 20.0},
    {"atan2(1, x)", [](double x) { return base::atan2_f64(1.0, x); },
     [](long double x) { return std::atan2(1.0L, x); }, -20.0, 20.0},
    {"atan2(-3, x), wide", [](double x) { return base::atan2_f64(-3.0, x); },
     [](long double x) { return std::atan2(-3.0L, x); }, -1e20, 1e20},
    {"hypot(x, 1)", [](double x) { return base::hypot_f64(x, 1.0); },
     [](long double x) { return std::hypot(x, 1.0L); }, -20.0, 20.0},
    {"hypot(x, 1e-200)", [](double x) { return base::hypot_f64(x, 1e-200); },
     [](long double x) { return std::hypot(x, static_cast<long double>(1e-200)); }, -1e-195,
     1e-195},
    {"hypot(x, 1e300)", [](double x) { return base::hypot_f64(1e300, x); },
     [](long double x) { return std::hypot(static_cast<long double>(1e300), x); }, 1e300, 1.5e308},
};

TEST(Float64Math, WithinOneUlpOfTheReferenceOverEachRange) {
    // Long double (64-bit significand) references are good to about 1/2000
    // of a double ulp, so this measures our error.
    constexpr int kSteps = 20000;
    for (const RangeCase& c : kRanges) {
        double worst = 0.0;
        double worst_at = 0.0;
        for (int i = 0; i <= kSteps; ++i) {
            // Both ends are sampled, as i = 0 gives `lo` and i = kSteps gives the full width. The
            // reference receives this same x widened to long double, which is exact, so rounding
            // in the sample position adds no error.
            const double x = c.lo + (c.hi - c.lo) * (static_cast<double>(i) / kSteps);
            const double error = ulp_error(c.ours(x), c.reference(x));
            if (!(error <= worst)) {
                worst = error;
                worst_at = x;
            }
        }
        // One ulp is looser than correct rounding, which would stay within half an ulp; the
        // position helps to reproduce a failure.
        EXPECT_LE(worst, 1.0) << c.name << " at " << worst_at;
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// `got` is computed while the table is being built, so the loops that follow merely compare.
struct ValueCase {
    const char* name;
    double got;
    double expected;
};

TEST(Float64Math, EndsAndExactValues) {
    const double nan = std::nan("");
    // The limits sit close on both sides of each threshold. The largest double is about e^709.783,
    // so 709.79 overflows. Half the smallest subnormal is about e^-745.133, so -745.1 rounds up to
    // that subnormal and -745.2 goes down to zero. 2^-1075 is exactly halfway between zero and the
    // smallest subnormal, and the tie goes to the even side, zero.
    const ValueCase cases[] = {
        {"exp 0", base::exp_f64(0.0), 1.0},
        {"exp -0", base::exp_f64(-0.0), 1.0},
        {"exp 1", base::exp_f64(1.0), 0x1.5bf0a8b145769p+1},
        {"exp inf", base::exp_f64(kInf), kInf},
        {"exp -inf", base::exp_f64(-kInf), 0.0},
        {"exp overflow", base::exp_f64(709.79), kInf},
        {"exp underflow", base::exp_f64(-745.2), 0.0},
        {"exp smallest", base::exp_f64(-745.1), std::numeric_limits<double>::denorm_min()},
        {"exp tiny", base::exp_f64(-1e-300), 1.0},
        {"exp2 10", base::exp2_f64(10.0), 1024.0},
        {"exp2 -1074", base::exp2_f64(-1074.0), std::numeric_limits<double>::denorm_min()},
        {"exp2 1023", base::exp2_f64(1023.0), 0x1p1023},
        {"exp2 1024", base::exp2_f64(1024.0), kInf},
        {"exp2 -1075", base::exp2_f64(-1075.0), 0.0},
        {"exp2 1/2", base::exp2_f64(0.5), 0x1.6a09e667f3bcdp+0},
        {"exp2 -inf", base::exp2_f64(-kInf), 0.0},
        {"sin 0", base::sin_f64(0.0), 0.0},
        {"sin tiny", base::sin_f64(1e-20), 1e-20},
        {"sin pi/2", base::sin_f64(0x1.921fb54442d18p+0), 1.0},
        {"cos 0", base::cos_f64(0.0), 1.0},
        {"cos pi", base::cos_f64(0x1.921fb54442d18p+1), -1.0},
        {"sin at the limit", base::sin_f64(0x1p28), static_cast<double>(std::sin(0x1p28L))},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
        // Equality treats 0.0 and -0.0 as the same, so the sign needs its own check.
        EXPECT_EQ(std::signbit(c.got), std::signbit(c.expected)) << c.name;
    }
    EXPECT_TRUE(std::signbit(base::sin_f64(-0.0)));
    // The accepted range for sine and cosine ends at 2^28 itself, which the table above still
    // expects to work. The first finite value here is the very next double and must already give
    // NaN. NaN equals nothing, itself included, so these results cannot go through the table.
    for (const double x : {nan, kInf, -kInf, 0x1.0000000000001p28, -1e300}) {
        EXPECT_TRUE(std::isnan(base::sin_f64(x))) << x;
        EXPECT_TRUE(std::isnan(base::cos_f64(x))) << x;
    }
    EXPECT_TRUE(std::isnan(base::exp_f64(nan)));
    EXPECT_TRUE(std::isnan(base::exp2_f64(nan)));
}

TEST(Float64Math, AngleAndLengthOverEveryQuadrant) {
    // Points on a grid of magnitudes and signs, including ratios near 2^+-60
    // and values near the ends of the double range.
    const double magnitudes[] = {1e-310, 3e-300, 1e-20, 0.3, 1.0, 1.7, 2.5e3, 7e17, 9e17, 1e300};
    // Squaring 1e300 overflows a double and squaring 3e-300 underflows to zero, so a plain
    // sqrt(x*x + y*y) would fail on this grid. The ten magnitudes with both signs make 400 points.
    double worst_angle = 0.0;
    double worst_length = 0.0;
    for (const double my : magnitudes) {
        for (const double mx : magnitudes) {
            for (const double sy : {1.0, -1.0}) {
                for (const double sx : {1.0, -1.0}) {
                    const double y = sy * my;
                    const double x = sx * mx;
                    // Widening is exact, so the reference works on the same point as the tested
                    // function.
                    const long double ly = y;
                    const long double lx = x;
                    worst_angle =
                        std::max(worst_angle, ulp_error(base::atan2_f64(y, x), std::atan2(ly, lx)));
                    worst_length = std::max(worst_length,
                                            ulp_error(base::hypot_f64(x, y), std::hypot(lx, ly)));
                }
            }
        }
    }
    EXPECT_LE(worst_angle, 1.0);
    EXPECT_LE(worst_length, 1.0);
}

TEST(Float64Math, InverseTrigLogAndLengthEnds) {
    // The angles below are the doubles nearest to pi and its fractions, so the comparisons with
    // them demand the correctly rounded result.
    const double nan = std::nan("");
    const double pi = 0x1.921fb54442d18p+1;
    const double pio2 = 0x1.921fb54442d18p+0;
    const double pio4 = 0x1.921fb54442d18p-1;
    const double three_pio4 = 0x1.2d97c7f3321d2p+1;
    // In the zero rows the sign of x chooses between 0 and pi, and the sign of y becomes the sign
    // of the result. For `hypot`, an infinite argument wins even over NaN. 1e308 twice gives about
    // 1.41e308, which still fits, although its squares do not; 1.7e308 twice gives about 2.4e308
    // and overflows.
    const ValueCase cases[] = {
        {"atan2 +0 +0", base::atan2_f64(0.0, 0.0), 0.0},
        {"atan2 -0 +0", base::atan2_f64(-0.0, 0.0), -0.0},
        {"atan2 +0 -0", base::atan2_f64(0.0, -0.0), pi},
        {"atan2 -0 -0", base::atan2_f64(-0.0, -0.0), -pi},
        {"atan2 +0 -1", base::atan2_f64(0.0, -1.0), pi},
        {"atan2 -0 -1", base::atan2_f64(-0.0, -1.0), -pi},
        {"atan2 1 0", base::atan2_f64(1.0, 0.0), pio2},
        {"atan2 -1 -0", base::atan2_f64(-1.0, -0.0), -pio2},
        {"atan2 inf 5", base::atan2_f64(kInf, 5.0), pio2},
        {"atan2 inf inf", base::atan2_f64(kInf, kInf), pio4},
        {"atan2 -inf -inf", base::atan2_f64(-kInf, -kInf), -three_pio4},
        {"atan2 1 inf", base::atan2_f64(1.0, kInf), 0.0},
        {"atan2 -1 -inf", base::atan2_f64(-1.0, -kInf), -pi},
        {"atan2 1 1", base::atan2_f64(1.0, 1.0), pio4},
        {"atan2 1 -1", base::atan2_f64(1.0, -1.0), three_pio4},
        {"atan2 tiny", base::atan2_f64(1e-300, 1e10), 1e-310},
        {"asin 1", base::asin_f64(1.0), pio2},
        {"asin -0", base::asin_f64(-0.0), -0.0},
        {"acos 1", base::acos_f64(1.0), 0.0},
        {"acos -1", base::acos_f64(-1.0), pi},
        {"acos 0", base::acos_f64(0.0), pio2},
        {"tan -0", base::tan_f64(-0.0), -0.0},
        {"log 1", base::log_f64(1.0), 0.0},
        {"log e", base::log_f64(0x1.5bf0a8b145769p+1), 1.0},
        {"log 0", base::log_f64(0.0), -kInf},
        {"log -0", base::log_f64(-0.0), -kInf},
        {"log inf", base::log_f64(kInf), kInf},
        {"log smallest", base::log_f64(std::numeric_limits<double>::denorm_min()),
         static_cast<double>(
             std::log(static_cast<long double>(std::numeric_limits<double>::denorm_min())))},
        {"log10 1000", base::log10_f64(1000.0), 3.0},
        {"log10 1e-5", base::log10_f64(1e-5), -5.0},
        {"log10 1e22", base::log10_f64(1e22), 22.0},
        {"hypot 3 4", base::hypot_f64(3.0, -4.0), 5.0},
        {"hypot -0 -0", base::hypot_f64(-0.0, -0.0), 0.0},
        {"hypot inf nan", base::hypot_f64(nan, -kInf), kInf},
        {"hypot max", base::hypot_f64(1e308, 1e308),
         static_cast<double>(std::hypot(1e308L, 1e308L))},
        {"hypot overflow", base::hypot_f64(1.7e308, 1.7e308), kInf},
        {"hypot 5e-324", base::hypot_f64(5e-324, 0.0), 5e-324},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
        // Needed for the rows that expect -0.0, which would otherwise accept a positive zero.
        EXPECT_EQ(std::signbit(c.got), std::signbit(c.expected)) << c.name;
    }
    // 1.0000000000000002 is the first double above 1, so the domain must end exactly at 1.
    for (const double x : {nan, 1.0000000000000002, -1.5, kInf}) {
        EXPECT_TRUE(std::isnan(base::asin_f64(x))) << x;
        EXPECT_TRUE(std::isnan(base::acos_f64(x))) << x;
    }
    // Even the tiny -1e-300 is outside the domain, whereas -0.0 in the table counts as zero and
    // gives minus infinity.
    for (const double x : {nan, -1.0, -kInf, -1e-300}) {
        EXPECT_TRUE(std::isnan(base::log_f64(x))) << x;
        EXPECT_TRUE(std::isnan(base::log10_f64(x))) << x;
    }
    EXPECT_TRUE(std::isnan(base::tan_f64(kInf)));
    // 2^29 is finite but beyond the range `tan_f64` accepts; the range table samples it up to
    // 2^28.
    EXPECT_TRUE(std::isnan(base::tan_f64(0x1p29)));
    EXPECT_TRUE(std::isnan(base::atan2_f64(nan, 1.0)));
    EXPECT_TRUE(std::isnan(base::atan2_f64(1.0, nan)));
    EXPECT_TRUE(std::isnan(base::hypot_f64(nan, 1.0)));
}

TEST(Float64Math, PowFollowsTheCLibraryAtTheEnds) {
    // Every pair of these: zeros, ones, infinities, NaN, negative bases with
    // odd, even and fractional exponents, against the long double pow.
    const double values[] = {0.0,  -0.0, 1.0,  -1.0,  0.5,    -0.5, 2.0,   -2.0,        3.0,
                             -3.0, 2.2,  -2.2, 1e300, -1e300, kInf, -kInf, std::nan("")};
    for (const double x : values) {
        for (const double y : values) {
            const double got = base::pow_f64(x, y);
            // The library's own answer decides each special case, such as 1 ^ NaN and NaN ^ 0,
            // which are both 1 and not NaN.
            const long double ref =
                std::pow(static_cast<long double>(x), static_cast<long double>(y));
            // NaN has to be handled first, because its sign carries no meaning here and no later
            // comparison with it could succeed.
            if (std::isnan(ref)) {
                EXPECT_TRUE(std::isnan(got)) << x << " ^ " << y;
                continue;
            }
            EXPECT_EQ(std::signbit(got), std::signbit(ref)) << x << " ^ " << y;
            // The long double has a wider exponent range, so 1e300 ^ 3 is a finite 1e900 there and
            // becomes infinity in this conversion.
            const double rounded = static_cast<double>(ref);
            // Infinity and zero must match exactly. Measuring infinity against itself would give
            // NaN, and a tolerance of one ulp around zero would let the smallest subnormal pass.
            if (std::isinf(rounded) || rounded == 0.0 || got == rounded) {
                EXPECT_EQ(got, rounded) << x << " ^ " << y;
            } else {
                EXPECT_LE(ulp_error(got, ref), 1.0) << x << " ^ " << y;
            }
        }
    }
    EXPECT_EQ(base::pow_f64(4.0, 0.5), 2.0);
    // The smallest subnormal is an exact power of two, so it must be reached without being flushed
    // to zero.
    EXPECT_EQ(base::pow_f64(2.0, -1074.0), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(base::pow_f64(kBaseNearOne, 1e7), 0.0);
}

}  // namespace
