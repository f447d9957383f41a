/*
 * Feeds fingerings to assign_hand_shape and compares the finger placements, the number of fingers
 * and the barre with a table. Fingerings list the lowest string first, at index 0, while
 * placements and barres call that string 6 and the last one string 1. Four fingers are available,
 * and a barre spends one of them however many strings it holds.
 */
#include "fret/octave/hand_shape.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using fret::Barre;
using fret::Fingering;
using fret::FingerPlacement;
using fret::StringState;

constexpr StringState M = StringState::muted();
constexpr StringState O = StringState::open();
constexpr StringState F(std::uint8_t fret) {
    return StringState::fretted(fret);
}

// The defaults let a row for an impossible shape stop after exists, because the test reads nothing
// further from it.
struct Case {
    const char* name;
    Fingering fingering;
    bool barre_allowed;
    bool exists;
    // Each placement is string, fret, finger, listed from string 6 down to string 1; open and
    // muted strings have none.
    std::vector<FingerPlacement> placements = {};
    // This can be smaller than the number of placements: the full F barre has six placements but
    // uses 4 fingers, since finger 1 holds three strings.
    std::uint64_t fingers_used = 0;
    // The order is fret, lowest string, highest string, finger, so {5, 6, 2, 1} is finger 1 across
    // strings 6 to 2 at fret 5.
    std::optional<Barre> barre = std::nullopt;
};

TEST(HandShape, AssignsFingers) {
    const Case cases[] = {
        {"nothing fretted", {M, O, O, O, O, M}, true, true, {}, 0, std::nullopt},
        {"nothing fretted, no barre", {O, O, O, O, O, O}, false, true, {}, 0, std::nullopt},
        {"open C shape",
         {M, F(3), F(2), O, F(1), O},
         true,
         true,
         {{5, 3, 3}, {4, 2, 2}, {2, 1, 1}},
         3,
         std::nullopt},
        {"full barre F",
         {F(1), F(3), F(3), F(2), F(1), F(1)},
         true,
         true,
         {{6, 1, 1}, {5, 3, 3}, {4, 3, 4}, {3, 2, 2}, {2, 1, 1}, {1, 1, 1}},
         4,
         Barre{1, 6, 1, 1}},
        {"full barre F without barres", {F(1), F(3), F(3), F(2), F(1), F(1)}, false, false},
        {"three strings at one fret",
         {O, F(2), F(2), F(2), O, O},
         true,
         true,
         {{5, 2, 1}, {4, 2, 1}, {3, 2, 1}},
         1,
         Barre{2, 5, 3, 1}},
        {"two close strings get two fingers",
         {M, F(2), M, F(2), M, M},
         true,
         true,
         {{5, 2, 1}, {3, 2, 2}},
         2,
         std::nullopt},
        {"two strings far apart form a barre",
         {F(5), M, M, M, F(5), M},
         true,
         true,
         {{6, 5, 1}, {2, 5, 1}},
         1,
         Barre{5, 6, 2, 1}},
        {"an open string between forbids the barre",
         {F(5), M, O, M, F(5), F(7)},
         true,
         true,
         {{6, 5, 1}, {2, 5, 2}, {1, 7, 3}},
         3,
         std::nullopt},
        {"five frets need five fingers", {F(1), F(2), F(3), F(4), F(5), M}, true, false},
        {"five frets need five fingers, no barre", {F(1), F(2), F(3), F(4), F(5), M}, false, false},
        {"barre plus three more",
         {F(3), F(5), F(5), F(4), F(3), M},
         true,
         true,
         {{6, 3, 1}, {5, 5, 3}, {4, 5, 4}, {3, 4, 2}, {2, 3, 1}},
         4,
         Barre{3, 6, 2, 1}},
        {"barre plus four more", {F(3), F(5), F(5), F(4), F(3), F(6)}, true, false},
    };
    for (const Case& c : cases) {
        const auto shape = fret::assign_hand_shape(c.fingering, c.barre_allowed);
        // This must be fatal, because the lines below dereference the shape.
        ASSERT_EQ(shape.has_value(), c.exists) << c.name;
        if (!c.exists) continue;
        EXPECT_EQ(shape->placements, c.placements) << c.name;
        EXPECT_EQ(shape->fingers_used, c.fingers_used) << c.name;
        EXPECT_EQ(shape->barre, c.barre) << c.name;
    }
}

}  // namespace
