/*
 * Checks where the interface state is stored and how it survives a trip to disk and back. The path
 * tests hand the environment values to state_file_path as arguments, so they touch neither the
 * real environment nor the disk. The file tests save a gui::Memory with an optional window
 * geometry, load it into a memory and look at the restored flag, the geometry and the persisted
 * JSON. A rejected file must leave the memory empty instead of keeping what it held before, which
 * is why some tests seed a stale value first.
 */
#include "window/state_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/memory.hpp"
#include "gui/persisted.hpp"
#include "temp_testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using window::state_file_path;

class StateFolder : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }
    // SetUp does not create the "app" folder. Tests that need it call write(), while the
    // round-trip test leaves it to save_state to create.
    fs::path file() const { return dir_ / "app" / "interface-state.json"; }
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test loads the file.
        std::ofstream(file(), std::ios::binary) << text;
    }
    temp_testing::TempFolder folder_{"window-state"};
    // Refers into folder_, so it has to be declared after it: members are initialised in
    // declaration order.
    const fs::path& dir_ = folder_.path();
};

TEST(StatePath, DataHomeWhenAbsoluteElseHome) {
    struct Case {
        std::optional<std::string_view> xdg, home;
        const char* expected;
    };
    // An absolute first value wins. A relative, empty or absent one falls back to .local/share
    // under the home folder, so "data" with "/home/u" gives a path below /home/u.
    const Case cases[] = {
        {"/data", "/home/u", "/data/Vantorelle/interface-state.json"},
        {"data", "/home/u", "/home/u/.local/share/Vantorelle/interface-state.json"},
        {"", "/home/u", "/home/u/.local/share/Vantorelle/interface-state.json"},
        {std::nullopt, "/home/u", "/home/u/.local/share/Vantorelle/interface-state.json"},
    };
    for (const Case& c : cases) {
        const auto path = state_file_path("Vantorelle", c.xdg, c.home);
        ASSERT_TRUE(path.has_value()) << c.expected;
        EXPECT_EQ(path->string(), c.expected);
    }
}

TEST(StatePath, Errors) {
    const auto no_folder = state_file_path("Vantorelle", "rel", "also-rel");
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error().to_string(),
              "no folder for the interface state: neither XDG_DATA_HOME nor HOME is an absolute "
              "path");
    EXPECT_FALSE(state_file_path("Vantorelle", std::nullopt, std::nullopt).has_value());
    // The name becomes a single path component, so empty names, dot names and names containing a
    // slash are refused even though both folders are usable.
    for (const char* name : {"", ".", "..", "a/b", "../x"}) {
        const auto bad = state_file_path(name, "/data", "/home/u");
        ASSERT_FALSE(bad.has_value()) << name;
        EXPECT_EQ(bad.error().to_string(),
                  std::string("application name cannot name a folder: ") + name);
    }
}

TEST_F(StateFolder, MemoryAndGeometrySurviveASaveAndLoad) {
    gui::Memory memory;
    gui::insert_persisted(memory, gui::Id::from_text("language"), std::string("de"));
    // The negative y and the set maximized flag make sure that sign and state are kept too.
    const window::WindowGeometry geometry{12, -30, 1080, 694, true};
    ASSERT_TRUE(window::save_state(file(), memory, geometry).has_value());

    gui::Memory restored;
    const auto loaded = window::load_state(file(), restored);
    EXPECT_TRUE(loaded.restored);
    ASSERT_TRUE(loaded.geometry.has_value());
    EXPECT_EQ(*loaded.geometry, geometry);
    EXPECT_EQ(gui::get_persisted<std::string>(restored, gui::Id::from_text("language")), "de");
    // No temporary file stays behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(StateFolder, SaveReplacesAnOlderFile) {
    // This text is not a valid state document, so a successful load below proves that the save
    // replaced it.
    write("old");
    gui::Memory memory;
    ASSERT_TRUE(window::save_state(file(), memory, std::nullopt).has_value());
    gui::Memory restored;
    const auto loaded = window::load_state(file(), restored);
    EXPECT_TRUE(loaded.restored);
    EXPECT_FALSE(loaded.geometry.has_value());
}

TEST_F(StateFolder, SaveIntoAnUnwritablePlaceFails) {
    // Creates a regular file at file(), which the save below then treats as a parent folder.
    write("");
    gui::Memory memory;
    // The folder would have to be created where a file is.
    const auto result = window::save_state(file() / "inner.json", memory, std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().to_string().starts_with(
        "cannot write the interface state: " + (file() / "inner.json").string() + ": "))
        << result.error().to_string();
}

TEST_F(StateFolder, BadFilesStartEmpty) {
    // Compared character by character with persisted_json() below, so the key order and the lack
    // of spaces matter.
    const std::string good_memory = R"({"values":[],"version":1})";
    const std::string geometry = R"({"x":1,"y":2,"width":3,"height":4,"maximized":false})";
    // Covers empty and cut-off text, a wrong top-level type, another version, absent memory, a
    // malformed entry, and windows with zero width, an x one above the 32-bit maximum of
    // 2147483647, or absent fields. A bad window rejects the whole document, even when its memory
    // part is good.
    const std::string cases[] = {
        "",
        "{",
        "[]",
        R"({"version":2,"memory":)" + good_memory + "}",
        R"({"version":1})",
        R"({"version":1,"memory":{"version":1,"values":[{"id":"zz"}]}})",
        R"({"version":1,"memory":)" + good_memory +
            R"(,"window":{"x":1,"y":2,"width":0,"height":4,"maximized":false}})",
        R"({"version":1,"memory":)" + good_memory +
            R"(,"window":{"x":2147483648,"y":2,"width":3,"height":4,"maximized":false}})",
        R"({"version":1,"memory":)" + good_memory + R"(,"window":{"x":1,"y":2,"width":3}})",
        // Valid, but over 1 MiB.
        R"({"version":1,"memory":)" + good_memory + R"(,"window":)" + geometry + "}" +
            std::string(window::kMaxStateFileBytes, ' '),
    };
    for (const std::string& text : cases) {
        write(text);
        gui::Memory memory;
        // Without this entry, a load that failed but forgot to clear the memory would go
        // unnoticed.
        gui::insert_persisted(memory, gui::Id::from_text("stale"), 1);
        const auto loaded = window::load_state(file(), memory);
        EXPECT_FALSE(loaded.restored) << text.substr(0, 120);
        EXPECT_FALSE(loaded.geometry.has_value());
        EXPECT_EQ(memory.persisted_json(), good_memory) << text.substr(0, 120);
    }
    // The same document at exactly the limit is read.
    const std::string ok =
        R"({"version":1,"memory":)" + good_memory + R"(,"window":)" + geometry + "}";
    // Trailing spaces are legal JSON, so padding by the limit minus ok.size() reaches the limit
    // exactly without changing the content.
    write(ok + std::string(window::kMaxStateFileBytes - ok.size(), ' '));
    gui::Memory memory;
    const auto loaded = window::load_state(file(), memory);
    EXPECT_TRUE(loaded.restored);
    ASSERT_TRUE(loaded.geometry.has_value());
    EXPECT_EQ(*loaded.geometry, (window::WindowGeometry{1, 2, 3, 4, false}));
}

// Containers nested n deep in the file (the document being the first), as
// a persisted value of n - 4 nested arrays.
std::string nested_state(std::size_t levels) {
    // The four fixed levels are the document, "memory", the "values" array and its entry, so
    // levels = 6 yields "[[]]". Levels below 4 would wrap around, as the type is unsigned.
    const std::size_t arrays = levels - 4;
    return R"({"version":1,"memory":{"values":[{"id":"00000000000000ff","type":"t","value":)" +
           std::string(arrays, '[') + std::string(arrays, ']') + R"(}],"version":1}})";
}

TEST_F(StateFolder, NestingStopsAtItsLimit) {
    // Shared by all the loads in this test, so the rejected files must also clear what the
    // accepted one put here.
    gui::Memory memory;
    write(nested_state(window::kMaxStateNesting));
    EXPECT_TRUE(window::load_state(file(), memory).restored);
    // One level more, or the deepest file that fits the size limit (whose
    // values would overflow the stack when written back), start empty.
    const std::size_t deepest = (window::kMaxStateFileBytes - 200) / 2;
    for (const std::size_t levels : {window::kMaxStateNesting + 1, deepest}) {
        write(nested_state(levels));
        EXPECT_FALSE(window::load_state(file(), memory).restored) << levels;
        EXPECT_EQ(memory.persisted_json(), R"({"values":[],"version":1})");
    }
}

TEST_F(StateFolder, MissingOrUnreadableFileStartsEmpty) {
    gui::Memory memory;
    gui::insert_persisted(memory, gui::Id::from_text("stale"), 1);
    // Nothing has been written yet, so neither the file nor its parent folder exists.
    EXPECT_FALSE(window::load_state(file(), memory).restored);
    EXPECT_EQ(memory.persisted_json(), R"({"values":[],"version":1})");
    // A folder where the file should be.
    fs::create_directories(file());
    EXPECT_FALSE(window::load_state(file(), memory).restored);
}

}  // namespace
