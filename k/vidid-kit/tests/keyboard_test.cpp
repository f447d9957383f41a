/*
 * Checks how X11 keycodes and modifier masks become toolkit key, text and clipboard events. The
 * keysym table is tested as a plain function, while the other tests build a keyboard from the
 * fixture's X server, feed it presses and releases, and compare the resulting events in order.
 * Spare keycodes, layouts and locale variables are set before the keyboard is created, so that it
 * starts from them. A keyboard remembers held keys and a half-entered compose sequence between
 * calls, so the order of calls on one keyboard matters. The last tests cover the error texts when
 * no keyboard can be made.
 */
#include "vidid/child/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "x11_fixture.hpp"

namespace vidid {
namespace {

using gui::Key;

// Keycodes of Xvfb's default keymap (evdev, us).
constexpr std::uint8_t kA = 38, kC = 54, kX = 53, kE = 26, kY = 29, kKp1 = 87, kSpace = 65,
                       kF1 = 67, kEscape = 9, kMinus = 20;
// Spare keycodes the tests map themselves.
constexpr std::uint8_t kSpareEacute = 250, kSpareDeadAcute = 251;
// The keysym of a Latin-1 character equals its code point, so 0x00E9 is U+00E9. The dead acute
// types nothing by itself and only starts a compose sequence.
constexpr std::uint32_t kEacuteSym = 0x00E9, kDeadAcuteSym = 0xFE51;

// These are the modifier bits of the X11 event state. The keyboard group sits above them in bits
// 13 and 14, so 1 << 13 selects group index 1, the second layout.
constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kNumLock = 16, kMod4 = 64,
                        kGroup2 = 1u << 13;

// The optional is dereferenced unchecked, so pass only characters that have a letter key.
Key letter(char c) {
    return *gui::letter_key(c);
}

// Digit keys are numbered from Num0.
constexpr Key kNum1 = static_cast<Key>(16);

// The last field repeats ctrl, so an expected event with Control held must have both fields set.
gui::Modifiers mods(bool alt, bool ctrl, bool shift) {
    return gui::Modifiers{alt, ctrl, shift, ctrl};
}
// The defaults describe a first press without modifiers. The repeat flag comes last here but
// before the modifiers in KeyEvent, so take care when passing it by position.
gui::Event key(Key k, bool pressed = true, gui::Modifiers m = {}, bool repeat = false) {
    return gui::KeyEvent{k, pressed, repeat, m};
}
gui::Event text(std::string t) {
    return gui::TextEvent{std::move(t)};
}

class KeyboardTest : public testing::X11Test {
  protected:
    // An ASSERT macro returns void and cannot be used in a function that returns a value. The
    // abort stops the run before an empty result is dereferenced.
    ChildKeyboard make() {
        auto kb = create_child_keyboard();
        EXPECT_TRUE(kb.has_value()) << kb.error();
        if (!kb) std::abort();
        return std::move(*kb);
    }
    // Events of one press of `code` with `mask`.
    static std::vector<gui::Event> press(ChildKeyboard& kb, std::uint8_t code, std::uint16_t mask) {
        // No release is sent, so the key stays held in the keyboard and a second press of the same
        // code on it comes back as a repeat.
        std::vector<gui::Event> events;
        translate_child_key(kb, code, mask, true, events);
        return events;
    }
};

TEST(ChildKeyTable, KeysymsGiveTheirKeys) {
    // Keypad keysyms share the key of their main counterpart, and upper and lower case letters
    // share one key. The empty rows show that a printable character such as '/' or U+00E9 can lack
    // a toolkit key.
    const struct {
        std::uint32_t keysym;
        std::optional<Key> key;
    } rows[] = {
        {0xFF54, Key::ArrowDown},
        {0xFF99, Key::ArrowDown},
        {0xFF51, Key::ArrowLeft},
        {0xFF96, Key::ArrowLeft},
        {0xFF53, Key::ArrowRight},
        {0xFF98, Key::ArrowRight},
        {0xFF52, Key::ArrowUp},
        {0xFF97, Key::ArrowUp},
        {0xFF1B, Key::Escape},
        {0xFF09, Key::Tab},
        {0xFE20, Key::Tab},
        {0xFF08, Key::Backspace},
        {0xFF0D, Key::Enter},
        {0xFF8D, Key::Enter},
        {0xFF63, Key::Insert},
        {0xFF9E, Key::Insert},
        {0xFFFF, Key::Delete},
        {0xFF9F, Key::Delete},
        {0xFF50, Key::Home},
        {0xFF95, Key::Home},
        {0xFF57, Key::End},
        {0xFF9C, Key::End},
        {0xFF55, Key::PageUp},
        {0xFF9A, Key::PageUp},
        {0xFF56, Key::PageDown},
        {0xFF9B, Key::PageDown},
        {0xFFBE, Key::F1},
        {0xFFBF, gui::function_key(2)},
        {0xFFE0, Key::F35},
        {0xFFE1, std::nullopt},  // Shift_L
        {0xFFBD, Key::Equals},   // KP_Equal
        {'a', Key::A},
        {'A', Key::A},
        {'z', letter('z')},
        {0xFFB1, kNum1},
        {0xFFB0, Key::Num0},
        {'9', Key::Num9},
        {' ', Key::Space},
        {0xFF80, Key::Space},  // KP_Space
        {'-', Key::Minus},
        {'=', Key::Equals},
        {'.', Key::Period},
        {',', Key::Comma},
        {0x00E9, std::nullopt},
        {'/', std::nullopt},
        {0xFE51, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(child_key_for_keysym(row.keysym), row.key) << std::hex << row.keysym;
    }
}

TEST_F(KeyboardTest, KeycodesAndMasksGiveKeysAndText) {
    map_keysym(kSpareEacute, kEacuteSym);
    ChildKeyboard kb = make();
    // Lock changes the text but sets no modifier, whereas Control, Mod1 and Mod4 all suppress the
    // text. Mod4 is also absent from the reported modifiers. Copy and cut follow the key event
    // under Control, with Shift making no difference to copy, and Mod1 does not trigger it.
    const struct {
        const char* name;
        std::uint8_t code;
        std::uint16_t mask;
        std::vector<gui::Event> events;
    } rows[] = {
        {"a", kA, 0, {key(Key::A), text("a")}},
        {"Shift+a", kA, kShift, {key(Key::A, true, mods(false, false, true)), text("A")}},
        {"Lock+a", kA, kLock, {key(Key::A), text("A")}},
        {"Control+a", kA, kControl, {key(Key::A, true, mods(false, true, false))}},
        {"Mod1+a", kA, kMod1, {key(Key::A, true, mods(true, false, false))}},
        {"Mod4+a", kA, kMod4, {key(Key::A)}},
        {"Control+c",
         kC,
         kControl,
         {key(letter('c'), true, mods(false, true, false)), gui::CopyEvent{}}},
        {"Control+Shift+c",
         kC,
         kControl | kShift,
         {key(letter('c'), true, mods(false, true, true)), gui::CopyEvent{}}},
        {"Control+x",
         kX,
         kControl,
         {key(letter('x'), true, mods(false, true, false)), gui::CutEvent{}}},
        {"Mod1+c", kC, kMod1, {key(letter('c'), true, mods(true, false, false))}},
        {"KP_End", kKp1, 0, {key(Key::End)}},
        {"NumLock+KP_1", kKp1, kNumLock, {key(kNum1), text("1")}},
        {"space", kSpace, 0, {key(Key::Space), text(" ")}},
        {"F1", kF1, 0, {key(Key::F1)}},
        {"Escape", kEscape, 0, {key(Key::Escape)}},
        {"Shift+minus", kMinus, kShift, {text("_")}},
        {"eacute", kSpareEacute, 0, {text("\xC3\xA9")}},
        {"Shift+eacute", kSpareEacute, kShift, {text("\xC3\x89")}},
    };
    // One keyboard serves every row, so each press needs its release: several rows use the same
    // keycode, and a key left held would turn the next row's press into a repeat.
    for (const auto& row : rows) {
        std::vector<gui::Event> events;
        translate_child_key(kb, row.code, row.mask, true, events);
        translate_child_key(kb, row.code, row.mask, false, events);
        std::vector<gui::Event> expected = row.events;
        // The release reports the pressed key with the release's modifiers.
        if (!expected.empty()) {
            // Only rows that begin with a key event expect a release event; text-only rows such as
            // Shift+minus expect nothing more. The new event is fully built from the pointed-to
            // one before push_back can reallocate the vector.
            if (const auto* k = std::get_if<gui::KeyEvent>(&expected.front())) {
                expected.push_back(key(k->key, false, k->modifiers));
            }
        }
        EXPECT_EQ(events, expected) << row.name;
    }
}

TEST_F(KeyboardTest, ControlCharactersAreNeverTyped) {
    // Each keysym on a spare keycode: what its text is, if any. Delete
    // (U+007F) and the C1 range (U+0080 to U+009F) are dropped; their
    // neighbours are typed.
    constexpr std::uint8_t kSpare = 252;
    // Keysyms from 0x1000000 upward carry a Unicode code point in their low bits, so 0x1000085
    // stands for U+0085 and 0x100001B for the escape character.
    const struct {
        std::uint32_t keysym;
        const char* typed;  // none: no text event
    } rows[] = {
        {0x007E, "~"},        {0x100007F, nullptr}, {0x1000080, nullptr},    {0x1000085, nullptr},
        {0x100009F, nullptr}, {0x00A0, "\xC2\xA0"}, {0x10000A1, "\xC2\xA1"}, {0x100001B, nullptr},
    };
    for (const auto& row : rows) {
        map_keysym(kSpare, row.keysym);
        // The spare keycode is remapped in each row, so each row needs a new keyboard that sees
        // the current mapping.
        ChildKeyboard kb = make();
        std::vector<std::string> typed;
        for (const gui::Event& event : press(kb, kSpare, 0)) {
            if (const auto* t = std::get_if<gui::TextEvent>(&event)) typed.push_back(t->text);
        }
        // A null entry must become an empty list, because building a std::string from a null
        // pointer is undefined.
        const std::vector<std::string> expected =
            row.typed ? std::vector<std::string>{row.typed} : std::vector<std::string>{};
        EXPECT_EQ(typed, expected) << std::hex << row.keysym;
    }
}

TEST_F(KeyboardTest, TheGroupBitsChooseTheLayout) {
    // The layout order fixes the group numbers: us is group 0 and de is group 1.
    ASSERT_TRUE(setxkbmap("-layout us,de"));
    ChildKeyboard kb = make();
    EXPECT_EQ(press(kb, kY, 0), (std::vector<gui::Event>{key(letter('y')), text("y")}));
    // The German layout swaps y and z. The first press was never released, so this one is a
    // repeat, yet its key and text follow the new group rather than the key first pressed.
    EXPECT_EQ(press(kb, kY, kGroup2),
              (std::vector<gui::Event>{key(letter('z'), true, {}, true), text("z")}));
}

TEST_F(KeyboardTest, RepeatsAndReleasesFollowThePress) {
    ChildKeyboard kb = make();
    std::vector<gui::Event> events;
    translate_child_key(kb, kKp1, kNumLock, true, events);
    translate_child_key(kb, kKp1, kNumLock, true, events);
    // NumLock let go before the key: the release still names the digit.
    translate_child_key(kb, kKp1, 0, false, events);
    // A release without a held key adds nothing.
    translate_child_key(kb, kKp1, 0, false, events);
    // A key without a toolkit key gives nothing at release either.
    translate_child_key(kb, kMinus, kShift, true, events);
    // Shift+minus typed an underscore but has no toolkit key, so its release adds no event.
    translate_child_key(kb, kMinus, 0, false, events);
    const Key one = kNum1;
    // Six events remain from six calls: key and text for the first press, the same pair marked as
    // a repeat, one release, and the underscore.
    EXPECT_EQ(events, (std::vector<gui::Event>{key(one), text("1"), key(one, true, {}, true),
                                               text("1"), key(one, false), text("_")}));
}

TEST_F(KeyboardTest, ReleasingHeldKeysLetsGoInKeycodeOrderAndResetsCompose) {
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // The dead key is mapped and the locale set before the keyboard is made, as compose support
    // depends on both.
    map_keysym(kSpareDeadAcute, kDeadAcuteSym);
    ChildKeyboard kb = make();
    ASSERT_TRUE(kb.has_compose());
    std::vector<gui::Event> events;
    // c goes down before a, but the keycodes are 54 and 38, so a must be released first. Shift
    // accompanies only the press of c; the expected releases carry no modifiers.
    translate_child_key(kb, kC, kShift, true, events);
    translate_child_key(kb, kA, 0, true, events);
    translate_child_key(kb, kSpareDeadAcute, 0, true, events);
    // Drops the press events so that only the releases are compared. The held dead key has no
    // toolkit key and so yields no release.
    events.clear();
    release_held_keys(kb, events);
    EXPECT_EQ(events, (std::vector<gui::Event>{key(Key::A, false), key(letter('c'), false)}));
    events.clear();
    // The first call emptied the set of held keys, so a second one finds nothing to release.
    release_held_keys(kb, events);
    EXPECT_TRUE(events.empty());
    // The half-entered dead key is gone: e is plain e.
    EXPECT_EQ(press(kb, kE, 0), (std::vector<gui::Event>{key(letter('e')), text("e")}));
}

// Locale variables and what a dead acute followed by e types.
TEST_F(KeyboardTest, ComposeFollowsTheLocale) {
    map_keysym(kSpareDeadAcute, kDeadAcuteSym);
    // LC_ALL wins over LC_CTYPE, which wins over LANG, and an empty value counts as unset. The
    // unknown locale xx_YY gives no composition, so e stays plain. The row with both LC variables
    // empty therefore falls through to LANG and types "e", while the last row composes because
    // LC_ALL hides the two unknown names.
    const struct {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        const char* typed;
    } rows[] = {
        {nullptr, nullptr, "", "\xC3\xA9"},  // C.UTF-8
        {nullptr, nullptr, nullptr, "\xC3\xA9"},
        {nullptr, nullptr, "en_US.UTF-8", "\xC3\xA9"},
        {"xx_YY.UTF-8", nullptr, "en_US.UTF-8", "e"},
        {"", "xx_YY.UTF-8", "en_US.UTF-8", "e"},
        {"", "", "xx_YY.UTF-8", "e"},
        {"en_US.UTF-8", "xx_YY.UTF-8", "xx_YY.UTF-8", "\xC3\xA9"},
    };
    for (const auto& row : rows) {
        // The variables are scoped to one loop pass and must be in place before the keyboard is
        // made, since the locale is taken up at creation.
        x11_testing::ScopedEnv a("LC_ALL", row.lc_all), c("LC_CTYPE", row.lc_ctype),
            l("LANG", row.lang);
        ChildKeyboard kb = make();
        std::vector<gui::Event> events;
        translate_child_key(kb, kSpareDeadAcute, 0, true, events);
        translate_child_key(kb, kSpareDeadAcute, 0, false, events);
        // The dead key alone produces no events, and its own release must not cancel the pending
        // sequence.
        EXPECT_TRUE(events.empty()) << row.typed;
        EXPECT_EQ(press(kb, kE, 0), (std::vector<gui::Event>{key(letter('e')), text(row.typed)}))
            << (row.lc_all ? row.lc_all : "-") << " " << (row.lang ? row.lang : "-");
    }
}

TEST_F(KeyboardTest, MissingLibrariesOrXkbLeaveNoKeyboard) {
    // Each pair breaks one step of loading: the first library, the second library, then the lookup
    // of functions in a library that does load. All three give the same error text.
    for (const auto& [common, x11] : {std::pair{"libxkbcommon-bogus.so.0", "libxkbcommon-x11.so.0"},
                                      std::pair{"libxkbcommon.so.0", "libxkbcommon-x11-bogus.so.0"},
                                      // Present but another library: the entry points are missing.
                                      std::pair{"libxkbcommon.so.0", "libxcb.so.1"}}) {
        auto kb = create_child_keyboard_from(common, x11);
        ASSERT_FALSE(kb.has_value()) << x11;
        EXPECT_EQ(kb.error(), "X11 keyboard keymap is unavailable");
    }
    // The fake server accepts the connection but offers no usable keyboard, so the error is the
    // keymap text and not the connection text checked in the next test.
    auto fake = x11_testing::FakeServer::start();
    ASSERT_TRUE(fake.has_value()) << fake.error();
    x11_testing::ScopedEnv display("DISPLAY", (*fake)->display().c_str());
    auto kb = create_child_keyboard();
    ASSERT_FALSE(kb.has_value());
    EXPECT_EQ(kb.error(), "X11 keyboard keymap is unavailable");
}

TEST_F(KeyboardTest, AFailedConnectionGivesItsText) {
    // With no display name the connection itself fails, and that error is passed on with its
    // reason instead of the general keymap message.
    x11_testing::ScopedEnv display("DISPLAY", nullptr);
    auto kb = create_child_keyboard();
    ASSERT_FALSE(kb.has_value());
    EXPECT_EQ(kb.error(), "X11 connection failed: invalid display name");
}

}  // namespace
}  // namespace vidid
