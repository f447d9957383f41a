#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/geometry.hpp"

namespace gui {

// Keys by the numbers the widgets use.
enum class Key : std::uint8_t {
    ArrowDown = 0,
    ArrowLeft = 1,
    ArrowRight = 2,
    ArrowUp = 3,
    Escape = 4,
    Tab = 5,
    Backspace = 6,
    Enter = 7,
    Space = 8,
    Insert = 9,
    Delete = 10,
    Home = 11,
    End = 12,
    PageUp = 13,
    PageDown = 14,
    Num0 = 15,
    Num9 = 24,
    A = 25,
    Z = 50,
    Minus = 51,
    Equals = 52,
    Period = 53,
    Comma = 54,
    F1 = 55,
    F35 = 89,
};
inline constexpr int kKeyCount = 90;

// A letter key from 'a'..'z' or 'A'..'Z'.
std::optional<Key> letter_key(char letter);

// Function key F<n>, n from 1 to 35.
std::optional<Key> function_key(int n);

// The key a typed character names: letters in either case, digits, '-', '=',
// '.', ',' and ' ' (Space); no key for any other character.
std::optional<Key> character_key(char32_t character);

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    // The platform's command key (Ctrl on Linux).
    bool command = false;
    bool none() const { return !alt && !ctrl && !shift && !command; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Middle = 2,
    Extra1 = 3,
    Extra2 = 4
};
inline constexpr int kPointerButtonCount = 5;

struct KeyEvent {
    Key key = Key::Escape;
    bool pressed = true;
    bool repeat = false;
    Modifiers modifiers;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
struct TextEvent {
    std::string text;
    friend bool operator==(const TextEvent&, const TextEvent&) = default;
};
struct PointerMovedEvent {
    Vec2 pos;
    friend bool operator==(const PointerMovedEvent&, const PointerMovedEvent&) = default;
};
struct PointerButtonEvent {
    Vec2 pos;
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
    friend bool operator==(const PointerButtonEvent&, const PointerButtonEvent&) = default;
};
struct PointerGoneEvent {
    friend bool operator==(const PointerGoneEvent&, const PointerGoneEvent&) = default;
};
// Scroll amount in points or in wheel lines (positive y scrolls content down,
// as a wheel turned toward the user).
enum class WheelUnit : std::uint8_t { Points = 0, Lines = 1 };
struct WheelEvent {
    Vec2 delta;
    Modifiers modifiers;
    WheelUnit unit = WheelUnit::Points;
    friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};
struct FocusEvent {
    bool gained = true;
    friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};
struct CopyEvent {
    friend bool operator==(const CopyEvent&, const CopyEvent&) = default;
};
struct CutEvent {
    friend bool operator==(const CutEvent&, const CutEvent&) = default;
};
struct PasteEvent {
    std::string text;
    friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

using Event =
    std::variant<KeyEvent, TextEvent, PointerMovedEvent, PointerButtonEvent, PointerGoneEvent,
                 WheelEvent, FocusEvent, CopyEvent, CutEvent, PasteEvent>;

// What the window tells about itself each frame.
struct ViewportInfo {
    Vec2 inner_size{800.0f, 600.0f};
    float pixels_per_point = 1.0f;
    bool focused = true;
    bool maximized = false;
    bool fullscreen = false;
    // The native window's X11 id; 0 when there is none (headless, a plug-in
    // editor that does not say).
    std::uint64_t native_window = 0;
    friend bool operator==(const ViewportInfo&, const ViewportInfo&) = default;
};

// One frame's input from the window: the input clock in seconds and the
// events since the last frame, in order.
struct RawInput {
    ViewportInfo viewport;
    double time = 0.0;
    std::vector<Event> events;
};

// The input of the current pass. Only the first pass of a frame gets the
// frame's events; pointer position, held buttons and modifiers carry over.
class InputState {
  public:
    double time() const { return time_; }
    // Seconds since the previous frame (0 in the first frame).
    double delta_time() const { return delta_time_; }
    const std::vector<Event>& events() const { return events_; }
    // The events list itself: a widget may remove the events it handled.
    std::vector<Event>& events_mut() { return events_; }

    std::optional<Vec2> pointer_pos() const { return pointer_pos_; }
    bool button_down(PointerButton b) const { return buttons_down_[static_cast<int>(b)]; }
    const Modifiers& modifiers() const { return modifiers_; }

    // True when a press of `key` with exactly `modifiers` is among the events;
    // it is then removed (only the first such press).
    bool consume_key(Modifiers modifiers, Key key);
    // Presses of `key` (any modifiers) in the events.
    int count_presses(Key key) const;

    // Takes a frame's events (first pass) or none (later passes).
    void begin_pass(const RawInput& raw, bool first_pass, double previous_time, bool had_frame);

  private:
    void set_pointer(Vec2 pos);
    double time_ = 0.0;
    double delta_time_ = 0.0;
    std::vector<Event> events_;
    std::optional<Vec2> pointer_pos_;
    bool buttons_down_[kPointerButtonCount] = {};
    Modifiers modifiers_;
};

}  // namespace gui
