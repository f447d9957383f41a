#include "player_kit/native/proof.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "golden/golden.hpp"

namespace player_kit {
namespace {

namespace fs = std::filesystem;

// A private scratch folder, removed at the end.
struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "smoke-test-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SmokeResult {
    int status = 0;
    std::string out;
    std::string err;
};

SmokeResult run_smoke(std::vector<std::string_view> args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SmokeResult result;
    result.status = run_acceptance_smoke(standalone_descriptor(), args);
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(SmokeRunThreads, AnyOtherArgumentListIsAUsageErrorThatWritesNothing) {
    const Scratch scratch;
    const std::string dir = (scratch.root / "out").string();
    const std::vector<std::vector<std::string_view>> refused = {
        {},
        {"--output-dir"},
        {"--output-dir", ""},
        {"--output-dir", dir, "extra"},
        {"--output", dir},
        {"--OUTPUT-DIR", dir},
        {"--output-dir=", dir},
        {dir, "--output-dir"},
        {"--acceptance-smoke", "--output-dir", dir},
    };
    for (const auto& args : refused) {
        const SmokeResult result = run_smoke(args);
        EXPECT_EQ(result.status, 2) << args.size();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_TRUE(fs::is_empty(scratch.root));
}

TEST(SmokeRunThreads, AFolderBelowARegularFileFailsWithTheSystemsText) {
    const Scratch scratch;
    std::ofstream(scratch.root / "file") << "x";
    const std::string dir = (scratch.root / "file" / "out").string();
    const SmokeResult result = run_smoke({"--output-dir", dir});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Not a directory\n");
}

TEST(SmokeRunThreads, RendersTheOpeningTakeIntoANewNestedFolder) {
    const Scratch scratch;
    const fs::path dir = scratch.root / "a" / "b";
    const SmokeResult result = run_smoke({"--output-dir", dir.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string report = read(dir / "report.json");
    EXPECT_EQ(result.out, report + "\n");
    const std::string preview = read(dir / "preview.f32le");
    EXPECT_EQ(preview.size(), 1536000u);
    const std::string prefix = R"({"channels":2,"frames":192000,"notes":55,"peak":)";
    EXPECT_EQ(report.substr(0, prefix.size()), prefix);
    EXPECT_NE(report.find(R"(,"product":"vantorelle","sampleRate":48000,)"
                          R"("schema":"vantorelle.acceptance-smoke.v1","version":"0.1.0"})"),
              std::string::npos)
        << report;
    // The whole run pinned: the report and the preview's digest.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(preview.data());
    EXPECT_GOLDEN("k/player-kit/tests/golden/smoke_run.txt",
                  report + "\npreview sha256 " + base::sha256_hex({bytes, preview.size()}) + "\n");
}

}  // namespace
}  // namespace player_kit
