/*
 * Checks the player's text tables: their content, their structure and the way a catalog reads
 * them. Texts are mostly read as the player would read them, by building a catalog for a language
 * and looking a key up in it, while the structural tests walk the key list, the English table and
 * the translation rows directly. These three are parallel: entry i of each table belongs to key i,
 * and several tests index across them on that basis. The last group copies the tables, damages one
 * place at a time and expects check_text_tables to name it.
 */
#include "player_kit/text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "arranger/style/catalog.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "golden/golden.hpp"
#include "gui/context.hpp"

namespace {

using vidid::Language;
using vidid::TextEntry;
using vidid::TextTableRow;

// Every language, in enumeration order.
constexpr Language kLanguages[] = {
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

// A key the catalog doesn't know reads as itself, so a misspelt or removed key shows up in a
// failed comparison as the key in place of the label.
std::string_view english(std::string_view key) {
    return vidid::lookup_text(player_kit::player_text_catalog(Language::English), key);
}

// ---- the English table ------------------------------------------------------

TEST(PlayerTexts, TablesListTheKeysInOrderWithATextEach) {
    const auto keys = player_kit::player_text_keys();
    // Fatal, because the places below are read by index up to 214, the last of 215 keys.
    ASSERT_EQ(keys.size(), 215u);
    EXPECT_EQ(player_kit::check_text_tables(keys, player_kit::player_english_texts(),
                                            player_kit::player_translations()),
              "");
    // Spelling and places of keys that are easy to get wrong.
    const struct {
        std::size_t index;
        std::string_view key;
    } places[] = {
        {0, "play"},        {15, "empty"},        {91, "guideAB"},      {110, "bassDrum"},
        {111, "hats"},      {112, "pop"},         {161, "world"},       {165, "hip_hop_rnb"},
        {170, "swingJazz"}, {171, "classicRock"}, {191, "muteChannel"}, {214, "vstRelink"},
    };
    // Pins the position as well as the spelling. A key inserted early in the list shifts the later
    // ones, so the places and the count need updating together.
    for (const auto& place : places) EXPECT_EQ(keys[place.index], place.key) << place.index;
}

TEST(PlayerTexts, EnglishHoldsEveryQuotedTextByteForByte) {
    const struct {
        std::string_view key;
        std::string_view text;
    } quoted[] = {
        // Menus, status line and guide.
        {"new", "New performance"},
        {"open", "Open"},
        {"save", "Save"},
        {"wav", "Export WAV"},
        {"midi", "Export MIDI"},
        {"copy", "Copy to other take"},
        {"compare", "Compare takes"},
        {"reset", "Reset"},
        {"retry", "Reconnect"},
        {"language", "Language"},
        {"session", "Performance"},
        {"notch", "Style"},
        {"play", "Play"},
        {"stop", "Stop"},
        {"host", "Follow host"},
        {"all", "Whole phrase"},
        {"ending", "Last two beats"},
        {"take", "New take"},
        {"settings", "Settings"},
        {"finish", "Panel finish"},
        {"guide", "Playing guide"},
        {"autoStyle", "Follow mood"},
        {"styleTip", "Choose a style to keep it while you change moods."},
        {"idle", "Ready"},
        {"live", "Playing"},
        {"thinking", "Preparing"},
        {"device", "Audio unavailable"},
        {"saved", "Saved"},
        {"failed", "Couldn\u2019t read or save the file"},
        {"invalid", "Check the chords or tempo"},
        {"identical", "That phrase already fits. Try a wider selection."},
        // Style groups.
        {"groupPop", "Pop"},
        {"rock", "Rock"},
        {"groupMetal", "Metal"},
        {"blues_soul", "Blues & Soul"},
        {"jazz", "Jazz"},
        {"hip_hop_rnb", "Hip-hop & R&B"},
        {"electronic", "Electronic"},
        {"folk_country", "Folk & Country"},
        {"latin_reggae", "Latin & Reggae"},
        {"cinematic_traditional", "Film & traditional"},
        {"funk", "Funk"},
        {"country", "Country"},
        {"blues", "Traditional Blues"},
        // Guide entries.
        {"chords", "Chords"},
        {"hint", "One chord per bar, or split a bar with spaces between barlines."},
        {"manual", "Audition"},
        {"press", "Tap or glide across the instrument to audition without recording."},
        {"expression", "Expression"},
        {"guidePad", "Move across the pad for busier playing. Move up for more force."},
        {"choose", "Drag across the beat grid to change only those beats."},
        {"guideAB", "Copy A to B, change a gesture, then switch between takes."},
        // Display and transport.
        {"previous", "Previous bars"},
        {"next", "Next bars"},
        {"lever", "Switch takes"},
        {"tempo", "Tempo"},
        {"gain", "Output"},
        // Stage and drum mixer.
        {"drums", "Acoustic drums"},
        {"snare", "Snare"},
        {"bassDrum", "Kick"},
        {"hats", "Hi-hat"},
        {"cymbals", "Cymbals"},
        {"toms", "Toms"},
        {"ride", "Ride"},
        {"crash", "Crashes"},
        {"pan", "Pan"},
        {"solo", "Solo"},
        {"muteChannel", "Mute"},
        {"kitMix", "Drum mixer"},
        {"backToPlayer", "Playing style"},
        // Lower panels.
        {"lift", "Lift"},
        {"lilt", "Sway"},
        {"warm", "Warm"},
        {"swingJazz", "Swing"},
        {"classicRock", "Classic Rock"},
        {"sticks", "Stick height"},
        {"space", "Space"},
        {"busy", "Busy"},
        {"gentle", "Gentle"},
        {"strong", "Strong"},
        {"strike", "Strike"},
        {"skins", "Shells"},
        {"heel", "Tight hats"},
        {"wash", "Long hats"},
        {"technique", "Technique"},
        {"natural", "Natural"},
        {"ghosts", "Ghost notes"},
        {"backbeat", "Backbeat"},
        {"stick", "Cross-stick"},
    };
    // None of the quoted texts equals its key, so a key that fell through the lookup and came back
    // unchanged can't pass.
    for (const auto& q : quoted) EXPECT_EQ(english(q.key), q.text) << q.key;
}

// The style menus' English labels, by style index.
constexpr std::string_view kStyleLabels[54] = {
    "Modern Pop",
    "Pop Rock",
    "Synth Pop",
    "Indie Pop",
    "Ballad",
    "Classic Rock",
    "Alternative Rock",
    "Indie Rock",
    "Hard Rock",
    "Punk",
    "Garage Rock",
    "Heavy Metal",
    "Thrash Metal",
    "Groove Metal",
    "Alternative Metal",
    "Progressive Metal",
    "Traditional Blues",
    "Blues Rock",
    "Soul",
    "Funk",
    "Motown",
    "Swing",
    "Bebop",
    "Cool Jazz",
    "Jazz Fusion",
    "Smooth Jazz",
    "Latin Jazz",
    "Boom Bap",
    "Trap",
    "Modern Hip-Hop",
    "Contemporary R&B",
    "Neo Soul",
    "House",
    "Techno",
    "Trance",
    "Drum & Bass",
    "Downtempo",
    "Synthwave",
    "Folk",
    "Country",
    "Bluegrass",
    "Americana",
    "Folk Rock",
    "Reggae",
    "Ska",
    "Bossa Nova",
    "Samba",
    "Salsa",
    "Latin Pop",
    "Classical",
    "Orchestral",
    "Cinematic",
    "Ambient",
    "World",
};

// The style's text key: its registry id, "jazz" and "rock" being the group
// keys.
std::string_view style_key(std::uint8_t kind) {
    // The registry id serves as the text key except in the two cases below. There the plain id
    // already names the group: "jazz" reads "Jazz" for the group, while the style at index 21 must
    // read "Swing", and "rock" reads "Rock" while index 5 must read "Classic Rock".
    const std::string_view id = arranger::style_kind_id(static_cast<arranger::StyleKind>(kind));
    if (id == "jazz") return "swingJazz";
    if (id == "rock") return "classicRock";
    return id;
}

TEST(PlayerTexts, EveryStyleHasItsMenuLabel) {
    const vidid::TextCatalog chinese = player_kit::player_text_catalog(Language::SimplifiedChinese);
    // The bound matches the size of kStyleLabels, and the index doubles as the StyleKind value.
    // Reordering the kinds therefore means reordering the labels too.
    for (std::uint8_t kind = 0; kind < 54; ++kind) {
        const std::string_view key = style_key(kind);
        // The braces on int{kind} widen the index so that a failure prints a number, since a
        // std::uint8_t would be streamed as a character.
        ASSERT_FALSE(key.empty()) << int{kind};
        EXPECT_EQ(english(key), kStyleLabels[kind]) << key;
        // The Chinese labels are the style catalog's own.
        EXPECT_EQ(vidid::lookup_text(chinese, key),
                  arranger::style_display_name(static_cast<arranger::StyleKind>(kind), "zh"))
            << key;
    }
}

// ---- the translations ---------------------------------------------------------

TEST(PlayerTexts, PlayInEveryLanguage) {
    constexpr std::string_view kPlay[] = {
        "Play", "播放", "播放", "再生", "재생", "Start", "Lecture", "Tocar", "Tocar", "Играть",
    };
    // kPlay is paired with kLanguages by position. The two Chinese entries are the same here, and
    // so are Spanish and Portuguese, so this test can't tell those tables apart; the next one
    // does, with texts that belong to one language.
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        EXPECT_EQ(vidid::lookup_text(player_kit::player_text_catalog(kLanguages[i]), "play"),
                  kPlay[i])
            << vidid::language_code(kLanguages[i]);
    }
}

TEST(PlayerTexts, EachLanguageReadsItsOwnTable) {
    const struct {
        Language language;
        std::string_view key;
        std::string_view text;
    } pinned[] = {
        {Language::SimplifiedChinese, "drums", "原声鼓"},
        {Language::SimplifiedChinese, "failed", "无法读取或保存文件"},
        {Language::SimplifiedChinese, "bassDrum", "底鼓"},
        {Language::TraditionalChinese, "save", "儲存"},
        {Language::TraditionalChinese, "hats", "腳踏鈸"},
        {Language::TraditionalChinese, "thrash-metal", "鞭擊金屬"},
        {Language::Japanese, "take", "新しいテイク"},
        {Language::Japanese, "autoStyle", "ムードに合わせる"},
        {Language::Korean, "stop", "정지"},
        {Language::Korean, "crash", "크래시"},
        {Language::German, "settings", "Einstellungen"},
        {Language::German, "sticks", "Stockhöhe"},
        {Language::French, "crash", "Crashs"},
        {Language::French, "failed", "Impossible de lire ou d’enregistrer le fichier"},
        {Language::Spanish, "snare", "Caja"},
        {Language::Spanish, "compare", "Comparar tomas"},
        {Language::Portuguese, "hats", "Chimbal"},
        {Language::Portuguese, "tempo", "Andamento"},
        {Language::Russian, "pan", "Панорама"},
        {Language::Russian, "idle", "Готово"},
    };
    // Each of the nine translated languages has at least two pinned texts, so a catalog that
    // picked a neighbouring row would fail here even where the rows agree on "play".
    for (const auto& p : pinned) {
        EXPECT_EQ(vidid::lookup_text(player_kit::player_text_catalog(p.language), p.key), p.text)
            << vidid::language_code(p.language) << " " << p.key;
    }
}

// The brace groups of a text ("{}", "{count}"), in order.
std::vector<std::string_view> placeholders(std::string_view text) {
    // The views point into the argument, so the text must outlive the result. That holds for the
    // literals and table entries passed here.
    std::vector<std::string_view> found;
    // In "{} of {count} }" the scan finds a brace at 0 and takes "{}", resumes at 2 and finds the
    // one at 6, takes "{count}" up to 12, then meets the lone "}" at 14.
    for (std::size_t open = text.find_first_of("{}"); open != std::string_view::npos;) {
        const std::size_t close = text.find('}', open);
        // A closing brace with no opener, or an opener that is never closed, is recorded as one
        // character. The scan then moves on by one, so it ends on unbalanced text and the
        // imbalance still shows in the comparison.
        if (text[open] == '}' || close == std::string_view::npos) {
            found.push_back(text.substr(open, 1));  // a stray brace
            open = text.find_first_of("{}", open + 1);
            continue;
        }
        found.push_back(text.substr(open, close - open + 1));
        open = text.find_first_of("{}", close + 1);
    }
    return found;
}

TEST(PlayerTexts, TranslationsKeepTheEnglishPlaceholders) {
    EXPECT_EQ(placeholders("{} of {count} }"),
              (std::vector<std::string_view>{"{}", "{count}", "}"}));
    const auto base = player_kit::player_english_texts();
    for (const TextTableRow& row : player_kit::player_translations()) {
        for (std::size_t i = 0; i < row.entries.size(); ++i) {
            // Entry i of a row is compared with entry i of the English table, which relies on both
            // following the key order. The lists are compared in sequence, so a translation that
            // swaps two differently named placeholders fails as well as one that drops or renames
            // one.
            EXPECT_EQ(placeholders(row.entries[i].text), placeholders(base[i].text))
                << vidid::language_code(row.language) << " " << row.entries[i].key;
        }
    }
}

TEST(PlayerTexts, TranslationsAreWellFormedAndTrimmed) {
    for (const TextTableRow& row : player_kit::player_translations()) {
        for (const TextEntry& entry : row.entries) {
            EXPECT_TRUE(base::is_valid_utf8(entry.text)) << entry.key;
            // Trimming must change nothing, so a space left at either end of a translation fails,
            // including Unicode white space that trim_unicode removes.
            EXPECT_EQ(base::trim_unicode(entry.text), entry.text)
                << vidid::language_code(row.language) << " " << entry.key;
        }
    }
}

TEST(PlayerTexts, GoldenDigestOfEveryTable) {
    // Hashes a table as key, NUL, text, NUL for each entry. The separators keep the boundaries in
    // the hash: without them the pairs "ab", "c" and "a", "bc" would give the same bytes.
    const auto digest = [](std::span<const TextEntry> table) {
        std::string bytes;
        for (const TextEntry& entry : table) {
            bytes.append(entry.key).push_back('\0');
            bytes.append(entry.text).push_back('\0');
        }
        return base::sha256_hex(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    // One line per language, English first and then the rows in table order. An edited text
    // changes the digest of its own table alone, so the golden file shows which language moved. An
    // intended edit needs the golden file updated with it.
    std::string text = fmt::format("en {}\n", digest(player_kit::player_english_texts()));
    for (const TextTableRow& row : player_kit::player_translations()) {
        text += fmt::format("{} {}\n", vidid::language_code(row.language), digest(row.entries));
    }
    EXPECT_GOLDEN("k/player-kit/tests/golden/text_tables.txt", text);
}

// ---- the catalog --------------------------------------------------------------

TEST(PlayerTextCatalog, NoLanguageReadsEnglishAndEveryLanguageHasItsRow) {
    // None stands for no choice made. The catalog resolves it to English when it is built, so
    // active never reports None to a reader here.
    const vidid::TextCatalog none = player_kit::player_text_catalog(Language::None);
    EXPECT_EQ(none.active, Language::English);
    EXPECT_EQ(vidid::lookup_text(none, "play"), "Play");
    for (const Language language : kLanguages) {
        const vidid::TextCatalog catalog = player_kit::player_text_catalog(language);
        EXPECT_EQ(catalog.active, language);
        // Compares addresses and not contents: the catalog must refer to the shared built-in
        // tables. A catalog that copied them would read the same but fail here.
        EXPECT_EQ(catalog.base.data(), player_kit::player_english_texts().data());
        EXPECT_EQ(catalog.overrides.data(), player_kit::player_translations().data());
    }
}

TEST(PlayerTextCatalog, FollowsTheContextsActiveLanguage) {
    gui::Context ctx;
    EXPECT_EQ(player_kit::player_text_catalog(ctx).active, Language::English);
    // The catalog is built again after each change, since it records the active language at the
    // moment it is made. Going back to None must end in English and not stay on Korean.
    vidid::set_active_language(ctx, Language::Korean);
    EXPECT_EQ(player_kit::player_text_catalog(ctx).active, Language::Korean);
    vidid::set_active_language(ctx, Language::None);
    EXPECT_EQ(player_kit::player_text_catalog(ctx).active, Language::English);
}

// A missing text shows its key instead of failing. Lookup is case-sensitive: "Play" isn't the key
// "play", and it comes back unchanged in Korean as well, where "play" would read 재생's Korean
// counterpart.
TEST(PlayerTextCatalog, UnknownKeyReadsAsItself) {
    for (const Language language : kLanguages) {
        const vidid::TextCatalog catalog = player_kit::player_text_catalog(language);
        EXPECT_EQ(vidid::lookup_text(catalog, "other"), "other");
        EXPECT_EQ(vidid::lookup_text(catalog, "Play"), "Play");
        EXPECT_EQ(vidid::lookup_text(catalog, ""), "");
    }
}

TEST(PlayerTextCatalog, KeyMissingFromTheLanguagesTableReadsEnglish) {
    const vidid::TextCatalog german = player_kit::player_text_catalog(Language::German);
    const TextTableRow& row = player_kit::player_translations()[4];
    // Row 4 is German because the rows leave English out: the two Chinese tables, Japanese and
    // Korean come first. Asserted before use, since the expected texts below are German.
    ASSERT_EQ(row.language, Language::German);
    // Drops the last entry, "vstRelink" at index 214. The vector is named and lives to the end of
    // the test because the row built from it is read by the lookups below.
    const std::vector<TextEntry> shortened(row.entries.begin(), row.entries.end() - 1);
    const TextTableRow rows[] = {{shortened, Language::German}};
    const vidid::TextCatalog catalog{german.base, rows, Language::German};
    EXPECT_EQ(vidid::lookup_text(catalog, "vstRelink"), "Find plug-in again");
    EXPECT_EQ(vidid::lookup_text(german, "vstRelink"), "Plug-in erneut suchen");
    // The fallback works per key: the shortened table still answers for the keys it has, and only
    // the dropped one reads English.
    EXPECT_EQ(vidid::lookup_text(catalog, "play"), "Start");
}

TEST(PlayerTextCatalog, BuildingAndLookingUpAllocatesNothing) {
    // Where the allocator can't be counted the zero below would mean nothing, so the test skips.
    if (!alloc_testing::AllocationTrap::available()) GTEST_SKIP() << "allocator not counted";
    (void)player_kit::player_text_catalog(Language::English);
    // The key list is fetched, and one catalog built, before the trap starts. Work done once on
    // first use thus stays out of the count.
    const auto keys = player_kit::player_text_keys();
    std::size_t total = 0;
    alloc_testing::AllocationTrap trap;
    for (const Language language : kLanguages) {
        const vidid::TextCatalog catalog = player_kit::player_text_catalog(language);
        // Summing the sizes uses the result of each lookup, and the check that the total isn't
        // zero shows that texts were really read.
        for (const std::string_view key : keys) total += vidid::lookup_text(catalog, key).size();
    }
    // The None path is counted too, as it resolves the language before reading.
    total += vidid::lookup_text(player_kit::player_text_catalog(Language::None), "stop").size();
    EXPECT_EQ(trap.allocations(), 0u);
    EXPECT_GT(total, 0u);
}

// ---- checking built-in tables -------------------------------------------------

struct Tables {
    std::vector<std::string_view> keys;
    std::vector<TextEntry> english;
    // The texts of each translation, in the order of the built-in rows. After changing the size of
    // one, call relink() before check().
    std::vector<std::vector<TextEntry>> translated;
    // What check() passes on as the translations. It is built from translated by relink(), and
    // tests that damage the rows themselves edit it directly afterwards.
    std::vector<TextTableRow> rows;

    Tables() {
        const auto k = player_kit::player_text_keys();
        keys.assign(k.begin(), k.end());
        const auto e = player_kit::player_english_texts();
        english.assign(e.begin(), e.end());
        for (const TextTableRow& row : player_kit::player_translations()) {
            translated.emplace_back(row.entries.begin(), row.entries.end());
        }
        relink();
    }
    // Rebuilds the rows from translated, taking each language from the built-in row at the same
    // index. It undoes direct edits of rows, so a test that swaps or removes rows must not call it
    // afterwards.
    void relink() {
        rows.clear();
        for (std::size_t i = 0; i < translated.size(); ++i) {
            rows.push_back({translated[i], player_kit::player_translations()[i].language});
        }
    }
    std::string check() const { return player_kit::check_text_tables(keys, english, rows); }
};

TEST(PlayerTextTables, CheckNamesWhatIsWrong) {
    EXPECT_EQ(Tables().check(), "");
    {
        Tables t;
        // Key 3 now repeats key 0. The English table still lists the old key at that place, so the
        // expected message also shows that duplicates are looked for before the tables are
        // compared with the keys.
        t.keys[3] = "play";
        EXPECT_EQ(t.check(), "the key \"play\" is listed twice");
    }
    {
        Tables t;
        // Two places are now wrong, and the message names the first: index 1 holds "take" where
        // the key list has "stop".
        std::swap(t.english[1], t.english[2]);
        EXPECT_EQ(t.check(), "the English table lists \"take\" where \"stop\" belongs");
    }
    {
        Tables t;
        t.english.pop_back();
        EXPECT_EQ(t.check(), "the English table holds 214 texts instead of 215");
    }
    {
        Tables t;
        // No relink() is needed, because check() reads the English vector directly.
        t.english[40].text = "";
        EXPECT_EQ(t.check(), "the English table has no text for \"offbeat\"");
    }
    {
        Tables t;
        // Translation 4 is German, hence "de" in the message. Without relink() the row would still
        // describe the table at its old length.
        t.translated[4].pop_back();
        t.relink();
        EXPECT_EQ(t.check(), "the de table holds 214 texts instead of 215");
    }
    {
        Tables t;
        // Only the key changes and the text stays, so it is the comparison with key 100, "strike",
        // that must catch it. Translation 8 is Russian, the last one.
        t.translated[8][100].key = "pianist";
        t.relink();
        EXPECT_EQ(t.check(), "the ru table lists \"pianist\" where \"strike\" belongs");
    }
    {
        Tables t;
        t.translated[0][0].text = "";
        t.relink();
        EXPECT_EQ(t.check(), "the zh-CN table has no text for \"play\"");
    }
    {
        Tables t;
        // Swaps whole rows, so each table is still complete in itself and only the language order
        // is wrong. The message counts from one: rows[1] is translation 2, where zh-Hant belongs.
        std::swap(t.rows[1], t.rows[2]);
        EXPECT_EQ(t.check(), "translation 2 is not for zh-Hant");
    }
    {
        Tables t;
        // Removes Russian from the rows alone, leaving 8 of the 9 while translated keeps its nine
        // tables.
        t.rows.pop_back();
        EXPECT_EQ(t.check(), "8 translations instead of 9");
    }
}

}  // namespace
