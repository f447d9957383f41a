#include "base/fmath.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/numeric.hpp"

namespace base {

float exp2_f32(float x) noexcept {
    if (x != x) return x;
    if (x >= 128.0f) return std::numeric_limits<float>::infinity();
    if (x < -160.0f) return 0.0f;
    // x = n + f with |f| <= 1/2; 2^f = e^(f ln 2) by its Taylor series in
    // double, whose 18 terms leave an error far below one float step. Every
    // operation here is exact or correctly rounded by IEEE 754.
    const double xd = static_cast<double>(x);
    const double n = std::nearbyint(xd);
    const double t = (xd - n) * 0.69314718055994530942;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 18; ++k) {
        term = term * t / static_cast<double>(k);
        sum += term;
    }
    return static_cast<float>(std::ldexp(sum, static_cast<int>(n)));
}

float midi_note_frequency(float note) noexcept {
    return 440.0f * exp2_f32((note - 69.0f) / 12.0f);
}

namespace {

// The double-precision functions carry intermediate values as unevaluated
// sums hi + lo (about 106 bits) where one rounding would cost more than a
// fraction of an ulp, using only the error-free transformations below.

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ln 2: to full precision as kLn2 + kLn2Tail, and as kLn2Hi + kLn2Lo where
// kLn2Hi has 32 significant bits, so n x kLn2Hi is exact for |n| < 2^21.
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kLn2Tail = 0x1.abc9e3b39803fp-56;
constexpr double kLn2Hi = 0x1.62e42fee00000p-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;
// 2/3 = kTwoThirds + kTwoThirdsTail.
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kTwoThirdsTail = 1.0 / (3.0 * 0x1p53);
// pi/2 = kPio2Hi + kPio2Mid + kPio2Lo to about 160 bits.
constexpr double kPio2Hi = 0x1.921fb54442d18p+0;
constexpr double kPio2Mid = 0x1.1a62633145c07p-54;
constexpr double kPio2Lo = -0x1.f1976b7ed8fbcp-110;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kTrigLimit = 0x1p28;

// 1/k! for k = 0..22 (k! itself is exact in double up to 22!).
struct InverseFactorials {
    double v[23];
};
constexpr InverseFactorials kInvFactorial = [] {
    InverseFactorials t{};
    double f = 1.0;
    for (int k = 0; k < 23; ++k) {
        if (k > 0) f *= k;
        t.v[k] = 1.0 / f;
    }
    return t;
}();

// 2/(2j + 5) for j = 0..11: the series of 2 atanh(s) from its s^5 term on.
struct AtanhCoefficients {
    double v[12];
};
constexpr AtanhCoefficients kAtanhTail = [] {
    AtanhCoefficients t{};
    for (int j = 0; j < 12; ++j) t.v[j] = 2.0 / static_cast<double>(2 * j + 5);
    return t;
}();

struct Pair {
    double hi;
    double lo;
};

// a + b exactly, for any a and b.
Pair two_sum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly when |a| >= |b|.
Pair fast_two_sum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with each half 26 bits or fewer (|a| < 2^995).
Pair split(double a) noexcept {
    const double t = 134217729.0 * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a x b exactly (Dekker), without fused multiply-add.
Pair two_product(double a, double b) noexcept {
    const double p = a * b;
    const Pair as = split(a);
    const Pair bs = split(b);
    const double e = (((as.hi * bs.hi - p) + as.hi * bs.lo) + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

// e^(r + c) for |r| <= 0.35 and |c| <= 2^-50 |r|.
double exp_kernel(double r, double c) noexcept {
    // e^r - 1 - r by its Taylor series up to r^15 (truncation below 2^-62).
    double p = kInvFactorial.v[15];
    for (int k = 14; k >= 2; --k) p = p * r + kInvFactorial.v[k];
    p = p * (r * r);
    // 1 + r split exactly, so the only large rounding is the last one.
    const Pair s = fast_two_sum(1.0, r);
    return s.hi + (s.lo + (p + c * s.hi));
}

// e^(hi + lo) x 2^extra, for |hi| <= 746 and |lo| <= 2^-40 |hi|.
double exp_scaled(double hi, double lo, int extra) noexcept {
    // hi + lo = n ln 2 + r with |r| <= ln 2 / 2; hi - n kLn2Hi is exact.
    const double n = std::nearbyint(hi * kInvLn2);
    const double rh = hi - n * kLn2Hi;
    const double rl = lo - n * kLn2Lo;
    const Pair r = two_sum(rh, rl);
    return std::ldexp(exp_kernel(r.hi, r.lo), sat_cast<int>(n) + extra);
}

// ln x as a pair, for finite x > 0.
Pair log_pair(double x) noexcept {
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < kSqrtHalf) {
        m *= 2.0;
        e -= 1;
    }
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)); f = m - 1 is exact.
    // ln m = 2 atanh(s) = 2s + 2s^3/3 + 2s^5/5 + ... with s = f / (2 + f).
    const double f = m - 1.0;
    const double u = 2.0 + f;
    const double ul = f - (u - 2.0);
    const double sh = f / u;
    const Pair su = two_product(sh, u);
    const double sl = (((f - su.hi) - su.lo) - sh * ul) / u;
    // s^2, s^3 and 2s^3/3 as pairs.
    const Pair q = two_product(sh, sh);
    const double ql = q.lo + (2.0 * sh) * sl;
    const Pair c = two_product(q.hi, sh);
    const double cl = c.lo + (q.hi * sl + ql * sh);
    const Pair d = two_product(kTwoThirds, c.hi);
    const double dl = d.lo + (kTwoThirds * cl + kTwoThirdsTail * c.hi);
    // The rest, s^5 (2/5 + 2s^2/7 + ... + 2s^22/27), is below 2^-12 of the
    // whole and needs only plain double.
    double t = kAtanhTail.v[11];
    for (int j = 10; j >= 0; --j) t = t * q.hi + kAtanhTail.v[j];
    const double tail = t * (q.hi * c.hi);
    const Pair a = two_sum(2.0 * sh, d.hi);
    const Pair lm = fast_two_sum(a.hi, a.lo + (2.0 * sl + (dl + tail)));
    // Plus e ln 2 (e kLn2Hi is exact).
    const double de = static_cast<double>(e);
    const Pair b = two_sum(de * kLn2Hi, lm.hi);
    return fast_two_sum(b.hi, b.lo + (lm.lo + de * kLn2Lo));
}

// x = n pi/2 + r for |x| <= kTrigLimit, r as a pair with |r| <= pi/4 (plus a
// rounding), and the quadrant n mod 4.
Pair reduce_quarter_turns(double x, int& quadrant) noexcept {
    const double n = std::nearbyint(x * kTwoOverPi);
    const Pair p1 = two_product(n, kPio2Hi);
    const Pair p2 = two_product(n, kPio2Mid);
    const double p3 = n * kPio2Lo;
    // x and n kPio2Hi are within a factor of two: the difference is exact.
    const Pair h = two_sum(x - p1.hi, -p1.lo);
    const Pair h2 = two_sum(h.hi, -p2.hi);
    const double lo = ((h.lo + h2.lo) - p2.lo) - p3;
    quadrant = static_cast<int>(sat_cast<std::int64_t>(n) & 3);
    return two_sum(h2.hi, lo);
}

// sin(h + l) for |h| <= 0.8 and |l| <= 2^-50 |h|, as a pair whose high part
// is the rounded result.
Pair sin_kernel(double h, double l) noexcept {
    // sin h = h + h z (-1/3! + z/5! - ... - z^8/19!) with z = h^2.
    const double z = h * h;
    double p = -kInvFactorial.v[19];
    for (int k = 8; k >= 1; --k) {
        const double coefficient = kInvFactorial.v[2 * k + 1];
        p = p * z + (k % 2 == 0 ? coefficient : -coefficient);
    }
    // sin(h + l) = sin h + l cos h to well below an ulp.
    return fast_two_sum(h, l * (1.0 - 0.5 * z) + h * (z * p));
}

// cos(h + l) for |h| <= 0.8 and |l| <= 2^-50 |h|, as a pair whose high part
// is the rounded result.
Pair cos_kernel(double h, double l) noexcept {
    // cos h = 1 - h^2/2 + z^2 (1/4! - z/6! + ... + z^8/20!) with z = h^2;
    // 1 - h^2/2 is kept exact as a pair.
    const Pair z = two_product(h, h);
    const Pair t = fast_two_sum(1.0, -0.5 * z.hi);
    double p = kInvFactorial.v[20];
    for (int k = 9; k >= 2; --k) {
        const double coefficient = kInvFactorial.v[2 * k];
        p = p * z.hi + (k % 2 == 0 ? coefficient : -coefficient);
    }
    // cos(h + l) = cos h - l sin h to well below an ulp.
    return fast_two_sum(t.hi, ((t.lo - 0.5 * z.lo) - h * l) + (z.hi * z.hi) * p);
}

Pair negate(Pair p) noexcept {
    return {-p.hi, -p.lo};
}

// Sine and cosine of x (|x| <= kTrigLimit) as pairs.
void sin_cos_pair(double x, Pair& s, Pair& c) noexcept {
    int quadrant = 0;
    const Pair r = reduce_quarter_turns(x, quadrant);
    const Pair sk = sin_kernel(r.hi, r.lo);
    const Pair ck = cos_kernel(r.hi, r.lo);
    switch (quadrant) {
        case 0:
            s = sk;
            c = ck;
            break;
        case 1:
            s = ck;
            c = negate(sk);
            break;
        case 2:
            s = negate(sk);
            c = negate(ck);
            break;
        default:
            s = negate(ck);
            c = sk;
            break;
    }
}

// (a.hi + a.lo) / (b.hi + b.lo), rounded once but for a part of an ulp.
double divide_pairs(Pair a, Pair b) noexcept {
    const double q = a.hi / b.hi;
    const Pair p = two_product(q, b.hi);
    const double r = (((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo;
    return q + r / b.hi;
}

// sqrt(a.hi + a.lo) as a pair, for a.hi > 0.
Pair sqrt_pair(Pair a) noexcept {
    const double s = std::sqrt(a.hi);
    const Pair sq = two_product(s, s);
    const double r = (((a.hi - sq.hi) - sq.lo) + a.lo) / (2.0 * s);
    return fast_two_sum(s, r);
}

// A first atan(t) for t in [0, 1], good to a few ulps: two halvings
// t -> t / (1 + sqrt(1 + t^2)) bring t below tan(pi/16), then the series.
double rough_atan(double t) noexcept {
    for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double z = t * t;
    // atan t = t (1 - z/3 + z^2/5 - ... - z^11/23) with z = t^2.
    double p = -1.0 / 23.0;
    for (int k = 10; k >= 0; --k) {
        const double coefficient = 1.0 / static_cast<double>(2 * k + 1);
        p = p * z + (k % 2 == 0 ? coefficient : -coefficient);
    }
    return 4.0 * (t * p);
}

// The angle of the point (x, y) with x, y > 0 given as pairs, in (0, pi/2),
// as a pair. Both coordinates lie within a factor 2^60 of each other and of 1.
// A first angle a from the series is corrected once: the true angle is
// a + atan(d) with d = (y cos a - x sin a) / (x cos a + y sin a), and d is so
// small that atan(d) = d to far below an ulp.
Pair angle_pair(Pair y, Pair x) noexcept {
    const double t = y.hi / x.hi;
    const double a = t <= 1.0 ? rough_atan(t) : kPio2Hi - rough_atan(x.hi / y.hi);
    Pair s{};
    Pair c{};
    sin_cos_pair(a, s, c);
    const Pair yc = two_product(y.hi, c.hi);
    const Pair xs = two_product(x.hi, s.hi);
    const double num = (yc.hi - xs.hi) + (((yc.lo - xs.lo) + (y.hi * c.lo - x.hi * s.lo)) +
                                          (y.lo * c.hi - x.lo * s.hi));
    const double den = x.hi * c.hi + y.hi * s.hi;
    return fast_two_sum(a, num / den);
}

// pi minus a pair in [0, pi].
Pair pi_minus(Pair p) noexcept {
    const Pair h = two_sum(2.0 * kPio2Hi, -p.hi);
    return fast_two_sum(h.hi, h.lo + ((2.0 * kPio2Mid) - p.lo));
}

// 1 - x^2 as an exact pair, for |x| <= 1.
Pair one_minus_square(double x) noexcept {
    const Pair sq = two_product(x, x);
    const Pair d = two_sum(1.0, -sq.hi);
    return fast_two_sum(d.hi, d.lo - sq.lo);
}

constexpr double kInvLn10 = 0x1.bcb7b1526e50ep-2;
constexpr double kInvLn10Tail = 0x1.95355baaafad3p-57;

}  // namespace

double exp_f64(double x) noexcept {
    if (x != x) return x;
    if (x > 710.0) return kInf;
    if (x < -746.0) return 0.0;
    return exp_scaled(x, 0.0, 0);
}

double exp2_f64(double x) noexcept {
    if (x != x) return x;
    if (x >= 1024.0) return kInf;
    if (x < -1080.0) return 0.0;
    // x = n + f with |f| <= 1/2 exactly; 2^f = e^(f ln 2) with f ln 2 as a pair.
    const double n = std::nearbyint(x);
    const double f = x - n;
    const Pair t = two_product(f, kLn2);
    return exp_scaled(t.hi, t.lo + f * kLn2Tail, sat_cast<int>(n));
}

double pow_f64(double x, double y) noexcept {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    double ax = x;
    bool negate = false;
    if (std::signbit(x)) {
        ax = -x;
        // Infinities and |y| >= 2^53 count as even integers.
        const bool integer = std::nearbyint(y) == y;
        if (!integer && x != 0.0 && ax != kInf) return kNaN;
        const double half = 0.5 * y;
        negate = integer && std::nearbyint(half) != half;
    }
    double r = 0.0;
    if (ax == 1.0) {
        r = 1.0;
    } else if (ax == 0.0) {
        r = y > 0.0 ? 0.0 : kInf;
    } else if (ax == kInf) {
        r = y > 0.0 ? kInf : 0.0;
    } else if (y == kInf) {
        r = ax > 1.0 ? kInf : 0.0;
    } else if (y == -kInf) {
        r = ax > 1.0 ? 0.0 : kInf;
    } else {
        // x^y = e^(y ln x), with y ln x as a pair: ln x is good to about
        // 2^-64 relative, so even a product near the end of the range
        // (|y ln x| ~ 745) loses only a small part of an ulp.
        const Pair l = log_pair(ax);
        const double z = y * l.hi;
        if (z > 710.0) {
            r = kInf;
        } else if (z < -746.0) {
            r = 0.0;
        } else {
            const Pair p = two_product(y, l.hi);
            r = exp_scaled(p.hi, p.lo + y * l.lo, 0);
        }
    }
    return negate ? -r : r;
}

double sin_f64(double x) noexcept {
    if (x != x) return x;
    if (!(std::fabs(x) <= kTrigLimit)) return kNaN;
    // Below 2^-27, x^3/6 is under half an ulp of x (and keeps -0).
    if (std::fabs(x) < 0x1p-27) return x;
    int quadrant = 0;
    const Pair r = reduce_quarter_turns(x, quadrant);
    switch (quadrant) {
        case 0:
            return sin_kernel(r.hi, r.lo).hi;
        case 1:
            return cos_kernel(r.hi, r.lo).hi;
        case 2:
            return -sin_kernel(r.hi, r.lo).hi;
        default:
            return -cos_kernel(r.hi, r.lo).hi;
    }
}

double cos_f64(double x) noexcept {
    if (x != x) return x;
    if (!(std::fabs(x) <= kTrigLimit)) return kNaN;
    if (std::fabs(x) < 0x1p-27) return 1.0;
    int quadrant = 0;
    const Pair r = reduce_quarter_turns(x, quadrant);
    switch (quadrant) {
        case 0:
            return cos_kernel(r.hi, r.lo).hi;
        case 1:
            return -sin_kernel(r.hi, r.lo).hi;
        case 2:
            return -cos_kernel(r.hi, r.lo).hi;
        default:
            return sin_kernel(r.hi, r.lo).hi;
    }
}

double tan_f64(double x) noexcept {
    if (x != x) return x;
    if (!(std::fabs(x) <= kTrigLimit)) return kNaN;
    // Below 2^-27, x^3/3 is under half an ulp of x (and keeps -0).
    if (std::fabs(x) < 0x1p-27) return x;
    Pair s{};
    Pair c{};
    sin_cos_pair(x, s, c);
    return divide_pairs(s, c);
}

double atan2_f64(double y, double x) noexcept {
    if (x != x || y != y) return x + y;
    const bool negative_y = std::signbit(y);
    const bool negative_x = std::signbit(x);
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    const Pair pio2{kPio2Hi, kPio2Mid};
    Pair angle{};
    if (ay == 0.0) {
        angle = {0.0, 0.0};
    } else if (ax == 0.0) {
        angle = pio2;
    } else if (ay == kInf) {
        // Both infinite: pi/4 (pi/2 halved exactly); else pi/2.
        angle = ax == kInf ? Pair{0.5 * kPio2Hi, 0.5 * kPio2Mid} : pio2;
    } else if (ax == kInf) {
        angle = {0.0, 0.0};
    } else {
        // Scale both by one power of two so the larger lies in [1, 2); a
        // ratio beyond 2^60 has its angle from the first term of the series.
        const int e = std::ilogb(std::fmax(ax, ay));
        const double sy = std::ldexp(ay, -e);
        const double sx = std::ldexp(ax, -e);
        if (sy < sx * 0x1p-60) {
            // Divided unscaled, so a subnormal ratio rounds only once.
            angle = {ay / ax, 0.0};
        } else if (sx < sy * 0x1p-60) {
            angle = two_sum(kPio2Hi, kPio2Mid - sx / sy);
        } else {
            angle = angle_pair({sy, 0.0}, {sx, 0.0});
        }
    }
    if (negative_x) angle = pi_minus(angle);
    const double r = angle.hi + angle.lo;
    return negative_y ? -r : r;
}

double asin_f64(double x) noexcept {
    if (x != x) return x;
    const double ax = std::fabs(x);
    if (ax > 1.0) return kNaN;
    // Below 2^-26, x^3/6 is under half an ulp of x (and keeps -0).
    if (ax < 0x1p-26) return x;
    double r = 0.0;
    if (ax == 1.0) {
        r = kPio2Hi;
    } else {
        const Pair a = angle_pair({ax, 0.0}, sqrt_pair(one_minus_square(ax)));
        r = a.hi + a.lo;
    }
    return std::signbit(x) ? -r : r;
}

double acos_f64(double x) noexcept {
    if (x != x) return x;
    const double ax = std::fabs(x);
    if (ax > 1.0) return kNaN;
    if (ax == 1.0) return std::signbit(x) ? 2.0 * kPio2Hi : 0.0;
    Pair a{kPio2Hi, kPio2Mid};
    if (ax != 0.0) a = angle_pair(sqrt_pair(one_minus_square(ax)), {ax, 0.0});
    if (std::signbit(x)) a = pi_minus(a);
    return a.hi + a.lo;
}

double log_f64(double x) noexcept {
    if (x != x) return x;
    if (x == 0.0) return -kInf;
    if (x < 0.0) return kNaN;
    if (x == kInf) return kInf;
    const Pair l = log_pair(x);
    return l.hi + l.lo;
}

double log10_f64(double x) noexcept {
    if (x != x) return x;
    if (x == 0.0) return -kInf;
    if (x < 0.0) return kNaN;
    if (x == kInf) return kInf;
    const Pair l = log_pair(x);
    const Pair p = two_product(l.hi, kInvLn10);
    return p.hi + (p.lo + (l.hi * kInvLn10Tail + l.lo * kInvLn10));
}

double hypot_f64(double x, double y) noexcept {
    double a = std::fabs(x);
    double b = std::fabs(y);
    // An infinity wins over NaN, as in the C library.
    if (a == kInf || b == kInf) return kInf;
    if (a != a || b != b) return a + b;
    if (a < b) std::swap(a, b);
    if (b == 0.0) return a;
    // a in [1, 2) after scaling; b below 2^-60 a adds nothing.
    const int e = std::ilogb(a);
    const double sa = std::ldexp(a, -e);
    const double sb = std::ldexp(b, -e);
    if (sb < 0x1p-60) return a;
    const Pair aa = two_product(sa, sa);
    const Pair bb = two_product(sb, sb);
    const Pair sum = two_sum(aa.hi, bb.hi);
    const Pair root = sqrt_pair(fast_two_sum(sum.hi, sum.lo + (aa.lo + bb.lo)));
    return std::ldexp(root.hi + root.lo, e);
}

}  // namespace base
