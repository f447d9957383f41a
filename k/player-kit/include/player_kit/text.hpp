#pragma once
// The player's text catalog: every visible text of the player, looked up by a
// bare key in the active interface language. The tables are constant data;
// building a catalog only borrows them, so it allocates nothing and may be
// done on every pass.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "vidid/text/kit_texts.hpp"
#include "vidid/text/languages.hpp"

namespace gui {
class Context;
}

namespace player_kit {

// Entries of every table of the catalog.
inline constexpr std::size_t kPlayerTextCount = 215;

// The catalog's keys, in the order every table lists them.
std::span<const std::string_view> player_text_keys() noexcept;

// The English table (the catalog's base).
std::span<const vidid::TextEntry> player_english_texts() noexcept;

// The translations: one row per language 1 to 9, in enumeration order.
std::span<const vidid::TextTableRow> player_translations() noexcept;

// The catalog for `language`; none reads as English. The first call checks
// the built-in tables and aborts with a message when they are broken.
vidid::TextCatalog player_text_catalog(vidid::Language language) noexcept;
// The catalog for the context's active interface language.
vidid::TextCatalog player_text_catalog(gui::Context& ctx);

// Empty when `base` lists exactly `keys` in order, each with a text, and
// `rows` hold languages 1 to 9 in order, each listing exactly `keys` in order
// with a text for each; otherwise what is wrong.
std::string check_text_tables(std::span<const std::string_view> keys,
                              std::span<const vidid::TextEntry> base,
                              std::span<const vidid::TextTableRow> rows);

}  // namespace player_kit
