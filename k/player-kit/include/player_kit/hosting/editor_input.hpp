#pragma once
// The player's input inside the in-app editor area, turned into the records
// queued for the hosted plug-in's editor (standalone program only).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gui/geometry.hpp"
#include "gui/input.hpp"
#include "vst3_host/editor/embedded.hpp"

namespace player_kit {

// Points a wheel line scrolls.
inline constexpr float kEditorWheelLine = 50.0f;

// What the conversion remembers between passes.
struct EditorInputState {
    bool pointer_inside = false;           // the editor was last told the pointer is over it
    std::optional<gui::Vec2> pointer;      // the last pointer position seen
    std::array<bool, 3> pressed_inside{};  // primary, secondary, middle pressed in the area
    std::optional<bool> sent_dark;         // the host flag last sent
    std::optional<std::uint32_t> sent_language;
};

// The editor's key index of a key, or none for a key the editor is not told.
std::optional<std::uint32_t> editor_key_index(gui::Key key) noexcept;

// Appends the records of one pass to `out`: first the host flag (the kit
// theme's dark flag) and the interface language (0 when none is stored) when
// they differ from the last sent; then, event by event, positions relative
// to the area's top left in points:
// - a move inside is a pointer move with the pass's modifiers; leaving the
//   area, or the pointer gone, is one pointer left; while a button pressed
//   inside is held, moves outside still go;
// - presses of the primary, secondary and middle buttons inside the area,
//   and the release of every press that went; other buttons give nothing;
// - the wheel over the area: points as they are, lines at 50 points;
// - with focus, keys by the editor's key index and one text record per code
//   point.
// Copy, cut, paste and focus events give nothing (focus goes through
// focus_embedded_editor).
void convert_editor_input(std::span<const gui::Event> events, const gui::Modifiers& modifiers,
                          const gui::Rect& area, bool focused, bool dark,
                          std::optional<std::uint32_t> language, EditorInputState& state,
                          std::vector<vst3_host::EmbeddedInput>& out);

}  // namespace player_kit
