#pragma once
// The toolkit's single-line text edit, drawn with the toolkit's own text
// layout on the ui's layer and clip. It reads only the events still in the
// pass's input when it runs, in order, and removes those it used; its cursor,
// selection and undo history are kept under the identifier the caller gives.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "gui/color.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"

namespace gui {

class Ui;

// What the edit may hold: a number of characters (Unicode scalar values) or
// of UTF-8 bytes. Typing and pasting stop on a character boundary.
struct TextLimit {
    enum class Unit : std::uint8_t { Characters, Bytes };
    Unit unit = Unit::Characters;
    std::size_t amount = std::numeric_limits<std::size_t>::max();
    static constexpr TextLimit characters(std::size_t n) { return {Unit::Characters, n}; }
    static constexpr TextLimit bytes(std::size_t n) { return {Unit::Bytes, n}; }
    friend bool operator==(const TextLimit&, const TextLimit&) = default;
};

struct TextEdit {
    // Used exactly as given (never derived from the ui).
    Id id = Id::root();
    // Absent: the ui's Body text style.
    std::optional<FontId> font;
    // Absent: the ui's text colour.
    std::optional<Color32> text_color;
    // Shown while the text is empty.
    std::string hint;
    // Absent: the ui's weak text colour.
    std::optional<Color32> hint_color;
    // Between the frame and the text.
    Margin margin = Margin::symmetric(4.0f, 2.0f);
    // Absent or not finite: the style's text edit width.
    std::optional<float> desired_width;
    // Draws the toolkit's frame behind the text.
    bool frame = true;
    // Shows a mask for every character; copies and cuts nothing and reports
    // an empty value to accessibility.
    bool password = false;
    // False: shows the text but takes no focus and no input.
    bool interactive = true;
    TextLimit limit;
    // The accessibility node (role TextInput, value the text).
    std::string label;
    bool invalid = false;
    std::string description;
};

struct TextEditOutput {
    Response response;
    // The edit ended with Enter in this frame (the press is gone from the input).
    bool lost_focus_with_enter = false;
};

// The character shown in place of each one of a password.
inline constexpr char32_t kPasswordMask = 0x2022;

TextEditOutput show_text_edit(Ui& ui, std::string& text, const TextEdit& options);

}  // namespace gui
