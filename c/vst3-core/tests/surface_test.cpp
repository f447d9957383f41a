/*
 * Pins the binary layout of surface input events and of the frame surface table. Events are built
 * through their factory functions, copied out as six 32-bit words and compared with literal rows,
 * so a moved field or a leftover value fails under the row's label. The other tests fix key
 * numbers, the lookup from a raw kind number to an optional kind, and byte positions in the table.
 */
#include "vst3/surface/surface.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace vst3 {
namespace {

std::array<std::uint32_t, 6> words(const SurfaceInputEvent& event) {
    std::array<std::uint32_t, 6> out{};
    // Copies the object's raw bytes, so the event must be trivially copyable and no larger than 24
    // bytes.
    std::memcpy(out.data(), &event, sizeof event);
    return out;
}

TEST(SurfaceInput, RecordsCarryOnlyTheirKindsFields) {
    const std::uint32_t one = 0x3F800000;  // 1.0f
    const std::uint32_t two = 0x40000000;  // 2.0f
    // Word 0 is the kind; unused words must be zero. For example, button_pressed(2, 1.0f, 2.0f, 1)
    // gives kind 2, button 2, then the last argument 1, a zero, and the two floats as bits.
    const struct {
        const char* what;
        SurfaceInputEvent event;
        std::array<std::uint32_t, 6> words;
    } rows[] = {
        {"moved", SurfaceInputEvent::pointer_moved(1.0f, 2.0f, 3), {1, 0, 3, 0, one, two}},
        {"pressed", SurfaceInputEvent::button_pressed(2, 1.0f, 2.0f, 1), {2, 2, 1, 0, one, two}},
        {"released", SurfaceInputEvent::button_released(1, 1.0f, 2.0f, 0), {3, 1, 0, 0, one, two}},
        {"left", SurfaceInputEvent::pointer_left(), {4, 0, 0, 0, 0, 0}},
        {"scroll", SurfaceInputEvent::scroll(1.0f, 2.0f, 8), {5, 0, 8, 0, one, two}},
        {"key down", SurfaceInputEvent::key_pressed(SurfaceKey::Z, 2), {6, 0, 2, 35, 0, 0}},
        {"key up", SurfaceInputEvent::key_released(SurfaceKey::ArrowDown, 0), {7, 0, 0, 1, 0, 0}},
        {"text", SurfaceInputEvent::text(U'\x1F941', 4), {8, 0, 4, 0x1F941, 0, 0}},
        {"flag set", SurfaceInputEvent::host_flag(true), {10, 1, 0, 0, one, 0}},
        {"flag clear", SurfaceInputEvent::host_flag(false), {10, 0, 0, 0, 0, 0}},
        {"language", SurfaceInputEvent::language(9), {12, 9, 0, 9, 0, 0}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(words(row.event), row.words) << row.what;
    }
}

TEST(SurfaceInput, KeyCodesFollowThePlayersKeyOrder) {
    EXPECT_EQ(static_cast<std::uint32_t>(SurfaceKey::Escape), 5u);
    EXPECT_EQ(static_cast<std::uint32_t>(SurfaceKey::Comma), 19u);
    EXPECT_EQ(static_cast<std::uint32_t>(SurfaceKey::Num0), 20u);
    EXPECT_EQ(static_cast<std::uint32_t>(SurfaceKey::Num9), 29u);
    EXPECT_EQ(static_cast<std::uint32_t>(SurfaceKey::A), 30u);
    // C comes directly after A, so a letter's code can't be computed from its distance to A.
    EXPECT_EQ(static_cast<std::uint32_t>(SurfaceKey::C), 31u);
}

TEST(SurfaceInput, KindsOutsideTheTableAreSkipped) {
    for (std::uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 12u}) {
        // ASSERT ends the test here, before the next line would dereference an empty optional.
        ASSERT_TRUE(surface_input_kind(kind).has_value()) << kind;
        EXPECT_EQ(static_cast<std::uint32_t>(*surface_input_kind(kind)), kind);
    }
    // 9 and 11 are gaps inside the range, while 0 and 13 lie just beyond its ends.
    for (std::uint32_t kind : {0u, 9u, 11u, 13u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(surface_input_kind(kind).has_value()) << kind;
    }
}

TEST(SurfaceTable, FieldsSitAtTheirOffsets) {
    FrameSurfaceTable table{};
    table.version = FrameSurfaceTable::kVersion;
    table.size = FrameSurfaceTable::kSize;
    // The byte values all differ, so 0x88 at byte 8 and 0x11 at byte 15 show an eight-byte pointer
    // stored low byte first.
    table.user = reinterpret_cast<void*>(std::uintptr_t{0x1122334455667788});
    unsigned char bytes[48];
    std::memcpy(bytes, &table, 48);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 48);
    EXPECT_EQ(bytes[8], 0x88);
    EXPECT_EQ(bytes[15], 0x11);
}

}  // namespace
}  // namespace vst3
