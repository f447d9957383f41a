#pragma once
// The catalog's constant tables, one per language, each listing the keys of
// kKeys in the same order.
#include <array>
#include <string_view>

#include "player_kit/text.hpp"

namespace player_kit::text_tables {

using Table = std::array<vidid::TextEntry, kPlayerTextCount>;

extern const std::array<std::string_view, kPlayerTextCount> kKeys;
extern const Table kEnglish;
extern const Table kSimplifiedChinese;
extern const Table kTraditionalChinese;
extern const Table kJapanese;
extern const Table kKorean;
extern const Table kGerman;
extern const Table kFrench;
extern const Table kSpanish;
extern const Table kPortuguese;
extern const Table kRussian;

}  // namespace player_kit::text_tables
