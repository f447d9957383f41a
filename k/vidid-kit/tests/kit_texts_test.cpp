#include "vidid/text/kit_texts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace {

using vidid::Language;
using vidid::TextEntry;
using vidid::TextTableRow;

// The window, password, menu and action families in the ten languages, in
// enumeration order.
struct GivenRow {
    std::string_view key;
    std::array<std::string_view, 10> texts;
};

const GivenRow kGiven[] = {
    {"window.close",
     {"Close", "关闭", "關閉", "閉じる", "닫기", "Schließen", "Fermer", "Cerrar", "Fechar",
      "Закрыть"}},
    {"window.minimize",
     {"Minimize", "最小化", "最小化", "最小化", "최소화", "Minimieren", "Réduire", "Minimizar",
      "Minimizar", "Свернуть"}},
    {"window.maximize",
     {"Maximize", "最大化", "最大化", "最大化", "최대화", "Maximieren", "Agrandir", "Maximizar",
      "Maximizar", "Развернуть"}},
    {"window.restore",
     {"Restore", "还原", "還原", "元に戻す", "이전 크기로", "Wiederherstellen", "Restaurer",
      "Restaurar", "Restaurar", "Восстановить"}},
    {"password.show",
     {"Show password", "显示密码", "顯示密碼", "パスワードを表示", "비밀번호 표시",
      "Passwort anzeigen", "Afficher le mot de passe", "Mostrar contraseña", "Mostrar senha",
      "Показать пароль"}},
    {"password.hide",
     {"Hide password", "隐藏密码", "隱藏密碼", "パスワードを隠す", "비밀번호 숨기기",
      "Passwort verbergen", "Masquer le mot de passe", "Ocultar contraseña", "Ocultar senha",
      "Скрыть пароль"}},
    {"action.cancel",
     {"Cancel", "取消", "取消", "キャンセル", "취소", "Abbrechen", "Annuler", "Cancelar",
      "Cancelar", "Отмена"}},
    {"action.save",
     {"Save", "保存", "儲存", "保存", "저장", "Speichern", "Enregistrer", "Guardar", "Salvar",
      "Сохранить"}},
    {"action.apply",
     {"Apply", "应用", "套用", "適用", "적용", "Anwenden", "Appliquer", "Aplicar", "Aplicar",
      "Применить"}},
    {"action.reset",
     {"Reset", "重置", "重設", "リセット", "초기화", "Zurücksetzen", "Réinitialiser", "Restablecer",
      "Redefinir", "Сбросить"}},
    {"action.retry",
     {"Retry", "重试", "重試", "再試行", "다시 시도", "Erneut versuchen", "Réessayer", "Reintentar",
      "Tentar novamente", "Повторить"}},
    {"action.copy",
     {"Copy", "复制", "複製", "コピー", "복사", "Kopieren", "Copier", "Copiar", "Copiar",
      "Копировать"}},
    {"action.paste",
     {"Paste", "粘贴", "貼上", "ペースト", "붙여넣기", "Einfügen", "Coller", "Pegar", "Colar",
      "Вставить"}},
    {"menu.file",
     {"File", "文件", "檔案", "ファイル", "파일", "Datei", "Fichier", "Archivo", "Arquivo",
      "Файл"}},
    {"menu.edit",
     {"Edit", "编辑", "編輯", "編集", "편집", "Bearbeiten", "Édition", "Edición", "Editar",
      "Правка"}},
    {"menu.help",
     {"Help", "帮助", "說明", "ヘルプ", "도움말", "Hilfe", "Aide", "Ayuda", "Ajuda", "Справка"}},
    {"menu.play",
     {"Play", "播放", "播放", "再生", "재생", "Wiedergabe", "Lecture", "Reproducción", "Reprodução",
      "Воспроизведение"}},
    {"action.open",
     {"Open…", "打开…", "開啟…", "開く…", "열기…", "Öffnen…", "Ouvrir…", "Abrir…", "Abrir…",
      "Открыть…"}},
    {"action.quit",
     {"Quit", "退出", "結束", "終了", "종료", "Beenden", "Quitter", "Salir", "Sair", "Выход"}},
    {"action.choose_file",
     {"Choose a file", "选择文件", "選擇檔案", "ファイルを選択", "파일 선택", "Datei auswählen",
      "Choisir un fichier", "Elegir archivo", "Escolher arquivo", "Выбрать файл"}},
    {"action.start_empty",
     {"Start empty", "从空白开始", "從空白開始", "空の状態で開始", "빈 상태로 시작",
      "Leer beginnen", "Commencer à vide", "Empezar en blanco", "Começar em branco",
      "Начать без файла"}},
    {"action.undo",
     {"Undo", "撤销", "復原", "取り消す", "실행 취소", "Rückgängig", "Annuler", "Deshacer",
      "Desfazer", "Отменить"}},
    {"action.redo",
     {"Redo", "重做", "重做", "やり直す", "다시 실행", "Wiederholen", "Rétablir", "Rehacer",
      "Refazer", "Повторить"}},
    {"action.cut",
     {"Cut", "剪切", "剪下", "切り取り", "잘라내기", "Ausschneiden", "Couper", "Cortar", "Recortar",
      "Вырезать"}},
    {"action.duplicate",
     {"Duplicate", "创建副本", "製作副本", "複製", "복제", "Duplizieren", "Dupliquer", "Duplicar",
      "Duplicar", "Дублировать"}},
};

constexpr std::string_view kKeysInOrder[] = {
    "window.close",
    "window.minimize",
    "window.maximize",
    "window.restore",
    "search.placeholder",
    "select.custom",
    "select.prompt",
    "select.empty",
    "search.clear",
    "password.show",
    "password.hide",
    "value.decrease",
    "value.increase",
    "value.edit_hint",
    "page.previous",
    "page.next",
    "page.summary",
    "page.empty",
    "notification.dismiss",
    "gain.input",
    "gain.output",
    "waveform.preview",
    "action.cancel",
    "action.save",
    "action.apply",
    "action.reset",
    "appearance.light",
    "appearance.dark",
    "appearance.system",
    "density.compact",
    "density.comfortable",
    "language.label",
    "action.retry",
    "action.copy",
    "action.paste",
    "bar.prompt",
    "bar.empty",
    "bar.go",
    "bar.pass",
    "search.result.one",
    "search.result.other",
    "command.search",
    "command.empty",
    "command.navigate",
    "command.run",
    "command.count.one",
    "command.count.few",
    "command.count.many",
    "command.count.other",
    "keyboard.escape",
    "zoom.in",
    "zoom.out",
    "keyboard.space",
    "keyboard.enter",
    "table.row",
    "sparkline.label",
    "sparkline.summary",
    "settings.title",
    "settings.open",
    "appearance.label",
    "appearance.system_hint",
    "menu.file",
    "menu.edit",
    "menu.help",
    "menu.play",
    "action.open",
    "action.quit",
    "settings.remembered",
    "settings.save_failed",
    "settings.preferences",
    "action.choose_file",
    "action.start_empty",
    "action.undo",
    "action.redo",
    "action.cut",
    "action.duplicate",
    "about.title",
    "about.version",
    "about.notices",
    "transport.pause",
    "transport.stop",
    "transport.replay",
    "roll.select",
    "roll.draw",
    "roll.snap",
    "roll.fit",
    "roll.beats",
    "roll.time",
    "roll.velocity",
    "transport.play",
    "transport.listen",
    "transport.cancel_start",
    "transport.starting",
    "transport.rewind",
    "transport.space",
    "edit.keep",
    "edit.save_continue",
    "edit.discard",
    "edit.finishing",
    "edit.wait_save",
    "file.all",
    "roll.tools",
    "roll.snap_hint",
    "roll.zoom_out",
    "roll.zoom_in",
    "roll.reset_zoom",
    "roll.frame",
    "roll.shorter",
    "roll.taller",
    "roll.view_hint",
    "roll.draw_hint",
    "roll.select_hint",
    "roll.edit_hint",
    "roll.pan",
    "roll.show_beats",
    "roll.show_time",
    "roll.cue",
    "roll.show_velocity",
    "roll.hide_velocity",
    "roll.off",
    "roll.qtrip",
    "roll.etrip",
    "roll.strip",
};
TEST(KitTexts, EnglishTableListsEveryKeyInOrder) {
    const auto english = vidid::kit_text_table().english;
    ASSERT_EQ(english.size(), std::size(kKeysInOrder));
    ASSERT_EQ(english.size(), 123u);
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_EQ(english[i].key, kKeysInOrder[i]) << i;
        EXPECT_FALSE(english[i].text.empty()) << english[i].key;
    }
}

TEST(KitTexts, OtherTablesHoldTheGivenKeysInTableOrder) {
    const auto rows = vidid::kit_text_table().rows;
    ASSERT_EQ(rows.size(), 9u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].language, static_cast<Language>(r + 1));
        ASSERT_EQ(rows[r].entries.size(), std::size(kGiven));
        for (std::size_t i = 0; i < std::size(kGiven); ++i) {
            EXPECT_EQ(rows[r].entries[i].key, kGiven[i].key);
            EXPECT_EQ(rows[r].entries[i].text, kGiven[i].texts[r + 1]) << kGiven[i].key;
        }
    }
}

TEST(KitTexts, GivenTextsInEveryLanguage) {
    for (const GivenRow& row : kGiven) {
        for (std::uint8_t l = 0; l < 10; ++l) {
            EXPECT_EQ(vidid::kit_text(static_cast<Language>(l), row.key), row.texts[l])
                << row.key << " " << int(l);
        }
    }
}

TEST(KitTexts, PlaceholdersAreTheNamedOnes) {
    const std::set<std::string> allowed = {"count",  "product", "start", "end", "total",  "pass",
                                           "number", "latest",  "min",   "max", "version"};
    const std::regex placeholder(R"(\{([^}]*)\})");
    for (const TextEntry& entry : vidid::kit_text_table().english) {
        const std::string text(entry.text);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
             it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(allowed.contains((*it)[1].str())) << entry.key << ": " << text;
        }
    }
    EXPECT_EQ(vidid::kit_text(Language::German, "page.summary"), "{start}–{end} of {total}");
    EXPECT_EQ(vidid::kit_text(Language::English, "about.title"), "About {product}");
}

TEST(KitTexts, FallsBackToEnglishThenToTheKey) {
    EXPECT_EQ(vidid::kit_text(Language::None, "window.close"), "Close");
    EXPECT_EQ(vidid::kit_text(static_cast<Language>(200), "menu.help"), "Help");
    EXPECT_EQ(vidid::kit_text(Language::Japanese, "zoom.in"), "Zoom in");
    EXPECT_EQ(vidid::kit_text(Language::Russian, "no.such.key"), "no.such.key");
    // Keys compare byte for byte: a prefix or another case is not a hit.
    EXPECT_EQ(vidid::kit_text(Language::French, "window.clos"), "window.clos");
    EXPECT_EQ(vidid::kit_text(Language::French, "Window.close"), "Window.close");
    // The key that comes back is the caller's own.
    const std::string key = "missing.key";
    EXPECT_EQ(vidid::kit_text(Language::German, key).data(), key.data());
}

constexpr TextEntry kBase[] = {{"greeting", "Hello"}, {"farewell", "Bye"}, {"only.base", "Base"}};
constexpr TextEntry kGermanA[] = {{"greeting", "Hallo"}};
constexpr TextEntry kGermanB[] = {{"greeting", "Servus"}, {"farewell", "Tschüss"}};
constexpr TextEntry kEnglishOverride[] = {{"greeting", "Howdy"}};
constexpr TextTableRow kOverrides[] = {
    {kEnglishOverride, Language::English},
    {kGermanA, Language::German},
    {kGermanB, Language::German},
};

TEST(TextCatalog, LookupRule) {
    struct Case {
        Language active;
        std::string_view key;
        std::string_view expected;
    };
    const Case cases[] = {
        {Language::German, "greeting", "Hallo"},
        // Only the first table of the language is searched.
        {Language::German, "farewell", "Bye"},
        {Language::German, "only.base", "Base"},
        {Language::German, "absent", "absent"},
        // English never looks at the override tables, even one tagged English.
        {Language::English, "greeting", "Hello"},
        {Language::French, "greeting", "Hello"},
        {Language::None, "greeting", "Hello"},
    };
    for (const Case& c : cases) {
        const vidid::TextCatalog catalog{kBase, kOverrides, c.active};
        EXPECT_EQ(vidid::lookup_text(catalog, c.key), c.expected) << int(c.active) << " " << c.key;
    }
}

TEST(TextCatalog, FindEntryTakesTheFirstExactKey) {
    constexpr TextEntry table[] = {{"a", "first"}, {"ab", "long"}, {"a", "second"}};
    EXPECT_EQ(vidid::find_catalog_entry(table, "a"), "first");
    EXPECT_EQ(vidid::find_catalog_entry(table, "ab"), "long");
    EXPECT_EQ(vidid::find_catalog_entry(table, "abc"), std::nullopt);
    EXPECT_EQ(vidid::find_catalog_entry(table, ""), std::nullopt);
    EXPECT_EQ(vidid::find_catalog_entry({}, "a"), std::nullopt);
}

}  // namespace
