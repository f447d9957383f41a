/*
 * Builds the input records a view polls and validates the kind numbers it reads. The public
 * factories go through three local helpers: one zeroes every field but the kind, and the other two
 * build on it for pointer-like and key-like records. Starting from the zeroed record is what keeps
 * the fields a kind does not use at zero.
 */
#include "vst3/surface/surface.hpp"

namespace vst3 {
namespace {

// The initializers are positional (kind, a, modifiers, b, x, y), so they depend on the field order
// of the struct.
SurfaceInputEvent record(SurfaceInputKind kind) noexcept {
    return SurfaceInputEvent{static_cast<std::uint32_t>(kind), 0, 0, 0, 0.0f, 0.0f};
}

// Also serves kinds without a button, which pass 0; since 0 is also kPrimary, a reader must look
// at the kind before it reads a.
SurfaceInputEvent pointer(SurfaceInputKind kind, std::uint32_t button, float x, float y,
                          std::uint32_t modifiers) noexcept {
    SurfaceInputEvent event = record(kind);
    event.a = button;
    event.modifiers = modifiers;
    event.x = x;
    event.y = y;
    return event;
}

SurfaceInputEvent key(SurfaceInputKind kind, std::uint32_t b, std::uint32_t modifiers) noexcept {
    SurfaceInputEvent event = record(kind);
    event.modifiers = modifiers;
    event.b = b;
    return event;
}

}  // namespace

// The cases are listed one by one because the numbering has gaps: 8 and 10 are accepted, while 9
// and 11 give nullopt. A new enumerator needs its case here, or readers will skip its records.
std::optional<SurfaceInputKind> surface_input_kind(std::uint32_t kind) noexcept {
    switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 12:
            return static_cast<SurfaceInputKind>(kind);
        default:
            return std::nullopt;
    }
}

SurfaceInputEvent SurfaceInputEvent::pointer_moved(float x, float y,
                                                   std::uint32_t modifiers) noexcept {
    return pointer(SurfaceInputKind::PointerMoved, 0, x, y, modifiers);
}

SurfaceInputEvent SurfaceInputEvent::button_pressed(std::uint32_t button, float x, float y,
                                                    std::uint32_t modifiers) noexcept {
    return pointer(SurfaceInputKind::ButtonPressed, button, x, y, modifiers);
}

SurfaceInputEvent SurfaceInputEvent::button_released(std::uint32_t button, float x, float y,
                                                     std::uint32_t modifiers) noexcept {
    return pointer(SurfaceInputKind::ButtonReleased, button, x, y, modifiers);
}

SurfaceInputEvent SurfaceInputEvent::pointer_left() noexcept {
    return record(SurfaceInputKind::PointerLeft);
}

SurfaceInputEvent SurfaceInputEvent::scroll(float dx, float dy, std::uint32_t modifiers) noexcept {
    // The deltas travel in x and y, so a reader must not take them for a position.
    return pointer(SurfaceInputKind::Scroll, 0, dx, dy, modifiers);
}

// The parameter is not called key because that name would hide the helper called below.
// SurfaceKey::A, for example, is sent as b = 30.
SurfaceInputEvent SurfaceInputEvent::key_pressed(SurfaceKey code,
                                                 std::uint32_t modifiers) noexcept {
    return key(SurfaceInputKind::KeyPressed, static_cast<std::uint32_t>(code), modifiers);
}

SurfaceInputEvent SurfaceInputEvent::key_released(SurfaceKey code,
                                                  std::uint32_t modifiers) noexcept {
    return key(SurfaceInputKind::KeyReleased, static_cast<std::uint32_t>(code), modifiers);
}

SurfaceInputEvent SurfaceInputEvent::text(char32_t code_point, std::uint32_t modifiers) noexcept {
    // The whole code point fits in b, so a character beyond U+FFFF still takes one record.
    return key(SurfaceInputKind::Text, static_cast<std::uint32_t>(code_point), modifiers);
}

SurfaceInputEvent SurfaceInputEvent::host_flag(bool set) noexcept {
    SurfaceInputEvent event = record(SurfaceInputKind::HostFlag);
    // The flag is written twice, as an integer and as a float; keep both in step.
    event.a = set ? 1 : 0;
    event.x = set ? 1.0f : 0.0f;
    return event;
}

SurfaceInputEvent SurfaceInputEvent::language(std::uint32_t index) noexcept {
    SurfaceInputEvent event = record(SurfaceInputKind::Language);
    // The index is copied unchecked into both fields, so the caller keeps it within 0..9.
    event.a = index;
    event.b = index;
    return event;
}

}  // namespace vst3
