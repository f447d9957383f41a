/*
 * Checks how preset files on disk become programs that can be chosen: which descriptors are valid,
 * which folder belongs to a product, which files a scan reports, and how a background thread
 * publishes the list. A preset is identified by the SHA-256 digest of its bytes, so equal files
 * count as one whatever their names. Tests that look up a product's folder steer it through
 * environment variables, which are state of the whole process. Their guards and temporary folders
 * are declared before any listing handle, so they are still in place while the handle's thread is
 * being stopped.
 */
#include "player/library/programs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "player/session/document.hpp"
#include "temp_testing/temp_folder.hpp"
#include "wait_testing/wait.hpp"

namespace {

using namespace player;
namespace fs = std::filesystem;

// Sets (or clears) one environment variable for the life of the guard.
class EnvGuard {
  public:
    // A null value removes the variable, while "" sets it to empty; the folder tests need both.
    // The name is kept as a pointer, so it must outlive the guard, as a string literal does.
    EnvGuard(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Guards are destroyed in reverse order, so an inner guard on the same variable gives back the
    // outer guard's value first.
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Empty optional means the variable did not exist, which differs from existing with an empty
    // value.
    std::optional<std::string> old_;
};

using temp_testing::TempFolder;

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // scan right afterwards sees the whole file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Turns the hex text back into raw bytes, two digits for each: byte i comes from the digits at 2 *
// i, so "0a" becomes 10.
ProgramDigest digest_of(const std::string& bytes) {
    const std::string hex =
        base::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ProgramDigest d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return d;
}

// The visitor returns true each time, so it does not end the scan, and the result keeps the order
// in which files were visited.
std::vector<PresetFile> scan(const PresetFolder& folder) {
    std::vector<PresetFile> files;
    scan_preset_folder(folder, [&](const PresetFile& f) {
        files.push_back(f);
        return true;
    });
    return files;
}

std::vector<std::string> names_of(const std::vector<PresetFile>& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.file_name);
    return names;
}

TEST(Programs, DescriptorValidity) {
    // 64 characters of two UTF-8 bytes each make exactly 128 bytes. Adding "a" gives 129 bytes but
    // just 65 characters, which shows that the limit counts bytes.
    std::string e_acute;
    for (int i = 0; i < 64; ++i) e_acute += "\u00e9";
    struct Case {
        std::string name;
        bool valid;
    };
    // Besides length, the rows cover control characters (tab, 0x7f and U+0085, which takes two
    // bytes in UTF-8) and the byte 0xff, which cannot occur in UTF-8. Quotation marks are allowed.
    const Case cases[] = {
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {"Grand\tPiano", false},
        {"Grand\u0085", false},
        {"Grand\x7f", false},
        {e_acute, true},
        {e_acute + "a", false},
        {"Grand\xff", false},
        {"Grand \"Concert\"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_program_descriptor(ProgramDescriptor::factory(c.name)), c.valid)
            << c.name;
    }
    EXPECT_TRUE(is_valid_program_descriptor(ProgramDescriptor::direct()));
    EXPECT_TRUE(is_valid_program_descriptor(ProgramDescriptor::user(ProgramDigest{})));
}

TEST(Programs, ResolveChecksRateAndDescriptor) {
    // Points the data folder at a path that is not there, so the user's own presets play no part.
    const EnvGuard xdg("XDG_DATA_HOME", "/nonexistent-folder");
    // The sample rate must lie in 16000 to 192000, both ends included; the checks sit on each end
    // and one step outside it.
    EXPECT_EQ(resolve_program(ProductKind::Pellam, ProgramDescriptor::direct(), 15999)
                  .error()
                  .to_string(),
              "Invalid program");
    EXPECT_FALSE(resolve_program(ProductKind::Pellam, ProgramDescriptor::direct(), 192001));
    EXPECT_TRUE(resolve_program(ProductKind::Pellam, ProgramDescriptor::direct(), 16000));
    EXPECT_TRUE(resolve_program(ProductKind::Pellam, ProgramDescriptor::factory("A"), 192000));
    EXPECT_FALSE(resolve_program(ProductKind::Pellam, ProgramDescriptor::factory(""), 48000));
    // A user program resolves whether or not its file is there.
    EXPECT_TRUE(resolve_program(ProductKind::Quillon, ProgramDescriptor::user({9}), 48000));
}

TEST(Programs, ProductsAndTheirFolders) {
    EXPECT_EQ(product_kind_for_role(Role::keys), ProductKind::Pellam);
    EXPECT_EQ(product_kind_for_role(Role::bass), ProductKind::Braxel);
    EXPECT_EQ(product_kind_for_role(Role::guitar), ProductKind::Quillon);
    EXPECT_EQ(product_kind_for_role(Role::drums), std::nullopt);

    // Stays in force for the whole test, including the last two checks. The third block hides it
    // with a guard of its own.
    const EnvGuard home("HOME", "/home/player");
    {
        const EnvGuard xdg("XDG_DATA_HOME", nullptr);
        // An absolute path in the product's own variable wins over the general data folder.
        const EnvGuard quillon("QUILLON_DATA_HOME", "/opt/q");
        // A relative path is ignored. As XDG_DATA_HOME is cleared too, the lookup falls back to
        // .local/share under HOME.
        const EnvGuard braxel("BRAXEL_DATA_HOME", "relative/b");
        EXPECT_EQ(product_preset_folder(ProductKind::Quillon),
                  (PresetFolder{"/opt/q/Tarsel Software/Quillon/presets", ".qnpreset.json",
                                kPresetFileByteLimit}));
        EXPECT_EQ(product_preset_folder(ProductKind::Braxel),
                  (PresetFolder{"/home/player/.local/share/Tarsel Software/Braxel/presets",
                                ".bxpreset.json", kPresetFileByteLimit}));
        EXPECT_EQ(product_preset_folder(ProductKind::Pellam),
                  (PresetFolder{"/home/player/.local/share/pellam/presets", ".tspreset",
                                kLargePresetFileByteLimit}));
    }
    {
        const EnvGuard xdg("XDG_DATA_HOME", "/data");
        // An empty variable counts as not set, so XDG_DATA_HOME is used instead.
        const EnvGuard quillon("QUILLON_DATA_HOME", "");
        EXPECT_EQ(product_preset_folder(ProductKind::Quillon).value().path,
                  "/data/Tarsel Software/Quillon/presets");
    }
    {
        // With a relative XDG_DATA_HOME, no HOME and no variable of its own, no base folder is
        // left and the result is empty rather than a relative path.
        const EnvGuard xdg("XDG_DATA_HOME", "data");
        const EnvGuard no_home("HOME", nullptr);
        const EnvGuard quillon("QUILLON_DATA_HOME", nullptr);
        EXPECT_EQ(product_preset_folder(ProductKind::Quillon), std::nullopt);
        EXPECT_EQ(product_preset_folder(ProductKind::Pellam), std::nullopt);
    }
    // HOME is set again at this point, so these two have no preset folder at all, whatever the
    // environment says.
    EXPECT_EQ(product_preset_folder(ProductKind::Merrith), std::nullopt);
    EXPECT_EQ(product_preset_folder(ProductKind::Calvane), std::nullopt);
}

TEST(Programs, ScanKeepsOwnRegularFilesWithTheSuffix) {
    TempFolder tmp;
    const fs::path dir = tmp.path() / "presets";
    write_file(dir / "b.qnpreset.json", "b");
    write_file(dir / "A.QNPRESET.JSON", "a");      // suffix in any ASCII case
    write_file(dir / "a.qnpreset.json.bak", "x");  // continues after the suffix
    write_file(dir / "z\xff.qnpreset.json", "z");  // not UTF-8: still kept
    write_file(dir / "empty.qnpreset.json", "");   // size 0
    write_file(dir / "same.qnpreset.json", "b");   // same bytes as b: counted once
    // A regular, non-empty file with the right suffix, so the link to it can be left out for no
    // other reason than being a link.
    write_file(tmp.path() / "outside.qnpreset.json", "o");
    fs::create_symlink(tmp.path() / "outside.qnpreset.json", dir / "link.qnpreset.json");
    fs::create_directories(dir / "folder.qnpreset.json");

    const PresetFolder folder{dir.string(), ".qnpreset.json", kPresetFileByteLimit};
    const auto files = scan(folder);
    // Raw byte order: upper-case letters sort first.
    EXPECT_EQ(names_of(files), (std::vector<std::string>{"A.QNPRESET.JSON", "b.qnpreset.json",
                                                         "z\xff.qnpreset.json"}));
    ASSERT_EQ(files.size(), 3u);
    // Of two equal files the first in byte order keeps its place: "b" comes before "same".
    EXPECT_EQ(files[1].digest, digest_of("b"));

    // The folder itself may be reached through a link.
    fs::create_directory_symlink(dir, tmp.path() / "linked");
    EXPECT_EQ(
        scan({(tmp.path() / "linked").string(), ".qnpreset.json", kPresetFileByteLimit}).size(),
        3u);
    // A missing folder, or a path that names a file, gives an empty result and not an error.
    EXPECT_TRUE(
        scan({(tmp.path() / "missing").string(), ".qnpreset.json", kPresetFileByteLimit}).empty());
    EXPECT_TRUE(
        scan({(dir / "b.qnpreset.json").string(), ".qnpreset.json", kPresetFileByteLimit}).empty());
}

TEST(Programs, ScanNeverReadsAnEntryThatBecameALink) {
    // While "a" is visited, "b" (listed as a regular file) is replaced by a
    // link to a file of the same size outside the folder: it is not read.
    TempFolder tmp;
    const fs::path dir = tmp.path() / "presets";
    write_file(dir / "a.qnpreset.json", "a");
    write_file(dir / "b.qnpreset.json", "b");
    write_file(dir / "c.qnpreset.json", "c");
    // One byte long, like the file it replaces, so comparing sizes could not reveal the exchange.
    write_file(tmp.path() / "outside.qnpreset.json", "o");
    std::vector<std::string> visited;
    scan_preset_folder(
        {dir.string(), ".qnpreset.json", kPresetFileByteLimit}, [&](const PresetFile& file) {
            visited.push_back(file.file_name);
            if (file.file_name == "a.qnpreset.json") {
                // Runs inside the visit to "a", after the folder has been listed and before "b" is
                // opened. This works because entries are visited in name order.
                fs::remove(dir / "b.qnpreset.json");
                fs::create_symlink(tmp.path() / "outside.qnpreset.json", dir / "b.qnpreset.json");
            }
            return true;
        });
    // "c" is still visited: an entry that fails the check is skipped and does not end the scan.
    EXPECT_EQ(visited, (std::vector<std::string>{"a.qnpreset.json", "c.qnpreset.json"}));
}

TEST(Programs, ScanSizeLimitsAndStops) {
    TempFolder tmp;
    const fs::path dir = tmp.path();
    // 614,400 bytes, which lies between the two limits: the smaller one skips the file, the larger
    // one accepts it.
    const std::string big(600 * 1024, 'p');
    write_file(dir / "big.tspreset", big);
    write_file(dir / "small.tspreset", "s");
    EXPECT_EQ(names_of(scan({dir.string(), ".tspreset", kPresetFileByteLimit})),
              std::vector<std::string>{"small.tspreset"});
    EXPECT_EQ(names_of(scan({dir.string(), ".tspreset", kLargePresetFileByteLimit})),
              (std::vector<std::string>{"big.tspreset", "small.tspreset"}));

    // The visitor stops the scan; so does the cancel flag, before each entry.
    int visits = 0;
    // The first visit raises the count to 1, and 1 < 1 is false, so the visitor asks to stop with
    // one file still to come.
    scan_preset_folder({dir.string(), ".tspreset", kLargePresetFileByteLimit},
                       [&](const PresetFile&) { return ++visits < 1; });
    EXPECT_EQ(visits, 1);
    std::atomic<bool> cancel{true};
    visits = 0;
    scan_preset_folder(
        {dir.string(), ".tspreset", kLargePresetFileByteLimit},
        [&](const PresetFile&) { return ++visits > 0; }, &cancel);
    EXPECT_EQ(visits, 0);
    cancel = false;
    // The visitor asks to go on but sets the flag, so the flag alone prevents the second visit.
    scan_preset_folder(
        {dir.string(), ".tspreset", kLargePresetFileByteLimit},
        [&](const PresetFile&) {
            cancel = true;
            return ++visits > 0;
        },
        &cancel);
    EXPECT_EQ(visits, 1);
}

TEST(Programs, ScanReadsAtMostTheFileLimitCount) {
    TempFolder tmp;
    for (std::size_t i = 0; i < kPresetScanFileLimit + 10; ++i) {
        // Starting at 100000 gives all names six digits, so byte order equals numeric order. The
        // contents differ, as equal files would be merged and the count would fall short.
        write_file(tmp.path() / (std::to_string(100000 + i) + ".tspreset"), std::to_string(i));
    }
    const auto files = scan({tmp.path().string(), ".tspreset", kLargePresetFileByteLimit});
    ASSERT_EQ(files.size(), kPresetScanFileLimit);
    // The last name shows that the files kept are the first ones in name order and that the ten
    // extra ones fall off the end.
    EXPECT_EQ(files.back().file_name,
              std::to_string(100000 + kPresetScanFileLimit - 1) + ".tspreset");
}

TEST(Programs, FindByDigest) {
    TempFolder tmp;
    const EnvGuard quillon("QUILLON_DATA_HOME", tmp.path().c_str());
    write_file(tmp.path() / "Tarsel Software/Quillon/presets/Clean.qnpreset.json", "{\"clean\":1}");
    EXPECT_TRUE(find_program_by_digest(ProductKind::Quillon, digest_of("{\"clean\":1}")));
    EXPECT_FALSE(find_program_by_digest(ProductKind::Quillon, digest_of("{}")));
    // The digest is the right one, but this product has no preset folder to search.
    EXPECT_FALSE(find_program_by_digest(ProductKind::Merrith, digest_of("{\"clean\":1}")));
}

TEST(ProgramListingThreads, PublishesOneEntryPerDistinctFile) {
    TempFolder tmp;
    const EnvGuard braxel("BRAXEL_DATA_HOME", tmp.path().c_str());
    const fs::path dir = tmp.path() / "Tarsel Software/Braxel/presets";
    write_file(dir / "Round Wound.BXPRESET.json", "round");
    write_file(dir / "Flat.bxpreset.json", "flat");
    // A space (0x20) sorts before a full stop (0x2E), which decides which of the two equal files
    // gives the entry its name.
    write_file(dir / "Flat copy.bxpreset.json", "flat");

    auto handle = spawn_program_listing(ProductKind::Braxel);
    // Asked for straight after the start: the listing must not be null, even if the scan is still
    // running.
    EXPECT_TRUE(handle.listing() != nullptr);
    EXPECT_TRUE(wait_testing::wait_until([&] { return !handle.pending(); }));
    // Fetched again after the wait, since a listing taken earlier may predate the scan's result.
    const auto listing = handle.listing();
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->size(), 2u);
    // "Flat copy" sorts before "Flat." and hides its twin.
    EXPECT_EQ((*listing)[0],
              (ProgramEntry{"Flat copy", ProgramDescriptor::user(digest_of("flat"))}));
    EXPECT_EQ((*listing)[1],
              (ProgramEntry{"Round Wound", ProgramDescriptor::user(digest_of("round"))}));
}

TEST(ProgramListingThreads, DroppingAScanningHandleCancels) {
    TempFolder tmp;
    const EnvGuard xdg("XDG_DATA_HOME", tmp.path().c_str());
    const fs::path dir = tmp.path() / "pellam/presets";
    // Many files with different contents keep the thread busy, so the handles dropped below are
    // likely to meet a running scan.
    for (int i = 0; i < 3000; ++i) {
        write_file(dir / (std::to_string(i) + ".tspreset"),
                   std::string(1024, 'k') + std::to_string(i));
    }
    for (int round = 0; round < 5; ++round) {
        auto handle = spawn_program_listing(ProductKind::Pellam);
        // Dropped at once: returns once the thread has seen the flag.
    }
    // A product without a preset folder still finishes and publishes an empty list, not a null
    // one.
    auto handle = spawn_program_listing(ProductKind::Merrith);
    EXPECT_TRUE(wait_testing::wait_until([&] { return !handle.pending(); }));
    const auto listing = handle.listing();
    ASSERT_NE(listing, nullptr);
    EXPECT_TRUE(listing->empty());
}

}  // namespace
