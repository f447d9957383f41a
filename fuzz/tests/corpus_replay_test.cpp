// Every committed corpus file of every fuzz target, fed to the target's
// check: the ordinary suite (and each sanitizer build) replays what the
// fuzzer found without clang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_properties/properties.hpp"

namespace {

namespace fs = std::filesystem;

// The environment variable wins over the path built in under the same name, so a built test can be
// pointed at another source tree.
fs::path corpus_root() {
    const char* root = std::getenv("VANTORELLE_SOURCE_DIR");
    return fs::path(root ? root : VANTORELLE_SOURCE_DIR) / "fuzz/corpus";
}

// Binary mode keeps the bytes as the fuzzer stored them. An empty file gives an empty text, which
// is a valid input for a check.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

namespace fuzz_properties {
// Test names and messages show the target's name.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}
}  // namespace fuzz_properties

namespace {

class CorpusReplay : public ::testing::TestWithParam<fuzz_properties::Target> {};

TEST_P(CorpusReplay, EveryFileKeepsTheContract) {
    const fuzz_properties::Target& target = GetParam();
    const fs::path folder = corpus_root() / target.name;
    // This has to stop the test, because iterating over a missing folder would throw.
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes failures appear in the same order on each run.
    std::sort(files.begin(), files.end());
    // Without this an empty folder would pass, having checked nothing.
    ASSERT_FALSE(files.empty()) << folder << " holds no seed";
    for (const fs::path& file : files) {
        // An expectation, not an assertion, so one run names every broken file.
        EXPECT_EQ(target.check(read_bytes(file)), "") << file;
    }
}

// Catches both a target added without seeds and a folder left behind by a removed or renamed
// target. Every entry of the root counts, so a stray plain file there fails too.
TEST(CorpusReplay, EveryTargetHasACorpusAndNothingElseDoes) {
    std::vector<std::string> names;
    for (const auto& target : fuzz_properties::targets()) names.emplace_back(target.name);
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(corpus_root())) {
        folders.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, names);
}

// GoogleTest allows only letters, digits and underscores in these names, so "chord-chart" becomes
// "chord_chart". The results must stay distinct.
std::string test_name(const ::testing::TestParamInfo<fuzz_properties::Target>& info) {
    std::string name(info.param.name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         ::testing::ValuesIn(fuzz_properties::targets().begin(),
                                             fuzz_properties::targets().end()),
                         test_name);

}  // namespace
