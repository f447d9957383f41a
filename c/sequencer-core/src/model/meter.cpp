/*
 * Prints time signatures, compares meter maps and checks a meter's two numbers, reporting the
 * first bad one as text.
 */
#include "sequencer/model/meter.hpp"

#include <fmt/format.h>

namespace sequencer {

std::string TimeSignature::debug_string() const {
    return fmt::format("TimeSignature {{ numerator: {}, denominator: {} }}", numerator,
                       denominator);
}

std::expected<void, std::string> check_time_signature(std::uint8_t numerator,
                                                      std::uint8_t denominator) {
    if (numerator < 1 || numerator > 32) {
        return std::unexpected(
            fmt::format("time-signature numerator {} must be in 1..=32", numerator));
    }
    // A power of two has one bit set, so 8 & 7 is 0 while 6 & 5 is 4. Zero would pass that bit
    // test and needs its own check.
    const bool power_of_two = denominator != 0 && (denominator & (denominator - 1)) == 0;
    if (!power_of_two || denominator > 32) {
        return std::unexpected(fmt::format(
            "time-signature denominator {} must be a power of two in 1..=32", denominator));
    }
    return {};
}

bool meter_points_equal(const std::vector<MeterPoint>& a, const std::vector<MeterPoint>& b) {
    return a == b;
}

}  // namespace sequencer
