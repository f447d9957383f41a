/*
 * Exercises the acceptance smoke run at two levels. Complete runs are started with an argument
 * list and judged by exit status, captured streams and the files left in a scratch folder: 2 for
 * wrong usage, 1 for a failure, 0 for success. The steps inside a run (waiting for the opening
 * score, checking sample blocks, judging audibility, writing the report) are also called directly,
 * so that failures which a normal run does not meet can be provoked with chosen values.
 */
#include "player_kit/native/proof.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "temp_testing/temp_folder.hpp"

namespace player_kit {
namespace {

namespace fs = std::filesystem;

// A private scratch folder, removed at the end.
struct Scratch {
    temp_testing::TempFolder folder{"smoke-test"};
    // Initialised from folder, so folder must stay declared before it.
    const fs::path& root = folder.path();
};

// Binary mode keeps the sample bytes unchanged. A file that cannot be opened reads as an empty
// string, which the comparisons then report.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SmokeResult {
    int status = 0;
    std::string out;
    std::string err;
};

// The arguments are views, so the strings behind them must live until the call returns.
SmokeResult run_smoke(std::vector<std::string_view> args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SmokeResult result;
    result.status = run_acceptance_smoke(standalone_descriptor(), args);
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// Only the exact pair of "--output-dir" and a non-empty folder is accepted. Order, case, spelling
// and count all matter, and the leading "--acceptance-smoke" must already have been removed by the
// caller.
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
    // The folder named in most of the lists was never created, so arguments are checked before
    // anything touches the disk.
    EXPECT_TRUE(fs::is_empty(scratch.root));
}

// The arguments are valid here, so the status is 1 and not 2. A regular file stands where a parent
// folder is needed, which the system reports as "Not a directory".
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
    // Neither "a" nor "b" exists yet, so the run has to create the whole path.
    const fs::path dir = scratch.root / "a" / "b";
    const SmokeResult result = run_smoke({"--output-dir", dir.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string report = read(dir / "report.json");
    // The file holds the report without a final line break; only the printed copy gets one.
    EXPECT_EQ(result.out, report + "\n");
    const std::string preview = read(dir / "preview.f32le");
    // 192,000 frames × 2 channels × 4 bytes per float are 1,536,000 bytes, which is four seconds
    // at 48,000 frames per second.
    EXPECT_EQ(preview.size(), 1536000u);
    // The comparison stops just before the peak's value. The search below takes up again right
    // after it, so the value itself is pinned only by the golden text.
    const std::string prefix = R"({"channels":2,"frames":192000,"notes":55,"peak":)";
    EXPECT_EQ(report.substr(0, prefix.size()), prefix);
    EXPECT_NE(report.find(R"(,"product":"vantorelle","sampleRate":48000,)"
                          R"("schema":"vantorelle.acceptance-smoke.v1","version":"0.1.0"})"),
              std::string::npos)
        << report;
    // The whole run pinned: the report and the preview's digest.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(preview.data());
    // The digest covers every sample without a golden file of 1.5 MB. Any change in the rendered
    // audio, even in the last bit of one sample, therefore needs a new golden.
    EXPECT_GOLDEN("k/player-kit/tests/golden/smoke_run.txt",
                  report + "\npreview sha256 " + base::sha256_hex({bytes, preview.size()}) + "\n");
}

TEST(SmokeRunChecks, EachFailingStepGivesItsText) {
    // A state just built: its session composes the opening take and holds no
    // score until polled.
    {
        // The three steps share this state and depend on their order: the score must be asked for
        // before anything has waited for it, because the last wait leaves it ready.
        auto state = build_app_state(standalone_descriptor(), 0, player::RepaintWaker{});
        ASSERT_TRUE(state) << state.error();
        const auto score = opening_score(*state);
        ASSERT_FALSE(score);
        EXPECT_EQ(score.error(), "Missing opening score");
        // A deadline already in the past makes the wait give up without a real delay.
        const auto waited = wait_for_opening_score(
            *state, std::chrono::steady_clock::now() - std::chrono::seconds(1));
        ASSERT_FALSE(waited);
        EXPECT_EQ(waited.error(), "Opening chart timed out");
        // Waits without a time limit. It also shows that a wait that timed out leaves the state
        // usable for another.
        const auto ready =
            wait_for_opening_score(*state, std::chrono::steady_clock::time_point::max());
        ASSERT_TRUE(ready) << ready.error();
        EXPECT_FALSE((*ready)->events.empty());
    }

    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        // The peak is the largest magnitude over both channels, so -0.5 on the left gives 0.5. NaN
        // and both infinities are refused in either channel, and an empty block passes with the
        // peak unchanged at 0.
        std::vector<float> left, right;
        std::optional<float> peak;  // none: refused
    } blocks[] = {
        {{0.25f, -0.5f}, {0.0f, 0.125f}, 0.5f},
        {{0.25f, kNan}, {0.0f, 0.0f}, std::nullopt},
        {{0.0f, 0.0f}, {-kInf, 0.0f}, std::nullopt},
        {{kInf, 0.0f}, {0.0f, 0.0f}, std::nullopt},
        {{}, {}, 0.0f},
    };
    for (const auto& block : blocks) {
        // Reset for each block, as the check updates the value it is given and a peak from the
        // previous block would carry over.
        float peak = 0.0f;
        const auto checked = check_smoke_block(block.left, block.right, peak);
        EXPECT_EQ(checked.has_value(), block.peak.has_value());
        if (checked) {
            EXPECT_EQ(peak, *block.peak);
        } else {
            EXPECT_EQ(checked.error(), "Invalid sample in opening take");
        }
    }

    // Audible needs at least one note and a peak strictly above the floor: the next float above it
    // passes, the floor itself does not. NaN counts as silent, and a loud peak without notes is
    // not enough.
    const struct {
        std::uint64_t notes;
        float peak;
        bool audible;
    } takes[] = {
        {55, 0.8f, true},
        {1, std::nextafter(kSmokeSilenceFloor, 1.0f), true},
        {1, kSmokeSilenceFloor, false},
        {0, 0.8f, false},
        {55, 0.0f, false},
        {55, kNan, false},
    };
    for (const auto& take : takes) {
        const auto audible = check_smoke_audible(take.notes, take.peak);
        EXPECT_EQ(audible.has_value(), take.audible) << take.notes << " " << take.peak;
        if (!audible) {
            EXPECT_EQ(audible.error(), "Silent opening take");
        }
    }
}

// What one descriptor received, read back from the start.
std::string contents(int fd) {
    std::string text;
    char buffer[256];
    ::lseek(fd, 0, SEEK_SET);
    // Ends at the end of the file or on a read error, and leaves the file offset behind the last
    // byte read.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
}

TEST(SmokeRunReport, AReportThatCannotBeWrittenIsAFailureWithTheSystemsText) {
    const Scratch scratch;
    // Every write to this device fails for lack of space, which provokes the error without filling
    // a disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Opened for reading as well as writing, so that contents() can read back what was written.
    const int out = ::open((scratch.root / "out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open((scratch.root / "err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    const std::expected<std::string, std::string> report = std::string(R"({"channels":2})");

    EXPECT_EQ(report_acceptance_smoke(report, full, err), 1);
    EXPECT_EQ(contents(err), "No space left on device\n");

    // Truncating does not move the offset, which still stands behind the old line. The
    // contents(err) call below rewinds it to 0; without that, the last failure line would land
    // behind a gap of zero bytes.
    ASSERT_EQ(::ftruncate(err, 0), 0);
    EXPECT_EQ(report_acceptance_smoke(report, out, err), 0);
    EXPECT_EQ(contents(out), "{\"channels\":2}\n");
    EXPECT_EQ(contents(err), "");

    // A failure line goes to standard error only, whatever standard output is.
    EXPECT_EQ(
        report_acceptance_smoke(std::unexpected(std::string("Silent opening take")), full, err), 1);
    // Had the full device been written to, the system's text would show up here; the run's own
    // error arrives alone.
    EXPECT_EQ(contents(err), "Silent opening take\n");
    ::close(full);
    ::close(out);
    ::close(err);
}

}  // namespace
}  // namespace player_kit
