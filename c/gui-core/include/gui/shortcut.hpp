#pragma once
// Keyboard shortcuts: modifiers and one key, and how the toolkit names them.
#include <string>
#include <string_view>

#include "gui/input.hpp"

namespace gui {

struct KeyboardShortcut {
    Modifiers modifiers;
    Key key = Key::Escape;
    friend bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

// The key's name: as the enumeration spells it ("A", "F12", "Escape",
// "PageUp"), digits as "0" to "9", the arrows as "Down", "Left", "Right", "Up".
std::string_view key_name(Key key);

// The key's symbol where it has a common one ("-", "=", ".", ","), else its name.
std::string_view key_symbol_or_name(Key key);

// "Ctrl" (for Ctrl or Command, named once), "Alt", "Shift", each followed by
// "+", then the key's name: "Ctrl+Shift+Z".
std::string shortcut_text(const KeyboardShortcut& shortcut);

}  // namespace gui
