/*
 * Puts together the player's text catalog from English base texts and a table for each translated
 * language. The tables are matched by position, so each must list the same keys in the same order.
 * The first request for a catalog checks the built-in tables through check_text_tables and ends
 * the program with a message if one is wrong. The check itself takes its tables as arguments and
 * can be run on others.
 */
#include "player_kit/text.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "text/tables.hpp"

namespace player_kit {
namespace {

using vidid::Language;
using vidid::TextEntry;
using vidid::TextTableRow;

// The order matters: row i has to be the language whose enum value is i + 1, which
// check_text_tables enforces.
constexpr std::array<TextTableRow, 9> kTranslations = {{
    {text_tables::kSimplifiedChinese, Language::SimplifiedChinese},
    {text_tables::kTraditionalChinese, Language::TraditionalChinese},
    {text_tables::kJapanese, Language::Japanese},
    {text_tables::kKorean, Language::Korean},
    {text_tables::kGerman, Language::German},
    {text_tables::kFrench, Language::French},
    {text_tables::kSpanish, Language::Spanish},
    {text_tables::kPortuguese, Language::Portuguese},
    {text_tables::kRussian, Language::Russian},
}};

// Returns an empty string for a good table, otherwise a message about the first problem. The sizes
// are compared first because the loop indexes both lists with one counter.
std::string check_table(std::string_view name, std::span<const std::string_view> keys,
                        std::span<const TextEntry> table) {
    if (table.size() != keys.size()) {
        return fmt::format("the {} table holds {} texts instead of {}", name, table.size(),
                           keys.size());
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (table[i].key != keys[i]) {
            return fmt::format("the {} table lists \"{}\" where \"{}\" belongs", name, table[i].key,
                               keys[i]);
        }
        if (table[i].text.empty()) {
            return fmt::format("the {} table has no text for \"{}\"", name, keys[i]);
        }
    }
    return {};
}

// Checks the built-in tables once; broken tables are a programming error.
bool built_in_tables_checked() noexcept {
    // A local static is initialized once, even when several threads make the first call together;
    // later calls only read the result.
    static const bool checked = [] {
        const std::string problem =
            check_text_tables(text_tables::kKeys, text_tables::kEnglish, kTranslations);
        if (!problem.empty()) {
            std::fprintf(stderr, "player text catalog: %s\n", problem.c_str());
            std::abort();
        }
        return true;
    }();
    return checked;
}

}  // namespace

std::span<const std::string_view> player_text_keys() noexcept {
    return text_tables::kKeys;
}

std::span<const TextEntry> player_english_texts() noexcept {
    return text_tables::kEnglish;
}

std::span<const TextTableRow> player_translations() noexcept {
    return kTranslations;
}

// Returns an empty string when everything fits, otherwise the first problem found. Duplicate keys
// are looked for first, because a key repeated at the same places in the tables would pass the
// position checks that follow.
std::string check_text_tables(std::span<const std::string_view> keys,
                              std::span<const TextEntry> base, std::span<const TextTableRow> rows) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (keys[i] == keys[j]) return fmt::format("the key \"{}\" is listed twice", keys[i]);
        }
    }
    if (std::string problem = check_table("English", keys, base); !problem.empty()) {
        return problem;
    }
    // With the count settled, i + 1 below stays within the languages that kTranslations lists.
    if (rows.size() != kTranslations.size()) {
        return fmt::format("{} translations instead of {}", rows.size(), kTranslations.size());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 0 must carry the language with value 1, row 1 the one with value 2, and so on.
        const auto expected = static_cast<Language>(i + 1);
        const std::string_view name = vidid::language_code(expected);
        if (rows[i].language != expected) {
            return fmt::format("translation {} is not for {}", i + 1, name);
        }
        if (std::string problem = check_table(name, keys, rows[i].entries); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

// Language::None selects English, so the catalog has a real language as its active one.
vidid::TextCatalog player_text_catalog(Language language) noexcept {
    (void)built_in_tables_checked();
    return vidid::TextCatalog{
        .base = text_tables::kEnglish,
        .overrides = kTranslations,
        .active = language == Language::None ? Language::English : language,
    };
}

vidid::TextCatalog player_text_catalog(gui::Context& ctx) {
    return player_text_catalog(vidid::active_language(ctx));
}

}  // namespace player_kit
