// The file-job hand-back: the outcome channel between a job's thread and the
// interface, and the poll that applies each outcome. Run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "player_kit/app.hpp"
#include "player_kit/files.hpp"
#include "wait_testing/wait.hpp"

namespace player_kit {
namespace {

// Gives each test its own state. A failed build aborts, as there is no state to return.
PlayerState build() {
    auto state = build_app_state(standalone_descriptor(), 0, player::RepaintWaker{});
    if (!state) {
        ADD_FAILURE() << state.error();
        std::abort();
    }
    return std::move(*state);
}

// Starts a job thread that sends `outcome`, or ends without sending.
void start_job(PlayerState& state, std::optional<FileJobOutcome> outcome) {
    // The sender moves into the thread and is destroyed with it, so a job that sends nothing still
    // ends the channel, and the poll can tell that from a job still running. The receiver and the
    // thread go into the state's single job slot together.
    auto [sender, receiver] = new_outcome_channel();
    std::thread thread([sender = std::move(sender), outcome = std::move(outcome)]() mutable {
        if (outcome) sender.send(std::move(*outcome));
    });
    state.file_job.emplace(std::move(receiver), std::move(thread));
}

// Polls as the frame does until the slot and the session have settled.
void settle(PlayerState& state) {
    const auto start = std::chrono::steady_clock::now();
    // An empty slot is not enough: an opened document may still be waiting for its restore or
    // keeping the session busy after its outcome was taken.
    while (state.file_job || state.pending_restore ||
           player::snapshot_session(state.session).busy) {
        // Polling happens on the test's own thread, and the loop relies on it to take the outcome
        // and empty the slot.
        poll_session(state);
        // The deadline turns a hang into a reported failure; the caller's checks then run on the
        // unsettled state.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
            ADD_FAILURE() << "never settled";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// For outcomes that carry no document; the tests for Opened build theirs directly.
FileJobOutcome outcome(FileJobOutcome::Kind kind) {
    return FileJobOutcome{kind, nullptr};
}

TEST(FileJobsThreads, EveryOutcomeSetsItsStatus) {
    struct Case {
        std::optional<FileJobOutcome::Kind> kind;  // none: the job sends nothing
        std::optional<std::string> status;
    };
    const Case cases[] = {
        {FileJobOutcome::Kind::Saved, "saved"},
        {FileJobOutcome::Kind::Cancelled, std::nullopt},
        {FileJobOutcome::Kind::Failed, "failed"},
        {std::nullopt, "failed"},
    };
    // One state serves every case, so each job also shows that the slot can be used again after
    // the one before.
    PlayerState state = build();
    settle(state);
    for (const Case& c : cases) {
        // This text differs from every expected status, so each case has to change it, and
        // Cancelled has to clear it.
        state.status = "identical";
        start_job(state, c.kind ? std::optional(outcome(*c.kind)) : std::nullopt);
        settle(state);
        EXPECT_FALSE(state.file_job);
        EXPECT_EQ(state.status, c.status);
    }
}

TEST(FileJobsThreads, AnOpenedDocumentStopsPlaybackAndBecomesCurrentWithANewHistory) {
    PlayerState state = build();
    settle(state);
    // Puts an entry in the history; without it, the later check that undo is impossible would pass
    // even if nothing had been cleared.
    record_history(state.history, state.document, false, std::chrono::steady_clock::now());
    state.output->playing.store(1);
    state.play_pending = true;
    player::Document opened = player::new_document(player::kDrumsProfile);
    opened.takes[0].bpm = 98;
    // The job gets its own copy, leaving the local document to compare against.
    start_job(state, FileJobOutcome{FileJobOutcome::Kind::Opened,
                                    std::make_unique<player::Document>(opened)});
    settle(state);
    EXPECT_EQ(state.output->playing.load(), 0);
    EXPECT_FALSE(state.play_pending);
    EXPECT_EQ(state.document, opened);
    EXPECT_FALSE(can_undo(state.history));
    EXPECT_FALSE(state.status);
}

TEST(FileJobsThreads, AnOpenedDocumentTheSessionRefusesFails) {
    PlayerState state = build();
    settle(state);
    // Taken before the job starts, to show that a refused document leaves the current one in
    // place, not half replaced.
    const player::Document current = state.document;
    player::Document opened = player::new_document(player::kDrumsProfile);
    // The changed version is what makes the session refuse the document; the outcome itself is a
    // normal Opened one.
    opened.version = 9;
    start_job(state, FileJobOutcome{FileJobOutcome::Kind::Opened,
                                    std::make_unique<player::Document>(opened)});
    settle(state);
    EXPECT_EQ(state.status, std::optional<std::string>("failed"));
    EXPECT_EQ(state.document, current);
}

TEST(FileJobsThreads, NothingHappensUntilTheOutcomeComes) {
    PlayerState state = build();
    auto [sender, receiver] = new_outcome_channel();
    std::atomic<bool> go{false};
    // The thread holds its sender but sends nothing until the flag is set, so the first poll is
    // certain to find an open, empty channel.
    std::thread thread([&go, sender = std::move(sender)]() mutable {
        while (!go.load()) std::this_thread::yield();
        sender.send(FileJobOutcome{FileJobOutcome::Kind::Saved, nullptr});
    });
    state.file_job.emplace(std::move(receiver), std::move(thread));
    // A single direct poll, because settle would wait for the very outcome being held back.
    poll_file_job(state);
    EXPECT_TRUE(state.file_job);
    EXPECT_FALSE(state.status);
    go.store(true);
    settle(state);
    EXPECT_EQ(state.status, std::optional<std::string>("saved"));
}

// The channel holds one outcome. A second send blocks until the first is taken, so neither is lost
// or overwritten.
TEST(OutcomeChannelThreads, ASecondSendWaitsForTheFirstToBeTaken) {
    auto [sender, receiver] = new_outcome_channel();
    std::atomic<int> sent{0};
    std::thread thread([&sent, sender = std::move(sender)]() mutable {
        // The wait below finds the thread by this name, so the two strings must match. Linux
        // allows 15 characters, and this has 14.
        pthread_setname_np(pthread_self(), "outcome-sender");
        sender.send(FileJobOutcome{FileJobOutcome::Kind::Saved, nullptr});
        sent.store(1);
        sender.send(FileJobOutcome{FileJobOutcome::Kind::Cancelled, nullptr});
        sent.store(2);
    });
    // Full: the second send goes to sleep, the first still untaken.
    EXPECT_TRUE(wait_testing::wait_until([&] {
        // Reaching 2 also ends the wait, so a channel that failed to block is caught at once by
        // the check below instead of running into a timeout.
        return sent.load() == 2 ||
               (sent.load() == 1 && wait_testing::thread_asleep("outcome-sender"));
    }));
    EXPECT_EQ(sent.load(), 1);
    // Taking the first outcome makes room for the blocked send. It must come before the join,
    // which would otherwise wait forever.
    auto first = receiver.try_receive();
    ASSERT_EQ(first.status, OutcomeReceiver::Status::Received);
    EXPECT_EQ(first.outcome->kind, FileJobOutcome::Kind::Saved);
    thread.join();
    // The sender is gone by now, yet its last outcome is still delivered; only the receive after
    // that reports the disconnect.
    auto second = receiver.try_receive();
    ASSERT_EQ(second.status, OutcomeReceiver::Status::Received);
    EXPECT_EQ(second.outcome->kind, FileJobOutcome::Kind::Cancelled);
    EXPECT_EQ(receiver.try_receive().status, OutcomeReceiver::Status::Disconnected);
}

TEST(OutcomeChannelThreads, ASendToAGoneReceiverDropsTheOutcome) {
    auto [sender, receiver] = new_outcome_channel();
    // Empty means that a sender still exists and may send, unlike Disconnected.
    EXPECT_EQ(receiver.try_receive().status, OutcomeReceiver::Status::Empty);
    // Moving the receiver into an optional lets the test destroy it at a chosen moment, before the
    // end of the scope.
    std::optional<OutcomeReceiver> held(std::move(receiver));
    std::atomic<bool> first_sent{false};
    std::thread thread([&first_sent, sender = std::move(sender)]() mutable {
        pthread_setname_np(pthread_self(), "outcome-sender");
        EXPECT_TRUE(sender.send(FileJobOutcome{FileJobOutcome::Kind::Saved, nullptr}));
        first_sent.store(true);
        // Full until the receiver goes; then dropped.
        EXPECT_FALSE(sender.send(FileJobOutcome{FileJobOutcome::Kind::Failed, nullptr}));
    });
    // The receiver goes while the second send waits.
    EXPECT_TRUE(wait_testing::wait_until(
        [&] { return first_sent.load() && wait_testing::thread_asleep("outcome-sender"); }));
    // Destroying the receiver wakes the blocked send, which then returns false. Joining first
    // would hang, since nothing else would free the sender.
    held.reset();
    thread.join();
}

}  // namespace
}  // namespace player_kit
