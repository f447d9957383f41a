// The player's input in the editor area as frame-surface records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vst3_host/editor/embedded.hpp"

namespace vst3_host {
namespace {

using namespace embedded_input;
using vst3::SurfaceInputEvent;

// One table row. The name only labels a failure, and the plain aggregate form lets a row be
// written as nested braces.
struct Case {
    std::string name;
    EmbeddedInput input;
    SurfaceInputEvent expected;  // kind, a, modifiers, b, x, y
};

TEST(EmbeddedInput, EveryKindBecomesItsRecord) {
    // The four flags become the values 1, 2, 4 and 8 in the record's modifiers, in this order, so
    // `all` expects 1 + 2 + 4 + 8 = 15.
    const EmbeddedModifiers shift{true, false, false, false};
    const EmbeddedModifiers ctrl{false, true, false, false};
    const EmbeddedModifiers alt{false, false, true, false};
    const EmbeddedModifiers command{false, false, false, true};
    const EmbeddedModifiers all{true, true, true, true};
    // A key's `b` is its index plus one: key 0 gives 1 and key 34 gives 35. Text puts the code
    // point there instead. Press and release are separate kinds, 2 and 3 for buttons, 6 and 7 for
    // keys. A set HostFlag shows in both `a` and x.
    const std::vector<Case> cases = {
        {"moved", PointerMoved{12.5f, -3.0f, shift}, {1, 0, 1, 0, 12.5f, -3.0f}},
        {"pressed", Button{2, true, 4.0f, 5.0f, ctrl}, {2, 2, 2, 0, 4.0f, 5.0f}},
        {"released", Button{1, false, 6.0f, 7.0f, alt}, {3, 1, 4, 0, 6.0f, 7.0f}},
        {"left", PointerLeft{}, {4, 0, 0, 0, 0.0f, 0.0f}},
        {"scroll", Scroll{-1.5f, 2.25f, command}, {5, 0, 8, 0, -1.5f, 2.25f}},
        {"key 0 down", Key{0, true, all}, {6, 0, 15, 1, 0.0f, 0.0f}},
        {"key 34 up", Key{34, false, {}}, {7, 0, 0, 35, 0.0f, 0.0f}},
        {"key 19 down", Key{19, true, shift}, {6, 0, 1, 20, 0.0f, 0.0f}},
        {"text", Text{U'\u00e9', ctrl}, {8, 0, 2, 0xE9, 0.0f, 0.0f}},
        {"text beyond the BMP", Text{U'\U0001F941', {}}, {8, 0, 0, 0x1F941, 0.0f, 0.0f}},
        {"host flag set", HostFlag{true}, {10, 1, 0, 0, 1.0f, 0.0f}},
        {"host flag clear", HostFlag{false}, {10, 0, 0, 0, 0.0f, 0.0f}},
        {"language", Language{7}, {12, 7, 0, 7, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceInputEvent got = to_surface_input(c.input);
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.a, c.expected.a);
        EXPECT_EQ(got.modifiers, c.expected.modifiers);
        EXPECT_EQ(got.b, c.expected.b);
        // Bitwise: a zero field is +0.0.
        EXPECT_EQ(std::memcmp(&got.x, &c.expected.x, sizeof got.x), 0) << got.x;
        // Comparing with == would accept -0.0 where the row has 0.0; comparing the bytes does not.
        EXPECT_EQ(std::memcmp(&got.y, &c.expected.y, sizeof got.y), 0) << got.y;
    }
}

}  // namespace
}  // namespace vst3_host
