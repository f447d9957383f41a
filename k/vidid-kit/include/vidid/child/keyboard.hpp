#pragma once
// Keyboard of the plug-in editor's X11 child window: X11 keycodes and modifier
// masks become the toolkit's key and text events, through the server's current
// keymap and the user's compose sequences. libxkbcommon and its X11 part are
// loaded at run time; the keymap is read over a connection of its own.
//
// Editor thread only.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/input.hpp"

namespace vidid {

// The text of every keymap failure.
inline constexpr const char* kKeymapUnavailable = "X11 keyboard keymap is unavailable";

// The toolkit key of an X11 keysym: the named keys and their keypad twins,
// F1 to F35, else the key the keysym's character names, else none. The
// character comes from the loaded libxkbcommon; without it only the named
// keys are found.
std::optional<gui::Key> child_key_for_keysym(std::uint32_t keysym);

class ChildKeyboard {
  public:
    struct Impl;
    explicit ChildKeyboard(std::unique_ptr<Impl> impl);
    ChildKeyboard(ChildKeyboard&&) noexcept;
    ChildKeyboard& operator=(ChildKeyboard&&) noexcept;
    ~ChildKeyboard();

    // True when a compose table was found for the locale.
    bool has_compose() const;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// Reads the keymap of the display named by DISPLAY. Errors: kKeymapUnavailable,
// or the text of the failed connection.
std::expected<ChildKeyboard, std::string> create_child_keyboard();

// The same with the two libraries' file names given (tests name missing ones).
std::expected<ChildKeyboard, std::string> create_child_keyboard_from(const char* xkbcommon,
                                                                     const char* xkbcommon_x11);

// Adds the key and text events of one key press or release. `mask` is the
// 16-bit X11 key-button state of the event.
void translate_child_key(ChildKeyboard& keyboard, std::uint8_t keycode, std::uint16_t mask,
                         bool pressed, std::vector<gui::Event>& events);

// A key-up for every held key, in keycode order, and a fresh compose state.
void release_held_keys(ChildKeyboard& keyboard, std::vector<gui::Event>& events);

}  // namespace vidid
