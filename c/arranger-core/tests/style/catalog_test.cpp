/*
 * Pins the constant tables that describe styles: ids, serialized names, texts in two languages,
 * families, categories, guitar pattern bytes and bass pattern rows. Most lookups go from an enum
 * value to its data; ids and serialized names are also read back to the enum, which ties both
 * directions together. Input outside a table is answered differently by each lookup: an empty text
 * or pattern, OtherStyles, nullopt, an error that keeps the refused name, or a neutral bass row.
 * Many cases use raw enum numbers, so the order of the enumerators is part of what is tested.
 */
#include "arranger/style/catalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "arranger/style/bass_pattern.hpp"

namespace arranger {
namespace {

// Going through the number binds the tests to enumerator order: a kind inserted before Ska would
// shift 44 and fail its row. It also lets a test form values outside the table, such as 200.
StyleKind kind(int value) {
    return static_cast<StyleKind>(value);
}

TEST(StyleCatalog, KindRowsMatchTheTable) {
    struct Row {
        int kind;
        const char* id;
        const char* serialization;
        const char* english;
        StyleFamily family;
        StyleCategory category;
    };
    // Id and serialized name are independent and cannot be converted by swapping separators: kind
    // 0 is pop but modern_pop, and contemporary-rnb is written contemporary_rn_b. Family and
    // category are independent too: blues-rock takes the Rock family but the BluesAndSoul
    // category, and jazz-fusion the Funk family but the Jazz category.
    const Row rows[] = {
        {0, "pop", "modern_pop", "Modern Pop", StyleFamily::Pop, StyleCategory::Pop},
        {4, "pop-ballad", "ballad", "Ballad", StyleFamily::Pop, StyleCategory::Pop},
        {5, "rock", "classic_rock", "Classic Rock", StyleFamily::Rock, StyleCategory::Rock},
        {17, "blues-rock", "blues_rock", "Blues Rock", StyleFamily::Rock,
         StyleCategory::BluesAndSoul},
        {21, "jazz", "swing", "Swing", StyleFamily::Jazz, StyleCategory::Jazz},
        {24, "jazz-fusion", "jazz_fusion", "Jazz Fusion", StyleFamily::Funk, StyleCategory::Jazz},
        {30, "contemporary-rnb", "contemporary_rn_b", "Contemporary R&B", StyleFamily::Pop,
         StyleCategory::HipHopAndRnB},
        {35, "drum-and-bass", "drum_and_bass", "Drum & Bass", StyleFamily::Pop,
         StyleCategory::Electronic},
        {44, "ska", "ska", "Ska", StyleFamily::Punk, StyleCategory::LatinAndReggae},
        {53, "world", "world", "World", StyleFamily::Jazz, StyleCategory::CinematicAndTraditional},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(style_kind_id(kind(row.kind)), row.id);
        EXPECT_EQ(style_kind_serialization_name(kind(row.kind)), row.serialization);
        EXPECT_EQ(style_display_name(kind(row.kind), "en"), row.english);
        EXPECT_EQ(style_kind_family(kind(row.kind)), row.family);
        EXPECT_EQ(style_kind_category(kind(row.kind)), row.category);
        // Reading the id back would fail if an earlier kind shared it, since the lookup can return
        // just one kind.
        EXPECT_EQ(style_kind_from_id(row.id), kind(row.kind));
    }
}

TEST(StyleCatalog, EveryKindHasItsTextsAndRoundTripsItsNames) {
    std::set<std::string> ids, names;
    // Indexed by category value without a bounds check, so a kind's category must lie below
    // kStyleCategoryCount.
    std::vector<int> per_category(kStyleCategoryCount, 0);
    for (int k = 0; k < static_cast<int>(kStyleKindCount); ++k) {
        SCOPED_TRACE(k);
        ids.insert(std::string(style_kind_id(kind(k))));
        names.insert(std::string(style_kind_serialization_name(kind(k))));
        // parse_style_kind takes the serialized name; the id has its own lookup,
        // style_kind_from_id.
        EXPECT_EQ(parse_style_kind(style_kind_serialization_name(kind(k))), kind(k));
        for (const char* locale : {"en", "zh-CN"}) {
            EXPECT_FALSE(style_display_name(kind(k), locale).empty());
            EXPECT_FALSE(style_description(kind(k), locale).empty());
        }
        ++per_category[static_cast<std::size_t>(style_kind_category(kind(k)))];
    }
    // A set drops duplicates, so a size equal to the number of kinds proves that no two kinds
    // share an id; the next check does the same for serialized names.
    EXPECT_EQ(ids.size(), kStyleKindCount);
    EXPECT_EQ(names.size(), kStyleKindCount);
    // The built-in kinds use only the modern grouping (no Blues, Funk, Country
    // or Other styles).
    const std::vector<int> expected = {6, 5, 6, 0, 0, 5, 0, 5, 5, 6, 5, 6, 5, 0};
    // Positions are category values: 0 is Rock, 3 is Blues and 13 is Other styles. The entries add
    // up to 54, so moving a kind to another category changes two of them.
    EXPECT_EQ(per_category, expected);
}

TEST(StyleCatalog, KindOutsideTheTableHasNoTexts) {
    // Lookups outside the table return an empty result and do not fail, both for the NoStyle
    // enumerator and for an arbitrary number. Category is the exception, as it falls back to
    // OtherStyles.
    EXPECT_EQ(style_kind_id(StyleKind::NoStyle), "");
    EXPECT_EQ(style_display_name(kind(200), "zh"), "");
    EXPECT_EQ(style_kind_category(StyleKind::NoStyle), StyleCategory::OtherStyles);
    EXPECT_TRUE(catalog_guitar_pattern(StyleKind::NoStyle).empty());
    // DeriveFromFamily is an instruction to work out the category from the id, so it has no name
    // to display.
    EXPECT_EQ(style_category_name(StyleCategory::DeriveFromFamily, "en"), "");
}

TEST(StyleCatalog, ParseStyleKindIsExact) {
    EXPECT_EQ(parse_style_kind("classic_rock"), StyleKind::ClassicRock);
    // Each entry breaks exactness in its own way: an id in place of the serialized name, different
    // case, a trailing space, and empty text.
    for (const char* refused : {"rock", "Classic_Rock", "classic_rock ", ""}) {
        const auto parsed = parse_style_kind(refused);
        // Stops the test if parsing succeeds, because error() may only be read from a failed
        // result.
        ASSERT_FALSE(parsed.has_value()) << refused;
        // The error keeps the input untouched, trailing space included, so the message can quote
        // what was given.
        EXPECT_EQ(parsed.error().name, refused);
    }
    const std::string text = parse_style_kind("rock").error().to_string();
    // The message lists the accepted names in kind order, from modern_pop, kind 0, to world, kind
    // 53. Adding a kind at either end changes this text.
    EXPECT_TRUE(
        text.starts_with("unknown variant `rock`, expected one of `modern_pop`, `pop_rock`, "))
        << text;
    EXPECT_TRUE(text.ends_with(", `ambient`, `world`")) << text;
}

TEST(StyleCatalog, LocaleSelectsChineseOnlyForTheZhSubtag) {
    struct Case {
        const char* locale;
        bool chinese;
    };
    // Only the part before the first hyphen counts, compared without regard to case. An underscore
    // does not separate, so zh_CN is one unknown subtag; -zh has an empty first part, and en-zh
    // begins with en.
    const Case cases[] = {
        {"zh", true},     {"ZH-tw", true}, {"zh-CN", true},  {"Zh-Hans-CN", true},
        {"z", false},     {"zho", false},  {"en", false},    {"", false},
        {"zh_CN", false}, {"-zh", false},  {"en-zh", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(is_chinese_locale(c.locale), c.chinese);
        // Any locale not recognized as Chinese, the empty string included, gets English text.
        EXPECT_EQ(style_display_name(StyleKind::Swing, c.locale), c.chinese ? "摇摆" : "Swing");
    }
}

TEST(StyleCatalog, GivenChineseTexts) {
    EXPECT_EQ(style_display_name(StyleKind::ModernPop, "zh"), "现代流行");
    EXPECT_EQ(style_description(StyleKind::ModernPop, "zh"), "切分根音贝斯、八分踩镲与扎实反拍。");
    EXPECT_EQ(style_display_name(StyleKind::SynthPop, "zh"), "合成器流行");
    EXPECT_EQ(style_display_name(StyleKind::ThrashMetal, "zh"), "激流");
    EXPECT_EQ(style_display_name(StyleKind::World, "zh"), "世界音乐");
    // Kinds without a translation repeat the English name.
    for (StyleKind k :
         {StyleKind::Motown, StyleKind::BoomBap, StyleKind::Trap, StyleKind::ModernHipHop,
          StyleKind::ContemporaryRnB, StyleKind::NeoSoul, StyleKind::House, StyleKind::Techno,
          StyleKind::Trance, StyleKind::DrumAndBass, StyleKind::Downtempo, StyleKind::Synthwave,
          StyleKind::Americana, StyleKind::Reggae, StyleKind::Ska, StyleKind::BossaNova,
          StyleKind::Samba, StyleKind::Salsa, StyleKind::LatinPop}) {
        // Two empty names would also compare equal; the test over every kind rules that out by
        // requiring non-empty texts in both languages.
        EXPECT_EQ(style_display_name(k, "zh-CN"), style_display_name(k, "en"));
    }
    EXPECT_EQ(style_description(StyleKind::World, "en"),
              "3+3+2 bass groups with interlocking toms; bass/percussion only.");
}

TEST(StyleCatalog, CategoryNames) {
    struct Row {
        int value;
        const char* english;
        const char* chinese;
    };
    // Blues at 3 and Blues & Soul at 7 are separate categories with separate names, since the
    // older grouping remains nameable beside the modern one.
    const Row rows[] = {
        {0, "Rock", "摇滚"},
        {3, "Blues", "布鲁斯"},
        {7, "Blues & Soul", "蓝调/灵魂"},
        {8, "Hip-Hop & R&B", "Hip-Hop & R&B"},
        {11, "Latin & Reggae", "拉丁/加勒比"},
        {12, "Cinematic & Traditional", "影视/传统"},
        {13, "Other styles", "其他风格"},
    };
    for (const Row& row : rows) {
        const auto category = static_cast<StyleCategory>(row.value);
        EXPECT_EQ(style_category_name(category, "en-US"), row.english);
        EXPECT_EQ(style_category_name(category, "zh-Hans"), row.chinese);
    }
}

TEST(StyleCatalog, Families) {
    EXPECT_EQ(family_from_id("rock"), StyleFamily::Rock);
    EXPECT_EQ(family_from_id("punk"), StyleFamily::Punk);
    EXPECT_EQ(family_from_id("jazz"), StyleFamily::Jazz);
    // Family ids are matched whole and with case: Rock is refused, and jazz-two-feel is not
    // accepted for starting with jazz.
    EXPECT_EQ(family_from_id("Rock"), std::nullopt);
    EXPECT_EQ(family_from_id("jazz-two-feel"), std::nullopt);
    for (std::size_t f = 0; f < kStyleFamilyCount; ++f) {
        const auto family = static_cast<StyleFamily>(f);
        EXPECT_EQ(family_from_id(style_family_id(family)), family);
    }
    EXPECT_EQ(style_family_display_name(StyleFamily::Indie, "zh"), "独立");
    EXPECT_EQ(style_family_display_name(StyleFamily::Alternative, "en"), "Alternative");
}

TEST(StyleCatalog, GuitarPatterns) {
    using Bytes = std::vector<std::uint8_t>;
    // Copies the returned bytes into a vector, which compares by length and content and which
    // gtest can print on failure.
    auto bytes = [](StyleKind k) {
        const auto span = catalog_guitar_pattern(k);
        return Bytes(span.begin(), span.end());
    };
    EXPECT_EQ(bytes(StyleKind::ModernPop), (Bytes{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(bytes(StyleKind::SynthPop), (Bytes{0, 1, 1, 3, 0, 0, 0, 0, 0, 3, 5}));
    // This pattern and the next differ in their last byte alone, 2 against 1, so a comparison of
    // length or prefix would not tell them apart.
    EXPECT_EQ(bytes(StyleKind::HeavyMetal), (Bytes{0, 1, 1, 3, 0, 0, 0, 0, 0, 3, 0, 2}));
    EXPECT_EQ(bytes(StyleKind::ThrashMetal), (Bytes{0, 1, 1, 3, 0, 0, 0, 0, 0, 3, 0, 1}));
    EXPECT_EQ(bytes(StyleKind::Soul), (Bytes{0, 1}));
    EXPECT_EQ(bytes(StyleKind::Salsa), (Bytes{1, 1, 1, 1, 0}));
    EXPECT_EQ(bytes(StyleKind::World), (Bytes{0, 1, 1, 3, 0, 0}));
    std::size_t total = 0;
    for (std::size_t k = 0; k < kStyleKindCount; ++k)
        total += bytes(kind(static_cast<int>(k))).size();
    // Guards the kinds not spelled out above. The seven patterns shown hold 54 of the 283 bytes,
    // so one byte added or lost elsewhere changes the sum; a changed value does not.
    EXPECT_EQ(total, 283u);
}

TEST(BassPatternCatalog, RowsAndFallback) {
    const BassPatternRow& funk = bass_pattern_row(BassPattern::funk_octave_ghost);
    EXPECT_EQ(funk.id, "funk_octave_ghost");
    EXPECT_EQ(funk.display_name, "Funk Octave Ghost");
    EXPECT_EQ(funk.preferred_tempo_bpm, 104.0f);
    EXPECT_EQ(funk.grid, 96u);
    EXPECT_EQ(funk.level, 1.0f);
    EXPECT_EQ(funk.swing, 0.04f);
    EXPECT_EQ(funk.count, 4);
    EXPECT_EQ(funk.final_byte, 14);

    const BassPatternRow& metal = bass_pattern_row(BassPattern::metal_low_pedal);
    // The tuning preset belongs to the pattern row: this one asks for five strings, while the
    // neutral row keeps the standard four.
    EXPECT_EQ(metal.tuning_preset, kFiveStringTuning);
    EXPECT_EQ(metal.level, 1.05f);
    // The display name is stored, not built from the id: country_two_beat is shown as Country
    // Root-Fifth.
    EXPECT_EQ(bass_pattern_row(BassPattern::country_two_beat).display_name, "Country Root-Fifth");
    EXPECT_EQ(bass_pattern_row(BassPattern::jazz_walking).grid, 256u);

    // Values without a row share one neutral row, so the lookup has something to return for any
    // byte. Its preferred tempo is nullopt, so callers must test for a tempo before reading it.
    for (int value : {8, 54, 255}) {
        const BassPatternRow& row = bass_pattern_row(static_cast<BassPattern>(value));
        EXPECT_EQ(row.id, "neutral");
        EXPECT_EQ(row.preferred_tempo_bpm, std::nullopt);
        EXPECT_EQ(row.grid, 32u);
        EXPECT_EQ(row.level, 0.85f);
        EXPECT_EQ(row.swing, 0.0f);
        EXPECT_EQ(row.tuning_preset, kStandardFourStringTuning);
        EXPECT_EQ(row.count, 1);
        EXPECT_EQ(row.final_byte, 12);
    }
}

}  // namespace
}  // namespace arranger
