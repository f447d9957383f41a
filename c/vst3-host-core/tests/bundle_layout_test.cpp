/*
 * Checks how a VST3 bundle is recognised on disk, how its module file is found and how its product
 * ID is read. Each test builds a small tree in a temporary folder, often with decoys that look
 * right by name but have the wrong file type. Failure takes two forms: a bundle without a module
 * gives an error naming its path, while an unusable identity file just gives no product.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "temp_testing/temp_folder.hpp"
#include "vst3_host/bundle/scanner.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;
using temp_testing::TempFolder;

TEST(BundleLayout, BundlesAndModulesAreKnownByTheirExtensionInAnyCase) {
    TempFolder tmp;
    // With an empty path the joined names below would be relative and would be looked up in the
    // working directory.
    ASSERT_FALSE(tmp.path().empty());
    tmp.folder("Keys.VST3");
    tmp.folder("lower.vst3");
    tmp.folder(".vst3");
    tmp.folder("Plain");
    tmp.folder("folder.so");
    tmp.write("keys.SO");
    tmp.write("loose.Vst3");
    tmp.write("notes.txt");
    tmp.write("so");
    fs::create_symlink(tmp.path() / "Keys.VST3", tmp.path() / "Linked.vst3");
    fs::create_symlink(tmp.path() / "keys.SO", tmp.path() / "linked.so");
    fs::create_symlink(tmp.path() / "missing.so", tmp.path() / "dangling.so");
    struct Case {
        const char* name;
        bool bundle;
        bool module;
    };
    // File type decides along with the extension: a .vst3 directory is a bundle, a regular .vst3
    // file is a module, and a directory named folder.so is neither. Links count as what they point
    // to, so the dangling one is nothing. The names ".vst3" and "so" have no extension at all, as
    // a leading dot starts a file name.
    const Case cases[] = {
        {"Keys.VST3", true, false},    {"lower.vst3", true, false}, {".vst3", false, false},
        {"Plain", false, false},       {"folder.so", false, false}, {"keys.SO", false, true},
        {"loose.Vst3", false, true},   {"notes.txt", false, false}, {"so", false, false},
        {"Linked.vst3", true, false},  {"linked.so", false, true},  {"dangling.so", false, false},
        {"absent.vst3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_bundle_directory(tmp.path() / c.name), c.bundle);
        EXPECT_EQ(is_module_file(tmp.path() / c.name), c.module);
    }
    // A trailing slash leaves the path's last component empty, so its extension must be taken from
    // the component before it.
    EXPECT_TRUE(is_bundle_directory(tmp.path().string() + "/Keys.VST3/"));
}

TEST(BundleLayout, ModuleIsNamedAfterTheBundle) {
    TempFolder tmp;
    const fs::path bundle = tmp.folder("Keys.VST3");
    // A second module in the same folder must not be picked: the file sharing the bundle's stem
    // wins, in whatever order the directory is listed.
    tmp.write("Keys.VST3/Contents/x86_64-linux/Another.so");
    const fs::path named = tmp.write("Keys.VST3/Contents/x86_64-linux/Keys.so");
    EXPECT_EQ(bundle_module_path(bundle), named);
    EXPECT_EQ(bundle_module_path(tmp.path().string() + "/Keys.VST3/"),
              tmp.path().string() + "/Keys.VST3/Contents/x86_64-linux/Keys.so");
    // A loose module file is its own module.
    const fs::path loose = tmp.write("solo.SO");
    EXPECT_EQ(bundle_module_path(loose), loose);
}

// The fallback counts regular files with a module extension. The two directories and the text file
// drop out, leaving engine.So as the single candidate.
TEST(BundleLayout, FallsBackToTheOnlyOtherModuleFile) {
    TempFolder tmp;
    const fs::path bundle = tmp.folder("Drums.vst3");
    tmp.folder("Drums.vst3/Contents/x86_64-linux/Drums.so");  // a folder, not a module
    tmp.folder("Drums.vst3/Contents/x86_64-linux/sub.so");
    tmp.write("Drums.vst3/Contents/x86_64-linux/readme.txt");
    const fs::path other = tmp.write("Drums.vst3/Contents/x86_64-linux/engine.So");
    EXPECT_EQ(bundle_module_path(bundle), other);

    // Reached through a link, the stem names no file and the fallback holds.
    fs::create_symlink(bundle, tmp.path() / "Alias.vst3");
    // The result keeps the path it was asked for: it runs through Alias.vst3 and is not resolved
    // to Drums.vst3.
    EXPECT_EQ(bundle_module_path(tmp.path() / "Alias.vst3"),
              tmp.path() / "Alias.vst3" / "Contents" / "x86_64-linux" / "engine.So");
}

// Four ways to have no module: no file with a module extension, a module under another
// architecture, a plain file where the architecture folder belongs, and no bundle at all. They
// share one error.
TEST(BundleLayout, NoModuleIsBundleNotFound) {
    TempFolder tmp;
    tmp.write("Empty.vst3/Contents/x86_64-linux/readme.txt");
    tmp.write("NoArch.vst3/Contents/i386-linux/NoArch.so");
    tmp.write("FileArch.vst3/Contents/x86_64-linux");
    for (const char* name : {"Empty.vst3", "NoArch.vst3", "FileArch.vst3", "Absent.vst3"}) {
        SCOPED_TRACE(name);
        const fs::path bundle = tmp.path() / name;
        const auto module = bundle_module_path(bundle);
        ASSERT_FALSE(module.has_value());
        EXPECT_EQ(module.error().to_string(), "VST3 bundle not found at " + bundle.string());
    }
}

TEST(BundleLayout, ProductIdComesOnlyFromAVersionOneIdentity) {
    struct Case {
        const char* name;
        const char* text;  // null: no identity file
        std::optional<std::string> product;
    };
    // The schema must match exactly, including case, and the product must be a string; a number is
    // not converted. Member order and unknown members do not matter. The "not JSON" text lacks its
    // closing brace, so its two good members must not be used.
    const Case cases[] = {
        {"v1", R"({"schema":"tarsel.vst3-bundle.v1","product":"maker.keys"})", "maker.keys"},
        {"v1 members reversed", R"( {"product":"p","other":1,"schema":"tarsel.vst3-bundle.v1"} )",
         "p"},
        {"v2", R"({"schema":"tarsel.vst3-bundle.v2","product":"maker.keys"})", std::nullopt},
        {"schema in other case", R"({"schema":"Tarsel.vst3-bundle.v1","product":"x"})",
         std::nullopt},
        {"numeric product", R"({"schema":"tarsel.vst3-bundle.v1","product":7})", std::nullopt},
        {"no product", R"({"schema":"tarsel.vst3-bundle.v1"})", std::nullopt},
        {"no schema", R"({"product":"x"})", std::nullopt},
        {"not an object", R"(["tarsel.vst3-bundle.v1","x"])", std::nullopt},
        {"not JSON", R"({"schema":"tarsel.vst3-bundle.v1","product":"x")", std::nullopt},
        {"no file", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const fs::path bundle = tmp.folder("Keys.vst3");
        if (c.text != nullptr) {
            tmp.write("Keys.vst3/Contents/Resources/build.json", c.text);
        }
        EXPECT_EQ(read_bundle_product_id(bundle), c.product);
    }
}

// JSON allows spaces after the value, so the padded text stays valid and only its length can
// decide the result. The size must not be below the length of the text, or resize would cut it.
std::string padded_identity(std::size_t size) {
    std::string text = R"({"schema":"tarsel.vst3-bundle.v1","product":"maker.keys"})";
    text.resize(size, ' ');
    return text;
}

TEST(BundleLayout, ProductIdIsReadOnlyFromASmallRegularFile) {
    struct Case {
        const char* name;
        std::size_t size;  // bytes of a valid identity padded with spaces
        std::optional<std::string> product;
    };
    // The limit is inclusive: a file of exactly kMaxBundleIdentityBytes is still read.
    const Case cases[] = {
        {"at the limit", kMaxBundleIdentityBytes, "maker.keys"},
        {"one byte over", kMaxBundleIdentityBytes + 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const fs::path bundle = tmp.folder("Keys.vst3");
        tmp.write("Keys.vst3/Contents/Resources/build.json", padded_identity(c.size));
        EXPECT_EQ(read_bundle_product_id(bundle), c.product);
    }

    // An identity linked to an endless device gives none instead of reading forever.
    TempFolder tmp;
    const fs::path zero = tmp.folder("Zero.vst3");
    tmp.folder("Zero.vst3/Contents/Resources");
    // A device reports no useful size, so a size check alone would not stop the read; the file
    // type has to be looked at too.
    fs::create_symlink("/dev/zero", zero / "Contents" / "Resources" / "build.json");
    EXPECT_EQ(read_bundle_product_id(zero), std::nullopt);

    // A FIFO with no writer gives none at once; opening it must not wait for a writer.
    const fs::path fifo_bundle = tmp.folder("Fifo.vst3");
    tmp.folder("Fifo.vst3/Contents/Resources");
    const fs::path fifo = fifo_bundle / "Contents" / "Resources" / "build.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs on another thread so that a blocked open can be noticed after ten seconds instead of
    // hanging the test.
    auto read = std::async(std::launch::async, [&] { return read_bundle_product_id(fifo_bundle); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release a reader stuck in open so the test ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "reading an identity FIFO waited for a writer";
    }
    EXPECT_EQ(read.get(), std::nullopt);
}

}  // namespace
}  // namespace vst3_host
