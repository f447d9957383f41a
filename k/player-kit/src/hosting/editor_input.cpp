/*
 * Translates the toolkit's input events into the records an embedded editor takes, in their
 * original order. A call first reports a changed dark setting or language, then walks the events
 * and appends to the output without clearing it. The state carried between calls holds the last
 * pointer position, the buttons pressed inside the area and what was last sent. Pointer records
 * depend on the area, key and text records on focus.
 */
#include "player_kit/hosting/editor_input.hpp"

#include <string_view>

namespace player_kit {
namespace {

namespace ei = vst3_host::embedded_input;

vst3_host::EmbeddedModifiers editor_modifiers(const gui::Modifiers& m) noexcept {
    return vst3_host::EmbeddedModifiers{m.shift, m.ctrl, m.alt, m.command};
}

// Code points of UTF-8 text; a malformed sequence is skipped byte by byte.
template <class F>
void for_each_code_point(std::string_view text, F each) {
    // Builds each value from the lead byte's low bits and six bits per following byte: C3 A9 gives
    // 3, then (3 << 6) | 0x29 = 0xE9.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        }
        // The length test comes before the loop reads ahead, so a sequence cut off by the end of
        // the text is never read past it.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // Smallest value allowed for each length, which rejects overlong forms: C0 80 decodes to
        // 0, below 0x80. Surrogates and values above 0x10FFFF fail as well.
        constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && value >= kMinimum[length] && value <= 0x10FFFF &&
                !(value >= 0xD800 && value <= 0xDFFF);
        if (!valid) {
            ++i;
            continue;
        }
        each(value);
        i += length;
    }
}

bool any_held(const EditorInputState& state) noexcept {
    return state.pressed_inside[0] || state.pressed_inside[1] || state.pressed_inside[2];
}

}  // namespace

// Gives the number the editor's key record carries, or nothing for a key without one; the caller
// then drops the event. The first range relies on the enum order up to PageDown.
std::optional<std::uint32_t> editor_key_index(gui::Key key) noexcept {
    const auto k = static_cast<std::uint32_t>(key);
    if (k <= static_cast<std::uint32_t>(gui::Key::PageDown)) return k;  // 0..14
    switch (key) {
        case gui::Key::Minus:
            return 15;
        case gui::Key::Equals:
            return 16;
        case gui::Key::Period:
            return 17;
        case gui::Key::Comma:
            return 18;
        default:
            break;
    }
    // Digits follow in a row: Num0 is 19, Num3 is 22 and Num9 is 28.
    if (key >= gui::Key::Num0 && key <= gui::Key::Num9) {
        return 19 + (k - static_cast<std::uint32_t>(gui::Key::Num0));
    }
    const auto letter = [&](char c) { return gui::letter_key(c) == key; };
    if (letter('a')) return 29;
    if (letter('c')) return 30;
    if (letter('v')) return 31;
    if (letter('x')) return 32;
    if (letter('y')) return 33;
    if (letter('z')) return 34;
    return std::nullopt;
}

void convert_editor_input(std::span<const gui::Event> events, const gui::Modifiers& modifiers,
                          const gui::Rect& area, bool focused, bool dark,
                          std::optional<std::uint32_t> language, EditorInputState& state,
                          std::vector<vst3_host::EmbeddedInput>& out) {
    if (state.sent_dark != dark) {
        out.push_back(ei::HostFlag{dark});
        state.sent_dark = dark;
    }
    const std::uint32_t language_index = language.value_or(0);
    if (state.sent_language != language_index) {
        out.push_back(ei::Language{language_index});
        state.sent_language = language_index;
    }

    const auto pass_modifiers = editor_modifiers(modifiers);
    // Sends the leave record once per stay, because the flag is cleared with it.
    const auto leave = [&] {
        if (!state.pointer_inside) return;
        out.push_back(ei::PointerLeft{});
        state.pointer_inside = false;
    };
    for (const gui::Event& event : events) {
        if (const auto* moved = std::get_if<gui::PointerMovedEvent>(&event)) {
            // Kept even outside the area, because wheel events are placed by this position.
            state.pointer = moved->pos;
            // A drag that began inside goes on being reported outside, so coordinates can be
            // negative: x 90 with the area starting at 100 gives -10.
            if (area.contains(moved->pos) || any_held(state)) {
                out.push_back(ei::PointerMoved{moved->pos.x - area.min.x, moved->pos.y - area.min.y,
                                               pass_modifiers});
                state.pointer_inside = true;
            } else {
                leave();
            }
        } else if (std::holds_alternative<gui::PointerGoneEvent>(event)) {
            state.pointer.reset();
            leave();
        } else if (const auto* button = std::get_if<gui::PointerButtonEvent>(&event)) {
            state.pointer = button->pos;
            const auto b = static_cast<std::size_t>(button->button);
            // Three buttons are tracked; a higher number would index past the array.
            if (b > 2) continue;
            const ei::Button record{static_cast<std::uint32_t>(b), button->pressed,
                                    button->pos.x - area.min.x, button->pos.y - area.min.y,
                                    editor_modifiers(button->modifiers)};
            if (button->pressed) {
                // A press outside is not marked, so its later release is dropped as well.
                if (!area.contains(button->pos)) continue;
                out.push_back(record);
                state.pressed_inside[b] = true;
                state.pointer_inside = true;
            } else if (state.pressed_inside[b]) {
                out.push_back(record);
                state.pressed_inside[b] = false;
                // Released outside: the editor loses the pointer now.
                if (!area.contains(button->pos) && !any_held(state)) leave();
            }
        } else if (const auto* wheel = std::get_if<gui::WheelEvent>(&event)) {
            if (!state.pointer || !area.contains(*state.pointer)) continue;
            // Line steps are scaled by the line size; other units pass unchanged.
            const float scale = wheel->unit == gui::WheelUnit::Lines ? kEditorWheelLine : 1.0f;
            out.push_back(ei::Scroll{wheel->delta.x * scale, wheel->delta.y * scale,
                                     editor_modifiers(wheel->modifiers)});
        } else if (const auto* key = std::get_if<gui::KeyEvent>(&event)) {
            if (!focused) continue;
            if (const auto index = editor_key_index(key->key)) {
                out.push_back(ei::Key{*index, key->pressed, editor_modifiers(key->modifiers)});
            }
        } else if (const auto* text = std::get_if<gui::TextEvent>(&event)) {
            if (!focused) continue;
            for_each_code_point(text->text, [&](char32_t code_point) {
                out.push_back(ei::Text{code_point, pass_modifiers});
            });
        }
        // Copy, cut, paste and focus events give nothing.
    }
}

}  // namespace player_kit
