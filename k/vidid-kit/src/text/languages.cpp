/*
 * Maps languages to codes and display names, parses locale tags back into languages, and decides
 * which language the interface uses. At startup init_interface_language tries the persisted
 * selection, then the environment through preferred_system_language, then English, and stores the
 * result as the active language in the context's temporary memory. A later select_language call
 * updates both the persisted code and the active value. Both text sources go through
 * parse_language_tag, so the codes written here must remain readable by it.
 */
#include "vidid/text/languages.hpp"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "gui/context.hpp"
#include "gui/id.hpp"
#include "gui/persisted.hpp"

namespace vidid {
namespace {

// The code texts back to back, sliced by their lengths.
constexpr std::string_view kCodes = "enzh-CNzh-Hantjakodefresptru";
// Indexed by the numeric value of Language, as are the display names, so the tables must share
// that order. Index 4 starts at 2+5+7+2 = 16 and takes 2 characters, which yields "ko". The
// lengths must add up to the size of kCodes.
constexpr std::array<std::uint8_t, kLanguageCount> kCodeLengths = {2, 5, 7, 2, 2, 2, 2, 2, 2, 2};

constexpr std::array<std::string_view, kLanguageCount> kDisplayNames = {
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский",
};

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_letters(std::string_view s) {
    for (char c : s) {
        if (!is_ascii_letter(c)) return false;
    }
    return true;
}

bool has_digit(std::string_view s) {
    for (char c : s) {
        if (is_ascii_digit(c)) return true;
    }
    return false;
}

// Expects lowercase subtags with "zh" at index 0. The first subtag after any extended-language
// ones decides the result: "zh-yue-hk" skips "yue" and gives Traditional, while "zh-hans-hk" stops
// at "hans" and gives Simplified without looking at the region.
Language parse_chinese(const std::vector<std::string_view>& subtags) {
    std::size_t i = 1;
    // Up to three extended-language subtags of three letters.
    for (int skipped = 0;
         skipped < 3 && i < subtags.size() && subtags[i].size() == 3 && all_letters(subtags[i]);
         ++skipped) {
        ++i;
    }
    if (i >= subtags.size()) return Language::SimplifiedChinese;
    const std::string_view next = subtags[i];
    if (next.size() == 2) {
        return next == "tw" || next == "hk" || next == "mo" ? Language::TraditionalChinese
                                                            : Language::SimplifiedChinese;
    }
    // Four characters are either a script or a variant containing a digit. A variant says nothing
    // about the script, so it gets the Simplified default, but an unknown all-letter script is
    // rejected.
    if (next.size() == 4) {
        if (next == "hans") return Language::SimplifiedChinese;
        if (next == "hant") return Language::TraditionalChinese;
        if (has_digit(next)) return Language::SimplifiedChinese;
        return Language::None;
    }
    return Language::SimplifiedChinese;
}

gui::Id active_id() {
    return gui::Id::from_text(kActiveLanguageKey);
}
gui::Id selection_id() {
    return gui::Id::from_text(kLanguageSelectionKey);
}

std::optional<std::string> process_env(std::string_view name) {
    // getenv needs a null-terminated string, which a string_view does not guarantee.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string_view language_code(Language language) noexcept {
    const auto index = static_cast<std::size_t>(language);
    // An index outside the tables gives an empty view, which keeps the sum below within
    // kCodeLengths.
    if (index >= kLanguageCount) return {};
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start += kCodeLengths[i];
    return kCodes.substr(start, kCodeLengths[index]);
}

std::string_view language_display_name(Language language) noexcept {
    const auto index = static_cast<std::size_t>(language);
    return index < kLanguageCount ? kDisplayNames[index] : std::string_view{};
}

// Accepts both POSIX locale names and hyphenated tags, ignoring case. "zh_TW.UTF-8" is cut to
// "zh_TW", becomes "zh-tw" and parses as Traditional Chinese. Malformed or unsupported input
// returns Language::None.
Language parse_language_tag(std::string_view text) noexcept {
    std::string_view trimmed = base::trim_unicode(text);
    const std::size_t cut = trimmed.find_first_of(".@");
    if (cut != std::string_view::npos) trimmed = base::trim_unicode(trimmed.substr(0, cut));
    // "C" and "POSIX" must be handled before the subtag checks, which accept two-letter languages
    // only.
    if (base::equals_ignoring_ascii_case(trimmed, "c") ||
        base::equals_ignoring_ascii_case(trimmed, "posix")) {
        return Language::English;
    }
    if (trimmed.empty()) return Language::None;

    // Subtags are at most 8 characters, so a tag longer than this cannot be
    // valid; it keeps the working copy on the stack.
    char buffer[128];
    if (trimmed.size() > sizeof buffer) return Language::None;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i] == '_' ? '-' : base::ascii_lower(trimmed[i]);
        buffer[i] = c;
    }
    const std::string_view tag(buffer, trimmed.size());

    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    while (true) {
        const std::size_t hyphen = tag.find('-', start);
        const std::string_view subtag = tag.substr(
            start, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start);
        // The empty case catches leading, trailing and doubled separators, so "en-" is rejected as
        // a whole.
        if (subtag.empty() || subtag.size() > 8) return Language::None;
        for (char c : subtag) {
            if (!is_ascii_letter(c) && !is_ascii_digit(c)) return Language::None;
        }
        subtags.push_back(subtag);
        if (hyphen == std::string_view::npos) break;
        start = hyphen + 1;
    }

    const std::string_view first = subtags.front();
    if (first.size() != 2 || !all_letters(first)) return Language::None;
    if (first == "en") return Language::English;
    if (first == "ja") return Language::Japanese;
    if (first == "ko") return Language::Korean;
    if (first == "de") return Language::German;
    if (first == "fr") return Language::French;
    if (first == "es") return Language::Spanish;
    if (first == "pt") return Language::Portuguese;
    if (first == "ru") return Language::Russian;
    if (first == "zh") return parse_chinese(subtags);
    return Language::None;
}

// Collects candidates in priority order, then returns the first that both parses and is in
// allowed. With LANGUAGE set to "it:de", "it" parses to None and German is returned if allowed.
// Without a match the result is None, and the fallback is left to the caller.
Language preferred_system_language(std::span<const Language> allowed, const EnvLookup& env) {
    std::vector<std::string> values;
    // Skips empty values and repeats, so a value keeps the position of its first appearance.
    const auto take = [&values](std::string_view value) {
        if (value.empty()) return;
        for (const std::string& seen : values) {
            if (seen == value) return;
        }
        values.emplace_back(value);
    };
    if (const auto language = env("LANGUAGE")) {
        std::string_view rest = *language;
        while (true) {
            const std::size_t colon = rest.find(':');
            take(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const auto value = env(name)) take(*value);
    }
    for (const std::string& value : values) {
        std::string locale = value.substr(0, value.find_first_of(".@"));
        for (char& c : locale) {
            if (c == '_') c = '-';
        }
        const Language language = parse_language_tag(locale);
        if (language == Language::None) continue;
        for (const Language candidate : allowed) {
            if (candidate == language) return language;
        }
    }
    return Language::None;
}

Language preferred_system_language(std::span<const Language> allowed) {
    return preferred_system_language(allowed, process_env);
}

// A stored selection that no longer parses is treated like a missing one. The outcome is only made
// active, not persisted, so a detected language does not turn into a user selection and is
// detected again at the next start.
void init_interface_language(gui::Context& ctx, const EnvLookup& env) {
    Language chosen = Language::None;
    if (const auto selection = stored_language_selection(ctx)) {
        chosen = parse_language_tag(*selection);
    }
    if (chosen == Language::None) {
        static constexpr std::array<Language, kLanguageCount> kAll = {
            Language::English,
            Language::SimplifiedChinese,
            Language::TraditionalChinese,
            Language::Japanese,
            Language::Korean,
            Language::German,
            Language::French,
            Language::Spanish,
            Language::Portuguese,
            Language::Russian,
        };
        chosen = preferred_system_language(kAll, env);
    }
    if (chosen == Language::None) chosen = Language::English;
    set_active_language(ctx, chosen);
}

void init_interface_language(gui::Context& ctx) {
    init_interface_language(ctx, process_env);
}

std::optional<std::string> stored_language_selection(gui::Context& ctx) {
    return gui::get_persisted<std::string>(ctx.memory(), selection_id());
}

// Returns Language::None until set_active_language has stored a value.
Language active_language(gui::Context& ctx) {
    const auto stored = ctx.memory().get_temp<std::uint8_t>(active_id());
    return stored ? language_from_byte(*stored) : Language::None;
}

void set_active_language(gui::Context& ctx, Language language) {
    ctx.memory().insert_temp<std::uint8_t>(active_id(), static_cast<std::uint8_t>(language));
}

// Out-of-range values are dropped before anything is written. The persisted text is the code
// rather than the number, and parse_language_tag reads it back: "zh-CN" gives Simplified and
// "zh-Hant" gives Traditional.
void select_language(gui::Context& ctx, Language language) {
    if (static_cast<std::size_t>(language) >= kLanguageCount) return;
    gui::insert_persisted(ctx.memory(), selection_id(), std::string(language_code(language)));
    set_active_language(ctx, language);
}

std::string format_percent(Language language, std::int64_t value) {
    std::string text = std::to_string(value);
    switch (language) {
        case Language::German:
        case Language::French:
        case Language::Spanish:
        case Language::Russian:
            // The no-break space keeps number and sign on one line: 45 becomes "45 %" here and
            // "45%" in the default case.
            text += "\u00A0%";
            break;
        default:
            text += '%';
            break;
    }
    return text;
}

}  // namespace vidid
