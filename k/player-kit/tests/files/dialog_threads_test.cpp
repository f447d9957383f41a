// The file dialog service: the portal's file chooser against a fake portal on
// a private bus, then the stub tools first on PATH. Run under ThreadSanitizer
// by `make test-tsan`.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "dialog_fixtures.hpp"
#include "fake_portal.hpp"
#include "player_kit/files/dialog.hpp"

namespace player_kit {

namespace {

using testing::FakePortal;
using testing::StubTools;

// Results compared through their readable form.
std::string describe(const DialogResult& result) {
    // The checks go from the outside in: the result holds an error or an optional, and the
    // optional holds a path or nothing. *result may be read only once the error is ruled out, and
    // **result only once a path is known to be there.
    if (!result) return "failure: " + result.error();
    if (!*result) return "no choice";
    return "chosen: " + **result;
}

DialogResult chosen(const std::string& path) {
    return std::optional<std::string>(path);
}
// A success holding an empty optional. It must stay distinct from failure(), because a dismissed
// dialog is not an error.
DialogResult no_choice() {
    return std::optional<std::string>();
}
DialogResult failure(const std::string& text) {
    return std::unexpected(text);
}

// In order: save or open, title, parent window, extension, proposed name. The parent is what
// dialog_parent_for_window gives for 0x3a00007.
DialogRequest save_request() {
    return DialogRequest{true, "Vantorelle", "x11:3a00007", "virel", "Vantorelle.virel"};
}
DialogRequest open_request() {
    return DialogRequest{false, "Vantorelle", "", "mid", ""};
}

TEST(FileDialog, FileUrisArePercentDecodedLocalPaths) {
    // Escapes decode to raw bytes, with hex digits in either case: %E2%80%93 becomes the three
    // bytes of one UTF-8 character and %2f a slash. A cut-off escape, a non-hex digit, a NUL byte,
    // a host part or another scheme gives no path, and "FILE" does not match "file".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"file:///tmp/a%20b.virel", "/tmp/a b.virel"},
        {"file:///tmp/%E2%80%93%2f", "/tmp/\xE2\x80\x93/"},
        {"file:///plain", "/plain"},
        {"file:///bad%2", std::nullopt},
        {"file:///bad%g0", std::nullopt},
        {"file:///nul%00", std::nullopt},
        {"file://host/share/a.virel", std::nullopt},
        {"https://example.com/a.virel", std::nullopt},
        {"FILE:///a", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(file_uri_path(uri), path) << uri;
}

TEST(FileDialog, ToolsGetOneArgumentEach) {
    // An option and its value, spaces included, form one element, so "virel | *.virel" needs no
    // quoting.
    EXPECT_EQ(
        dialog_tool_arguments("zenity", save_request()),
        (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                  "--title=Vantorelle", "--file-filter=virel | *.virel",
                                  "--filename=Vantorelle.virel"}));
    EXPECT_EQ(dialog_tool_arguments("zenity", open_request()),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Vantorelle",
                                        "--file-filter=mid | *.mid"}));
    EXPECT_EQ(dialog_tool_arguments("kdialog", save_request()),
              (std::vector<std::string>{"kdialog", "--title", "Vantorelle", "--getsavefilename",
                                        "Vantorelle.virel", "virel (*.virel)"}));
    // With no proposed name kdialog still gets an empty argument, because the filter after it is
    // found by its position.
    EXPECT_EQ(dialog_tool_arguments("kdialog", open_request()),
              (std::vector<std::string>{"kdialog", "--title", "Vantorelle", "--getopenfilename", "",
                                        "mid (*.mid)"}));
    // The window id is written in lower-case hex without "0x". Window 0 means no parent and gives
    // an empty string.
    EXPECT_EQ(dialog_parent_for_window(0x3a00007), "x11:3a00007");
    EXPECT_EQ(dialog_parent_for_window(0), "");
}

TEST(FileDialogThreads, ThePortalIsAskedWithTheRequestsOptions) {
    auto bus = testing::start_bus();
    if (!bus) GTEST_SKIP();
    const dbus_testing::ScopedSessionBus session(*bus);
    FakePortal portal(bus->address(), FakePortal::Answer::Chosen, "file:///tmp/my%20take.virel");
    ASSERT_TRUE(portal.ready());
    DialogCancel cancel;

    EXPECT_EQ(describe(show_file_dialog(save_request(), cancel)),
              describe(chosen("/tmp/my take.virel")));
    // The same portal answers both requests with the same URI, so only the recorded calls can tell
    // the save from the open.
    EXPECT_EQ(describe(show_file_dialog(open_request(), cancel)),
              describe(chosen("/tmp/my take.virel")));
    const auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    EXPECT_EQ(calls[0].title, "Vantorelle");
    EXPECT_EQ(calls[0].parent, "x11:3a00007");
    // read_filter joins name, kind and pattern with colons. Kind 0 marks a glob pattern.
    EXPECT_EQ(calls[0].filters, std::vector<std::string>{"virel:0:*.virel"});
    EXPECT_EQ(calls[0].current_filter, "virel:0:*.virel");
    EXPECT_EQ(calls[0].current_name, std::optional<std::string>("Vantorelle.virel"));
    EXPECT_EQ(calls[0].modal, std::optional<bool>(true));
    EXPECT_FALSE(calls[0].token.empty());
    EXPECT_EQ(calls[1].method, "OpenFile");
    EXPECT_EQ(calls[1].parent, "");
    EXPECT_EQ(calls[1].filters, std::vector<std::string>{"mid:0:*.mid"});
    EXPECT_EQ(calls[1].current_name, std::nullopt);  // an open dialog proposes nothing
    // The token ends the request's object path, so a repeated one would give two requests the same
    // path and mix up their responses.
    EXPECT_NE(calls[0].token, calls[1].token);
}

TEST(FileDialogThreads, ThePortalsAnswers) {
    auto bus = testing::start_bus();
    if (!bus) GTEST_SKIP();
    const dbus_testing::ScopedSessionBus session(*bus);
    struct Case {
        FakePortal::Answer answer;
        const char* uri;
        DialogResult result;
    };
    // Response codes 1 and 2 both count as no choice. Code 0 with a URI that yields no local path
    // is a failure, so the user is not left thinking the dialog was merely dismissed.
    const Case cases[] = {
        {FakePortal::Answer::Cancelled, "", no_choice()},
        {FakePortal::Answer::Ended, "", no_choice()},
        {FakePortal::Answer::Chosen, "sftp://host/a.virel", failure("Unsupported file location")},
        {FakePortal::Answer::Chosen, "file:///a%zz", failure("Unsupported file location")},
    };
    for (const Case& c : cases) {
        // The portal lives for one iteration. Its connection must be gone before the next one asks
        // for the same bus name, as that request does not queue and would leave ready() false.
        FakePortal portal(bus->address(), c.answer, c.uri);
        ASSERT_TRUE(portal.ready());
        DialogCancel cancel;
        EXPECT_EQ(describe(show_file_dialog(save_request(), cancel)), describe(c.result)) << c.uri;
    }
}

TEST(FileDialogThreads, ACancelledPortalDialogClosesItsRequest) {
    auto bus = testing::start_bus();
    if (!bus) GTEST_SKIP();
    const dbus_testing::ScopedSessionBus session(*bus);
    FakePortal portal(bus->address(), FakePortal::Answer::Silent);
    ASSERT_TRUE(portal.ready());
    DialogCancel cancel;
    // show_file_dialog blocks until there is an answer, and a Silent portal gives none, so it runs
    // on a second thread while this one cancels.
    auto shown =
        std::async(std::launch::async, [&] { return show_file_dialog(save_request(), cancel); });
    // Cancelling before the call has reached the portal would leave no request to close.
    ASSERT_TRUE(portal.wait_for_calls(1, 30));
    cancel.cancel();
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(describe(shown.get()), "no choice");
    // The Close message is handled on the portal's thread, possibly after the dialog has returned,
    // so it is waited for here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (portal.closed().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(portal.closed(), std::vector<std::string>{portal.calls()[0].request_path});
}

TEST(FileDialogThreads, WithoutAPortalZenityThenKdialog) {
    struct Case {
        std::vector<std::string> installed;
        std::string mode;  // of the tool that runs
        DialogResult result;
    };
    // A zenity that fails with status 5 ends the search: its error is reported and kdialog is not
    // tried. Only a missing zenity leads to kdialog, and with neither installed the result is a
    // failure.
    const Case cases[] = {
        {{"zenity", "kdialog"}, "path /tmp/chosen take", chosen("/tmp/chosen take")},
        {{"zenity", "kdialog"}, "exit 1", no_choice()},
        {{"zenity", "kdialog"}, "exit 5", failure("zenity failed with exit status 5")},
        {{"kdialog"}, "path /tmp/k.virel", chosen("/tmp/k.virel")},
        {{"kdialog"}, "exit 1", no_choice()},
        {{}, "", failure("No file dialog available")},
    };
    for (const Case& c : cases) {
        StubTools tools(c.installed);
        // All installed tools get the same mode, so a chosen path does not show which one ran. The
        // recorded arguments below do.
        for (const std::string& tool : c.installed) tools.set_mode(tool, c.mode);
        DialogCancel cancel;
        EXPECT_EQ(describe(show_file_dialog(save_request(), cancel)), describe(c.result)) << c.mode;
        if (!c.installed.empty()) {
            const std::string& ran = c.installed.front();
            std::vector<std::string> argv = dialog_tool_arguments(ran, save_request());
            argv.erase(argv.begin());  // the stub records its arguments only
            EXPECT_EQ(tools.arguments(ran), argv);
            if (c.installed.size() == 2) {
                EXPECT_FALSE(tools.ran("kdialog"));
            }
        }
    }
}

TEST(FileDialogThreads, ABusWithoutAPortalFallsBackToTheTools) {
    auto bus = testing::start_bus();
    if (!bus) GTEST_SKIP();
    // StubTools points the bus address nowhere, so the live bus has to be set after it. In the
    // other order this would repeat the case without a bus.
    StubTools tools({"zenity"});
    const dbus_testing::ScopedSessionBus session(*bus);
    tools.set_mode("zenity", "path /tmp/z.mid");
    DialogCancel cancel;
    EXPECT_EQ(describe(show_file_dialog(open_request(), cancel)), "chosen: /tmp/z.mid");
    EXPECT_EQ(tools.arguments("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=Vantorelle",
                                        "--file-filter=mid | *.mid"}));
}

TEST(FileDialogThreads, ACancelledToolIsStoppedAndReaped) {
    StubTools tools({"zenity"});
    tools.set_mode("zenity", "sleep");
    DialogCancel cancel;
    auto shown =
        std::async(std::launch::async, [&] { return show_file_dialog(save_request(), cancel); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The pid reads as 0 while the stub has not written its file, since a missing file reads as
    // empty text.
    while (tools.pid("zenity") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const pid_t pid = tools.pid("zenity");
    // Signalling pid 0 would address the test's own process group and succeed, making the last
    // check meaningless.
    ASSERT_GT(pid, 0);
    cancel.cancel();
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(describe(shown.get()), "no choice");
    // Signal 0 only tests for existence. An unreaped child still exists and would make kill return
    // 0, so a non-zero result shows that it was waited for as well.
    EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

}  // namespace
}  // namespace player_kit
