#pragma once
#include <string>

namespace base {

// Shortest decimal text that reads back to the same value, never in exponent
// form and without a trailing ".0": 20, 106.5, 0.1, -0. A float prints its own
// shortest form (19.99f is "19.99"), not that of its double widening.
// Non-finite values print as "NaN", "inf" and "-inf".
std::string display_float(float value);
std::string display_float(double value);

}  // namespace base
