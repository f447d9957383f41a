#pragma once
// The drum part's level shaping shared by both roads: the section-role
// velocity scale and the length and accent constants of each drum feel.
// Pure functions: safe from any thread.
#include <cstdint>

namespace arranger {

// Velocity scale of each section role byte 0..=10 (10 is no role).
inline constexpr double kSectionRoleVelocityScale[11] = {0.78, 0.92, 0.99, 1.04, 1.10, 1.16,
                                                         0.97, 0.76, 0.88, 0.74, 1.00};

// round(level x the role's scale), halves away from zero, kept in 1..=127. A
// role byte above 10 scales by 1.
std::uint8_t scale_velocity_for_section(std::uint8_t level, std::uint8_t section_role) noexcept;

// How a drum feel shapes its strokes: the share of a stroke's length given
// up at intensity 0 (S), and the accent spread (A).
struct DrumFeelShaping {
    double length_shortening = 0.16;
    double accent_spread = 0.20;

    bool operator==(const DrumFeelShaping&) const = default;
};

// The pair of drum feel kinds 1..=9; (0.16, 0.20) for kind 0 and above 9.
DrumFeelShaping drum_feel_shaping(std::uint8_t drum_feel_kind) noexcept;

}  // namespace arranger
