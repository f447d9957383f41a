/*
 * Runs the CJK font search against real folders and then checks the fonts that the kit registers
 * with the toolkit. The search cases write small fake fonts below one temporary root and compare
 * the bytes that come back with the bytes written, so fonts in one case need different contents to
 * show which file won. The later cases install fonts into a harness context and read back its
 * definitions, styles and glyph sources. The two Japanese caption cases need a Noto Sans CJK
 * collection installed on the machine, and the last case calls the process-wide lookup from
 * several threads.
 */
#include "gui/text/fonts.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/context.hpp"
#include "gui/style.hpp"
#include "gui/testing.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"
#include "temp_testing/temp_folder.hpp"
#include "vidid/fonts.hpp"

namespace {

namespace fs = std::filesystem;
using vidid::FontBytes;

// The tag overwrites the head of a buffer filled with 0x5A, so the result has a font's signature
// and no tables behind it. With "OTTO" and the default size that is 4 tag bytes and 60 filler
// bytes. A size shorter than the tag cuts the tag off.
FontBytes fake_font(std::string_view tag, std::size_t size = 64) {
    FontBytes bytes(size, 0x5A);
    for (std::size_t i = 0; i < tag.size() && i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(tag[i]);
    return bytes;
}

// The buffer starts at brotli's worst-case size for this input. `size` goes in as that capacity
// and comes out as the bytes really written, so without the resize the result would end in zeros,
// which the search treats as damage.
FontBytes compress(const FontBytes& input) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()));
    std::size_t size = out.size();
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                      input.data(), &size, out.data()));
    out.resize(size);
    return out;
}

class FontSearch : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps GoogleTest from running the body, so no case writes below a
    // root that was not created.
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }
    // Creates the folder and sets the mode of each level by hand, because create_directories
    // follows the umask: under 0002 the folders would be 0775, a mode the search skips. The path
    // must lie below the root, since the loop ends only at the root's parent.
    fs::path dir(const std::string& relative) {
        const fs::path path = root_ / relative;
        fs::create_directories(path);
        // Every folder from the root down is private to this user.
        for (fs::path p = path; p != root_.parent_path(); p = p.parent_path()) {
            ::chmod(p.c_str(), 0755);
        }
        return path;
    }
    // Creates the folders on the way, replaces any earlier file of the same name and gives it mode
    // 0644. Cases rely on the replacing to swap a good file for a damaged one between two
    // searches.
    fs::path write(const std::string& relative, const FontBytes& bytes) {
        const fs::path path = root_ / relative;
        dir(path.parent_path().lexically_relative(root_).string());
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // whole content is on disk before any search reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ::chmod(path.c_str(), 0644);
        return path;
    }
    // Creates the start folder as well, so a case can start from a folder in which it wrote
    // nothing. The empty second list keeps fonts installed on the machine out of the result.
    FontBytes search(const std::string& start) {
        const std::vector<fs::path> starts = {dir(start)};
        return vidid::locate_cjk_font(starts, {});
    }
    temp_testing::TempFolder folder_{"vidid-fonts"};
    // Bound to what `folder_.path()` returns, so `folder_` has to stay declared first: members are
    // initialised in the order of their declaration.
    const fs::path& root_ = folder_.path();
};

// Nothing lies below opt/x/bin itself, so the match comes from its parent opt/x. Comparing with
// the uncompressed bytes also shows that the search returns decompressed data.
TEST_F(FontSearch, ProgramFindsSharedFontsOneLevelUp) {
    const FontBytes font = fake_font("OTTO");
    write("opt/x/share/tarsel-software/fonts/NotoSansCJKsc-Regular.otf.br", compress(font));
    EXPECT_EQ(search("opt/x/bin"), font);
}

// The start folder's parent is Contents, and the file lies in its Resources/fonts subfolder. Here
// the plain file is found without a compressed one beside it.
TEST_F(FontSearch, PlugInFindsBundleResources) {
    const FontBytes font = fake_font("ttcf");
    write("p.vst3/Contents/Resources/fonts/NotoSansCJKsc-Regular.otf", font);
    EXPECT_EQ(search("p.vst3/Contents/x86_64-linux"), font);
}

// Both files lie in one folder and differ in their first bytes, which tells which one was read.
// The compressed name is tried first, and a stream that does not decode lets the search go on to
// the plain file.
TEST_F(FontSearch, CompressedFileWinsUnlessCorrupt) {
    const FontBytes packed = fake_font("true");
    // The length is given because the literal starts with a zero byte: built from the pointer
    // alone, the view would be empty and the font would have no signature.
    const FontBytes plain = fake_font(std::string_view("\x00\x01\x00\x00", 4));
    write("app/fonts/NotoSansCJKsc-Regular.otf", plain);
    const fs::path br = write("app/fonts/NotoSansCJKsc-Regular.otf.br", compress(packed));
    EXPECT_EQ(search("app"), packed);
    FontBytes corrupt = compress(packed);
    // Half a stream ends before its final block, so the decoder can never report completion.
    corrupt.resize(corrupt.size() / 2);
    write("app/fonts/NotoSansCJKsc-Regular.otf.br", corrupt);
    EXPECT_EQ(search("app"), plain);
    // Trailing bytes after a whole stream are damage too.
    FontBytes trailing = compress(packed);
    trailing.push_back(0);
    write("app/fonts/NotoSansCJKsc-Regular.otf.br", trailing);
    EXPECT_EQ(search("app"), plain);
    (void)br;
}

// All three files are valid, so only the order decides. In the start folder resources/fonts comes
// before fonts, and both come before anything one level up.
TEST_F(FontSearch, NearerFolderAndEarlierSubfolderWin) {
    const FontBytes near = fake_font("OTTOnear");
    const FontBytes far = fake_font("OTTOfar");
    const FontBytes upper = fake_font("OTTOupper");
    write("a/b/c/fonts/NotoSansCJKsc-Regular.otf", near);
    write("a/b/c/resources/fonts/NotoSansCJKsc-Regular.otf", upper);
    write("a/b/fonts/NotoSansCJKsc-Regular.otf", far);
    EXPECT_EQ(search("a/b/c"), upper);
    // Six levels: the start folder and five above it, no more.
    write("x/fonts/NotoSansCJKsc-Regular.otf", far);
    // The levels are 5, 4, 3, 2, 1 and x, so x is the sixth and last. Starting one folder deeper
    // makes x the seventh, out of reach.
    EXPECT_EQ(search("x/1/2/3/4/5"), far);
    EXPECT_TRUE(search("x/1/2/3/4/5/6").empty());
}

// Name, place and permissions are all right and 16 bytes is above the 12-byte minimum, so only the
// first four bytes can cause the refusal.
TEST_F(FontSearch, PictureIsNotAFont) {
    FontBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    write("app/fonts/NotoSansCJKsc-Regular.otf", png);
    EXPECT_TRUE(search("app").empty());
}

// Each refusal stands between two successful searches, which shows that the mode alone made the
// difference. Both the folder and the file itself are checked.
TEST_F(FontSearch, WritableByOthersIsSkipped) {
    const FontBytes font = fake_font("OTTO");
    const fs::path file = write("app/fonts/NotoSansCJKsc-Regular.otf", font);
    EXPECT_EQ(search("app"), font);
    // 0775 adds write access for the group, 0757 for others, 0777 for both; each one is enough for
    // a refusal. A failure prints the mode in decimal, so 0775 shows as 509.
    for (const mode_t mode : {0777, 0775, 0757}) {
        ::chmod(file.parent_path().c_str(), mode);
        EXPECT_TRUE(search("app").empty()) << mode;
        ::chmod(file.parent_path().c_str(), 0755);
    }
    ::chmod(file.c_str(), 0666);
    // The folder is back at 0755 here, so the refusal comes from the file's own mode.
    EXPECT_TRUE(search("app").empty());
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(search("app"), font);
    // The second argument is the folder the file must lie below. Modes are fine in both calls;
    // this one fails because the file is not under "elsewhere".
    EXPECT_FALSE(vidid::is_trusted_font_path(file, root_ / "elsewhere"));
    EXPECT_TRUE(vidid::is_trusted_font_path(file, root_ / "app"));
}

// The limit has to hold for the content and not just for the file on disk: 65 MiB of almost
// nothing but one repeated byte compresses to a tiny file, which must be refused all the same.
TEST_F(FontSearch, OversizedFilesAreSkipped) {
    FontBytes big = fake_font("OTTO", (std::size_t{65} << 20));
    const fs::path plain = write("a/fonts/NotoSansCJKsc-Regular.otf", big);
    EXPECT_EQ(vidid::read_font_file(plain), std::nullopt);
    EXPECT_TRUE(search("a").empty());
    const fs::path packed = write("b/fonts/NotoSansCJKsc-Regular.otf.br", compress(big));
    EXPECT_EQ(vidid::read_font_file(packed), std::nullopt);
    // Just at the limit is accepted, and the decompressed buffer grows past
    // its first 16 MiB.
    big.resize(vidid::kMaxFontFileBytes);
    // Overwrites the file `packed` names, so the read below sees the shorter content. The resize
    // cut only the tail, and the signature at the front is still there.
    write("b/fonts/NotoSansCJKsc-Regular.otf.br", compress(big));
    const auto read = vidid::read_font_file(packed);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), vidid::kMaxFontFileBytes);
}

// The same start and system lists are searched twice. Only the local file written in between
// changes the answer, from the system font to the local one.
TEST_F(FontSearch, SystemFilesComeLast) {
    const FontBytes system = fake_font("ttcf");
    const fs::path file = write("usr/NotoSansCJK-Regular.ttc", system);
    const std::vector<fs::path> starts = {dir("app")};
    // The missing first entry shows that a file which cannot be read does not end the walk through
    // the system list.
    const std::vector<fs::path> systems = {root_ / "missing.ttc", file};
    EXPECT_EQ(vidid::locate_cjk_font(starts, systems), system);
    const FontBytes local = fake_font("OTTO");
    write("app/fonts/NotoSansCJKsc-Regular.otf", local);
    EXPECT_EQ(vidid::locate_cjk_font(starts, systems), local);
}

// Four tags are accepted, compared byte for byte, so "otto" fails. A font needs at least 12 bytes:
// "OTTO" passes with 12 and fails with 11. The web font wrapper "wOFF" is refused at any length
// tried here.
TEST(FontFiles, Signatures) {
    const auto sig = [](std::string_view head, std::size_t size) {
        return vidid::has_font_signature(fake_font(head, size));
    };
    EXPECT_TRUE(sig(std::string_view("\x00\x01\x00\x00", 4), 12));
    EXPECT_TRUE(sig("OTTO", 12));
    EXPECT_TRUE(sig("true", 12));
    EXPECT_TRUE(sig("ttcf", 40));
    EXPECT_FALSE(sig("OTTO", 11));
    EXPECT_FALSE(sig("otto", 64));
    EXPECT_FALSE(sig(std::string_view("\x00\x01\x00\x01", 4), 64));
    EXPECT_FALSE(sig("wOFF", 64));
}

TEST(FontFiles, StartDirectoriesOnce) {
    using Dirs = std::vector<fs::path>;
    // The first argument is already a folder, while the second is a program whose parent folder is
    // taken. Both give /opt/x/bin here, and it is listed once.
    EXPECT_EQ(vidid::cjk_start_directories(fs::path("/opt/x/bin"), fs::path("/opt/x/bin/program")),
              Dirs{"/opt/x/bin"});
    // For a plug-in inside a host the two differ: the module's folder comes first, then the host
    // program's.
    EXPECT_EQ(vidid::cjk_start_directories(fs::path("/p/Contents/x86_64-linux"),
                                           fs::path("/usr/bin/host")),
              (Dirs{"/p/Contents/x86_64-linux", "/usr/bin"}));
    EXPECT_EQ(vidid::cjk_start_directories(std::nullopt, fs::path("/usr/bin/host")),
              Dirs{"/usr/bin"});
    // A bare file name has an empty parent path, which must not become a start folder.
    EXPECT_EQ(vidid::cjk_start_directories(fs::path("/m"), fs::path("program")), Dirs{"/m"});
    EXPECT_EQ(vidid::cjk_start_directories(std::nullopt, std::nullopt), Dirs{});
    // The candidates of one start folder: four subfolders, compressed first,
    // up to the file system's root.
    const std::vector<fs::path> starts = {"/opt/x/bin"};
    const auto candidates = vidid::cjk_candidates(starts);
    // Four levels times four subfolders times two names gives 32. The index is level * 8 +
    // subfolder * 2, plus 1 for the plain file.
    ASSERT_EQ(candidates.size(), 4u * 8u);  // /opt/x/bin, /opt/x, /opt and /
    EXPECT_EQ(candidates[0].file,
              "/opt/x/bin/share/tarsel-software/fonts/NotoSansCJKsc-Regular.otf.br");
    EXPECT_EQ(candidates[1].file,
              "/opt/x/bin/share/tarsel-software/fonts/NotoSansCJKsc-Regular.otf");
    // 7 = 0 * 8 + 3 * 2 + 1: still the start folder, its last subfolder, the plain file. Index 8
    // is then the first candidate one level up.
    EXPECT_EQ(candidates[7].file, "/opt/x/bin/fonts/NotoSansCJKsc-Regular.otf");
    EXPECT_EQ(candidates[8].file,
              "/opt/x/share/tarsel-software/fonts/NotoSansCJKsc-Regular.otf.br");
    // The level is the folder climbed to, and not the one that holds the file.
    EXPECT_EQ(candidates[8].level, "/opt/x");
    EXPECT_EQ(candidates.back().file, "/fonts/NotoSansCJKsc-Regular.otf");
}

TEST(FontFiles, ModuleDirectoryIsTheProgramsFolder) {
    const auto dir = vidid::module_directory();
    ASSERT_TRUE(dir.has_value());
    // Compares the file system entries and not the spelling, so a path that reaches the folder
    // through a link passes too.
    EXPECT_TRUE(fs::equivalent(*dir, fs::read_symlink("/proc/self/exe").parent_path()));
}

}  // namespace

namespace {

using gui::FontFamily;
using gui::TextStyle;

// Installs the fallback alone, without the rest of the kit's fonts. The two kit families must
// exist afterwards even so, with the fallback as their last entry, so that it serves only
// characters which the fonts before it lack.
TEST(KitFonts, JapaneseCaptionTakesCjkGlyphsFromTheFallback) {
    // Debian's Noto Sans CJK collection stands in for the located font.
    const auto bytes =
        vidid::read_font_file("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    ASSERT_TRUE(bytes.has_value());
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    vidid::install_cjk_fallback(ctx, *bytes);
    const gui::FontDefinitions defs = gui::font_definitions(ctx);
    for (const FontFamily& family :
         {FontFamily::proportional(), FontFamily::monospace(), FontFamily::named("vidid-button"),
          FontFamily::named("vidid-emphasis")}) {
        ASSERT_TRUE(defs.families.contains(family));
        EXPECT_EQ(defs.families.at(family).back(), "vidid-cjk");
    }
    // A collection file holds several faces, and the index picks one; 0 is the first.
    EXPECT_EQ(defs.font_data.at("vidid-cjk").index, 0u);
    EXPECT_EQ(defs.font_data.at("vidid-cjk").tweak.hinting, false);
    EXPECT_TRUE(defs.font_data.at("vidid-cjk").variations.empty());
    h.run([](gui::Context&) {});
    // "閉じる" with Latin letters: kana and kanji from the fallback, Latin from
    // the font in front of it.
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::proportional(), U'閉'), "vidid-cjk");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::proportional(), U'じ'), "vidid-cjk");
    EXPECT_NE(gui::glyph_source(ctx, FontFamily::proportional(), U'A'), "vidid-cjk");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::monospace(), U'る'), "vidid-cjk");
}

// With no bytes to register, the families must stay as they were: a family naming a font without
// data would be left with a dangling entry.
TEST(KitFonts, NoCjkFontRegistersNothing) {
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    const gui::FontDefinitions before = gui::font_definitions(ctx);
    vidid::install_cjk_fallback(ctx, {});
    const gui::FontDefinitions after = gui::font_definitions(ctx);
    EXPECT_FALSE(after.font_data.contains("vidid-cjk"));
    EXPECT_EQ(after.families, before.families);
}

// Checks that only the families of existing styles change. A style missing from one theme stays
// missing there, sizes are kept, and Body stays proportional.
TEST(KitFonts, TextStyleFamiliesAndUiFont) {
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    // The light style lacks a Button style: it is not added.
    auto light = std::make_shared<gui::Style>(*gui::style_of(ctx, gui::Theme::Light));
    // The edit is made on a copy, which then replaces the light style; the dark one keeps its
    // Button style for comparison.
    light->text_styles.erase(TextStyle::Button);
    gui::set_style_of(ctx, gui::Theme::Light, light);
    // Read before the families are set, so that the later check can show the size was left alone.
    const float heading_size =
        gui::style_of(ctx, gui::Theme::Dark)->text_styles.at(TextStyle::Heading).size;

    vidid::set_kit_text_style_families(ctx);
    const auto dark = gui::style_of(ctx, gui::Theme::Dark);
    EXPECT_EQ(dark->text_styles.at(TextStyle::Button).family, FontFamily::named("vidid-button"));
    EXPECT_EQ(dark->text_styles.at(TextStyle::Heading).family, FontFamily::named("vidid-emphasis"));
    EXPECT_EQ(dark->text_styles.at(TextStyle::Heading).size, heading_size);
    EXPECT_EQ(dark->text_styles.at(TextStyle::Body).family, FontFamily::proportional());
    const auto lit = gui::style_of(ctx, gui::Theme::Light);
    EXPECT_FALSE(lit->text_styles.contains(TextStyle::Button));
    EXPECT_EQ(lit->text_styles.at(TextStyle::Heading).family, FontFamily::named("vidid-emphasis"));

    // The steps build on each other, since each edit stays in this Ui. The family comes from
    // Heading, without it from Body, without both it is proportional, and an override font goes
    // before them all. The size is the argument each time.
    h.run([](gui::Context& c) {
        gui::Ui ui = gui::Ui::root(c);
        EXPECT_EQ(vidid::ui_font_id(ui, 13.0f),
                  (gui::FontId{13.0f, FontFamily::named("vidid-emphasis")}));
        ui.style_mut().text_styles.erase(TextStyle::Heading);
        ui.style_mut().text_styles[TextStyle::Body].family = FontFamily::named("body");
        EXPECT_EQ(vidid::ui_font_id(ui, 12.0f), (gui::FontId{12.0f, FontFamily::named("body")}));
        ui.style_mut().text_styles.erase(TextStyle::Body);
        EXPECT_EQ(vidid::ui_font_id(ui, 11.0f), (gui::FontId{11.0f, FontFamily::proportional()}));
        ui.style_mut().override_font_id = gui::FontId{30.0f, FontFamily::monospace()};
        // The override asks for 30 points, but only its family is taken: the result has 10.
        EXPECT_EQ(vidid::ui_font_id(ui, 10.0f), (gui::FontId{10.0f, FontFamily::monospace()}));
    });
}

// A tie goes to the lighter face: 450 is 50 away from both 400 and 500 and gives 400, while 451
// gives 500. Values outside the range take the nearest end, so -1 gives 400 and 900 gives 600.
// NaN, for which every comparison is false, gives 400.
TEST(KitFonts, InterAtTheNearestWeight) {
    struct Case {
        float asked;
        float instance;
    };
    const Case cases[] = {
        {100.0f, 400.0f}, {400.0f, 400.0f}, {449.0f, 400.0f}, {450.0f, 400.0f},
        {451.0f, 500.0f}, {500.0f, 500.0f}, {550.0f, 500.0f}, {551.0f, 600.0f},
        {600.0f, 600.0f}, {900.0f, 600.0f}, {-1.0f, 400.0f},  {std::nanf(""), 400.0f},
    };
    const auto regular = vidid::inter_font_data(400.0f).bytes();
    const auto medium = vidid::inter_font_data(500.0f).bytes();
    const auto semibold = vidid::inter_font_data(600.0f).bytes();
    // Three distinct embedded CFF faces.
    for (const auto bytes : {regular, medium, semibold}) {
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), 4), "OTTO");
    }
    EXPECT_NE(regular.data(), medium.data());
    EXPECT_NE(medium.data(), semibold.data());
    for (const Case& c : cases) {
        const gui::FontData data = vidid::inter_font_data(c.asked);
        const auto expected = c.instance == 400.0f   ? regular
                              : c.instance == 500.0f ? medium
                                                     : semibold;
        // Compares addresses, so repeated calls must hand out the same embedded bytes and not a
        // copy.
        EXPECT_EQ(data.bytes().data(), expected.data()) << c.asked;
        EXPECT_EQ(data.index, 0u);
        EXPECT_EQ(data.tweak, gui::FontTweak{});
        // Fatal because the two entries are indexed right below.
        ASSERT_EQ(data.variations.size(), 2u);
        EXPECT_EQ(data.variations[0].tag.text(), "wght");
        // The weight axis carries the weight of the chosen face and not the one asked for: asking
        // for 449 gives 400.
        EXPECT_EQ(data.variations[0].value, c.instance) << c.asked;
        EXPECT_EQ(data.variations[1].tag.text(), "opsz");
        EXPECT_EQ(data.variations[1].value, 14.0f);
    }
}

// The order within a family is the order in which glyphs are looked up, so the lists are compared
// whole: Inter or the monospace font first, then the toolkit's own fonts, then CJK.
TEST(KitFonts, InstallRegistersTheKitFamilies) {
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    vidid::install_kit_fonts(ctx);
    const gui::FontDefinitions defs = gui::font_definitions(ctx);
    // Keeps the case valid on a machine without a CJK font, where the expected lists simply end
    // one entry earlier.
    const bool cjk = !vidid::cjk_font_bytes().empty();
    const auto with_cjk = [&](std::vector<std::string> names) {
        if (cjk) names.push_back("vidid-cjk");
        return names;
    };
    EXPECT_EQ(defs.families.at(FontFamily::proportional()),
              with_cjk({"vidid-inter-regular", "DejaVuSans", "NotoSansSymbols2"}));
    EXPECT_EQ(defs.families.at(FontFamily::monospace()),
              with_cjk({"DejaVuSansMono", "NotoSansSymbols2"}));
    EXPECT_EQ(defs.families.at(FontFamily::named("vidid-button")),
              with_cjk({"vidid-inter-button", "vidid-ui-fallback-DejaVuSans",
                        "vidid-ui-fallback-NotoSansSymbols2"}));
    EXPECT_EQ(defs.families.at(FontFamily::named("vidid-emphasis")),
              with_cjk({"vidid-inter-emphasis", "vidid-ui-fallback-DejaVuSans",
                        "vidid-ui-fallback-NotoSansSymbols2"}));
    // Each kit font name stands for one fixed weight: regular 400, button 500, emphasis 600.
    EXPECT_EQ(defs.font_data.at("vidid-inter-regular"), vidid::inter_font_data(400.0f));
    EXPECT_EQ(defs.font_data.at("vidid-inter-button"), vidid::inter_font_data(500.0f));
    EXPECT_EQ(defs.font_data.at("vidid-inter-emphasis"), vidid::inter_font_data(600.0f));
    // The copy is the toolkit's own font, unchanged.
    EXPECT_EQ(defs.font_data.at("vidid-ui-fallback-DejaVuSans"),
              gui::FontDefinitions::default_set().font_data.at("DejaVuSans"));
    for (const gui::Theme theme : {gui::Theme::Dark, gui::Theme::Light}) {
        const auto style = gui::style_of(ctx, theme);
        EXPECT_EQ(style->text_styles.at(TextStyle::Button).family,
                  FontFamily::named("vidid-button"));
        EXPECT_EQ(style->text_styles.at(TextStyle::Heading).family,
                  FontFamily::named("vidid-emphasis"));
    }
}

TEST(KitFonts, JapaneseCaptionTakesLatinFromInterAndKanaFromTheFallback) {
    // Debian's Noto Sans CJK collection (installed with the build's
    // packages) is what the search finds here.
    ASSERT_FALSE(vidid::cjk_font_bytes().empty());
    std::vector<std::string> faults;
    // The reporter keeps a reference to the local `faults`, so it has to be taken out again before
    // this test returns.
    gui::set_fault_reporter([&](std::string_view m) { faults.emplace_back(m); });
    gui::testing::Harness h;
    gui::Context& ctx = h.context();
    vidid::install_kit_fonts(ctx);
    const std::string caption = "設定 Vantorelle ♪";
    std::size_t inked = 0;
    for (int frame = 0; frame < 2; ++frame) {
        h.run([&](gui::Context& c) {
            gui::Ui ui = gui::Ui::root(c);
            const gui::Galley galley =
                gui::layout_single_line(c, caption, vidid::ui_font_id(ui, 14.0f));
            // Inside the lambda a fatal assertion leaves only the lambda. The test goes on, and
            // the reporter is still removed below.
            ASSERT_FALSE(galley.rows.empty());
            // Reset in each frame, so the count checked at the end belongs to the second frame
            // alone.
            inked = 0;
            for (const gui::GalleyGlyph& g : galley.rows[0].glyphs) inked += g.visible ? 1 : 0;
        });
    }
    gui::set_fault_reporter({});
    EXPECT_TRUE(faults.empty());
    // Two kanji, ten Latin letters and one note make 13.
    EXPECT_EQ(inked, 13u);  // every character but the two spaces
    const FontFamily emphasis = FontFamily::named("vidid-emphasis");
    EXPECT_EQ(gui::glyph_source(ctx, emphasis, U'設'), "vidid-cjk");
    EXPECT_EQ(gui::glyph_source(ctx, emphasis, U'定'), "vidid-cjk");
    EXPECT_EQ(gui::glyph_source(ctx, emphasis, U'V'), "vidid-inter-emphasis");
    // Inter is first in this family and is passed over here; the next font in the list has the
    // note, so the CJK font behind it is not reached.
    EXPECT_EQ(gui::glyph_source(ctx, emphasis, U'♪'), "vidid-ui-fallback-DejaVuSans");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("vidid-button"), U'e'),
              "vidid-inter-button");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::proportional(), U'e'), "vidid-inter-regular");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::proportional(), U'じ'), "vidid-cjk");
}

}  // namespace

namespace {

// The four threads race for the first lookup only when this case runs alone. After other cases the
// bytes may already be located, and the threads then just read them.
TEST(CjkFontBytesThreads, LocatedOnceForTheProcess) {
    std::span<const std::uint8_t> seen[4];
    std::vector<std::thread> threads;
    for (auto& out : seen) {
        // Each thread writes its own array element, so no lock is needed. The elements are read
        // only after all threads are joined.
        threads.emplace_back([&out] { out = vidid::cjk_font_bytes(); });
    }
    for (auto& t : threads) t.join();
    for (const auto& bytes : seen) {
        // The same address means one shared buffer and not equal copies. The check also holds when
        // no font was found and the spans are empty.
        EXPECT_EQ(bytes.data(), seen[0].data());
        EXPECT_EQ(bytes.size(), seen[0].size());
    }
    EXPECT_EQ(vidid::cjk_font_bytes().data(), seen[0].data());
    // Found bytes are a font.
    if (!seen[0].empty()) {
        EXPECT_TRUE(vidid::has_font_signature(seen[0]));
    }
}

}  // namespace
