/*
 * Pins the mapping from characters and function-key numbers to Key values. One test runs a table
 * through character_key, where characters without a key must give nullopt. The other calls
 * function_key at both ends of its 1 to 35 range and just past them, then fixes the numbers behind
 * several enumerators.
 */
#include <gtest/gtest.h>

#include "gui/input.hpp"

namespace gui {
namespace {

TEST(Keys, CharactersNameTheirKeys) {
    const struct {
        char32_t character;
        std::optional<Key> key;
    } rows[] = {
        {U'a', Key::A},
        {U'A', Key::A},
        {U'z', Key::Z},
        {U'Z', Key::Z},
        {U'0', Key::Num0},
        {U'9', Key::Num9},
        {U'-', Key::Minus},
        {U'=', Key::Equals},
        {U'.', Key::Period},
        {U',', Key::Comma},
        {U' ', Key::Space},
        {U'/', std::nullopt},
        {U'@', std::nullopt},
        {U'[', std::nullopt},
        {U'`', std::nullopt},
        {U'{', std::nullopt},
        {U'\u00E9', std::nullopt},
        {U'\u0141', std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(character_key(row.character), row.key)
            << static_cast<std::uint32_t>(row.character);
    }
}

TEST(Keys, FunctionKeysFollowF1WithoutRenumbering) {
    EXPECT_EQ(function_key(1), Key::F1);
    EXPECT_EQ(function_key(35), Key::F35);
    EXPECT_EQ(static_cast<int>(*function_key(2)), static_cast<int>(Key::F1) + 1);
    EXPECT_EQ(function_key(0), std::nullopt);
    EXPECT_EQ(function_key(36), std::nullopt);
    // Keys the widgets already knew keep their numbers.
    EXPECT_EQ(static_cast<int>(Key::Z), 50);
    EXPECT_EQ(static_cast<int>(Key::Minus), 51);
    // F35 must keep the highest number below kKeyCount, so a key added after it breaks this
    // equality.
    EXPECT_EQ(kKeyCount, static_cast<int>(Key::F35) + 1);
}

}  // namespace
}  // namespace gui
