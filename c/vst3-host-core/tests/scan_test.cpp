// The bundle scan over real folder trees with links, probing fake bundles
// through the probe program.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "probe_support.hpp"
#include "vst3_host/bundle/scanner.hpp"
#include "x11_testing/xvfb.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;

// Walks from depth 0 and sorts what it finds, because a directory lists its entries in no fixed
// order. The walk tests therefore pin which paths are found, not the order in which
// collect_bundle_candidates appends them.
std::vector<fs::path> candidates_of(const fs::path& root) {
    std::vector<fs::path> out;
    collect_bundle_candidates(root, 0, out);
    std::sort(out.begin(), out.end());
    return out;
}

class BundleWalk : public ::testing::Test {
  protected:
    temp_testing::TempFolder temp;
    // Declared after temp, since members are initialised in declaration order and this one calls
    // temp.path().
    const fs::path& root = temp.path();
};

TEST_F(BundleWalk, BundlesDownToFourFolderLevels) {
    temp.folder("a/b/c/d/Keys.vst3");
    // Five folders lie between the root and this bundle, one more than the walk goes down, so it
    // must be missing from the result.
    temp.folder("a/b/c/d/e/Deep.vst3");
    temp.folder("Top.VST3/Contents/Inner.vst3");  // a bundle is never entered
    temp.folder("plain/folder");
    temp.write("notes.txt", "x");
    // Paths compare by character code, so "Top.VST3" sorts before "a/...". Its upper-case ending
    // also shows that the bundle suffix is matched without regard to case.
    EXPECT_EQ(candidates_of(root),
              (std::vector<fs::path>{root / "Top.VST3", root / "a/b/c/d/Keys.vst3"}));
}

TEST_F(BundleWalk, LooseModulesOnlyDirectlyInTheRoot) {
    temp.write("Loose.so", "x");
    temp.write("Other.vst3", "x");  // a file named like a bundle is a module
    temp.write("sub/Deeper.so", "x");
    EXPECT_EQ(candidates_of(root), (std::vector<fs::path>{root / "Loose.so", root / "Other.vst3"}));
}

TEST_F(BundleWalk, ARootThatIsABundleOrAModuleIsItsOwnCandidate) {
    const fs::path bundle = temp.folder("Keys.vst3/Contents/x86_64-linux");
    temp.folder("Keys.vst3/Contents/Nested.vst3");
    EXPECT_EQ(candidates_of(root / "Keys.vst3"), (std::vector<fs::path>{root / "Keys.vst3"}));
    const fs::path module = temp.write("m/Lone.so", "x");
    EXPECT_EQ(candidates_of(module), (std::vector<fs::path>{module}));
    // A root that does not exist gives an empty list and no exception, so callers may pass search
    // roots without checking them first.
    EXPECT_EQ(candidates_of(root / "missing"), (std::vector<fs::path>{}));
}

TEST_F(BundleWalk, AFolderNamedDotVst3IsWalkedAndLinksAreFollowed) {
    // A folder whose whole name is ".vst3" has to count as a place to look in, not as a bundle.
    // The per-user search root has exactly this name, and nothing below it would be found
    // otherwise.
    temp.folder(".vst3/Synth.vst3");
    temp.folder("real/Linked.vst3");
    fs::create_directory_symlink(root / "real", root / ".vst3/link");
    // A cycle ends at the depth bound.
    fs::create_directory_symlink(root / ".vst3", root / ".vst3/loop");
    // The name would qualify as a loose module directly in the root, but the link has no target,
    // so it must not become a candidate.
    fs::create_symlink(root / "nowhere", root / ".vst3/dangling.so");
    // The loop link makes the same bundles reachable under several paths, and the walk keeps each
    // path. The checks therefore count single paths instead of comparing the whole list.
    const auto found = candidates_of(root / ".vst3");
    EXPECT_EQ(std::count(found.begin(), found.end(), root / ".vst3/Synth.vst3"), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), root / ".vst3/link/Linked.vst3"), 1);
    EXPECT_EQ(
        std::count(found.begin(), found.end(), root / ".vst3/loop/loop/loop/loop/link/Linked.vst3"),
        0);
    // Three loops and one link are four folders, the deepest level at which a bundle is still
    // found. The path checked just before has four loops and one link, five folders, and is cut
    // off.
    EXPECT_EQ(
        std::count(found.begin(), found.end(), root / ".vst3/loop/loop/loop/link/Linked.vst3"), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), root / ".vst3/dangling.so"), 0);
}

TEST(SearchRoots, DefaultsInOrder) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // HOME comes back on every way out of the test, a failed assertion too.
    const x11_testing::ScopedEnv home("HOME", "/home/player");
    EXPECT_EQ(default_vst3_search_roots(),
              (std::vector<fs::path>{"/home/player/.vst3", "/usr/local/lib/vst3", "/usr/lib/vst3",
                                     program.parent_path() / "plugins"}));

    // Empty or unset: the user database's home folder, when it has one.
    const passwd* entry = getpwuid(getuid());
    // Both rounds change HOME while the guard above is alive, so the original value still returns
    // at the end. An empty value must be handled like a missing one, or the first root would
    // become a path without a home folder.
    for (const bool set : {true, false}) {
        SCOPED_TRACE(set ? "empty" : "unset");
        if (set) {
            setenv("HOME", "", 1);
        } else {
            unsetenv("HOME");
        }
        const auto roots = default_vst3_search_roots();
        if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
            // The count is asserted before roots[0] is read. Without a home folder the user root
            // is dropped, which leaves three entries, with the plugin folder beside the program
            // still last.
            ASSERT_EQ(roots.size(), 4u);
            EXPECT_EQ(roots[0], fs::path(entry->pw_dir) / ".vst3");
        } else {
            ASSERT_EQ(roots.size(), 3u);
        }
        EXPECT_EQ(roots.back(), program.parent_path() / "plugins");
    }
}

TEST(SearchRoots, ProgramPluginPathBesideTheProgram) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // The first parent_path drops the program's file name and the second its folder. A program at
    // /opt/bin/tool therefore looks in /opt/lib/app/plugins/Keys.vst3.
    EXPECT_EQ(program_plugin_path("app", "Keys"),
              program.parent_path().parent_path() / "lib" / "app" / "plugins" / "Keys.vst3");
}

// ------------------------------------------------------------------- scans

std::string class_settings(const std::string& uid, const std::string& name) {
    // Doubled braces are fmt's escape for a literal brace. The uid and name go in unescaped, so
    // they must not hold quotes or backslashes, or the JSON breaks.
    return fmt::format(R"({{"classes":[{{"uid":"{}","name":"{}"}}]}})", uid, name);
}

class BundleScanThreads : public ::testing::Test {
  protected:
    void SetUp() override { test::prepare_for_children(); }

    ScanOutcome scan(const std::vector<fs::path>& roots) {
        return scan_vst3_bundles(roots, test::probe_child_settings(std::chrono::seconds(5)));
    }

    // Keeps the outcome's own order, so comparing the result also checks how the scan sorted the
    // classes.
    static std::vector<std::string> names(const ScanOutcome& outcome) {
        std::vector<std::string> out;
        for (const auto& cls : outcome.classes) {
            out.push_back(cls.name);
        }
        return out;
    }

    temp_testing::TempFolder temp;
};

// The ids differ because classes with the same uid are merged into one, which would hide entries
// from the sorting tests.
const std::string kUidA = "0a000000000000000000000000000000";
const std::string kUidB = "0b000000000000000000000000000000";
const std::string kUidC = "0c000000000000000000000000000000";

TEST_F(BundleScanThreads, NothingToScan) {
    EXPECT_EQ(scan({}), ScanOutcome{});
    // Neither a missing root nor an empty one counts as a failure; the outcome equals a default
    // one, without classes or failure lines.
    EXPECT_EQ(scan({temp.path() / "missing", temp.path()}), ScanOutcome{});
}

TEST_F(BundleScanThreads, NamesSortCaseBlindAndStable) {
    const fs::path one = temp.folder("one");
    test::fake_bundle_copy(one, "B1", class_settings(kUidA, "beta"));
    test::fake_bundle_copy(one, "B2", class_settings(kUidB, "Alpha"));
    test::fake_bundle_copy(one, "B3", class_settings(kUidC, "alpha"));
    // "Alpha" and "alpha" tie when case is ignored, so the order in which B2 and B3 were found
    // decides. "beta" comes from the first bundle and must still move to the end.
    const auto first = scan({one});
    EXPECT_EQ(names(first), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    EXPECT_TRUE(first.failures.empty());

    // Found the other way round, the tie keeps that order.
    const fs::path two = temp.folder("two");
    test::fake_bundle_copy(two, "B1", class_settings(kUidC, "alpha"));
    test::fake_bundle_copy(two, "B2", class_settings(kUidB, "Alpha"));
    test::fake_bundle_copy(two, "B3", class_settings(kUidA, "\xc3\x89ta"));  // Éta after all
    test::fake_bundle_copy(two, "B4", class_settings("0d000000000000000000000000000000", "Zed"));
    // The accented name starts with byte 0xC3 in UTF-8, which is above every ASCII letter, so it
    // lands after "Zed".
    EXPECT_EQ(names(scan({two})),
              (std::vector<std::string>{"alpha", "Alpha", "Zed", "\xc3\x89ta"}));
}

TEST_F(BundleScanThreads, TheFirstBundleToReportAClassWins) {
    test::fake_bundle_copy(temp.path(), "A", class_settings(kUidA, "First"));
    test::fake_bundle_copy(temp.path(), "B", class_settings(kUidA, "Second"));
    const auto outcome = scan({temp.path()});
    ASSERT_EQ(outcome.classes.size(), 1u);
    EXPECT_EQ(outcome.classes[0].name, "First");
    EXPECT_EQ(outcome.classes[0].bundle, temp.path() / "A.vst3");
}

TEST_F(BundleScanThreads, EarlierRootsComeFirstAndEachBundleIsProbedOnce) {
    const fs::path later = temp.folder("later");
    const fs::path earlier = temp.folder("earlier");
    test::fake_bundle_copy(later, "A", class_settings(kUidA, "Later"));
    // By file name alone A.vst3 would come before Z.vst3. Expecting the name "Earlier" shows that
    // the order of the roots given to scan decides first.
    test::fake_bundle_copy(earlier, "Z", class_settings(kUidA, "Earlier"));
    // The same failing bundle through a link (found first) and its real path.
    const fs::path broken = earlier / "x" / "Broken.vst3";
    test::fake_bundle_copy(earlier / "x", "Broken",
                           R"({"crash_in_get_class_info":true,"level":1})");
    fs::create_directory_symlink(broken, earlier / "Alias.vst3");
    const auto outcome = scan({earlier, later});
    ASSERT_EQ(outcome.classes.size(), 1u);
    EXPECT_EQ(outcome.classes[0].name, "Earlier");
    // One failure line for two paths shows that the link and its target count as one bundle,
    // reported under the path found first. The crash ends the probe process only, so the scan
    // still returns the good class.
    EXPECT_EQ(outcome.failures,
              (std::vector<std::string>{(earlier / "Alias.vst3").string() +
                                        ": VST3 scanner exited with signal: 11 (SIGSEGV)"}));
}

TEST_F(BundleScanThreads, AFailedLoadIsAFailureLineAndTheScanGoesOn) {
    temp.write("Broken.vst3/Contents/x86_64-linux/Broken.so", "not a library");
    test::fake_bundle_copy(temp.path(), "Good", class_settings(kUidB, "Good"));
    const auto outcome = scan({temp.path()});
    EXPECT_EQ(names(outcome), (std::vector<std::string>{"Good"}));
    ASSERT_EQ(outcome.failures.size(), 1u);
    const std::string prefix =
        (temp.path() / "Broken.vst3").string() +
        ": VST3 factory inspection failed: failed to load VST3 library " +
        (temp.path() / "Broken.vst3/Contents/x86_64-linux/Broken.so").string();
    // Only the beginning is compared, which leaves the wording after the module path open.
    EXPECT_TRUE(outcome.failures[0].starts_with(prefix)) << outcome.failures[0];
}

TEST_F(BundleScanThreads, ARootThatIsABundleIsScanned) {
    const fs::path bundle =
        test::fake_bundle_copy(temp.path(), "Only", class_settings(kUidC, "Only"));
    const auto outcome = scan({bundle});
    ASSERT_EQ(outcome.classes.size(), 1u);
    EXPECT_EQ(outcome.classes[0].bundle, bundle);
    EXPECT_EQ(outcome.classes[0].module, bundle / "Contents/x86_64-linux/Only.so");
}

}  // namespace
}  // namespace vst3_host
