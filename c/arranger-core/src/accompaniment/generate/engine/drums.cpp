/*
 * Supplies velocity scaling by section role and a lookup of shaping values by drum feel, both
 * tolerating out-of-range codes.
 */
#include "arranger/accompaniment/generate/engine/drums.hpp"

#include <algorithm>
#include <array>

#include "base/numeric.hpp"

namespace arranger {
namespace {

// Row i belongs to feel kind i + 1, because kind 0 has no row.
constexpr std::array<DrumFeelShaping, 9> kFeelShaping{{
    {0.18, 0.24},
    {0.18, 0.32},
    {0.10, 0.20},
    {0.16, 0.22},
    {0.12, 0.18},
    {0.16, 0.20},
    {0.18, 0.24},
    {0.12, 0.22},
    {0.10, 0.20},
}};

}  // namespace

// Roles from 11 up keep their level. The clamp to 1..127 means even level 0 comes out as 1.
std::uint8_t scale_velocity_for_section(std::uint8_t level, std::uint8_t section_role) noexcept {
    const double scale = section_role < 11 ? kSectionRoleVelocityScale[section_role] : 1.0;
    const auto velocity = base::round_sat<std::int64_t>(static_cast<double>(level) * scale);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity, 1, 127));
}

// Kind 0 and kinds above 9 get a default-constructed shaping; kind 1 reads row 0.
DrumFeelShaping drum_feel_shaping(std::uint8_t drum_feel_kind) noexcept {
    if (drum_feel_kind == 0 || drum_feel_kind > kFeelShaping.size()) return DrumFeelShaping{};
    return kFeelShaping[drum_feel_kind - 1];
}

}  // namespace arranger
