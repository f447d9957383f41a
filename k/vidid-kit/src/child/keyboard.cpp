/*
 * Turns X11 key events into GUI key, text, copy and cut events, using xkbcommon libraries loaded
 * at run time. Creating a keyboard loads the libraries, opens an X connection of its own, and
 * builds the keymap, key state and, if the locale allows, compose state, all owned by Impl.
 * translate_child_key then sets the modifier state from each event, looks up the keysym, maps it
 * to a GUI key and, for presses, works out the typed text. The held table links a release to its
 * press, and release_held_keys empties it and abandons any unfinished compose sequence.
 */
#include "vidid/child/keyboard.hpp"

#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <variant>

#include "xcb_text.hpp"

namespace vidid {

namespace {

// The entry points of libxkbcommon and libxkbcommon-x11 that the keyboard
// uses, typed by their declarations.
struct XkbLibrary {
    void* common = nullptr;
    void* x11 = nullptr;
// decltype takes just the type from the header's declaration and does not use the function, so the
// fields match the real signatures without linking to the libraries.
#define VIDID_XKB_FN(name) decltype(&::name) name = nullptr;
    VIDID_XKB_FN(xkb_context_new)
    VIDID_XKB_FN(xkb_context_unref)
    VIDID_XKB_FN(xkb_keymap_unref)
    VIDID_XKB_FN(xkb_state_unref)
    VIDID_XKB_FN(xkb_state_update_mask)
    VIDID_XKB_FN(xkb_state_key_get_one_sym)
    VIDID_XKB_FN(xkb_state_key_get_utf8)
    VIDID_XKB_FN(xkb_keysym_to_utf8)
    VIDID_XKB_FN(xkb_keysym_to_utf32)
    VIDID_XKB_FN(xkb_compose_table_new_from_locale)
    VIDID_XKB_FN(xkb_compose_table_unref)
    VIDID_XKB_FN(xkb_compose_state_new)
    VIDID_XKB_FN(xkb_compose_state_unref)
    VIDID_XKB_FN(xkb_compose_state_feed)
    VIDID_XKB_FN(xkb_compose_state_get_status)
    VIDID_XKB_FN(xkb_compose_state_get_utf8)
    VIDID_XKB_FN(xkb_compose_state_reset)
    VIDID_XKB_FN(xkb_x11_setup_xkb_extension)
    VIDID_XKB_FN(xkb_x11_get_core_keyboard_device_id)
    VIDID_XKB_FN(xkb_x11_keymap_new_from_device)
    VIDID_XKB_FN(xkb_x11_state_new_from_device)
#undef VIDID_XKB_FN

    XkbLibrary() = default;
    // The destructor closes the handles, so a copy would close them twice.
    XkbLibrary(const XkbLibrary&) = delete;
    XkbLibrary& operator=(const XkbLibrary&) = delete;
    // The X11 library builds on the common one and is therefore closed first. Null handles occur
    // when loading stopped half-way.
    ~XkbLibrary() {
        if (x11 != nullptr) dlclose(x11);
        if (common != nullptr) dlclose(common);
    }
};

// The cast is unchecked: the name and the field passed must belong to the same function, or calls
// would go through a wrong signature.
template <typename F>
bool bind(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

// Both libraries with every entry point, or nothing: a missing symbol is a
// missing library.
std::shared_ptr<const XkbLibrary> load_library(const char* common_name, const char* x11_name) {
    // Held by a shared_ptr from the start, so each early return below closes whatever has been
    // opened.
    auto lib = std::make_shared<XkbLibrary>();
    // RTLD_NOW resolves the library's own symbols here, so a broken dependency fails the load
    // instead of a later call; RTLD_LOCAL keeps its symbols out of the lookup for other libraries.
    lib->common = dlopen(common_name, RTLD_NOW | RTLD_LOCAL);
    if (lib->common == nullptr) return nullptr;
    lib->x11 = dlopen(x11_name, RTLD_NOW | RTLD_LOCAL);
    if (lib->x11 == nullptr) return nullptr;
    void* c = lib->common;
    void* x = lib->x11;
    const bool ok =
        bind(c, "xkb_context_new", lib->xkb_context_new) &&
        bind(c, "xkb_context_unref", lib->xkb_context_unref) &&
        bind(c, "xkb_keymap_unref", lib->xkb_keymap_unref) &&
        bind(c, "xkb_state_unref", lib->xkb_state_unref) &&
        bind(c, "xkb_state_update_mask", lib->xkb_state_update_mask) &&
        bind(c, "xkb_state_key_get_one_sym", lib->xkb_state_key_get_one_sym) &&
        bind(c, "xkb_state_key_get_utf8", lib->xkb_state_key_get_utf8) &&
        bind(c, "xkb_keysym_to_utf8", lib->xkb_keysym_to_utf8) &&
        bind(c, "xkb_keysym_to_utf32", lib->xkb_keysym_to_utf32) &&
        bind(c, "xkb_compose_table_new_from_locale", lib->xkb_compose_table_new_from_locale) &&
        bind(c, "xkb_compose_table_unref", lib->xkb_compose_table_unref) &&
        bind(c, "xkb_compose_state_new", lib->xkb_compose_state_new) &&
        bind(c, "xkb_compose_state_unref", lib->xkb_compose_state_unref) &&
        bind(c, "xkb_compose_state_feed", lib->xkb_compose_state_feed) &&
        bind(c, "xkb_compose_state_get_status", lib->xkb_compose_state_get_status) &&
        bind(c, "xkb_compose_state_get_utf8", lib->xkb_compose_state_get_utf8) &&
        bind(c, "xkb_compose_state_reset", lib->xkb_compose_state_reset) &&
        bind(x, "xkb_x11_setup_xkb_extension", lib->xkb_x11_setup_xkb_extension) &&
        bind(x, "xkb_x11_get_core_keyboard_device_id", lib->xkb_x11_get_core_keyboard_device_id) &&
        bind(x, "xkb_x11_keymap_new_from_device", lib->xkb_x11_keymap_new_from_device) &&
        bind(x, "xkb_x11_state_new_from_device", lib->xkb_x11_state_new_from_device);
    if (!ok) return nullptr;
    return lib;
}

constexpr const char* kCommonName = "libxkbcommon.so.0";
constexpr const char* kX11Name = "libxkbcommon-x11.so.0";

// The libraries as found by the keysym lookup; loaded once per process.
const XkbLibrary* lookup_library() {
    // Initialised on the first call, safely across threads. A failed load is remembered too, so
    // the result stays null for the life of the process.
    static const std::shared_ptr<const XkbLibrary> lib = load_library(kCommonName, kX11Name);
    return lib.get();
}

struct NamedKey {
    std::uint32_t keysym;
    gui::Key key;
};

// Named keys; keypad variants share the main key's result.
constexpr std::array<NamedKey, 26> kNamedKeys = {{
    {0xFF54, gui::Key::ArrowDown}, {0xFF99, gui::Key::ArrowDown},  {0xFF51, gui::Key::ArrowLeft},
    {0xFF96, gui::Key::ArrowLeft}, {0xFF53, gui::Key::ArrowRight}, {0xFF98, gui::Key::ArrowRight},
    {0xFF52, gui::Key::ArrowUp},   {0xFF97, gui::Key::ArrowUp},    {0xFF1B, gui::Key::Escape},
    {0xFF09, gui::Key::Tab},       {0xFE20, gui::Key::Tab},        {0xFF08, gui::Key::Backspace},
    {0xFF0D, gui::Key::Enter},     {0xFF8D, gui::Key::Enter},      {0xFF63, gui::Key::Insert},
    {0xFF9E, gui::Key::Insert},    {0xFFFF, gui::Key::Delete},     {0xFF9F, gui::Key::Delete},
    {0xFF50, gui::Key::Home},      {0xFF95, gui::Key::Home},       {0xFF57, gui::Key::End},
    {0xFF9C, gui::Key::End},       {0xFF55, gui::Key::PageUp},     {0xFF9A, gui::Key::PageUp},
    {0xFF56, gui::Key::PageDown},  {0xFF9B, gui::Key::PageDown},
}};

// Tries the fixed table, then the function-key range, then the character the keysym stands for.
// The first two need no library, so arrows or F5 are found even when lib is null.
std::optional<gui::Key> key_for_keysym(const XkbLibrary* lib, std::uint32_t keysym) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.keysym == keysym) return k.key;
    }
    constexpr std::uint32_t kF1 = 0xFFBE;
    constexpr std::uint32_t kF35 = 0xFFE0;
    // The range is contiguous, so the offset gives the number: 0xFFC2 - 0xFFBE is 4, plus 1 is
    // function key 5.
    if (keysym >= kF1 && keysym <= kF35)
        return gui::function_key(static_cast<int>(keysym - kF1) + 1);
    if (lib == nullptr) return std::nullopt;
    const std::uint32_t character = lib->xkb_keysym_to_utf32(keysym);
    // xkbcommon returns 0 for a keysym that has no character.
    if (character == 0) return std::nullopt;
    return gui::character_key(static_cast<char32_t>(character));
}

// Text with a control character (below U+0020, U+007F to U+009F) is never
// typed.
bool has_control_character(std::string_view text) {
    // Scans bytes, not characters. Continuation bytes lie in 0x80 to 0xBF, so they cannot be
    // mistaken for an ASCII control or for the lead byte 0xC2. C2 85 is rejected, while C2 A0 and
    // C3 A9 pass.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        // U+0080..U+009F are C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if (n >= 0x80 && n <= 0x9F) return true;
        }
    }
    return false;
}

// Bit positions of the core X11 modifier mask that comes with a key event.
constexpr std::uint16_t kShift = 1u << 0;
constexpr std::uint16_t kControl = 1u << 2;
constexpr std::uint16_t kMod1 = 1u << 3;
constexpr std::uint16_t kMod4 = 1u << 6;

// Control sets both ctrl and command: a mask of 0x05 gives shift, ctrl and command. Mod4 has no
// field here and matters just for suppressing text.
gui::Modifiers modifiers_of(std::uint16_t mask) {
    gui::Modifiers m;
    m.alt = (mask & kMod1) != 0;
    m.ctrl = (mask & kControl) != 0;
    m.shift = (mask & kShift) != 0;
    m.command = m.ctrl;
    return m;
}

}  // namespace

// Owns the libraries, the connection and the xkb objects. Fields are filled in as creation
// proceeds, so the destructor must cope with any of them still being null.
struct ChildKeyboard::Impl {
    std::shared_ptr<const XkbLibrary> lib;
    xcb_connection_t* connection = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xkb_compose_table* compose_table = nullptr;
    xkb_compose_state* compose_state = nullptr;
    // The key reported for each keycode now down, empty if none. With 256 entries, any 8-bit
    // keycode is a valid index.
    std::array<std::optional<gui::Key>, 256> held{};

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Releases dependants before what they were built from. The lib member is destroyed after this
    // body, so the library functions can still be called here.
    ~Impl() {
        if (lib) {
            if (compose_state != nullptr) lib->xkb_compose_state_unref(compose_state);
            if (compose_table != nullptr) lib->xkb_compose_table_unref(compose_table);
            if (state != nullptr) lib->xkb_state_unref(state);
            if (keymap != nullptr) lib->xkb_keymap_unref(keymap);
            if (context != nullptr) lib->xkb_context_unref(context);
        }
        // xcb_connect returns an object even when it fails, and that object must be disconnected
        // too.
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

ChildKeyboard::ChildKeyboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
ChildKeyboard::ChildKeyboard(ChildKeyboard&&) noexcept = default;
ChildKeyboard& ChildKeyboard::operator=(ChildKeyboard&&) noexcept = default;
ChildKeyboard::~ChildKeyboard() = default;

// Must not be called on a moved-from keyboard, whose impl_ is null.
bool ChildKeyboard::has_compose() const {
    return impl_->compose_state != nullptr;
}

std::optional<gui::Key> child_key_for_keysym(std::uint32_t keysym) {
    return key_for_keysym(lookup_library(), keysym);
}

std::expected<ChildKeyboard, std::string> create_child_keyboard() {
    return create_child_keyboard_from(kCommonName, kX11Name);
}

// Each failure returns at once and leaves the clean-up to ~Impl. The error is the connection's own
// text if connecting failed, and the general keymap message otherwise.
std::expected<ChildKeyboard, std::string> create_child_keyboard_from(const char* xkbcommon,
                                                                     const char* xkbcommon_x11) {
    auto impl = std::make_unique<ChildKeyboard::Impl>();
    impl->lib = load_library(xkbcommon, xkbcommon_x11);
    if (!impl->lib) return std::unexpected(std::string(kKeymapUnavailable));
    const XkbLibrary& lib = *impl->lib;

    // A null display name makes xcb use the DISPLAY environment variable.
    impl->connection = xcb_connect(nullptr, nullptr);
    if (const int code = xcb_connection_has_error(impl->connection); code != 0) {
        return std::unexpected(detail::connection_error_text(code));
    }
    // Must succeed before the other xkb_x11 calls, which rely on the extension being set up on
    // this connection. It returns 0 on failure.
    if (lib.xkb_x11_setup_xkb_extension(
            impl->connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
        return std::unexpected(std::string(kKeymapUnavailable));
    }
    impl->context = lib.xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (impl->context == nullptr) return std::unexpected(std::string(kKeymapUnavailable));
    const std::int32_t device = lib.xkb_x11_get_core_keyboard_device_id(impl->connection);
    if (device < 0) return std::unexpected(std::string(kKeymapUnavailable));
    impl->keymap = lib.xkb_x11_keymap_new_from_device(impl->context, impl->connection, device,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (impl->keymap == nullptr) return std::unexpected(std::string(kKeymapUnavailable));
    impl->state = lib.xkb_x11_state_new_from_device(impl->keymap, impl->connection, device);
    if (impl->state == nullptr) return std::unexpected(std::string(kKeymapUnavailable));

    // Compose is optional: without a table for the locale keys give their own
    // text.
    std::string locale = "C.UTF-8";
    // The usual locale precedence, with an empty value treated as unset: an empty LC_ALL and
    // LANG=de_DE.UTF-8 give de_DE.UTF-8, if LC_CTYPE is unset.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    if (locale.find('\0') == std::string::npos) {
        impl->compose_table = lib.xkb_compose_table_new_from_locale(impl->context, locale.c_str(),
                                                                    XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (impl->compose_table != nullptr) {
            impl->compose_state =
                lib.xkb_compose_state_new(impl->compose_table, XKB_COMPOSE_STATE_NO_FLAGS);
        }
        // A table without a state is of no use, so both are set or neither is, and translation
        // needs to test compose_state alone.
        if (impl->compose_state == nullptr && impl->compose_table != nullptr) {
            lib.xkb_compose_table_unref(impl->compose_table);
            impl->compose_table = nullptr;
        }
    }
    return ChildKeyboard(std::move(impl));
}

// Appends to events, key event first and text last. A press may add a key event, a copy or cut
// event and text; a release adds at most one key event.
void translate_child_key(ChildKeyboard& keyboard, std::uint8_t keycode, std::uint16_t mask,
                         bool pressed, std::vector<gui::Event>& events) {
    ChildKeyboard::Impl& kb = keyboard.impl();
    const XkbLibrary& lib = *kb.lib;
    // Modifiers as depressed, the X11 group (bits 13 and 14) as locked layout.
    lib.xkb_state_update_mask(kb.state, mask & 0xFFu, 0, 0, 0, 0, (mask >> 13) & 3u);
    const xkb_keysym_t keysym = lib.xkb_state_key_get_one_sym(kb.state, keycode);
    const std::optional<gui::Key> key = key_for_keysym(&lib, keysym);

    std::optional<gui::Key>& slot = kb.held[keycode];
    std::optional<gui::Key> reported;
    bool repeat = false;
    if (pressed) {
        // A press while the slot is still filled is auto-repeat: press, press, release reports a
        // first press, a repeat and a release.
        repeat = slot.has_value();
        // Stores an empty value as well, so a press without a GUI key leaves nothing for its
        // release to report.
        slot = key;
        reported = key;
    } else {
        // A release reports the key of its press, whatever the modifiers now.
        reported = slot;
        slot.reset();
    }
    const gui::Modifiers modifiers = modifiers_of(mask);
    if (reported) {
        events.emplace_back(std::in_place_type<gui::KeyEvent>,
                            gui::KeyEvent{*reported, pressed, pressed && repeat, modifiers});
    } else if (!pressed) {
        // The press gave no key or was not seen, or release_held_keys has already reported the
        // release.
        return;
    }
    if (!pressed) return;
    // Copy and cut come in addition to the key event already added, and again on each repeat.
    if ((mask & kControl) != 0 && reported) {
        if (*reported == *gui::letter_key('C'))
            events.emplace_back(std::in_place_type<gui::CopyEvent>, gui::CopyEvent{});
        if (*reported == *gui::letter_key('X'))
            events.emplace_back(std::in_place_type<gui::CutEvent>, gui::CutEvent{});
    }
    // Shortcuts type nothing. They are not fed to compose either, so a sequence in progress
    // survives them.
    if ((mask & (kControl | kMod1 | kMod4)) != 0) return;

    constexpr std::size_t kTextBytes = 128;
    char buffer[kTextBytes];
    std::string text;
    if (kb.compose_state != nullptr) {
        // Only presses get this far, so a release cannot advance or cancel a sequence.
        lib.xkb_compose_state_feed(kb.compose_state, keysym);
        switch (lib.xkb_compose_state_get_status(kb.compose_state)) {
            case XKB_COMPOSE_NOTHING: {
                const int n = lib.xkb_keysym_to_utf8(keysym, buffer, kTextBytes);
                // n counts the terminating zero; 0 is no text, -1 too small.
                if (n > 1 && static_cast<std::size_t>(n) <= kTextBytes) {
                    text.assign(buffer, static_cast<std::size_t>(n - 1));
                }
                break;
            }
            case XKB_COMPOSE_COMPOSING:
                // In the middle of a sequence, for instance after a dead accent: no text until it
                // completes.
                break;
            case XKB_COMPOSE_COMPOSED: {
                const int n = lib.xkb_compose_state_get_utf8(kb.compose_state, buffer, kTextBytes);
                // Unlike the call above, this length leaves out the terminating zero. A result of
                // 128 or more means the text was cut short, and it is dropped whole.
                if (n > 0 && static_cast<std::size_t>(n) < kTextBytes) {
                    text.assign(buffer, static_cast<std::size_t>(n));
                }
                lib.xkb_compose_state_reset(kb.compose_state);
                break;
            }
            case XKB_COMPOSE_CANCELLED:
                // The key that broke the sequence gives no text itself; the reset lets the next
                // key start afresh.
                lib.xkb_compose_state_reset(kb.compose_state);
                break;
        }
    } else {
        // Without compose, the text comes from the key state, which already has the modifiers and
        // layout set above.
        const int n = lib.xkb_state_key_get_utf8(kb.state, keycode, buffer, kTextBytes);
        if (n > 0 && static_cast<std::size_t>(n) < kTextBytes) {
            text.assign(buffer, static_cast<std::size_t>(n));
        }
    }
    // Keys such as Enter or Backspace yield control characters here, so they are reported as key
    // events but not as text.
    if (!text.empty() && !has_control_character(text)) {
        events.emplace_back(std::in_place_type<gui::TextEvent>, gui::TextEvent{std::move(text)});
    }
}

// Reports a release, without modifiers, for each key still held, in keycode order. Emptying the
// slots means that a real release arriving later adds no second event.
void release_held_keys(ChildKeyboard& keyboard, std::vector<gui::Event>& events) {
    ChildKeyboard::Impl& kb = keyboard.impl();
    for (std::optional<gui::Key>& slot : kb.held) {
        if (!slot) continue;
        events.emplace_back(std::in_place_type<gui::KeyEvent>,
                            gui::KeyEvent{*slot, false, false, gui::Modifiers{}});
        slot.reset();
    }
    if (kb.compose_state != nullptr) kb.lib->xkb_compose_state_reset(kb.compose_state);
}

}  // namespace vidid
