/*
 * Turns keys and shortcuts into text for display. A table built at compile time holds one name per
 * key, and the functions look names up by the key's numeric value.
 */
#include "gui/shortcut.hpp"

#include <array>

namespace gui {

namespace {

// The position in the table is the numeric value of the Key, so a change in the order of that enum
// must be matched here. The runs follow on from each other: digits fill 15 to 24, letters 25 to 50
// and function keys 55 to 89.
constexpr std::array<std::string_view, kKeyCount> kNames = [] {
    std::array<std::string_view, kKeyCount> n{};
    n[0] = "Down";
    n[1] = "Left";
    n[2] = "Right";
    n[3] = "Up";
    n[4] = "Escape";
    n[5] = "Tab";
    n[6] = "Backspace";
    n[7] = "Enter";
    n[8] = "Space";
    n[9] = "Insert";
    n[10] = "Delete";
    n[11] = "Home";
    n[12] = "End";
    n[13] = "PageUp";
    n[14] = "PageDown";
    constexpr std::string_view digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 10; ++i) n[15 + i] = digits[i];
    constexpr std::string_view letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                            "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                            "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) n[25 + i] = letters[i];
    n[51] = "Minus";
    n[52] = "Equals";
    n[53] = "Period";
    n[54] = "Comma";
    constexpr std::string_view functions[] = {
        "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
        "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
        "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35"};
    for (int i = 0; i < 35; ++i) n[55 + i] = functions[i];
    return n;
}();

}  // namespace

std::string_view key_name(Key key) {
    const auto i = static_cast<std::size_t>(key);
    // A value outside the table gives an empty view instead of reading past the end.
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::string_view key_symbol_or_name(Key key) {
    switch (key) {
        case Key::Minus:
            return "-";
        case Key::Equals:
            return "=";
        case Key::Period:
            return ".";
        case Key::Comma:
            return ",";
        default:
            return key_name(key);
    }
}

std::string shortcut_text(const KeyboardShortcut& shortcut) {
    std::string out;
    const Modifiers& m = shortcut.modifiers;
    // Either flag, or both together, gives a single "Ctrl+".
    if (m.ctrl || m.command) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    // Uses the full name, not the symbol, so ctrl with the minus key reads "Ctrl+Minus".
    out += key_name(shortcut.key);
    return out;
}

}  // namespace gui
