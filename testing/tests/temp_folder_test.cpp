// Temporary folders of tests honour TMPDIR and go with their contents.
#include "temp_testing/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "x11_testing/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

TEST(TempFolder, LivesUnderTmpdirAndGoesWithItsContents) {
    const temp_testing::TempFolder outer("outer");
    ASSERT_TRUE(outer.ok());
    // Declared outside the block so the path can still be checked once the inner folder is gone.
    fs::path made;
    {
        const x11_testing::ScopedEnv tmpdir("TMPDIR", outer.path().c_str());
        EXPECT_EQ(temp_testing::temp_root(), outer.path());
        // Destroyed before the variable is restored, though removal uses the stored path and does
        // not read TMPDIR again.
        const temp_testing::TempFolder inner("inner");
        ASSERT_TRUE(inner.ok());
        made = inner.path();
        EXPECT_EQ(made.parent_path(), outer.path());
        EXPECT_EQ(made.filename().string().rfind("inner-", 0), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: full access for the owner,
        // none for others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Neither "a" nor "a/b" exists yet, so this also covers the creation of parent folders and
        // the removal of a nested tree.
        inner.write("a/b/file.txt", "bytes");
        EXPECT_TRUE(fs::is_regular_file(made / "a/b/file.txt"));
    }
    EXPECT_FALSE(fs::exists(made));
    // Not an absolute path: the system's folder.
    for (const char* value : {"", "relative/dir"}) {
        const x11_testing::ScopedEnv tmpdir("TMPDIR", value);
        EXPECT_EQ(temp_testing::temp_root(), fs::path("/tmp"));
    }
}

}  // namespace
