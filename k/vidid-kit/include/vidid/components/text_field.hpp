#pragma once
// The kit's single-line text field: a framed box around the toolkit's text
// edit with an optional leading icon, prefix and suffix texts, a secret mode
// with an eye toggle, a validation state with a message line and an
// animated focus ring.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// The size class of the kit's form controls.
enum class FieldSize : std::uint8_t { Default = 0, Small = 1, Medium = 2, Large = 3 };

// The validation state of a field; Warning and Error carry their message.
struct FieldState {
    enum class Tag : std::uint8_t { Plain = 0, Valid = 1, Warning = 2, Error = 3 };
    Tag tag = Tag::Plain;
    std::string message;
    static FieldState plain() { return {}; }
    static FieldState valid() { return {Tag::Valid, {}}; }
    static FieldState warning(std::string m) { return {Tag::Warning, std::move(m)}; }
    static FieldState error(std::string m) { return {Tag::Error, std::move(m)}; }
    friend bool operator==(const FieldState&, const FieldState&) = default;
};

// No icon, in every widget that takes one.
inline constexpr std::uint8_t kNoIcon = 230;

struct TextFieldOptions {
    FieldState state;
    // Absent: 260.
    std::optional<float> width;
    // Absent: the height of `size`.
    std::optional<float> height;
    // Absent: the font size of `size`.
    std::optional<float> font_size;
    // Left padding without an icon and the least right padding; absent: 10.
    std::optional<float> inset;
    // Mixed with the parent ui's identifier into the field's identifier.
    std::uint64_t id_salt = 0;
    // The edited text, owned by the caller.
    std::string* text = nullptr;
    // Shown while the text is empty; the accessible label unless one is given.
    std::string placeholder;
    std::size_t char_limit = std::numeric_limits<std::size_t>::max();
    std::optional<std::string> accessible_label;
    std::optional<std::string> prefix;
    std::optional<std::string> suffix;
    // (show, hide) texts of the eye toggle; absent: the kit's texts.
    std::optional<std::pair<std::string, std::string>> reveal_labels;
    bool secret = false;
    bool monospace = false;
    FieldSize size = FieldSize::Default;
    std::uint8_t icon = kNoIcon;
};

// The height, font size and corner radius a size selects.
float field_height(FieldSize size, const KitTheme& theme);
float field_font_size(FieldSize size, const KitTheme& theme);
std::uint8_t field_corner_radius(FieldSize size);

// The ui's style is square: its window corner radius is 0 on every corner.
bool is_square_style(const gui::Ui& ui);

// The field's identifier: the parent ui's identifier with the salt.
gui::Id field_id(const gui::Ui& ui, std::uint64_t id_salt);

// Lays out and draws the field; the response is the text edit's.
gui::Response text_field(gui::Ui& ui, const TextFieldOptions& options);

// The width a field takes of the ui for a desired width (260 by default)
// and a minimum (64).
float text_field_width(const gui::Ui& ui, float desired, float minimum);

// Three shapes reserved before the text so that the frame lies beneath it:
// focus ring, fill and outline.
struct FieldPaintSlot {
    std::size_t ring = 0;
    std::size_t fill = 0;
    std::size_t outline = 0;
};
FieldPaintSlot reserve_field_slot(const gui::Ui& ui);

// Paints the frame into the slot and returns the focus amount (0..1); the
// focus animation is kept under `field` with "focus".
float paint_field_box(const gui::Ui& ui, const FieldPaintSlot& slot, gui::Rect box,
                      const FieldState& state, const KitTheme& theme, gui::Id field, bool focused,
                      std::uint8_t radius);

struct FieldPaddings {
    // Left padding, eye reserve, state reserve.
    float left = 10.0f;
    float eye = 0.0f;
    float state = 0.0f;
};

struct FieldGalleys {
    std::optional<gui::Galley> prefix;
    std::optional<gui::Galley> suffix;
};

// The frame, the leading icon, prefix, suffix and the valid-state check.
void paint_field_adornments(const gui::Ui& ui, gui::Rect box, gui::Rect text_rect,
                            const FieldPaddings& paddings, const FieldGalleys& galleys,
                            const KitTheme& theme, std::uint8_t icon, std::uint8_t radius,
                            const FieldPaintSlot& slot, const FieldState& state, gui::Id field,
                            bool focused);

// The eye button at the box's right; flips `revealed` (and stores it under
// `field` with "reveal-secret") when activated.
gui::Response secret_reveal_toggle(gui::Ui& ui, gui::Rect box, gui::Id field, const KitTheme& theme,
                                   const std::string& show, const std::string& hide,
                                   bool& revealed);

// The message line under the box for Warning and Error with a message.
void show_field_message(gui::Ui& ui, const KitTheme& theme, const FieldState& state, float width);

// After a focused widget was activated, removes this frame's Space presses
// and then its Enter presses without modifiers, so they act only once.
void consume_activation_keys(gui::Ui& ui, const gui::Response& response);

}  // namespace vidid
