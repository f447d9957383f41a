// The parent side of a probe: spawning, watching, time-outs, reading and
// checking the reply, over the scripted child and the real probe program.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "probe_support.hpp"
#include "vst3_host/discovery/reply.hpp"
#include "vst3_host/discovery/scanner.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A well-formed UID of 32 hex digits. InvalidRepliesThroughTheChannel drops its first digit to get
// a UID of 31 that must be refused.
const std::string kUid = "00112233445566778899aabbccddeeff";

// Goes through write_reply rather than a literal string, so the payload follows the reply format
// of the library itself. The field values have to match the descriptor expected in
// AReplyBecomesDescriptorsOfTheAbsoluteBundle.
std::string one_class_reply(const std::string& uid = kUid) {
    Reply reply;
    reply.result = std::vector<FactoryClass>{{uid, "Keys", "Tarsel", "1.0", "Instrument", "p.k"}};
    return write_reply(reply);
}

// The core suffix depends only on the second argument of signaled: 11 with true gets it, 9 and 6
// with false do not.
TEST(WaitStatusText, NamesExitCodesSignalsAndCores) {
    EXPECT_EQ(WaitStatus::exited(0).to_string(), "exit status: 0");
    EXPECT_EQ(WaitStatus::exited(3).to_string(), "exit status: 3");
    EXPECT_EQ(WaitStatus::signaled(9, false).to_string(), "signal: 9 (SIGKILL)");
    EXPECT_EQ(WaitStatus::signaled(11, true).to_string(), "signal: 11 (SIGSEGV) (core dumped)");
    EXPECT_EQ(WaitStatus::signaled(6, false).to_string(), "signal: 6 (SIGABRT)");
}

// Fractions keep as many digits as they need and no trailing zeros, down to a single nanosecond:
// 1500ms gives 1.5s, 1s + 1ns gives nine decimals, and whole seconds have no point at all.
TEST(WaitStatusText, DurationsInSeconds) {
    EXPECT_EQ(duration_text(8s), "8s");
    EXPECT_EQ(duration_text(300ms), "0.3s");
    EXPECT_EQ(duration_text(1500ms), "1.5s");
    EXPECT_EQ(duration_text(0s), "0s");
    EXPECT_EQ(duration_text(1s + 1ns), "1.000000001s");
    EXPECT_EQ(duration_text(25ms), "0.025s");
}

// Pins the exact wording of each error. The launch and I/O cases end in the message of the
// std::error_code they were made with, and the exit and time-out cases reuse the texts checked in
// the two tests above.
TEST(ScanErrorText, EveryVariant) {
    const struct {
        ScanError error;
        std::string text;
    } cases[] = {
        {ScanError::host_error(HostError::bundle_not_found("/x/K.vst3")),
         "VST3 bundle not found at /x/K.vst3"},
        {ScanError::launch("/no/probe", std::make_error_code(std::errc::no_such_file_or_directory)),
         "could not launch VST3 scanner /no/probe: No such file or directory"},
        {ScanError::scanner_io(std::make_error_code(std::errc::broken_pipe)),
         "VST3 scanner I/O: Broken pipe"},
        {ScanError::scanner_exit(WaitStatus::exited(1)), "VST3 scanner exited with exit status: 1"},
        {ScanError::timed_out(8s), "VST3 scan timed out after 8s"},
        {ScanError::reply_too_large(), "VST3 scanner reply exceeded 4194304 bytes"},
        {ScanError::invalid_reply("too many classes"),
         "invalid VST3 scanner reply: too many classes"},
        {ScanError::inspection_failed("oops"), "VST3 factory inspection failed: oops"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.text);
    }
}

class ProbeBundleThreads : public ::testing::Test {
  protected:
    void SetUp() override { test::prepare_for_children(); }

    // Probes a script (a loose module file) with the scripted child.
    std::expected<std::vector<ClassDescriptor>, ScanError> scripted(
        const std::string& commands, const std::string& payload = {},
        std::chrono::nanoseconds time_out = 5s) {
        // The counter gives each script its own file (s1.so, s2.so and so on), because the
        // table-driven tests call this helper many times within one temporary folder.
        const fs::path script =
            test::child_script(temp.path() / fmt::format("s{}.so", ++made_), commands, payload);
        // The script file itself is handed over as the bundle, so no bundle folder is needed
        // around it.
        return probe_bundle(test::scripted_child_settings(time_out), script);
    }

    // Calling error() on a result that holds a value is undefined, so an unexpected success
    // becomes a marker text. The comparison then fails with a readable message.
    std::string error_text(const std::expected<std::vector<ClassDescriptor>, ScanError>& result) {
        return result ? "(success)" : result.error().to_string();
    }

    temp_testing::TempFolder temp;
    // GoogleTest builds a new fixture for each test, so the count restarts at 0 together with a
    // fresh temporary folder.
    int made_ = 0;
};

// The parent must make the path absolute itself. The reply carries no path and no category, so
// those descriptor fields are filled in on the parent side.
TEST_F(ProbeBundleThreads, AReplyBecomesDescriptorsOfTheAbsoluteBundle) {
    const fs::path script =
        test::child_script(temp.path() / "dir" / "Keys.so", "write", one_class_reply());
    // Relative to the current directory, which therefore must not change before the expected value
    // is built below.
    const fs::path relative = fs::relative(script);
    ASSERT_TRUE(relative.is_relative());
    const auto classes = probe_bundle(test::scripted_child_settings(), relative);
    ASSERT_TRUE(classes.has_value()) << classes.error().to_string();
    ASSERT_EQ(classes->size(), 1u);
    // Paths compare element by element, so the expected path is the plain join with the current
    // directory: any ".." parts in it have to survive unresolved. Bundle and module are the same
    // path because the script is a loose module file.
    const ClassDescriptor expected{kUid,
                                   "Keys",
                                   "Tarsel",
                                   "1.0",
                                   "Audio Module Class",
                                   "Instrument",
                                   fs::current_path() / relative,
                                   fs::current_path() / relative,
                                   "p.k"};
    EXPECT_EQ((*classes)[0], expected);
}

// The way the child ended is judged before the reply is parsed, so the parse errors appear only
// for children that end normally. In the last case the first 20 bytes stop right after "result
// without its closing quote, hence column 20. That child also closes the channel before it exits,
// so the end of the data alone must not be taken for the end of the child.
TEST_F(ProbeBundleThreads, HowTheChildEndsDecides) {
    const struct {
        std::string commands;
        std::string payload;
        std::string text;
    } cases[] = {
        {"exit 3", "", "VST3 scanner exited with exit status: 3"},
        // A complete reply does not help a child that then fails.
        {"write\nexit 1", one_class_reply(), "VST3 scanner exited with exit status: 1"},
        {"write\nsignal 9", one_class_reply(), "VST3 scanner exited with signal: 9 (SIGKILL)"},
        {"signal 15", "", "VST3 scanner exited with signal: 15 (SIGTERM)"},
        {"write", "",
         "invalid VST3 scanner reply: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal at line 1 column 0"},
        {"write\nclose\nsleep 50", one_class_reply().substr(0, 20),
         "invalid VST3 scanner reply: syntax error while parsing object key - invalid string: "
         "missing closing quote; last read: '\"result'; expected string literal at line 1 "
         "column 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        EXPECT_EQ(error_text(scripted(c.commands, c.payload)), c.text);
    }
}

// A full reply is not enough for success: the child also has to end within the limit.
TEST_F(ProbeBundleThreads, ShortTimeOuts) {
    const auto start = std::chrono::steady_clock::now();
    // A complete reply, but the child does not exit.
    EXPECT_EQ(error_text(scripted("write\nsleep 20000", one_class_reply(), 300ms)),
              "VST3 scan timed out after 0.3s");
    // Nothing at all.
    EXPECT_EQ(error_text(scripted("sleep 20000", "", 250ms)), "VST3 scan timed out after 0.25s");
    // The two limits add up to 0.55 seconds. The bound leaves room for starting and ending the
    // children, but fails if the parent waits for one of them to finish its sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(ProbeBundleThreads, ReplySizeLimitOnTheParentSide) {
    const std::string reply = one_class_reply();
    // Trailing spaces are legal after a JSON value, so the padded text still parses and has
    // exactly kMaxReplyBytes bytes.
    const std::string exact = reply + std::string(kMaxReplyBytes - reply.size(), ' ');
    const auto accepted = scripted("write", exact);
    ASSERT_TRUE(accepted.has_value()) << accepted.error().to_string();
    EXPECT_EQ(accepted->size(), 1u);
    // One more space is the only difference from the accepted payload, so the refusal can come
    // only from the size.
    EXPECT_EQ(error_text(scripted("write", exact + " ")),
              "VST3 scanner reply exceeded 4194304 bytes");
}

// Each payload is written in full by a child that ends normally, so the error comes from checking
// the content. The columns count to the end of the offending token: in the duplicate case the
// second "version" ends at byte 22, and in the missing name case the closing brace of the class is
// byte 119.
TEST_F(ProbeBundleThreads, InvalidRepliesThroughTheChannel) {
    const std::string cls =
        R"({"uid":")" + kUid + R"(","name":"N","vendor":"V","version":"1","sub_categories":"S"})";
    std::string many = R"({"version":1,"result":{"Ok":[)";
    // One class more than the 4096 that are accepted. At 101 bytes per class plus commas the
    // payload is about 418,000 bytes, far below the size limit, so the class count is what gets
    // refused.
    for (int i = 0; i < 4097; ++i) {
        many += (i == 0 ? "" : ",") + cls;
    }
    many += "]}}";
    const struct {
        std::string payload;
        std::string text;
    } cases[] = {
        {R"({"version":2,"result":{"Ok":[]}})",
         "invalid VST3 scanner reply: unsupported version 2"},
        {R"({"version":1,"result":{"Ok":[]},"more":1})",
         "invalid VST3 scanner reply: unknown member \"more\" at line 1 column 38"},
        {R"({"version":1,"version":1,"result":{"Ok":[]}})",
         "invalid VST3 scanner reply: duplicate member \"version\" at line 1 column 22"},
        {R"({"version":1,"result":{"Ok":[{"uid":")" + kUid +
             R"(","vendor":"V","version":"1","sub_categories":"S"}]}})",
         "invalid VST3 scanner reply: missing member \"name\" at line 1 column 119"},
        {R"({"version":1,"result":{"Ok":[{"uid":")" + kUid.substr(1) +
             R"(","name":"N","vendor":"V","version":"1","sub_categories":"S"}]}})",
         "invalid VST3 scanner reply: invalid VST3 UID string: " + kUid.substr(1)},
        {R"({"version":1,"result":"Ok"})",
         "invalid VST3 scanner reply: invalid type: a string, expected an object at line 1 "
         "column 26"},
        {many, "invalid VST3 scanner reply: too many classes"},
        {R"({"version":1,"result":{"Err":"no classes"}})",
         "VST3 factory inspection failed: no classes"},
    };
    for (const auto& c : cases) {
        // Cut short so that a failure does not print the whole payload with 4097 classes.
        SCOPED_TRACE(c.payload.substr(0, 60));
        EXPECT_EQ(error_text(scripted("write", c.payload)), c.text);
    }
    // An absent product id is none.
    const auto no_product = scripted("write", R"({"version":1,"result":{"Ok":[)" + cls + "]}}");
    ASSERT_TRUE(no_product.has_value()) << no_product.error().to_string();
    ASSERT_EQ(no_product->size(), 1u);
    EXPECT_EQ((*no_product)[0].product_id, std::nullopt);
}

// These failures are found by the parent, and each keeps its own kind of error: a program that
// cannot be started is a launch error, an empty path is an I/O error and a bundle without a module
// is a host error.
TEST_F(ProbeBundleThreads, FailuresBeforeTheChildRuns) {
    const fs::path script = test::child_script(temp.path() / "k.so", "exit 0");
    EXPECT_EQ(error_text(probe_bundle(ProbeSettings{temp.path() / "no-such-program", 1s}, script)),
              "could not launch VST3 scanner " + (temp.path() / "no-such-program").string() +
                  ": No such file or directory");
    EXPECT_EQ(error_text(probe_bundle(test::scripted_child_settings(), "")),
              "VST3 scanner I/O: cannot make an empty path absolute");
    const fs::path empty_bundle = temp.folder("Empty.vst3");
    EXPECT_EQ(error_text(probe_bundle(test::scripted_child_settings(), empty_bundle)),
              "VST3 bundle not found at " + empty_bundle.string());
    // The module is looked for before any program is started.
    EXPECT_EQ(
        error_text(probe_bundle(ProbeSettings{temp.path() / "no-such-program", 1s}, empty_bundle)),
        "VST3 bundle not found at " + empty_bundle.string());
}

// ------------------------------------------- the real probe program misbehaving

TEST_F(ProbeBundleThreads, ACrashingFactoryEndsTheChildBySignal) {
    // The expected text has no core suffix, so the test holds only where the crash leaves no core
    // dump.
    const fs::path bundle = test::fake_bundle_copy(temp.path(), "Crash",
                                                   R"({"crash_in_get_class_info":true,"level":1})");
    EXPECT_EQ(error_text(probe_bundle(test::probe_child_settings(5s), bundle)),
              "VST3 scanner exited with signal: 11 (SIGSEGV)");
}

// Whether process `pid` has ended by SIGKILL; it is this process's child
// (the test is a subreaper), so it is reaped here. One still running after
// two seconds is killed here and counts as not killed.
bool killed(pid_t pid) {
    int raw = 0;
    for (int i = 0; i < 200; ++i) {
        // WNOHANG returns 0 while the process still runs, which leads to the 10 ms sleep below;
        // 200 rounds make the two seconds.
        const pid_t got = waitpid(pid, &raw, WNOHANG);
        if (got == pid) {
            // A process that ended in some other way, such as a normal exit, counts as not killed.
            return WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
        }
        // An interrupted wait is tried again. Other errors, such as the pid not being a child of
        // this process, give no evidence of a kill.
        if (got < 0 && errno != EINTR) {
            return false;
        }
        usleep(10000);
    }
    // Ends and reaps the process so that a failing test leaves neither a running process nor a
    // zombie behind.
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return false;
}

// Stays at -1 when the file is missing or empty. Callers must check for a value above 0 before
// they pass it to killed(), since kill() and waitpid() take 0 and -1 to mean whole groups of
// processes.
pid_t read_pid(const fs::path& file) {
    pid_t pid = -1;
    std::ifstream(file) >> pid;
    return pid;
}

// The probe itself succeeds here, so the clean-up must also happen on the normal path and not only
// after a time-out.
TEST_F(ProbeBundleThreads, AProcessThePlugInStartedIsKilledAfterTheProbe) {
    const fs::path pid_file = temp.path() / "left.pid";
    const fs::path bundle = test::fake_bundle_copy(
        temp.path(), "Leaves",
        fmt::format(R"({{"leave_process_pid_file":"{}"}})", pid_file.string()));
    const auto classes = probe_bundle(test::probe_child_settings(5s), bundle);
    ASSERT_TRUE(classes.has_value()) << classes.error().to_string();
    const pid_t left = read_pid(pid_file);
    ASSERT_GT(left, 0);
    EXPECT_TRUE(killed(left));
}

TEST_F(ProbeBundleThreads, TheChildHoldsOnlyItsOwnDescriptors) {
    // Opened without close-on-exec, as a careless part of the program might.
    const fs::path marker = temp.write("marker.txt", "x");
    const int inherited = open(marker.c_str(), O_RDONLY);
    // A number below 3 would be a standard descriptor, which the child has anyway, and the test
    // would then show nothing about inheritance.
    ASSERT_GE(inherited, 3);
    const fs::path listing = temp.path() / "fds.txt";
    const fs::path bundle = test::fake_bundle_copy(
        temp.path(), "Lists",
        fmt::format(R"({{"descriptor_listing_file":"{}"}})", listing.string()));
    const auto classes = probe_bundle(test::probe_child_settings(5s), bundle);
    // Has to stay open while the child is started. It is closed before the assertion, because a
    // failing ASSERT returns at once and would leak it.
    close(inherited);
    ASSERT_TRUE(classes.has_value()) << classes.error().to_string();
    std::ifstream in(listing);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        lines.push_back(line);
        EXPECT_EQ(line.find(marker.string()), std::string::npos) << line;
    }
    // Standard input, output and error, and the channel the child took.
    ASSERT_GE(lines.size(), 4u);
    // Each line holds a descriptor number and its target, so the line index equals the number for
    // these two.
    EXPECT_EQ(lines[1], "1 /dev/null");
    EXPECT_EQ(lines[2], "2 /dev/null");
}

// The one long case: a hanging module costs the discovery time-out.
TEST_F(ProbeBundleThreads, AHangingModuleTimesOutAfterEightSeconds) {
    const fs::path pid_file = temp.path() / "left.pid";
    // The pid file must be written before the hang is reached, or the check on the pid below
    // fails.
    const fs::path bundle = test::fake_bundle_copy(
        temp.path(), "Hangs",
        fmt::format(R"({{"hang_in_count_classes":true,"leave_process_pid_file":"{}"}})",
                    pid_file.string()));
    const auto start = std::chrono::steady_clock::now();
    const auto classes = probe_bundle(test::probe_child_settings(8s), bundle);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error_text(classes), "VST3 scan timed out after 8s");
    // The lower bound shows that the parent did not give up early; the upper one leaves four
    // seconds for ending the child and what it started.
    EXPECT_GE(took, 8s);
    EXPECT_LT(took, 12s);
    const pid_t left = read_pid(pid_file);
    ASSERT_GT(left, 0);
    EXPECT_TRUE(killed(left));
}

}  // namespace
}  // namespace vst3_host
