// A golden is rewritten only on purpose, and never by CI.
#include "golden/golden.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_testing/temp_folder.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The golden files live under a private source root for these cases.
struct GoldenRoot {
    // The folder comes first because the variable is set from its path; destruction runs in
    // reverse, so the variable is restored before the folder is removed.
    temp_testing::TempFolder folder{"golden-test"};
    x11_testing::ScopedEnv root{"VANTORELLE_SOURCE_DIR", folder.path().c_str()};
};

TEST(Golden, RegeneratingUnderCiFailsAndWritesNothing) {
    const GoldenRoot root;
    const fs::path file = root.folder.write("golden/kept.txt", "stored\n");
    struct Case {
        const char* ci;
        const char* golden;
        bool passes;
        std::string message;  // empty: not checked
        std::string stored;   // the file afterwards
    };
    // Only CI equal to "true" refuses, so the last row, with CI set to "1", regenerates. In the
    // second row nothing asks for regeneration: "actual" is compared with "stored", the check
    // fails and the file stays.
    const Case cases[] = {
        {"true", "1", false, "golden files are not rewritten under CI", "stored\n"},
        {"true", nullptr, false, "", "stored\n"},  // compares: differs
        {nullptr, "1", true, "", "actual\n"},      // regenerates
        {"false", "1", true, "", "actual\n"},
        {"1", "1", true, "", "actual\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("CI=") + (c.ci ? c.ci : "(unset)") +
                     " VANTORELLE_GOLDEN=" + (c.golden ? c.golden : "(unset)"));
        // Rows that regenerate leave "actual" behind, so each row starts from the stored text
        // again.
        root.folder.write("golden/kept.txt", "stored\n");
        const x11_testing::ScopedEnv ci("CI", c.ci);
        const x11_testing::ScopedEnv golden("VANTORELLE_GOLDEN", c.golden);
        const ::testing::AssertionResult result = golden::matches("golden/kept.txt", "actual\n");
        EXPECT_EQ(static_cast<bool>(result), c.passes);
        if (!c.message.empty()) {
            EXPECT_EQ(std::string(result.message()), c.message);
        }
        EXPECT_EQ(read(file), c.stored);
    }
    // A missing golden is not created under CI either.
    const x11_testing::ScopedEnv ci("CI", "true");
    const x11_testing::ScopedEnv golden("VANTORELLE_GOLDEN", "1");
    // The refusal comes before the path is even resolved, so neither the missing-file message nor
    // a write is reached.
    EXPECT_FALSE(golden::matches("golden/new.txt", "x"));
    EXPECT_FALSE(fs::exists(root.folder / "golden/new.txt"));
}

}  // namespace
