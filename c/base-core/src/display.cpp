#include "base/display.hpp"

#include <charconv>
#include <cmath>

namespace base {
namespace {

template <typename F>
std::string display(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation without a precision is the shortest text that
    // round-trips in that notation; the largest double needs ~310 digits.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string display_float(float value) {
    return display(value);
}
std::string display_float(double value) {
    return display(value);
}

}  // namespace base
