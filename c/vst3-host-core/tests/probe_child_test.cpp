// The probe child as a real process: its command lines, its scan channel,
// its reply size rule, and the module inspection and preset listing it does
// on fake bundles reshaped through settings files.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>

#include "instance_fixture.hpp"
#include "probe_support.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/discovery/reply.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;
using test::Input;
using test::run_probe_child;

constexpr int kNotHandled = 64;  // the probe program's status for other arguments

// Base of the fixtures further down as well. It supplies the unmodified FakeKeys bundle and the
// module inside it, the two paths that both modes take first.
class ProbeModeThreads : public ::testing::Test {
  protected:
    void SetUp() override { test::prepare_for_children(); }

    temp_testing::TempFolder temp;
    const std::string keys = test::fake_bundle("FakeKeys").string();
    const std::string keys_module = test::fake_module("FakeKeys").string();
};

// Checked twice: run_probe_mode is called in this process and must return nothing, and the real
// program must then give its own status. The last three cases carry the right number of paths, so
// it is the first argument alone that rules them out. It has to match exactly, including case, and
// a byte that is not UTF-8 must do no harm.
TEST_F(ProbeModeThreads, OtherArgumentsAreNotHandled) {
    EXPECT_EQ(run_probe_mode({}), std::nullopt);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"--help"},
                                                      {"\xff-vst3-probe", keys, keys_module},
                                                      {"--vst3-probe-x", keys, keys_module},
                                                      {"--VST3-PROBE", keys, keys_module}}) {
        EXPECT_EQ(run_probe_mode(arguments), std::nullopt);
        const auto run = run_probe_child(arguments);
        EXPECT_EQ(run.status, WaitStatus::exited(kNotHandled));
        EXPECT_EQ(run.written, "");
    }
}

// The probe mode takes exactly two arguments after its name and the preset mode exactly six, so
// the cases lie one below and one above, plus the bare name. Status 2 stands for bad arguments,
// unlike 1 for a missing channel and 64 for arguments that are not handled at all.
TEST_F(ProbeModeThreads, WrongArgumentCountsExitWithTwoAndWriteNothing) {
    for (const std::vector<std::string>& arguments : {
             std::vector<std::string>{"--vst3-probe", keys},
             {"--vst3-probe", keys, keys_module, "extra"},
             {"--vst3-probe"},
             {"--vst3-presets", keys, keys_module, test::fake_component_uid(), "Host", "48000"},
             {"--vst3-presets", keys, keys_module, test::fake_component_uid(), "Host", "48000",
              "512", "extra"},
         }) {
        // The count is checked before the channel: a pipe is no channel, and still 2.
        for (const Input input : {Input::Channel, Input::Pipe}) {
            const auto run = run_probe_child(arguments, input);
            EXPECT_EQ(run.status, WaitStatus::exited(2)) << arguments.size();
            EXPECT_EQ(run.written, "");
        }
    }
}

TEST_F(ProbeModeThreads, StandardInputMustBeASocket) {
    for (const Input input : {Input::Terminal, Input::Pipe, Input::File}) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--vst3-probe", keys, keys_module},
              {"--vst3-presets", keys, keys_module, test::fake_component_uid(), "Host", "48000",
               "512"}}) {
            const auto run = run_probe_child(arguments, input);
            EXPECT_EQ(run.status, WaitStatus::exited(1)) << static_cast<int>(input);
        }
    }
    // The same arguments with a real channel succeed, so the refusals above were due to the kind
    // of standard input.
    const auto run = run_probe_child({"--vst3-probe", keys, keys_module}, Input::Channel);
    EXPECT_EQ(run.status, WaitStatus::exited(0));
}

// Rate and block size must be numbers from the first character to the last: "48k", "512a" and a
// leading space are refused. The block size may have one plus sign and leading zeros but no minus,
// and must fit in 64 unsigned bits: 18446744073709551615 passes and the next number does not. UID
// and host name must be valid UTF-8.
TEST_F(ProbeModeThreads, PresetArgumentsAreCheckedBeforeTheChannel) {
    struct Case {
        std::string uid;
        std::string host;
        std::string rate;
        std::string block;
        // The status expected with a working channel. Through a pipe a 0 turns into 1, while a 2
        // stays 2.
        int status;
    };
    const std::string uid = test::fake_component_uid();
    const Case cases[] = {
        {uid, "Host", "48000", "+512", 0},
        {uid, "Host", "+48000", "512", 0},
        {uid, "Host", "4.8e4", "00512", 0},
        {uid, "Host", "48000", "512a", 2},
        {uid, "Host", "48000", "-512", 2},
        {uid, "Host", "48000", "+", 2},
        {uid, "Host", "48000", "", 2},
        {uid, "Host", "48000", "++512", 2},
        {uid, "Host", "48000", "18446744073709551616", 2},
        {uid, "Host", "48000", "18446744073709551615", 0},
        {uid, "Host", "48k", "512", 2},
        {uid, "Host", "", "512", 2},
        {uid, "Host", " 48000", "512", 2},
        {uid, "H\xff", "48000", "512", 2},
        {"\xff", "Host", "48000", "512", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate + " " + c.block);
        // Through a pipe: arguments that pass reach the channel check (1).
        const auto refused = run_probe_child(
            {"--vst3-presets", keys, keys_module, c.uid, c.host, c.rate, c.block}, Input::Pipe);
        // Getting 2 although the pipe is no channel either proves the order: arguments first, then
        // the channel.
        EXPECT_EQ(refused.status, WaitStatus::exited(c.status == 0 ? 1 : 2));
        if (c.status == 0) {
            // Accepted arguments run once more with the default input, a working channel, to show
            // that the values are also usable in the real work and not merely parsed.
            const auto run = run_probe_child(
                {"--vst3-presets", keys, keys_module, c.uid, c.host, c.rate, c.block});
            EXPECT_EQ(run.status, WaitStatus::exited(0));
            const auto reply = read_presets_reply(run.written);
            ASSERT_TRUE(reply.has_value()) << reply.error();
            EXPECT_TRUE(reply->result.has_value());
        }
    }
}

// Once arguments and channel are accepted, a failure of the work is a normal answer: the child
// exits with 0 and the reply holds the text. "nan" and "inf" parse as numbers and "0011" is valid
// text, so they pass the argument check and are refused only here.
TEST_F(ProbeModeThreads, ProblemsOfTheWorkTravelAsErrText) {
    struct Case {
        std::vector<std::string> arguments;
        std::string text;
    };
    const fs::path not_a_library = temp.write("Broken.so", "not a library");
    const Case cases[] = {
        {{"--vst3-presets", keys, keys_module, test::fake_component_uid(), "Host", "nan", "512"},
         "invalid audio configuration: invalid rate nan"},
        {{"--vst3-presets", keys, keys_module, test::fake_component_uid(), "Host", "inf", "512"},
         "invalid audio configuration: invalid rate inf"},
        {{"--vst3-presets", keys, keys_module, "00112233445566778899aabbccddeeff", "Host", "48000",
          "512"},
         "VST3 class 00112233445566778899aabbccddeeff was not found in module"},
        {{"--vst3-presets", keys, keys_module, "0011", "Host", "48000", "512"},
         "invalid VST3 UID string: 0011"},
    };
    for (const Case& c : cases) {
        const auto run = run_probe_child(c.arguments);
        EXPECT_EQ(run.status, WaitStatus::exited(0));
        const auto reply = read_presets_reply(run.written);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(reply->result, std::unexpected(c.text));
    }
    // The text file serves as both bundle and module, since a loose module file stands for its own
    // bundle.
    const auto run = run_probe_child({"--vst3-probe", not_a_library, not_a_library});
    EXPECT_EQ(run.status, WaitStatus::exited(0));
    const auto reply = read_reply(run.written);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    ASSERT_FALSE(reply->result.has_value());
    // Only the start is compared; what follows the colon is left open.
    EXPECT_TRUE(reply->result.error().starts_with("failed to load VST3 library " +
                                                  not_a_library.string() + ": "))
        << reply->result.error();
}

// Standard input of this process replaced for one test.
class SwappedStdin {
  public:
    // The initializer saves the old descriptor before the body replaces it. The caller keeps
    // ownership of fd, as dup2 makes a second descriptor for it.
    explicit SwappedStdin(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    // Puts the saved descriptor back before closing it. The object must therefore end its scope
    // before later tests rely on standard input.
    ~SwappedStdin() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    // A copy would close the same saved descriptor twice and restore from a number that may by
    // then belong to something else.
    SwappedStdin(const SwappedStdin&) = delete;
    SwappedStdin& operator=(const SwappedStdin&) = delete;

  private:
    int saved_;
};

TEST(ScanChannel, IsACloseOnExecDuplicateOfASocketStandardInput) {
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    {
        const SwappedStdin swapped(sockets[1]);
        const auto channel = take_scan_channel();
        ASSERT_TRUE(channel.has_value()) << channel.error().message();
        // Numbers 0 to 2 are left to the standard streams.
        EXPECT_GE(*channel, 3);
        EXPECT_NE(fcntl(*channel, F_GETFD) & FD_CLOEXEC, 0);
        // A byte written to the duplicate must arrive at the other end of the pair, which shows
        // that it really refers to the swapped-in socket.
        ASSERT_EQ(write(*channel, "x", 1), 1);
        char got = 0;
        EXPECT_EQ(read(sockets[0], &got, 1), 1);
        // The caller owns the returned channel. Closing it leaves sockets[1] open, which is closed
        // separately at the end.
        close(*channel);
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    {
        const SwappedStdin swapped(pipe_ends[0]);
        // dup() returns the lowest free number, so closing it again tells which number the next
        // duplicate is expected to take. If that number is still closed after the refusal, no
        // descriptor was leaked.
        const int lowest_free = dup(pipe_ends[0]);
        close(lowest_free);
        const auto channel = take_scan_channel();
        ASSERT_FALSE(channel.has_value());
        EXPECT_EQ(channel.error().message(), "missing plug-in scan channel");
        // The refused duplicate was closed again.
        EXPECT_EQ(fcntl(lowest_free, F_GETFD), -1);
    }
    for (const int fd : {sockets[0], sockets[1], pipe_ends[0], pipe_ends[1]}) {
        close(fd);
    }
}

// The reply of a bundle whose identity file names a product of `length`
// bytes.
test::ChildRun probe_with_product(const fs::path& root, const std::string& name,
                                  std::size_t length) {
    // The letter p needs no escaping in JSON, so each added byte of the product makes the reply
    // exactly one byte longer.
    const fs::path bundle = test::fake_bundle_copy(root, name, {}, std::string(length, 'p'));
    return run_probe_child({"--vst3-probe", bundle.string(),
                            (bundle / "Contents" / "x86_64-linux" / (name + ".so")).string()});
}

TEST_F(ProbeModeThreads, RepliesUpToTheLimitAreSentLargerOnesReplaced) {
    const auto small = probe_with_product(temp.path(), "Small", 1);
    ASSERT_EQ(small.status, WaitStatus::exited(0));
    // Same folder length for every copy, so only the product changes the size.
    const std::size_t fill = kMaxReplyBytes - small.written.size() + 1;
    const auto exact = probe_with_product(temp.path(), "Exact", fill);
    EXPECT_EQ(exact.status, WaitStatus::exited(0));
    EXPECT_EQ(exact.written.size(), kMaxReplyBytes);
    const auto exact_reply = read_reply(exact.written);
    ASSERT_TRUE(exact_reply.has_value());
    ASSERT_TRUE(exact_reply->result.has_value());
    EXPECT_EQ(exact_reply->result->at(0).tarsel_product_id->size(), fill);

    // One byte more than the reply that just fitted. The name has five letters like the other two,
    // so the path length stays the same. The child still exits with 0 and sends a short error in
    // place of the classes, which the parent can read as an ordinary failure.
    const auto over = probe_with_product(temp.path(), "Overs", fill + 1);
    EXPECT_EQ(over.status, WaitStatus::exited(0));
    EXPECT_EQ(
        over.written,
        R"({"version":1,"result":{"Err":"VST3 factory metadata exceeds the reply size limit"}})");
}

// ------------------------------------------------ inspection through the child

class InspectionThroughChildThreads : public ProbeModeThreads {
  protected:
    // The classes or the error text of a probe of a FakeKeys copy shaped by
    // `settings`.
    std::expected<std::vector<ClassDescriptor>, std::string> probe(const std::string& settings) {
        // Each call gets its own bundle name (B1, B2 and so on), as several tests probe more than
        // one shape in the same folder.
        const fs::path bundle =
            test::fake_bundle_copy(temp.path(), fmt::format("B{}", ++made_), settings);
        // Runs the whole path, from the real probe program through the reply to the descriptors,
        // so the expected error texts carry the prefix that the parent adds.
        auto classes = probe_bundle(test::probe_child_settings(), bundle);
        if (!classes) {
            return std::unexpected(classes.error().to_string());
        }
        return std::move(*classes);
    }

    int made_ = 0;
};

// A fragment without outer braces, to be joined with the settings of each case. Vendor names
// differ between factory and classes so that the result shows which record was read: "Factory Co"
// means that the class record supplied none.
constexpr const char* kTwoClasses = R"("factory_vendor":"Factory Co","classes":[
    {"uid":"000102030405060708090a0b0c0d0e0f","name":"One","vendor":"Class Co","version":"2.5",
     "sub_categories":"Instrument|Drum"},
    {"uid":"100102030405060708090a0b0c0d0e0f","name":"Two","vendor":"Class Co","version":"2.6",
     "sub_categories":"Fx"}])";

// Newer factory levels give richer class records, and the fallback is decided for each class on
// its own: one failing index must not pull the others down to the older record. A key under
// "answers" names interface, method and index, and the value 1 makes that call fail.
TEST_F(InspectionThroughChildThreads, FactoryLevelsAndPerIndexFallback) {
    struct Case {
        std::string extra;
        std::vector<std::string> versions;  // per class
        std::vector<std::string> vendors;
    };
    const Case cases[] = {
        {R"("level":1)", {"", ""}, {"Factory Co", "Factory Co"}},
        {R"("level":2)", {"2.5", "2.6"}, {"Class Co", "Class Co"}},
        {R"("level":3)", {"2.5", "2.6"}, {"Class Co", "Class Co"}},
        // Index 1 fails in the Unicode record and is read from the 8-bit one.
        {R"("level":3,"answers":{"IPluginFactory3::getClassInfoUnicode#1":1})",
         {"2.5", "2.6"},
         {"Class Co", "Class Co"}},
        // Index 0 fails in both newer records: the oldest one has no version.
        {R"("level":3,"answers":{"IPluginFactory3::getClassInfoUnicode#0":1,
            "IPluginFactory2::getClassInfo2#0":1})",
         {"", "2.6"},
         {"Factory Co", "Class Co"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const auto classes = probe("{" + c.extra + "," + kTwoClasses + "}");
        ASSERT_TRUE(classes.has_value()) << classes.error();
        ASSERT_EQ(classes->size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ((*classes)[i].version, c.versions[i]);
            EXPECT_EQ((*classes)[i].vendor, c.vendors[i]);
        }
        // UID and name are expected in every case, whichever record was used.
        EXPECT_EQ((*classes)[0].uid, "000102030405060708090a0b0c0d0e0f");
        EXPECT_EQ((*classes)[1].name, "Two");
    }
}

TEST_F(InspectionThroughChildThreads, CategoriesCountsVendorsAndText) {
    // The category has to match exactly: one trailing space is enough to drop "Spaced", and the
    // controller class is dropped as well. "Kept" sets no category and passes, so the fake
    // factory's default is the accepted one.
    const auto spaced = probe(R"({"classes":[
        {"uid":"000102030405060708090a0b0c0d0e0f","name":"Spaced","category":"Audio Module Class "},
        {"uid":"100102030405060708090a0b0c0d0e0f","name":"Edit","role":"controller",
         "category":"Component Controller Class"},
        {"uid":"200102030405060708090a0b0c0d0e0f","name":"Kept"}]})");
    ASSERT_TRUE(spaced.has_value()) << spaced.error();
    ASSERT_EQ(spaced->size(), 1u);
    EXPECT_EQ((*spaced)[0].name, "Kept");

    const auto at_limit = probe(R"({"classes":[],"generate_classes":4096})");
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_EQ(at_limit->size(), 4096u);
    // One above the limit and a negative count are both refused with an error instead of being cut
    // down to a usable number.
    for (const std::int32_t count : {4097, -1}) {
        const auto refused = probe(fmt::format(R"({{"class_count":{}}})", count));
        EXPECT_EQ(refused, std::unexpected(fmt::format(
                               "VST3 factory inspection failed: VST3 factory reported an "
                               "unsupported class count of {}",
                               count)));
    }

    // The hex bytes spell "Key", then ff, then "s". As ff is never valid in UTF-8, it comes out as
    // the replacement character U+FFFD, the bytes ef bf bd. The empty class vendor is filled from
    // the factory.
    const auto texts = probe(R"({"level":2,"factory_vendor":"Factory Co","classes":[
        {"uid":"000102030405060708090a0b0c0d0e0f","name_hex":"4b6579ff73","vendor":""}]})");
    ASSERT_TRUE(texts.has_value()) << texts.error();
    ASSERT_EQ(texts->size(), 1u);
    EXPECT_EQ((*texts)[0].name, "Key\xef\xbf\xbds");
    EXPECT_EQ((*texts)[0].vendor, "Factory Co");
}

// ------------------------------------------------ presets through the child

class PresetsThroughChildThreads : public ProbeModeThreads {
  protected:
    // Starts the child directly and reads the reply here, so errors appear in the child's own
    // words without a prefix from a parent. The exit status is expected to be 0 for failures too,
    // because they travel inside the reply.
    std::expected<PresetListing, std::string> list(const std::string& settings) {
        const std::string name = fmt::format("P{}", ++made_);
        const fs::path bundle = test::fake_bundle_copy(temp.path(), name, settings);
        const auto run =
            run_probe_child({"--vst3-presets", bundle.string(),
                             (bundle / "Contents/x86_64-linux" / (name + ".so")).string(),
                             test::fake_component_uid(), "Host", "44100", "256"});
        EXPECT_EQ(run.status, WaitStatus::exited(0));
        auto reply = read_presets_reply(run.written);
        if (!reply) {
            // The prefix keeps a reply that cannot be parsed apart from a well-formed one that
            // reports an error.
            return std::unexpected("unreadable: " + reply.error());
        }
        return std::move(reply->result);
    }

    int made_ = 0;
};

// A program whose name cannot be read is left out, but the others keep their original index:
// "Lost" was 1, so "Low" still has 2. The last field is true when the category is "user" in any
// mix of case; "Users" and a missing category give false. The negative list id must come through
// unchanged.
TEST_F(PresetsThroughChildThreads, ListsTheFirstProgramList) {
    const auto listing = list(R"({"unit_info":true,"program_list_id":-4,"programs":[
        {"name":"Init","category":"User"}, {"name":"Lost","name_fails":true},
        {"name":"Low","category":"user"}, {"name":"Up","category":"USER"},
        {"name":"Almost","category":"Users"}, {"name":"Plain"}]})");
    ASSERT_TRUE(listing.has_value()) << listing.error();
    const std::vector<PresetEntry> expected = {{"Init", "User", 0, -4, true},
                                               {"Low", "user", 2, -4, true},
                                               {"Up", "USER", 3, -4, true},
                                               {"Almost", "Users", 4, -4, false},
                                               {"Plain", "", 5, -4, false}};
    EXPECT_EQ(listing->presets, expected);
}

// A controller without unit info, or with an empty list, is a success without presets. A count
// above 8192 is an error for the whole listing and not a shortened list, and exactly 8192 still
// works.
TEST_F(PresetsThroughChildThreads, NoUnitInfoOrTooManyPrograms) {
    const auto none = list(R"({"unit_info":false})");
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->presets.empty());
    const auto empty_list = list(R"({"unit_info":true,"program_count":0})");
    ASSERT_TRUE(empty_list.has_value()) << empty_list.error();
    EXPECT_TRUE(empty_list->presets.empty());
    const auto too_many = list(R"({"unit_info":true,"program_count":8193})");
    EXPECT_EQ(too_many, std::unexpected(std::string(
                            "VST3 controller reported an unsupported program count of 8193")));
    const auto at_limit = list(R"({"unit_info":true,"program_count":8192})");
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_EQ(at_limit->presets.size(), 8192u);
}

}  // namespace
}  // namespace vst3_host
