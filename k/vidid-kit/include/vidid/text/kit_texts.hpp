#pragma once
// The kit's built-in texts in the ten interface languages, and the lookup of
// an application's own text catalog. Every text comes back as a view into
// constant tables, or as the caller's own key when no table holds it.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "vidid/text/languages.hpp"

namespace vidid {

// One (key, text) pair. Keys are ASCII, "family.item"; texts are UTF-8 and
// may hold named placeholders in braces ("{count}") that the caller fills.
struct TextEntry {
    std::string_view key;
    std::string_view text;
};

// One language's table.
struct TextTableRow {
    std::span<const TextEntry> entries;
    Language language = Language::None;
};

// The kit's built-in tables: English with every key, then one row per other
// language (1 to 9, in enumeration order).
struct KitTextTable {
    std::span<const TextEntry> english;
    std::span<const TextTableRow> rows;
};

// The kit's table (constant for the life of the process).
const KitTextTable& kit_text_table() noexcept;

// The kit's text for `key` in `language`, else in English, else `key` itself.
std::string_view kit_text(Language language, std::string_view key) noexcept;

// An application's text catalog: borrowed constant tables and the active
// language. The base table holds the English texts.
struct TextCatalog {
    std::span<const TextEntry> base;
    std::span<const TextTableRow> overrides;
    Language active = Language::English;
};

// The catalog's text for `key`: from the first override table of the active
// language (none when the language is English), else from the base table,
// else `key` itself.
std::string_view lookup_text(const TextCatalog& catalog, std::string_view key) noexcept;

// The text of the first entry of `table` whose key equals `key`.
std::optional<std::string_view> find_catalog_entry(std::span<const TextEntry> table,
                                                   std::string_view key) noexcept;

}  // namespace vidid
