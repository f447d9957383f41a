/*
 * Checks that a VST3 module is loaded once however it is reached, and that its entry and exit
 * calls stay balanced. load_shared_module looks in a ModuleCache for a handle. Beneath the caches,
 * a process-wide registry lets separate caches and plain load_module_file calls share one module.
 * The tests count entries and exits through FakeModuleCounters and compare them with values read
 * at the start, so earlier loads in the process do not matter. The last tests poison the locks to
 * see which lookups are then given up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "../src/bundle/registry_locks.hpp"
#include "fake_module_counters.hpp"
#include "temp_testing/temp_folder.hpp"
#include "vst3_host/bundle/registry.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;
using temp_testing::TempFolder;
using test::fake_bundle;
using test::fake_module;
using test::FakeModuleCounters;

// The exception leaves while the guard is alive, so the lock is released by stack unwinding, and
// that is what poisons the mutex. The guard has to be a named local: a temporary would unlock
// before the throw and poison nothing.
void poison(vst3::PoisonMutex& mutex) {
    try {
        const auto guard = mutex.lock_anyway();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
}

TEST(ModuleLoading, TwoPathsToOneFileShareOneModule) {
    FakeModuleCounters counters("FakeKeys");
    ASSERT_TRUE(counters.ok());
    const int entries = counters.entries();
    TempFolder tmp;
    // The link replaces the bundle directory, not the library, so the path through it differs from
    // the real one although both end at the same file. module_key resolves the link, which is what
    // lets the two loads meet.
    fs::create_symlink(fake_bundle("FakeKeys"), tmp.path() / "Alias.vst3");
    EXPECT_EQ(module_key(tmp.path() / "Alias.vst3/Contents/x86_64-linux/FakeKeys.so"),
              fs::canonical(fake_module("FakeKeys")).native());

    ModuleCache cache;
    const auto real = load_shared_module(cache, fake_bundle("FakeKeys"));
    ASSERT_TRUE(real.has_value()) << real.error().to_string();
    const auto alias = load_shared_module(cache, tmp.path() / "Alias.vst3");
    ASSERT_TRUE(alias.has_value()) << alias.error().to_string();
    EXPECT_EQ(*real, *alias);
    // The module reports the real path even when asked through the handle that was loaded by way
    // of the link.
    EXPECT_EQ(alias->module().module_path(), fake_module("FakeKeys"));
    EXPECT_EQ(counters.entries(), entries + 1);

    // Another cache gets a handle of its own on the same module.
    ModuleCache other;
    const auto again = load_shared_module(other, tmp.path() / "Alias.vst3");
    ASSERT_TRUE(again.has_value());
    // Handles are equal only when they come from the same cache entry, so these two differ
    // although the module and factory behind them are the same objects.
    EXPECT_FALSE(*again == *real);
    EXPECT_EQ(&again->module(), &real->module());
    EXPECT_EQ(again->factory(), real->factory());
    EXPECT_TRUE(real->module().entered());
    EXPECT_EQ(counters.entries(), entries + 1);
}

TEST(ModuleLoading, LastReleaseLeavesAndTheNextLoadEntersAgain) {
    FakeModuleCounters counters("FakeKeys");
    ASSERT_TRUE(counters.ok());
    const int entries = counters.entries();
    const int exits = counters.exits();
    ModuleCache cache;
    {
        // The handles live in a block of their own so that all of them are gone before the exit
        // count is read.
        auto first = load_shared_module(cache, fake_bundle("FakeKeys"));
        ASSERT_TRUE(first.has_value());
        const auto second = load_shared_module(cache, fake_bundle("FakeKeys"));
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(*first, *second);
        EXPECT_EQ(counters.entries(), entries + 1);
        // A plain load of the file while the handle lives finds the same module.
        const auto file = load_module_file(fake_module("FakeKeys"));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->get(), &first->module());
        EXPECT_EQ(counters.exits(), exits);
    }
    // The cache is still alive here, yet the module was left: a cache entry does not keep its
    // module loaded, only handles and module pointers do.
    EXPECT_EQ(counters.exits(), exits + 1);
    const auto later = load_shared_module(cache, fake_bundle("FakeKeys"));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(counters.entries(), entries + 2);
    // The module is entered at this point and held by the last handle. That alone does not count
    // as unpaired.
    EXPECT_EQ(counters.unpaired(), 0);
}

// A module may lack the entry function and still load with a usable factory. Since it was never
// entered, releasing it must not call its exit function either.
TEST(ModuleLoading, ModuleWithoutEntryIsNeverLeft) {
    FakeModuleCounters counters("FakeNoEntry");
    ASSERT_TRUE(counters.ok());
    const int exits = counters.exits();
    ModuleCache cache;
    {
        const auto handle = load_shared_module(cache, fake_bundle("FakeNoEntry"));
        ASSERT_TRUE(handle.has_value()) << handle.error().to_string();
        EXPECT_FALSE(handle->module().entered());
        EXPECT_NE(handle->factory(), nullptr);
    }
    EXPECT_EQ(counters.exits(), exits);
}

TEST(ModuleLoading, RefusedModulesAreClosedAfterLeaving) {
    // The two numbers are how much the counters grow during the failed load, not totals.
    struct Case {
        const char* bundle;
        std::string text;
        int entries;
        int exits;
    };
    // Exit is owed only after a successful entry. FakeRefusing is entered once and answers false,
    // so it is not left. The other two are entered successfully and fail later, at the factory, so
    // each must be left once before it is closed.
    const Case cases[] = {
        {"FakeRefusing",
         "failed to load VST3 library " + fake_module("FakeRefusing").string() +
             ": ModuleEntry returned false",
         1, 0},
        {"FakeNullFactory",
         "VST3 module does not export GetPluginFactory: " + fake_module("FakeNullFactory").string(),
         1, 1},
        {"FakeNoFactory",
         "VST3 module does not export GetPluginFactory: " + fake_module("FakeNoFactory").string(),
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        FakeModuleCounters counters(c.bundle);
        ASSERT_TRUE(counters.ok());
        const int entries = counters.entries();
        const int exits = counters.exits();
        ModuleCache cache;
        const auto handle = load_shared_module(cache, fake_bundle(c.bundle));
        ASSERT_FALSE(handle.has_value());
        EXPECT_EQ(handle.error().to_string(), c.text);
        EXPECT_EQ(counters.entries(), entries + c.entries);
        EXPECT_EQ(counters.exits(), exits + c.exits);
        EXPECT_EQ(counters.unpaired(), 0);
        // A failed load leaves no entry behind, so a later attempt starts afresh.
        EXPECT_TRUE(cache.entries.empty());
    }
}

TEST(ModuleLoading, UnloadableFilesAndMissingBundles) {
    TempFolder tmp;
    // The file sits where the bundle layout expects the library and bears the bundle's name, so it
    // is found and the failure comes from loading it.
    const fs::path text = tmp.write("Broken.vst3/Contents/x86_64-linux/Broken.so", "not a library");
    ModuleCache cache;
    const auto broken = load_shared_module(cache, tmp.path() / "Broken.vst3");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, HostError::Kind::LibraryLoad);
    // The first text is the path that was tried and the second the reason, which is only searched
    // for the file name because its wording belongs to the system loader.
    EXPECT_EQ(broken.error().text, text.string());
    EXPECT_NE(broken.error().text2.find("Broken.so"), std::string::npos) << broken.error().text2;

    const auto missing = load_shared_module(cache, tmp.path() / "Missing.vst3");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(),
              "VST3 bundle not found at " + (tmp.path() / "Missing.vst3").string());
}

TEST(ModuleLoading, UnresolvablePathIsKeyedByItsOwnText) {
    // A path that cannot be resolved is used unchanged; even the . and .. parts stay. Two
    // spellings of one missing file therefore give two keys.
    EXPECT_EQ(module_key("/nonexistent/./a/../Keys.so"), "/nonexistent/./a/../Keys.so");
    EXPECT_EQ(module_key("relative/missing.so"), "relative/missing.so");
    TempFolder tmp;
    const fs::path file = tmp.write("x/Keys.so");
    // Once the file exists, the same kind of detour is resolved away and the key is the canonical
    // path.
    EXPECT_EQ(module_key(tmp.path() / "x" / ".." / "x" / "Keys.so"), fs::canonical(file).native());
}

// A poisoned cache does not make loading fail. It is just neither searched nor filled, so each
// load gets a handle of its own.
TEST(ModuleLoading, PoisonedCacheRecordsNothing) {
    FakeModuleCounters counters("FakeKeys");
    ASSERT_TRUE(counters.ok());
    const int entries = counters.entries();
    ModuleCache cache;
    poison(cache.mutex);
    const auto first = load_shared_module(cache, fake_bundle("FakeKeys"));
    const auto second = load_shared_module(cache, fake_bundle("FakeKeys"));
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(*first == *second);
    EXPECT_EQ(&first->module(), &second->module());  // the registry still shares the module
    EXPECT_EQ(counters.entries(), entries + 1);
    EXPECT_TRUE(cache.entries.empty());
}

// The process-wide locks stay poisoned, so these run in a child process.
TEST(ModuleLoadingDeathTest, PoisonedRegistrySkipsItsLookups) {
    // The child reports its result through the exit code, 0 for the expected outcome. With the
    // registry poisoned, two loads of one file give two different module objects, where they would
    // otherwise share one. _Exit ends the child without running destructors.
    EXPECT_EXIT(
        {
            poison(detail::module_registry_mutex());
            const auto first = load_module_file(fake_module("FakeOne"));
            const auto second = load_module_file(fake_module("FakeOne"));
            const bool ok = first.has_value() && second.has_value() && *first != *second;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Unlike the registry, this table keeps working after a holder failed: both loads succeed and the
// cache still hands out equal handles.
TEST(ModuleLoadingDeathTest, PoisonedLibraryTableIsUsedAllTheSame) {
    EXPECT_EXIT(
        {
            poison(detail::live_library_mutex());
            ModuleCache cache;
            const auto first = load_shared_module(cache, fake_bundle("FakeOne"));
            const auto second = load_shared_module(cache, fake_bundle("FakeOne"));
            const bool ok = first.has_value() && second.has_value() && *first == *second;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vst3_host
