/*
 * Turns roles and hand positions into the words the file uses, and back. An enumerator's numeric
 * value is its index into the table, so writing is a bounds-checked lookup and parsing a
 * case-sensitive search for the whole word.
 */
#pragma once
// The names by which the performance file writes roles and hand positions.
#include <array>
#include <optional>
#include <string_view>

#include "player/session/document.hpp"

namespace player::internal {

// Role value 2 is written "drums", so the entries must keep the order of the enumerators.
inline constexpr std::array<std::string_view, 4> kRoleNames = {"keys", "bass", "drums", "guitar"};
inline constexpr std::array<std::string_view, 4> kHandNames = {"natural", "first", "second",
                                                               "third"};

inline std::optional<std::string_view> role_name(Role role) {
    const auto i = static_cast<std::size_t>(role);
    // A value outside the table, such as 4, gives nullopt instead of a read past the end.
    if (i >= kRoleNames.size()) return std::nullopt;
    return kRoleNames[i];
}

inline std::optional<std::string_view> hand_name(HandPosition hand) {
    const auto i = static_cast<std::size_t>(hand);
    if (i >= kHandNames.size()) return std::nullopt;
    return kHandNames[i];
}

inline std::optional<Role> parse_role(std::string_view name) {
    for (std::size_t i = 0; i < kRoleNames.size(); ++i) {
        if (kRoleNames[i] == name) return static_cast<Role>(i);
    }
    return std::nullopt;
}

inline std::optional<HandPosition> parse_hand(std::string_view name) {
    for (std::size_t i = 0; i < kHandNames.size(); ++i) {
        if (kHandNames[i] == name) return static_cast<HandPosition>(i);
    }
    return std::nullopt;
}

}  // namespace player::internal
