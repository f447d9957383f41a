#pragma once
// The in-app frame surface ("TarselFrameSurface"): the callback table a host
// hands an editor view as its parent, and the 24-byte input records the view
// pulls through it. Both are binary contracts between the standalone program
// and a plug-in module.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vst3 {

enum class SurfaceInputKind : std::uint32_t {
    PointerMoved = 1,    // x, y
    ButtonPressed = 2,   // a = button, x, y
    ButtonReleased = 3,  // a = button, x, y
    PointerLeft = 4,     // nothing else
    Scroll = 5,          // x, y = deltas
    KeyPressed = 6,      // b = key code
    KeyReleased = 7,     // b = key code
    Text = 8,            // b = code point
    HostFlag = 10,       // a = 1 or 0, x = 1.0 or 0.0
    Language = 12,       // a = b = language 0..9
};

// The kind of a record's kind field; none for a kind outside the table, which
// a reader skips.
std::optional<SurfaceInputKind> surface_input_kind(std::uint32_t kind) noexcept;

namespace SurfaceModifiers {
inline constexpr std::uint32_t kShift = 1u << 0;
inline constexpr std::uint32_t kCtrl = 1u << 1;
inline constexpr std::uint32_t kAlt = 1u << 2;
inline constexpr std::uint32_t kCommand = 1u << 3;
}  // namespace SurfaceModifiers

namespace SurfaceButtons {
inline constexpr std::uint32_t kPrimary = 0;
inline constexpr std::uint32_t kSecondary = 1;
inline constexpr std::uint32_t kMiddle = 2;
}  // namespace SurfaceButtons

// Key codes: 1 + the player's key index.
enum class SurfaceKey : std::uint32_t {
    ArrowDown = 1,
    ArrowLeft = 2,
    ArrowRight = 3,
    ArrowUp = 4,
    Escape = 5,
    Tab = 6,
    Backspace = 7,
    Enter = 8,
    Space = 9,
    Insert = 10,
    Delete = 11,
    Home = 12,
    End = 13,
    PageUp = 14,
    PageDown = 15,
    Minus = 16,
    Equals = 17,
    Period = 18,
    Comma = 19,
    Num0 = 20,
    Num1 = 21,
    Num2 = 22,
    Num3 = 23,
    Num4 = 24,
    Num5 = 25,
    Num6 = 26,
    Num7 = 27,
    Num8 = 28,
    Num9 = 29,
    A = 30,
    C = 31,
    V = 32,
    X = 33,
    Y = 34,
    Z = 35,
};

// One input record: little-endian, 24 bytes, no padding between records.
// Fields a kind does not use are zero.
struct SurfaceInputEvent {
    std::uint32_t kind;
    std::uint32_t a;
    std::uint32_t modifiers;
    std::uint32_t b;
    float x;
    float y;

    static SurfaceInputEvent pointer_moved(float x, float y, std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent button_pressed(std::uint32_t button, float x, float y,
                                            std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent button_released(std::uint32_t button, float x, float y,
                                             std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent pointer_left() noexcept;
    static SurfaceInputEvent scroll(float dx, float dy, std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent key_pressed(SurfaceKey key, std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent key_released(SurfaceKey key, std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent text(char32_t code_point, std::uint32_t modifiers) noexcept;
    static SurfaceInputEvent host_flag(bool set) noexcept;
    static SurfaceInputEvent language(std::uint32_t index) noexcept;
};

static_assert(sizeof(SurfaceInputEvent) == 24 && alignof(SurfaceInputEvent) == 4);
static_assert(offsetof(SurfaceInputEvent, kind) == 0 && offsetof(SurfaceInputEvent, a) == 4 &&
              offsetof(SurfaceInputEvent, modifiers) == 8 && offsetof(SurfaceInputEvent, b) == 12 &&
              offsetof(SurfaceInputEvent, x) == 16 && offsetof(SurfaceInputEvent, y) == 20);

// The callback table (C layout, 48 bytes). Every callback gets `user` back as
// its first argument.
struct FrameSurfaceTable {
    // pixels: width x height words, rows top to bottom, bytes red, green,
    // blue, alpha; width and height in 1..=8192.
    using PresentFn = void (*)(void* user, const std::uint8_t* pixels, std::uint32_t width,
                               std::uint32_t height);
    // Moves up to `max` queued records into `out`, oldest first; the count.
    using PollEventsFn = std::uint32_t (*)(void* user, SurfaceInputEvent* out, std::uint32_t max);
    // 1 when there is something to do, 0 after the timeout (at most 100 ms).
    using WaitEventsFn = std::uint32_t (*)(void* user, std::uint32_t timeout_ms);
    using SetCursorFn = void (*)(void* user, std::int32_t cursor);

    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kSize = 48;

    std::uint32_t version;
    std::uint32_t size;
    void* user;
    PresentFn present;
    PollEventsFn poll_events;
    WaitEventsFn wait_events;
    SetCursorFn set_cursor;
};

static_assert(sizeof(FrameSurfaceTable) == FrameSurfaceTable::kSize &&
              alignof(FrameSurfaceTable) == 8);
static_assert(offsetof(FrameSurfaceTable, version) == 0 && offsetof(FrameSurfaceTable, size) == 4 &&
              offsetof(FrameSurfaceTable, user) == 8 &&
              offsetof(FrameSurfaceTable, present) == 16 &&
              offsetof(FrameSurfaceTable, poll_events) == 24 &&
              offsetof(FrameSurfaceTable, wait_events) == 32 &&
              offsetof(FrameSurfaceTable, set_cursor) == 40);

}  // namespace vst3
