/*
 * Maps characters and numbers to keys, and turns raw input into the state that widgets query. On
 * the first pass begin_pass takes over the events and folds them in order into pointer position,
 * buttons and modifiers. Key presses are then taken out of the shared event list with consume_key,
 * so that one press serves one taker.
 */
#include "gui/input.hpp"

#include <algorithm>
#include <cmath>

namespace gui {

std::optional<Key> letter_key(char letter) {
    if (letter >= 'a' && letter <= 'z')
        return static_cast<Key>(static_cast<int>(Key::A) + (letter - 'a'));
    if (letter >= 'A' && letter <= 'Z')
        return static_cast<Key>(static_cast<int>(Key::A) + (letter - 'A'));
    return std::nullopt;
}

std::optional<Key> function_key(int n) {
    if (n < 1 || n > 35) return std::nullopt;
    // Relies on the function keys being consecutive enumerators: 12 gives F1 + 11.
    return static_cast<Key>(static_cast<int>(Key::F1) + (n - 1));
}

std::optional<Key> character_key(char32_t character) {
    // The range check comes before the narrowing to char: U+0141 would otherwise shrink to 0x41
    // and pass for the letter A.
    if (character < 0x80 && letter_key(static_cast<char>(character))) {
        return letter_key(static_cast<char>(character));
    }
    if (character >= U'0' && character <= U'9') {
        return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(character - U'0'));
    }
    switch (character) {
        case U'-':
            return Key::Minus;
        case U'=':
            return Key::Equals;
        case U'.':
            return Key::Period;
        case U',':
            return Key::Comma;
        case U' ':
            return Key::Space;
        default:
            return std::nullopt;
    }
}

// Takes out the first matching press and leaves later ones, so two queued Enter presses answer two
// calls. Modifiers must match exactly: Shift+Enter is not found with empty modifiers.
bool InputState::consume_key(Modifiers modifiers, Key key) {
    const auto it = std::find_if(events_.begin(), events_.end(), [&](const Event& e) {
        const KeyEvent* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == key && k->modifiers == modifiers;
    });
    if (it == events_.end()) return false;
    events_.erase(it);
    return true;
}

int InputState::count_presses(Key key) const {
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
        const KeyEvent* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == key;
    }));
}

void InputState::set_pointer(Vec2 pos) {
    // A position that is not a number is no position.
    if (std::isfinite(pos.x) && std::isfinite(pos.y)) {
        pointer_pos_ = pos;
    } else {
        pointer_pos_.reset();
    }
}

void InputState::begin_pass(const RawInput& raw, bool first_pass, double previous_time,
                            bool had_frame) {
    time_ = raw.time;
    // A later pass drops the events so that none is handled twice; pointer, buttons, modifiers and
    // delta_time_ keep their values.
    if (!first_pass) {
        events_.clear();
        return;
    }
    // A clock that has not advanced gives 0 instead of a negative step: 2.0 to 2.5 gives 0.5, 2.5
    // to 2.0 gives 0.
    delta_time_ = had_frame && raw.time > previous_time ? raw.time - previous_time : 0.0;
    events_ = raw.events;
    for (const Event& e : events_) {
        if (const auto* m = std::get_if<PointerMovedEvent>(&e)) {
            set_pointer(m->pos);
        } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
            set_pointer(b->pos);
            buttons_down_[static_cast<int>(b->button)] = b->pressed;
            modifiers_ = b->modifiers;
        } else if (std::holds_alternative<PointerGoneEvent>(e)) {
            pointer_pos_.reset();
        } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
            modifiers_ = k->modifiers;
        } else if (const auto* f = std::get_if<FocusEvent>(&e)) {
            if (!f->gained) {
                // Keys and buttons held while the window lost focus are let go.
                std::fill(std::begin(buttons_down_), std::end(buttons_down_), false);
                modifiers_ = {};
            }
        }
    }
}

}  // namespace gui
