// File jobs over real sessions and real files: the stub zenity first on PATH
// (or the fake portal) answers the dialog, the job's "performance-file"
// thread does the file work and the frame's poll applies its outcome. Run
// under ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "dialog_fixtures.hpp"
#include "fake_portal.hpp"
#include "gui/gui.hpp"
#include "player/session/document_file.hpp"
#include "player_kit/app.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/files/job.hpp"

namespace player_kit {
namespace {

using testing::read_file;
using testing::StubTools;
using testing::TempDir;
using testing::write_file;

// Without a state there is nothing to return, so a failed build is reported and ends the process.
PlayerState build() {
    auto state = build_app_state(standalone_descriptor(), 0, player::RepaintWaker{});
    if (!state) {
        ADD_FAILURE() << state.error();
        std::abort();
    }
    return std::move(*state);
}

// Polls as the frame does until the session is idle and no job runs.
void settle(PlayerState& state) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        poll_session(state);
        // All three kinds of work must be over, since one poll may finish one while another is
        // still running. The poll comes first, so outcomes already waiting are applied before the
        // check.
        if (!player::snapshot_session(state.session).busy && !state.pending_restore &&
            !state.file_job) {
            return;
        }
        // A generous limit, so that slow runs under a sanitizer pass while a hang still ends the
        // test.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
            ADD_FAILURE() << "never settled";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Tests start from here because a session that is still busy refuses some file actions.
PlayerState settled() {
    PlayerState state = build();
    settle(state);
    return state;
}

// Dispatches a file action whose dialog answers `path`, and waits for it.
void run_job(PlayerState& state, StubTools& tools, PlayerActionTag tag, const std::string& path) {
    // The mode is written before the dispatch, as the stub may start at any time after it.
    tools.set_mode("zenity", "path " + path);
    gui::Context ctx;
    // Any non-empty status would do: it shows below that starting the job clears the old one.
    state.status = "identical";
    dispatch_app_command(state, ctx, PlayerAction::plain(tag));
    // Nothing has polled since the dispatch, so the job is still held here even if its thread has
    // already finished.
    EXPECT_TRUE(state.file_job.has_value());
    EXPECT_EQ(state.status, std::nullopt);  // cleared as the job starts
    settle(state);
}

std::optional<std::string> status(const char* key) {
    return std::string(key);
}

// The mask drops the file type and keeps the permission and special bits. If stat fails, the
// zeroed struct gives 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// The umask belongs to the whole process, so it is put back on leaving the test. Tests declare it
// first, which makes it outlive the jobs that create files.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

TEST(FileJob, TheExtensionRuleLooksAtTheLastComponent) {
    // Only the last component counts, so the dot in "a.b/take" is ignored. A leading dot alone is
    // no extension, but a trailing dot is taken as one, and "/x/.a.b" has a second dot that
    // counts.
    const std::pair<const char*, const char*> cases[] = {
        {"take", "take.virel"},         {"take.mid", "take.mid"}, {".hidden", ".hidden.virel"},
        {"a.b/take", "a.b/take.virel"}, {"/x/t.", "/x/t."},       {"/x/.a.b", "/x/.a.b"},
        {"/x/y", "/x/y.virel"},         {"t", "t.virel"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(with_default_extension(path, "virel"), expected) << path;
    }
    EXPECT_EQ(file_job_extension(PlayerActionTag::Open), "virel");
    EXPECT_EQ(file_job_extension(PlayerActionTag::Save), "virel");
    EXPECT_EQ(file_job_extension(PlayerActionTag::ExportWav), "wav");
    EXPECT_EQ(file_job_extension(PlayerActionTag::ExportMidi), "mid");
}

TEST(FileJobThreads, SaveThenOpenGivesAnEqualDocument) {
    const Umask mask(022);
    TempDir dir;
    StubTools tools({"zenity"});
    PlayerState saver = settled();
    // Edited values, so that the comparison after opening covers more than the contents of a new
    // document.
    saver.document.takes[1].bpm = 90;
    saver.document.level = 0.5f;
    // The dialog answers without an extension, and the job adds ".virel" before writing.
    run_job(saver, tools, PlayerActionTag::Save, (dir / "take").string());
    EXPECT_EQ(saver.status, status("saved"));
    EXPECT_EQ(tools.arguments("zenity"),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--title=Vantorelle", "--file-filter=virel | *.virel",
                                        "--filename=Vantorelle.virel"}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"take.virel"});
    // New files start from 0666, and umask 022 leaves 0644.
    EXPECT_EQ(mode_of(dir / "take.virel"), 0644u);
    // The file must match the serialized document byte for byte.
    EXPECT_EQ(read_file(dir / "take.virel"),
              *player::save_performance_file(saver.document, std::nullopt, player::kDrumsProfile));

    PlayerState opener = settled();
    // Marked as playing so that the zero at the end can only come from opening the file.
    opener.output->playing.store(1);
    run_job(opener, tools, PlayerActionTag::Open, (dir / "take.virel").string());
    EXPECT_EQ(tools.arguments("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=Vantorelle",
                                        "--file-filter=virel | *.virel"}));
    // A successful open leaves no status, unlike a save, which reports "saved".
    EXPECT_EQ(opener.status, std::nullopt);
    EXPECT_EQ(opener.document, saver.document);
    EXPECT_EQ(opener.output->playing.load(), 0);  // an opened file stops playback
}

TEST(FileJobThreads, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks) {
    const Umask mask(027);
    TempDir dir;
    StubTools tools({"zenity"});
    PlayerState state = settled();
    write_file(dir / "private.virel", "old");
    // Umask 027 would give a new file 0640. Setting 0600 makes a mode that was kept
    // distinguishable from one that was newly made.
    ASSERT_EQ(::chmod((dir / "private.virel").c_str(), 0600), 0);
    run_job(state, tools, PlayerActionTag::Save, (dir / "private.virel").string());
    EXPECT_EQ(state.status, status("saved"));
    EXPECT_EQ(mode_of(dir / "private.virel"), 0600u);
    EXPECT_NE(read_file(dir / "private.virel"), "old");
    run_job(state, tools, PlayerActionTag::Save, (dir / "new.virel").string());
    EXPECT_EQ(mode_of(dir / "new.virel"), 0640u);
}

TEST(FileJobThreads, FailuresLeaveTheChosenPathAndNoTemporaryFile) {
    TempDir dir;
    StubTools tools({"zenity"});
    PlayerState state = settled();
    // The existing file shows whether a failed job touched its target. The file "plain" stands
    // where a path below expects a folder.
    write_file(dir / "keep.wav", "keep");
    write_file(dir / "plain", "x");
    struct Case {
        const char* name;
        PlayerActionTag tag;
        std::string path;
        float level;
    };
    // Level 2.0 is refused by both the export and the save, while 0.85 is accepted, so the last
    // two cases fail on their paths alone. The refused save aims at "keep.wav", whose extension is
    // kept, and so at the existing file.
    const Case cases[] = {
        {"a level the export refuses", PlayerActionTag::ExportWav, (dir / "keep.wav").string(),
         2.0f},
        {"a document the save refuses", PlayerActionTag::Save, (dir / "keep.wav").string(), 2.0f},
        {"a folder below a regular file", PlayerActionTag::Save, (dir / "plain/take").string(),
         0.85f},
        {"a folder that does not exist", PlayerActionTag::ExportMidi,
         (dir / "none/take.mid").string(), 0.85f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because the state is shared and would otherwise carry 2.0 into the
        // path cases.
        state.document.level = c.level;
        run_job(state, tools, c.tag, c.path);
        EXPECT_EQ(state.status, status("failed"));
        EXPECT_EQ(read_file(dir / "keep.wav"), "keep");
        // The exact list of names also catches a temporary file left next to the target.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.wav", "plain"}));
    }
}

TEST(FileJobThreads, OpeningRefusesWhatIsNotAPerformanceFile) {
    TempDir dir;
    StubTools tools({"zenity"});
    PlayerState state = settled();
    const player::Document before = state.document;
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // reader that waited would keep the job from settling.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder");
    // One byte over the limit, the smallest size that must be refused.
    write_file(dir / "large.virel", std::string(player::kFileByteLimit + 1, ' '));
    write_file(dir / "junk.virel", "{");
    for (const char* name : {"fifo", "folder", "large.virel", "junk.virel", "missing.virel"}) {
        SCOPED_TRACE(name);
        run_job(state, tools, PlayerActionTag::Open, (dir / name).string());
        EXPECT_EQ(state.status, status("failed"));
        // A failed open must leave the current document as it was, with nothing partly loaded.
        EXPECT_EQ(state.document, before);
    }
    // The reader itself refuses the FIFO, but it hands over all limit + 1 bytes of the large file.
    // The size is therefore refused in a later step, which needs that extra byte to see the
    // excess.
    EXPECT_EQ(read_performance_bytes((dir / "fifo").string()).error(), "Invalid performance file");
    EXPECT_EQ(read_performance_bytes((dir / "large.virel").string())->size(),
              player::kFileByteLimit + 1);
    // The FIFO held nothing up: the next save works.
    run_job(state, tools, PlayerActionTag::Save, (dir / "after").string());
    EXPECT_EQ(state.status, status("saved"));
}

TEST(FileJobThreads, ExportsAndACancelledDialog) {
    TempDir dir;
    StubTools tools({"zenity"});
    PlayerState state = settled();
    run_job(state, tools, PlayerActionTag::ExportMidi, (dir / "take").string());
    EXPECT_EQ(state.status, status("saved"));
    EXPECT_EQ(tools.arguments("zenity").back(), "--filename=Vantorelle.mid");
    // An independent MIDI reader checks the export. Python is named by its full path because PATH
    // holds only the stubs, and the single quotes keep the file's path one argument.
    const auto names = testing::command_output(
        "/usr/bin/python3 -c 'import sys, mido; print([m.name for t in "
        "mido.MidiFile(sys.argv[1]).tracks "
        "for m in t if m.type == \"track_name\"])' '" +
        (dir / "take.mid").string() + "'");
    // No output means that the command failed, for instance because mido is not installed or the
    // file could not be parsed.
    ASSERT_TRUE(names);
    EXPECT_NE(names->find("'Vantorelle'"), std::string::npos) << *names;

    run_job(state, tools, PlayerActionTag::ExportWav, (dir / "take").string());
    EXPECT_EQ(state.status, status("saved"));
    EXPECT_EQ(tools.arguments("zenity").back(), "--filename=Vantorelle.wav");
    EXPECT_EQ(read_file(dir / "take.wav").substr(0, 4), "RIFF");

    tools.set_mode("zenity", "exit 1");
    gui::Context ctx;
    // A leftover status must be cleared by the new job and stay cleared, since a cancelled dialog
    // is neither saved nor failed.
    state.status = "failed";
    dispatch_app_command(state, ctx, PlayerAction::plain(PlayerActionTag::Save));
    settle(state);
    EXPECT_EQ(state.status, std::nullopt);
}

TEST(FileJobThreads, ExportingWithoutAPreparedTakeFails) {
    TempDir dir;
    StubTools tools({"zenity"});
    write_file(dir / "keep.mid", "keep");
    for (const PlayerActionTag tag : {PlayerActionTag::ExportWav, PlayerActionTag::ExportMidi}) {
        tools.set_mode("zenity", "path " + (dir / "keep.mid").string());
        // The job function is called directly so that it can be given a null take, and its outcome
        // is read from the channel instead of through a poll.
        auto [sender, receiver] = new_outcome_channel();
        // On a thread of its own, as the job would run (it names its thread).
        std::thread thread(
            run_file_job,
            FileJob{tag, standalone_descriptor(), player::kDrumsProfile,
                    player::new_document(player::kDrumsProfile), nullptr, player::RepaintWaker{},
                    std::move(sender), std::make_shared<DialogCancel>(), ""});
        // After the join the outcome has been sent, so a receive that does not wait is enough.
        thread.join();
        auto received = receiver.try_receive();
        ASSERT_EQ(received.status, OutcomeReceiver::Status::Received);
        EXPECT_EQ(received.outcome->kind, FileJobOutcome::Kind::Failed);
        // The dialog chose an existing file, which must survive the failed export.
        EXPECT_EQ(read_file(dir / "keep.mid"), "keep");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.mid"});
    }
}

TEST(FileJobThreads, OnlyOneJobAndNoSaveWhileATakeIsPrepared) {
    // Declared before the state and so destroyed after it: the state ends the sleeping dialog
    // while the stub's folders still exist.
    StubTools tools({"zenity"});
    tools.set_mode("zenity", "sleep");
    PlayerState state = settled();
    gui::Context ctx;
    state.take.settings.bpm = 140;
    // Nothing polls after this, so the session stays busy for the checks below. The export is
    // refused meanwhile, but opening a file is allowed.
    ASSERT_TRUE(apply_working_settings(state));  // busy until polled
    dispatch_app_command(state, ctx, PlayerAction::plain(PlayerActionTag::ExportMidi));
    EXPECT_FALSE(state.file_job);
    dispatch_app_command(state, ctx, PlayerAction::plain(PlayerActionTag::Open));
    ASSERT_TRUE(state.file_job);
    // The thread's id identifies the job. If the second Open replaced the job, the id would
    // change.
    const std::thread::id job = state.file_job->thread.get_id();
    dispatch_app_command(state, ctx, PlayerAction::plain(PlayerActionTag::Open));
    EXPECT_EQ(state.file_job->thread.get_id(), job);
    // The job's thread carries its name (given as it starts).
    const auto named = [] {
        int n = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            // Linux keeps 15 characters of a thread's name, so the 16 of "performance-file" lose
            // the last one. The comm file adds a newline.
            if (read_file(task.path() / "comm") == "performance-fil\n") ++n;
        }
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The thread names itself once it runs, which may be after the dispatch has returned.
    while (named() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(named(), 1);
}

TEST(FileJobThreads, DroppingTheStateClosesAShownToolDialog) {
    StubTools tools({"zenity"});
    tools.set_mode("zenity", "sleep");
    // The optional lets the test destroy the state at a chosen moment and time it.
    std::optional<PlayerState> state = settled();
    start_file_job(*state, PlayerActionTag::Save);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The dialog must really be running first, or the reset would not have to stop a tool.
    while (tools.pid("zenity") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const pid_t pid = tools.pid("zenity");
    ASSERT_GT(pid, 0);
    const auto start = std::chrono::steady_clock::now();
    state.reset();
    // The stub would sleep on, so a quick return shows that destruction cancels the dialog instead
    // of waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
}

TEST(FileJobThreads, DroppingTheStateClosesAShownPortalRequest) {
    auto bus = testing::start_bus();
    if (!bus) GTEST_SKIP();
    const dbus_testing::ScopedSessionBus session(*bus);
    testing::FakePortal portal(bus->address(), testing::FakePortal::Answer::Silent);
    ASSERT_TRUE(portal.ready());
    std::optional<PlayerState> state = settled();
    state->dialog_parent = "x11:2a";
    start_file_job(*state, PlayerActionTag::ExportWav);
    // The portal stays silent, so the job is still waiting for its response when the state is
    // dropped.
    ASSERT_TRUE(portal.wait_for_calls(1, 30));
    const auto start = std::chrono::steady_clock::now();
    state.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const auto call = portal.calls().front();
    EXPECT_EQ(call.parent, "x11:2a");
    EXPECT_EQ(call.current_name, std::optional<std::string>("Vantorelle.wav"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The portal's thread may record the Close only after the reset has returned.
    while (portal.closed().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(portal.closed(), std::vector<std::string>{call.request_path});
}

}  // namespace
}  // namespace player_kit
