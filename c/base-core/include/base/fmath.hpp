#pragma once

namespace base {

// Elementary functions from basic IEEE operations only (+ - * /, sqrt,
// nearbyint, frexp, ldexp: each exact or correctly rounded), with every
// polynomial evaluated in a fixed order, so the result is the same on every
// machine. The C library picks a variant of exp, pow, sin ... by CPU (for
// example one built for fused multiply-add), and those may differ in the last
// bit between machines; musical results must not.

// 2^x in 32-bit float.
float exp2_f32(float x) noexcept;

// Frequency of a (possibly fractional) MIDI note in equal temperament at
// A4 = 440 Hz: 440 x 2^((note - 69) / 12), in 32-bit float.
float midi_note_frequency(float note) noexcept;

// Double-precision versions. Within 1 ulp of the exact value wherever the
// result is a normal number (subnormal results may be 1 ulp of the subnormal
// off); NaN in gives NaN out.

// e^x for every x: +inf past 709.78, +0 below -745.13, 0 -> 1, -inf -> +0.
double exp_f64(double x) noexcept;

// 2^x for every x: exact for integers, +inf from 1024 on, +0 below -1075.
double exp2_f64(double x) noexcept;

// x^y with the C library's rules at the ends: y = 0 or x = 1 gives 1 (even
// with NaN), a zero or infinite base gives 0 or inf by the sign of y (-0 and
// -inf keep their sign for an odd integer y), y = +-inf gives 0, 1 or inf by
// |x|, and a negative base needs an integer y (odd keeps the sign, otherwise
// NaN). Results past the double range give inf or 0.
double pow_f64(double x, double y) noexcept;

// Sine and cosine of x in radians for |x| <= 2^28 (about 2.7e8). Beyond
// that, and for infinities, the result is NaN: the argument reduction is
// only exact enough inside this range.
double sin_f64(double x) noexcept;
double cos_f64(double x) noexcept;

// Tangent of x in radians, for |x| <= 2^28 like sine and cosine (NaN beyond).
double tan_f64(double x) noexcept;

// Angle of the point (x, y) in [-pi, pi], with the C library's signed zeros
// and infinities: atan2(+-0, +0) = +-0, atan2(+-0, -0) = +-pi, an infinite y
// gives +-pi/2 (+-pi/4 or +-3pi/4 when x is infinite too).
double atan2_f64(double y, double x) noexcept;

// Arc sine and arc cosine; NaN outside [-1, 1].
double asin_f64(double x) noexcept;
double acos_f64(double x) noexcept;

// Natural and decimal logarithm: -inf at +-0, NaN below 0, +inf at +inf.
double log_f64(double x) noexcept;
double log10_f64(double x) noexcept;

// sqrt(x^2 + y^2) without overflow or underflow on the way; inf when either
// is infinite (even with NaN).
double hypot_f64(double x, double y) noexcept;

}  // namespace base
