#include "vidid/text/languages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "gui/context.hpp"
#include "gui/id.hpp"
#include "gui/persisted.hpp"

namespace {

using vidid::Language;

TEST(Languages, CodesAndDisplayNames) {
    const std::array<std::string_view, 10> codes = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                    "de", "fr",    "es",      "pt", "ru"};
    const std::array<std::string_view, 10> names = {"English",   "简体中文", "繁體中文", "日本語",
                                                    "한국어",    "Deutsch",  "Français", "Español",
                                                    "Português", "Русский"};
    for (std::uint8_t l = 0; l < 10; ++l) {
        EXPECT_EQ(vidid::language_code(static_cast<Language>(l)), codes[l]);
        EXPECT_EQ(vidid::language_display_name(static_cast<Language>(l)), names[l]);
        // Every code text names its own language.
        EXPECT_EQ(vidid::parse_language_tag(codes[l]), static_cast<Language>(l));
    }
    EXPECT_EQ(vidid::language_code(Language::None), "");
    EXPECT_EQ(vidid::language_display_name(Language::None), "");
    EXPECT_EQ(vidid::language_from_byte(11), Language::None);
}

TEST(Languages, ParseLanguageTag) {
    struct Case {
        std::string_view text;
        Language expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", Language::German},
        {"zh_TW", Language::TraditionalChinese},
        {"zh-Hant-CN", Language::TraditionalChinese},
        {"zh-Hans-HK", Language::SimplifiedChinese},
        {"zh-SG", Language::SimplifiedChinese},
        {"zh-Latn", Language::None},
        {"C.UTF-8", Language::English},
        {"pt_BR", Language::Portuguese},
        {"nl_NL", Language::None},
        {"  POSIX ", Language::English},
        {"c", Language::English},
        {"ca_ES", Language::None},
        {"fr_FR@euro", Language::French},
        {" ja_JP . eucJP", Language::Japanese},
        {"KO", Language::Korean},
        {"ES-419", Language::Spanish},
        {"ru-RU", Language::Russian},
        {"en", Language::English},
        {"zh", Language::SimplifiedChinese},
        {"zh_HK", Language::TraditionalChinese},
        {"zh-mo", Language::TraditionalChinese},
        {"zh-cmn-Hant", Language::TraditionalChinese},
        {"zh-cmn-yue-gan-Hant", Language::TraditionalChinese},
        {"zh-cmn-yue-gan-wuu-Hant", Language::SimplifiedChinese},  // a fourth is looked at
        {"zh-yue", Language::SimplifiedChinese},
        {"zh-Han1", Language::SimplifiedChinese},
        {"zh-419", Language::SimplifiedChinese},
        {"zh-a", Language::SimplifiedChinese},
        {"", Language::None},
        {"   ", Language::None},
        {".UTF-8", Language::None},
        {"de--DE", Language::None},
        {"de-", Language::None},
        {"de-DE-abcdefghi", Language::None},
        {"de-DE-abcdefgh", Language::German},
        {"de-D!", Language::None},
        {"deu", Language::None},
        {"d1", Language::None},
        {"e", Language::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vidid::parse_language_tag(c.text), c.expected) << c.text;
    }
}

struct FakeEnv {
    std::map<std::string, std::string, std::less<>> values;
    vidid::EnvLookup lookup() const {
        return [this](std::string_view name) -> std::optional<std::string> {
            const auto it = values.find(name);
            if (it == values.end()) return std::nullopt;
            return it->second;
        };
    }
};

constexpr std::array<Language, 10> kAll = {Language::English,
                                           Language::SimplifiedChinese,
                                           Language::TraditionalChinese,
                                           Language::Japanese,
                                           Language::Korean,
                                           Language::German,
                                           Language::French,
                                           Language::Spanish,
                                           Language::Portuguese,
                                           Language::Russian};

TEST(Languages, PreferredSystemLanguage) {
    struct Case {
        std::map<std::string, std::string, std::less<>> env;
        std::vector<Language> allowed;
        Language expected;
    };
    const std::vector<Language> all(kAll.begin(), kAll.end());
    const Case cases[] = {
        {{{"LC_MESSAGES", "C"}, {"LANG", "fr_FR.UTF-8"}}, all, Language::English},
        {{{"LANGUAGE", "nl:de"}, {"LANG", "fr_FR.UTF-8"}}, all, Language::German},
        {{{"LANGUAGE", ":nl::"}, {"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, all, Language::Russian},
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}}, all, Language::Japanese},
        {{{"LANGUAGE", "zh_TW.Big5"}}, all, Language::TraditionalChinese},
        {{{"LANGUAGE", "de"}, {"LANG", "es_ES"}}, {Language::Spanish}, Language::Spanish},
        {{{"LANGUAGE", "de:fr"}}, {Language::English}, Language::None},
        {{}, all, Language::None},
        // Cut at the modifier before parsing: "sr@latin" is Serbian, not none.
        {{{"LANGUAGE", "sr@latin:pt"}}, all, Language::Portuguese},
    };
    for (const Case& c : cases) {
        const FakeEnv env{c.env};
        EXPECT_EQ(vidid::preferred_system_language(c.allowed, env.lookup()), c.expected);
    }
}

TEST(Languages, StartLanguage) {
    struct Case {
        std::optional<std::string> selection;
        std::map<std::string, std::string, std::less<>> env;
        Language expected;
    };
    const Case cases[] = {
        {"zh-Hant",
         {{"LANGUAGE", "de"}, {"LC_ALL", "fr_FR"}, {"LANG", "ru_RU"}},
         Language::TraditionalChinese},
        {"xx", {{"LANGUAGE", "de"}}, Language::German},
        {std::nullopt, {{"LC_MESSAGES", "C"}, {"LANG", "fr_FR.UTF-8"}}, Language::English},
        {std::nullopt, {{"LANG", "nl_NL"}}, Language::English},
        {std::nullopt, {{"LANG", "ko_KR.UTF-8"}}, Language::Korean},
    };
    for (const Case& c : cases) {
        gui::Context ctx;
        if (c.selection) {
            gui::insert_persisted(ctx.memory(), gui::Id::from_text("vidid.language.selection"),
                                  *c.selection);
        }
        const FakeEnv env{c.env};
        vidid::init_interface_language(ctx, env.lookup());
        EXPECT_EQ(vidid::active_language(ctx), c.expected);
        // Start never writes the selection; an unparsable one stays in place.
        EXPECT_EQ(vidid::stored_language_selection(ctx), c.selection);
    }
}

TEST(Languages, SelectionAndActiveLanguage) {
    gui::Context ctx;
    EXPECT_EQ(vidid::active_language(ctx), Language::None);
    EXPECT_EQ(vidid::stored_language_selection(ctx), std::nullopt);

    vidid::set_active_language(ctx, Language::French);
    EXPECT_EQ(vidid::active_language(ctx), Language::French);
    EXPECT_EQ(vidid::stored_language_selection(ctx), std::nullopt);

    vidid::select_language(ctx, Language::SimplifiedChinese);
    EXPECT_EQ(vidid::active_language(ctx), Language::SimplifiedChinese);
    EXPECT_EQ(vidid::stored_language_selection(ctx), "zh-CN");
    EXPECT_EQ(ctx.memory().get_temp<std::uint8_t>(gui::Id::from_text("vidid.language.active")),
              std::uint8_t{1});

    // Persisted with the interface state; the active language is not.
    const std::string saved = ctx.memory().persisted_json();
    gui::Context next;
    ASSERT_TRUE(next.memory().load_persisted_json(saved).has_value());
    EXPECT_EQ(vidid::active_language(next), Language::None);
    vidid::init_interface_language(next, FakeEnv{{{"LANG", "de_DE"}}}.lookup());
    EXPECT_EQ(vidid::active_language(next), Language::SimplifiedChinese);

    // None is not a choice: nothing changes.
    vidid::select_language(ctx, Language::None);
    EXPECT_EQ(vidid::stored_language_selection(ctx), "zh-CN");
    EXPECT_EQ(vidid::active_language(ctx), Language::SimplifiedChinese);
}

TEST(Languages, FormatPercent) {
    struct Case {
        Language language;
        std::int64_t value;
        std::string_view expected;
    };
    const Case cases[] = {
        {Language::Portuguese, 5, "5%"},     {Language::German, 5, "5\u00A0%"},
        {Language::French, 42, "42\u00A0%"}, {Language::Spanish, 100, "100\u00A0%"},
        {Language::Russian, 0, "0\u00A0%"},  {Language::English, 42, "42%"},
        {Language::Japanese, -3, "-3%"},     {Language::SimplifiedChinese, 7, "7%"},
        {Language::None, 42, "42%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vidid::format_percent(c.language, c.value), c.expected) << int(c.language);
    }
}

}  // namespace
