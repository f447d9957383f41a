#pragma once
// The ten interface languages, the choice of the language at start and where
// the active language and the player's selection live.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gui {
class Context;
}

namespace vidid {

enum class Language : std::uint8_t {
    English = 0,
    SimplifiedChinese = 1,
    TraditionalChinese = 2,
    Japanese = 3,
    Korean = 4,
    German = 5,
    French = 6,
    Spanish = 7,
    Portuguese = 8,
    Russian = 9,
    None = 10,
};

inline constexpr std::size_t kLanguageCount = 10;

// The language of a byte; bytes above 10 are none.
constexpr Language language_from_byte(std::uint8_t byte) noexcept {
    return byte <= 10 ? static_cast<Language>(byte) : Language::None;
}

// "en", "zh-CN", "zh-Hant", ...; empty for none.
std::string_view language_code(Language language) noexcept;
// The language's name written in that language; empty for none.
std::string_view language_display_name(Language language) noexcept;

// The language a locale name or language tag names ("de_DE.UTF-8", "zh-Hant",
// "C"), or none.
Language parse_language_tag(std::string_view text) noexcept;

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The first of the preferred locales (LANGUAGE's entries, then LC_ALL,
// LC_MESSAGES, LANG) whose language is in `allowed`, or none. The first form
// reads the process environment.
Language preferred_system_language(std::span<const Language> allowed);
Language preferred_system_language(std::span<const Language> allowed, const EnvLookup& env);

// Memory keys of the active language (temporary) and the player's selection
// (persisted).
inline constexpr std::string_view kActiveLanguageKey = "vidid.language.active";
inline constexpr std::string_view kLanguageSelectionKey = "vidid.language.selection";

// Chooses the active language at start: the remembered selection when it
// parses, else the system's preferred language, else English. The selection
// is left as it is.
void init_interface_language(gui::Context& ctx);
void init_interface_language(gui::Context& ctx, const EnvLookup& env);

// The remembered code text of the player's last choice, if any.
std::optional<std::string> stored_language_selection(gui::Context& ctx);
// The active language; none when nothing is stored.
Language active_language(gui::Context& ctx);
void set_active_language(gui::Context& ctx, Language language);
// Records the player's choice (a language other than none): its code text as
// the remembered selection and the language as the active one.
void select_language(gui::Context& ctx, Language language);

// A whole-number percentage: "42 %" with a no-break space in German, French,
// Spanish and Russian, "42%" otherwise.
std::string format_percent(Language language, std::int64_t value);

}  // namespace vidid
