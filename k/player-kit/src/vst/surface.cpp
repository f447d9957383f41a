/*
 * Connects a host's table of surface functions to the interface toolkit. On the way in, poll_input
 * fetches records, convert_surface_records turns them into toolkit events, and a language or theme
 * record is applied or left in the context's memory. On the way out, present, set_cursor and wait
 * translate sizes, icons and times into what the table takes. The presenter keeps the last
 * modifiers and the last cursor code from one call to the next.
 */
#include "player_kit/vst/surface.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "gui/context.hpp"
#include "gui/id.hpp"
#include "vidid/text/languages.hpp"

namespace player_kit {

namespace {

using vst3::SurfaceInputKind;

// Each bit is tested by itself, and bits outside these four are ignored.
gui::Modifiers modifiers_of(std::uint32_t bits) {
    gui::Modifiers m;
    m.shift = (bits & vst3::SurfaceModifiers::kShift) != 0;
    m.ctrl = (bits & vst3::SurfaceModifiers::kCtrl) != 0;
    m.alt = (bits & vst3::SurfaceModifiers::kAlt) != 0;
    m.command = (bits & vst3::SurfaceModifiers::kCommand) != 0;
    return m;
}

// A Unicode scalar value as UTF-8; none for a surrogate or a value past
// U+10FFFF.
std::optional<std::string> utf8_of(std::uint32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte takes the bits above the lowest six: U+00E9 gives C3 A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC. Surrogates lie in this range too, but were refused above.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 gives F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// The toolkit keys of the record key codes 1..35, in code order.
constexpr std::array<gui::Key, 35> kSurfaceKeys = [] {
    using K = gui::Key;
    // Keys are found by adding to an enumerator, so the toolkit must keep ArrowDown to PageDown,
    // Num0 to Num9 and A to Z consecutive and in this order.
    const auto key = [](int index) { return static_cast<K>(index); };
    std::array<K, 35> keys{};
    for (int i = 0; i < 15; ++i) keys[i] = key(static_cast<int>(K::ArrowDown) + i);  // to PageDown
    keys[15] = K::Minus;
    keys[16] = K::Equals;
    keys[17] = K::Period;
    keys[18] = K::Comma;
    // Indexes 19 to 28, which are codes 20 to 29.
    for (int i = 0; i < 10; ++i) keys[19 + i] = key(static_cast<int>(K::Num0) + i);
    const char letters[] = {'A', 'C', 'V', 'X', 'Y', 'Z'};
    // The letters are not consecutive, so each is placed by its distance from A: V is 21 after
    // K::A and gets index 31, code 32.
    for (int i = 0; i < 6; ++i) keys[29 + i] = key(static_cast<int>(K::A) + (letters[i] - 'A'));
    return keys;
}();

}  // namespace

// The table's set_cursor receives these numbers, so they must stay in step with the host side.
// Icons without a number of their own become 0.
std::int32_t surface_cursor_code(gui::CursorIcon icon) noexcept {
    switch (icon) {
        case gui::CursorIcon::PointingHand:
            return 1;
        case gui::CursorIcon::Text:
            return 2;
        case gui::CursorIcon::ResizeVertical:
            return 3;
        case gui::CursorIcon::ResizeHorizontal:
            return 4;
        case gui::CursorIcon::Grab:
            return 5;
        case gui::CursorIcon::Grabbing:
            return 6;
        default:
            return 0;
    }
}

std::optional<gui::Key> surface_key(std::uint32_t code) noexcept {
    // Codes start at 1 and indexes at 0. Refusing 0 keeps code - 1 from wrapping; 35 is the last
    // valid code and reads index 34.
    if (code < 1 || code > kSurfaceKeys.size()) return std::nullopt;
    return kSurfaceKeys[code - 1];
}

// Turns a wait into whole milliseconds: 2 seconds and 500000000 nanoseconds give 2500. If the
// 64-bit arithmetic overflows, the result is the limit, as for any wait that is too long.
std::uint32_t surface_wait_ms(std::uint64_t seconds, std::uint32_t nanoseconds) noexcept {
    std::uint64_t ms = 0;
    if (__builtin_mul_overflow(seconds, std::uint64_t{1000}, &ms) ||
        __builtin_add_overflow(ms, std::uint64_t{nanoseconds} / 1'000'000, &ms)) {
        return kSurfaceWaitLimitMs;
    }
    // 400000 nanoseconds would round down to 0, so a wait below one millisecond becomes 1.
    if (ms == 0) return 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, kSurfaceWaitLimitMs));
}

// Events keep the order of the records. Of several theme or language records the last one wins,
// and without such a record the field stays empty. With no records at all the given modifiers are
// returned unchanged.
SurfaceRecordInput convert_surface_records(std::span<const vst3::SurfaceInputEvent> records,
                                           std::uint32_t modifiers) {
    SurfaceRecordInput out;
    out.modifiers = modifiers;
    const auto add = [&out](gui::Event e) { out.events.push_back(std::move(e)); };
    for (const vst3::SurfaceInputEvent& r : records) {
        // Taken before the kind is checked, so even a record of an unknown kind updates the
        // modifiers.
        out.modifiers = r.modifiers;
        const gui::Modifiers mods = modifiers_of(r.modifiers);
        const std::optional<SurfaceInputKind> kind = vst3::surface_input_kind(r.kind);
        if (!kind) continue;
        switch (*kind) {
            case SurfaceInputKind::PointerMoved:
                add(gui::PointerMovedEvent{{r.x, r.y}});
                break;
            case SurfaceInputKind::ButtonPressed:
            case SurfaceInputKind::ButtonReleased: {
                static constexpr gui::PointerButton kButtons[] = {gui::PointerButton::Primary,
                                                                  gui::PointerButton::Secondary,
                                                                  gui::PointerButton::Middle};
                // Values 0, 1 and 2 index the table above; a higher one would read past its end,
                // so the record is dropped.
                if (r.a > 2) break;
                add(gui::PointerButtonEvent{
                    {r.x, r.y}, kButtons[r.a], *kind == SurfaceInputKind::ButtonPressed, mods});
                break;
            }
            case SurfaceInputKind::PointerLeft:
                add(gui::PointerGoneEvent{});
                break;
            case SurfaceInputKind::Scroll:
                // Here x and y are scroll amounts in lines, not a pointer position.
                add(gui::WheelEvent{{r.x, r.y}, mods, gui::WheelUnit::Lines});
                break;
            case SurfaceInputKind::KeyPressed:
            case SurfaceInputKind::KeyReleased: {
                const std::optional<gui::Key> key = surface_key(r.b);
                // A code without a toolkit key drops this record only; the break leaves the switch
                // and the loop goes on.
                if (!key) break;
                add(gui::KeyEvent{*key, *kind == SurfaceInputKind::KeyPressed, false, mods});
                break;
            }
            case SurfaceInputKind::Text: {
                std::optional<std::string> text = utf8_of(r.b);
                if (!text) break;
                add(gui::TextEvent{std::move(*text)});
                break;
            }
            case SurfaceInputKind::HostFlag:
                out.appearance = r.a != 0;
                break;
            case SurfaceInputKind::Language:
                // Numbers outside 1 to 9 become 0, so 12 gives 0. The field is still set then, and
                // poll_input makes a selection with 0. The range also lets the value fit the byte
                // it is cast to there.
                out.language = r.a >= 1 && r.a <= 9 ? r.a : 0;
                break;
        }
    }
    return out;
}

vidid::ChildSurfaceInput FrameSurfacePresenter::poll_input(gui::Context& ctx) {
    std::array<vst3::SurfaceInputEvent, kSurfacePollCapacity> records{};
    const std::uint32_t returned =
        table_.poll_events(table_.user, records.data(), kSurfacePollCapacity);
    // The table's count is not taken as it is: one above the capacity would let the span reach
    // past the array.
    const std::uint32_t count = std::min(returned, kSurfacePollCapacity);
    SurfaceRecordInput converted =
        convert_surface_records(std::span(records.data(), count), modifiers_);
    // Kept for the next poll, which may bring no records and then starts from these modifiers.
    modifiers_ = converted.modifiers;

    vidid::ChildSurfaceInput in;
    in.raw.events = std::move(converted.events);
    if (converted.language) {
        vidid::select_language(
            ctx, vidid::language_from_byte(static_cast<std::uint8_t>(*converted.language)));
        in.changed = true;
    }
    if (converted.appearance) {
        // PluginEditorHost::before_frame takes this value out under the same key. It reads a bool,
        // so the type stored here must stay bool.
        ctx.memory().insert_temp(gui::Id::from_text(kHostFinishKey), *converted.appearance);
        in.changed = true;
    }
    return in;
}

void FrameSurfacePresenter::present(const std::uint32_t* pixels, std::size_t count,
                                    std::uint32_t width, std::uint32_t height) {
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass for an empty
    // picture.
    const std::uint64_t needed = std::uint64_t{width} * height;
    // An empty picture or a buffer shorter than width times height is skipped, as the table gets
    // no buffer length to check; a longer buffer is accepted.
    if (needed < 1 || count < needed) return;
    table_.present(table_.user, reinterpret_cast<const std::uint8_t*>(pixels), width, height);
}

void FrameSurfacePresenter::set_cursor(gui::CursorIcon icon) {
    const std::int32_t code = surface_cursor_code(icon);
    // Compares codes and not icons, so a change between two icons that both map to 0 makes no
    // call.
    if (last_cursor_ == code) return;
    table_.set_cursor(table_.user, code);
    last_cursor_ = code;
}

bool FrameSurfacePresenter::wait(std::uint64_t seconds, std::uint32_t nanoseconds) {
    // The table's nonzero answer becomes true; the time passed to it is at least 1 millisecond.
    return table_.wait_events(table_.user, surface_wait_ms(seconds, nanoseconds)) != 0;
}

}  // namespace player_kit
