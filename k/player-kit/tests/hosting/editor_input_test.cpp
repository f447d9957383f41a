/*
 * Checks how gui events become the input records of an embedded editor. A table test feeds each
 * list of events through convert_editor_input with a state of its own, turns the records that come
 * out into short strings with describe, and compares those with the expected strings. A second
 * test keeps one state over several calls, because the dark flag and the language are sent only
 * when they differ from what that state says was sent last.
 */
#include "player_kit/hosting/editor_input.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player_kit {
namespace {

// The area: 100..300 by 50..150.
const gui::Rect kArea{{100.0f, 50.0f}, {300.0f, 150.0f}};

// Each record kind gets its own text, so a wrong kind, value or order shows up as a string
// difference in the failure output.
std::string describe(const vst3_host::EmbeddedInput& input) {
    namespace ei = vst3_host::embedded_input;
    // Modifiers are printed only when some are set, so an expected string without an "m" part also
    // asserts that no modifier came through.
    const auto mods = [](const vst3_host::EmbeddedModifiers& m) {
        return m.bits() == 0 ? std::string() : fmt::format(" m{}", m.bits());
    };
    if (const auto* e = std::get_if<ei::PointerMoved>(&input)) {
        return fmt::format("move {},{}{}", e->x, e->y, mods(e->modifiers));
    }
    if (const auto* e = std::get_if<ei::Button>(&input)) {
        return fmt::format("{} {} {},{}{}", e->pressed ? "press" : "release", e->button, e->x, e->y,
                           mods(e->modifiers));
    }
    if (std::holds_alternative<ei::PointerLeft>(input)) return "left";
    if (const auto* e = std::get_if<ei::Scroll>(&input)) {
        return fmt::format("scroll {},{}{}", e->dx, e->dy, mods(e->modifiers));
    }
    if (const auto* e = std::get_if<ei::Key>(&input)) {
        return fmt::format("key {} {}{}", e->index, e->pressed ? "down" : "up", mods(e->modifiers));
    }
    if (const auto* e = std::get_if<ei::Text>(&input)) {
        // At least four hex digits: U+0061 is padded, while U+1F600 keeps its five.
        return fmt::format("text U+{:04X}{}", static_cast<std::uint32_t>(e->code_point),
                           mods(e->modifiers));
    }
    if (const auto* e = std::get_if<ei::HostFlag>(&input)) return fmt::format("dark {}", e->set);
    if (const auto* e = std::get_if<ei::Language>(&input)) {
        return fmt::format("language {}", e->index);
    }
    // No case expects this text, so a record of a kind not handled above fails the comparison
    // instead of vanishing.
    return "?";
}

gui::Event move(float x, float y) {
    return gui::PointerMovedEvent{{x, y}};
}
// Buttons, like keys and the wheel, carry modifiers of their own. Moves and text have none here,
// so their records show those of the pass.
gui::Event button(float x, float y, gui::PointerButton b, bool pressed, gui::Modifiers m = {}) {
    return gui::PointerButtonEvent{{x, y}, b, pressed, m};
}
gui::Event key(gui::Key k, bool pressed = true, gui::Modifiers m = {}) {
    return gui::KeyEvent{k, pressed, false, m};
}

// Comes out as bits 1, the "m1" of the expected strings; kCtrl below comes out as 10.
constexpr gui::Modifiers kShift{false, false, true, false};
constexpr gui::Modifiers kCtrl{false, true, false, true};

// One row of the table: the events of a single pass and the exact records they must give, in
// order. Rows that leave out the last two members run focused and without modifiers.
struct Case {
    const char* name;
    std::vector<gui::Event> events;
    std::vector<std::string> records;
    bool focused = true;
    gui::Modifiers pass{};
};

TEST(EditorInput, EveryEventKindInsideOutsideAndAcrossTheEdge) {
    using gui::PointerButton;
    // Positions are relative to the corner of kArea: 110,60 less 100,50 gives 10,10, and a drag to
    // 350,40 gives 250,-10, since a held button keeps the moves coming outside the area. Three
    // wheel lines at 50 points each give 150.
    const std::vector<Case> cases = {
        {"a move inside, relative, with the pass's modifiers",
         {move(110, 60)},
         {"move 10,10 m1"},
         true,
         kShift},
        {"the top left corner is inside, the bottom right edge is not",
         {move(100, 50), move(300, 100)},
         {"move 0,0", "left"}},
        {"moves outside give nothing", {move(10, 10), move(400, 400)}, {}},
        {"leaving once", {move(150, 60), move(350, 60), move(360, 60)}, {"move 50,10", "left"}},
        {"the pointer gone", {move(150, 60), gui::PointerGoneEvent{}}, {"move 50,10", "left"}},
        {"the pointer gone outside", {gui::PointerGoneEvent{}}, {}},
        {"a drag out keeps moving until the release",
         {move(150, 60), button(150, 60, PointerButton::Primary, true), move(350, 40),
          button(350, 40, PointerButton::Primary, false), move(360, 40)},
         {"move 50,10", "press 0 50,10", "move 250,-10", "release 0 250,-10", "left"}},
        {"presses of the three buttons with their own modifiers",
         {button(120, 70, PointerButton::Secondary, true, kCtrl),
          button(120, 70, PointerButton::Middle, true),
          button(120, 70, PointerButton::Secondary, false),
          button(120, 70, PointerButton::Middle, false)},
         {"press 1 20,20 m10", "press 2 20,20", "release 1 20,20", "release 2 20,20"}},
        {"extra buttons give nothing",
         {button(120, 70, PointerButton::Extra1, true),
          button(120, 70, PointerButton::Extra2, false)},
         {}},
        {"a press outside and its release inside give nothing",
         {button(20, 70, PointerButton::Primary, true),
          button(120, 70, PointerButton::Primary, false)},
         {}},
        {"the wheel over the area: points, and lines at 50",
         {move(120, 70), gui::WheelEvent{{1.5f, -2.0f}, kShift, gui::WheelUnit::Points},
          gui::WheelEvent{{0.0f, 3.0f}, {}, gui::WheelUnit::Lines}},
         {"move 20,20", "scroll 1.5,-2 m1", "scroll 0,150"}},
        {"the wheel outside gives nothing",
         {move(20, 70), gui::WheelEvent{{0.0f, 1.0f}, {}, gui::WheelUnit::Lines}},
         {}},
        {"keys by the editor's index",
         {key(gui::Key::ArrowDown), key(gui::Key::PageDown, false), key(gui::Key::Minus),
          key(gui::Key::Equals), key(gui::Key::Period), key(gui::Key::Comma), key(gui::Key::Num0),
          key(gui::Key::Num9, true, kCtrl), key(*gui::letter_key('a')), key(*gui::letter_key('c')),
          key(*gui::letter_key('v')), key(*gui::letter_key('x')), key(*gui::letter_key('y')),
          key(*gui::letter_key('z'), false)},
         {"key 0 down", "key 14 up", "key 15 down", "key 16 down", "key 17 down", "key 18 down",
          "key 19 down", "key 28 down m10", "key 29 down", "key 30 down", "key 31 down",
          "key 32 down", "key 33 down", "key 34 up"}},
        {"other keys give nothing",
         {key(*gui::letter_key('b')), key(*gui::function_key(1)), key(gui::Key::A)},
         {"key 29 down"}},
        {"text, one record per code point",
         {gui::TextEvent{"aé€😀"}},
         {"text U+0061 m1", "text U+00E9 m1", "text U+20AC m1", "text U+1F600 m1"},
         true,
         kShift},
        {"keys and text need focus", {key(gui::Key::ArrowUp), gui::TextEvent{"x"}}, {}, false},
        {"copy, cut, paste and focus give nothing",
         {gui::CopyEvent{}, gui::CutEvent{}, gui::PasteEvent{"x"}, gui::FocusEvent{true}},
         {}},
    };
    for (const auto& c : cases) {
        // A new state for each row, so a pointer left inside or a button left pressed cannot leak
        // into the next one.
        EditorInputState state;
        // Matches the dark flag and the language this call passes, no language counting as 0.
        // Without these two lines each row would also get a "dark" and a "language" record.
        state.sent_dark = false;
        state.sent_language = 0;
        std::vector<vst3_host::EmbeddedInput> out;
        convert_editor_input(c.events, c.pass, kArea, c.focused, false, std::nullopt, state, out);
        std::vector<std::string> records;
        for (const auto& input : out) records.push_back(describe(input));
        EXPECT_EQ(records, c.records) << c.name;
    }
}

TEST(EditorInput, HostFlagAndLanguageOnlyWhenTheyChange) {
    // Shared by all the passes below, so each expectation depends on the calls before it.
    EditorInputState state;
    const auto pass = [&](bool dark, std::optional<std::uint32_t> language) {
        std::vector<vst3_host::EmbeddedInput> out;
        convert_editor_input({}, {}, kArea, true, dark, language, state, out);
        std::vector<std::string> records;
        for (const auto& input : out) records.push_back(describe(input));
        return records;
    };
    // An untouched state has sent nothing yet, so both values go out, and a missing language is
    // sent as 0.
    EXPECT_EQ(pass(true, std::nullopt), (std::vector<std::string>{"dark true", "language 0"}));
    // An explicit 0 equals the 0 already sent for the missing language, so nothing goes out.
    EXPECT_EQ(pass(true, 0), std::vector<std::string>{});
    EXPECT_EQ(pass(false, 3), (std::vector<std::string>{"dark false", "language 3"}));
    EXPECT_EQ(pass(false, 3), std::vector<std::string>{});
    // Dropping the language after 3 is a change back to 0; the dark flag stays false and is not
    // sent again.
    EXPECT_EQ(pass(false, std::nullopt), std::vector<std::string>{"language 0"});
}

}  // namespace
}  // namespace player_kit
