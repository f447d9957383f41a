// The player's state against a real session: its worker prepares takes on
// "instrument-prepare" while the test polls as the frame does. Run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "player_kit/app.hpp"

namespace player_kit {
namespace {

// Drives a PlayerState from the test thread while its session prepares takes on a worker. A
// request goes in through apply_session_request or apply_loaded_performance, poll_session collects
// the outcome, and the state's document, working take, history and output cells then show what was
// adopted or reverted. Tests about prepared takes settle first, so that the opening job is out of
// the way before they submit their own. The adoption and host level tests skip that wait, because
// adopt_document and a single poll take effect at once.
PlayerState build(std::uint8_t hosting_kind = 0) {
    auto state = build_app_state(standalone_descriptor(), hosting_kind, player::RepaintWaker{});
    if (!state) {
        ADD_FAILURE() << state.error();
        std::abort();
    }
    return std::move(*state);
}

// Polls as the frame does until the session is idle and nothing waits.
void settle(PlayerState& state) {
    // A steady clock keeps the deadline independent of changes to the wall time.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Polling comes before the check because results reach the state through the poll. Looking
        // at the flags alone would wait forever on a pending restore.
        poll_session(state);
        if (!player::snapshot_session(state.session).busy && !state.pending_restore &&
            !state.file_job) {
            return;
        }
        // The limit is generous because preparation runs far slower under ThreadSanitizer. On
        // expiry the test is marked failed but carries on, so later expectations may fail as well.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
            ADD_FAILURE() << "the session never settled";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

float gain(const PlayerState& state) {
    return state.output->target_gain.load();
}

player::Document document_at(std::uint16_t bpm) {
    player::Document document = player::new_document(player::kDrumsProfile);
    // Just the first take's tempo differs from a new document. A value other than the opening
    // tempo therefore gives a take the session has not prepared yet.
    document.takes[0].bpm = bpm;
    return document;
}

TEST(AppDescriptor, TheStandaloneProgramsNameBadgeAndAccent) {
    const AppDescriptor descriptor = standalone_descriptor();
    EXPECT_EQ(descriptor.display_name, "Vantorelle");
    // The literal is split because a hex escape takes in as many hex digits as follow it. Written
    // in one piece, \x93 would swallow the 01 and no longer fit a char.
    EXPECT_EQ(descriptor.badge,
              "VT\xE2\x80\x93"
              "01");  // an en dash between
    EXPECT_EQ(descriptor.accent, (std::array<std::uint8_t, 3>{255, 119, 103}));
}

TEST(PlayerAction, TagsKeepTheirNumbersAndPayloads) {
    // The numbers are pinned as literals so that inserting or reordering a tag fails here rather
    // than silently shifting the ones after it.
    EXPECT_EQ(static_cast<int>(PlayerActionTag::Audition), 7);
    EXPECT_EQ(static_cast<int>(PlayerActionTag::SelectBeats), 9);
    EXPECT_EQ(static_cast<int>(PlayerActionTag::RetryAudio), 24);
    EXPECT_EQ(static_cast<int>(PlayerActionTag::ToggleFollowHost), 27);
    const PlayerAction beats = PlayerAction::select_beats({0x0002, 4, 8});
    EXPECT_FALSE(beats.beats.present());  // bit 0 clear: no selection
    EXPECT_TRUE(PlayerAction::select_beats({0x0003, 4, 8}).beats.present());
    EXPECT_EQ(PlayerAction::set_style(54).value, 54);
    EXPECT_NE(PlayerAction::select_take(1), PlayerAction::select_take(0));
}

TEST(AppStateThreads, TheOpeningStateAroundTheFirstJob) {
    PlayerState state = build();
    const player::Settings opening = player::default_take_settings(player::kDrumsProfile);
    EXPECT_EQ(state.take.settings, opening);
    EXPECT_EQ(state.take.chart, "G | D/F# | Em C | D");
    EXPECT_EQ(state.take.level, 0.85f);
    EXPECT_FALSE(state.take.selection.present());
    EXPECT_EQ(state.document, player::new_document(player::kDrumsProfile));
    EXPECT_EQ(gain(state), 0.85f);
    EXPECT_EQ(state.output->playing.load(), 0);
    EXPECT_EQ(state.hosting_cell->load(), 0);
    EXPECT_EQ(state.descriptor.display_name, "Vantorelle");
    // Checked before any poll: building the state has already submitted the opening take, which is
    // why the session is busy and its edit counter stands at 1.
    EXPECT_TRUE(player::snapshot_session(state.session).busy);
    EXPECT_EQ(state.session.edit_counter(), 1u);

    settle(state);
    EXPECT_TRUE(state.session.prepared_score());
    EXPECT_FALSE(state.status);
    // The opening take was the document's take already: nothing recorded.
    EXPECT_FALSE(can_undo(state.history));
}

TEST(AppStateThreads, APreparedTakeBecomesTheSlotsTakeAfterTheHistoryRecordsIt) {
    PlayerState state = build();
    settle(state);
    const player::Document before = state.document;
    // The flag is set by hand to stand for a start waiting on the new take. The poll that adopts
    // the take must turn it into playback and clear it.
    state.play_pending = true;
    player::Settings faster = state.session.applied_settings();
    faster.bpm = 120;
    // The request goes straight to the session and leaves state.take alone, so the 120 found there
    // afterwards was written by the poll.
    ASSERT_TRUE(player::apply_session_request(state.session, {faster}));
    settle(state);
    EXPECT_EQ(state.document.takes[0].bpm, 120);
    EXPECT_EQ(state.take.settings.bpm, 120);
    ASSERT_EQ(state.history.undo.size(), 1u);
    // The entry holds the document as it was before the new tempo went in. Recording after the
    // change would make undo restore the same take.
    EXPECT_EQ(state.history.undo.back(), before);
    EXPECT_EQ(state.output->playing.load(), 1);
    EXPECT_FALSE(state.play_pending);
}

TEST(AppStateThreads, FailuresRevertTheTakeAndSetTheirStatus) {
    PlayerState state = build();
    settle(state);
    const player::Settings applied = state.session.applied_settings();

    // A re-take of beat 0 finds nothing new.
    ASSERT_TRUE(player::apply_session_request(state.session,
                                              {player::SessionRequest::NewRegionTake{0, 1}}));
    // Set after the request was accepted, so the slot is already 1 when the failure is collected.
    // Reverting must bring back the slot as well as the settings.
    state.take.slot = 1;  // a slot change the failure undoes
    state.play_pending = true;
    settle(state);
    EXPECT_EQ(state.status, std::optional<std::string>("identical"));
    EXPECT_EQ(state.take.settings, applied);
    EXPECT_EQ(state.take.slot, 0);
    EXPECT_FALSE(state.play_pending);

    // The chart "H" passes the request itself and fails during preparation, so the error arrives
    // through settle and not through the return value.
    ASSERT_TRUE(player::apply_session_request(state.session, {[&] {
                                                  player::Settings bad = applied;
                                                  player::set_take_chart(bad, "H");
                                                  return bad;
                                              }()}));
    settle(state);
    EXPECT_EQ(state.status, std::optional<std::string>("invalid"));
    EXPECT_EQ(state.take.settings, applied);
}

TEST(AppStateThreads, APendingRestoreIsAdoptedOnItsPreparedTake) {
    PlayerState state = build();
    settle(state);
    // An entry is recorded by hand, since a settled opening leaves the history empty and
    // HistoryArgument::Clear would have nothing to remove.
    record_history(state.history, state.document, false, std::chrono::steady_clock::now());
    state.status = "saved";

    player::Document opened = document_at(96);
    opened.level = 0.5f;
    ASSERT_TRUE(apply_loaded_performance(state, opened, HistoryArgument::Clear));
    ASSERT_TRUE(state.pending_restore);  // the session prepares it first
    EXPECT_NE(state.document, opened);
    settle(state);
    EXPECT_EQ(state.document, opened);
    EXPECT_EQ(state.take.settings, opened.takes[0]);
    EXPECT_EQ(state.take.level, 0.5f);
    EXPECT_EQ(gain(state), 0.5f);
    EXPECT_FALSE(state.status);
    EXPECT_FALSE(can_undo(state.history));

    // The same take again is prepared already: adopted at once, history kept.
    record_history(state.history, state.document, false, std::chrono::steady_clock::now());
    player::Document again = opened;
    // Level is no part of the take settings, so the session's prepared take still matches and
    // nothing has to wait. Changing the tempo here would park the document as in the first half.
    again.level = 0.25f;
    ASSERT_TRUE(apply_loaded_performance(state, again, HistoryArgument::Keep));
    EXPECT_FALSE(state.pending_restore);
    EXPECT_EQ(state.document, again);
    EXPECT_TRUE(can_undo(state.history));
}

TEST(AppStateThreads, APendingRestoreIsDroppedOnAFailureOrANewerTake) {
    PlayerState state = build();
    settle(state);
    const player::Document current = state.document;

    ASSERT_TRUE(apply_loaded_performance(state, document_at(96), HistoryArgument::Clear));
    ASSERT_TRUE(state.pending_restore);
    player::Settings bad = state.session.applied_settings();
    player::set_take_chart(bad, "H");
    // This request replaces the restore's own job. Its failure must drop the waiting document too,
    // or the restore would stay pending with no job left to complete it.
    ASSERT_TRUE(player::apply_session_request(state.session, {bad}));
    settle(state);
    EXPECT_FALSE(state.pending_restore);
    EXPECT_EQ(state.document, current);
    EXPECT_EQ(state.status, std::optional<std::string>("invalid"));

    ASSERT_TRUE(apply_loaded_performance(state, document_at(96), HistoryArgument::Clear));
    player::Settings newer = state.session.applied_settings();
    newer.bpm = 150;
    // Here the newer take succeeds, but at 150 instead of the 96 the restore waits for. The take
    // goes into the current document and the opened one is discarded.
    ASSERT_TRUE(player::apply_session_request(state.session, {newer}));
    settle(state);
    EXPECT_FALSE(state.pending_restore);
    EXPECT_EQ(state.document.takes[0].bpm, 150);
}

TEST(AppStateThreads, ADocumentTheChecksOrTheSessionRefuseChangesNothing) {
    PlayerState state = build();
    settle(state);
    const player::Document current = state.document;
    player::Document loud = document_at(96);
    // The tempo of 96 would need a job, while the level of 1.5 is out of range. The counter
    // staying at 1 below shows that the refusal came before any request was made.
    loud.level = 1.5f;
    const auto refused = apply_loaded_performance(state, loud, HistoryArgument::Clear);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Incompatible performance");
    EXPECT_EQ(state.document, current);
    EXPECT_FALSE(state.pending_restore);
    EXPECT_EQ(state.session.edit_counter(), 1u);
}

// The document's level reaches the output clamped; a non-finite one is kept
// in the document and leaves the gain alone.
TEST(AppStateThreads, AdoptingClampsTheLevelIntoTheOutputGain) {
    PlayerState state = build();
    struct Case {
        float level;
        float gain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases share one state and their order matters: 0.4 is set third, so the NaN and infinity
    // cases can show that the gain keeps the previous value.
    for (const Case c : {Case{1.5f, 1.0f}, Case{-0.25f, 0.0f}, Case{0.4f, 0.4f}, Case{nan, 0.4f},
                         Case{std::numeric_limits<float>::infinity(), 0.4f}}) {
        player::Document document = state.document;
        document.level = c.level;
        adopt_document(state, document, HistoryArgument::Keep);
        EXPECT_EQ(gain(state), c.gain) << c.level;
        // NaN never equals itself, so that case needs the isnan branch. The infinity case passes
        // the plain comparison.
        EXPECT_TRUE(state.take.level == c.level ||
                    (std::isnan(c.level) && std::isnan(state.take.level)));
    }
}

TEST(AppStateThreads, TheFollowHostCellIsSetOnlyInAHost) {
    struct Case {
        std::uint8_t hosting_kind;
        bool follow;
        std::uint8_t cell;
    };
    // Each case builds a new state whose cell starts out equal to the hosting kind. For {1, false,
    // 0} adoption has to clear a 1, while for {0, true, 0} it must leave the 0 despite the
    // document's flag.
    for (const Case c :
         {Case{0, true, 0}, Case{0, false, 0}, Case{1, true, 1}, Case{1, false, 0}}) {
        PlayerState state = build(c.hosting_kind);
        EXPECT_EQ(state.hosting_cell->load(), c.hosting_kind);
        player::Document document = state.document;
        document.follow = c.follow;
        adopt_document(state, document, HistoryArgument::Keep);
        // The hosting kind is widened to int because a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(state.hosting_cell->load(), c.cell) << int{c.hosting_kind} << c.follow;
    }
}

TEST(AppStateThreads, AdoptingTakesTheAlternateSlotAndClearsTheSelection) {
    PlayerState state = build();
    player::Document document = state.document;
    document.takes[1].bpm = 140;
    player::set_take_chart(document.takes[1], "C | F");
    // The alternate flag makes takes[1] the current take. The selection and typed text set below
    // belong to the old take and must not survive the adoption.
    document.alternate = true;
    state.take.selection = BeatSelection{1, 0, 4};
    state.take.chart = "typed";
    adopt_document(state, document, HistoryArgument::Keep);
    EXPECT_EQ(state.take.slot, 1);
    EXPECT_EQ(state.take.settings, document.takes[1]);
    EXPECT_EQ(state.take.chart, "C | F");
    EXPECT_FALSE(state.take.selection.present());
}

TEST(AppStateThreads, InAHostThePollTakesTheHostsLevel) {
    PlayerState state = build(1);
    state.output->target_gain.store(0.3f);
    poll_session(state);
    EXPECT_EQ(state.take.level, 0.3f);
    EXPECT_EQ(state.document.level, 0.3f);
    PlayerState standalone = build(0);
    // The same store as in the host case, but standalone the level belongs to the document: a poll
    // must not copy the output's 0.3 over the 0.85.
    standalone.output->target_gain.store(0.3f);
    poll_session(standalone);
    EXPECT_EQ(standalone.take.level, 0.85f);
    EXPECT_EQ(standalone.document.level, 0.85f);
}

}  // namespace
}  // namespace player_kit
