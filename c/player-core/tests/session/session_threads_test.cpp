// The session and its preparation worker with real threads: the interface
// side polls as a frame does while "instrument-prepare" composes. Run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "player/stream.hpp"
#include "session_fixtures.hpp"

namespace player {
namespace {

using namespace session_test;

// The opening chart played eight times: a take long enough that the worker
// is still composing right after the submission.
std::string long_chart() {
    std::string chart;
    for (int i = 0; i < 8; ++i) chart += i == 0 ? "G | D/F# | Em C | D" : " | G | D/F# | Em C | D";
    return chart;
}

Settings with_chart(const Settings& settings, std::string chart) {
    Settings next = settings;
    set_take_chart(next, chart);
    return next;
}

TEST(SessionThreads, OpeningPreparesTheProfilesTakeAsJobOne) {
    Session session = open();
    SessionSnapshot opened = snapshot_session(session);
    EXPECT_EQ(opened.edit_counter, 1u);
    EXPECT_TRUE(opened.busy);
    EXPECT_FALSE(opened.prepared());
    EXPECT_EQ(opened.role, Role::drums);
    EXPECT_EQ(opened.settings, default_take_settings(kDrumsProfile));

    const auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Prepared>(event));
    const auto& prepared = std::get<SessionEvent::Prepared>(event->value);
    EXPECT_EQ(prepared.job, 1u);
    ASSERT_TRUE(session.prepared_score());
    EXPECT_EQ(prepared.events, session.prepared_score()->events.size());
    EXPECT_GT(prepared.events, 0u);
    const SessionSnapshot after = snapshot_session(session);
    EXPECT_EQ(after.revision, std::optional<std::uint64_t>(1));
    EXPECT_FALSE(after.busy);
    EXPECT_EQ(session.applied_settings(), default_take_settings(kDrumsProfile));
}

TEST(SessionThreads, WaitingForAResultEndsAtTheResultOrTheDeadline) {
    Session session = open();
    const auto now = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for_session_result(session, now + std::chrono::seconds(120)));
    // The result stays in the slot for the poll that takes it.
    EXPECT_TRUE(wait_for_session_result(session, now));
    EXPECT_EQ(take_prepared_result(session).size(), 1u);
    EXPECT_FALSE(wait_for_session_result(
        session, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)))
        << "nothing in flight: the wait runs out";
    EXPECT_FALSE(wait_for_session_result(session, now)) << "a deadline already passed";

    // A new edit's result ends the next wait. (Whether a short deadline
    // passes first depends on the composer's speed: not checked.)
    ASSERT_TRUE(
        apply_session_request(session, {with_chart(session.working_settings(), long_chart())}));
    EXPECT_TRUE(wait_for_session_result(
        session, std::chrono::steady_clock::now() + std::chrono::seconds(120)));
}

// Unchanged settings go again only when nothing is prepared and nothing is
// in flight: after a failure left the session idle with no score.
TEST(SessionThreads, UnchangedSettingsAreSubmittedAgainOnlyAfterAFailure) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    auto same = apply_session_request(session, {session.working_settings()});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->edit_counter, 1u);
    EXPECT_FALSE(same->busy);

    // A profile whose opening chart the grid refuses: job 1 fails.
    PlayerProfile refused = kDrumsProfile;
    refused.opening_chart = "H";
    Session failing = open(refused);
    const auto failed = wait_for_event(failing);
    ASSERT_TRUE(is<SessionEvent::Failed>(failed));
    EXPECT_FALSE(failing.prepared_score());
    auto again = apply_session_request(failing, {failing.working_settings()});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->edit_counter, 2u);
    EXPECT_TRUE(again->busy);
    // Busy with it: the same settings once more submit nothing.
    auto while_busy = apply_session_request(failing, {failing.working_settings()});
    ASSERT_TRUE(while_busy);
    EXPECT_EQ(while_busy->edit_counter, 2u);
    EXPECT_TRUE(is<SessionEvent::Failed>(wait_for_event(failing)));
}

// The second edit comes while the worker composes the first (a long chart):
// the first one's outcome is discarded.
TEST(SessionThreads, TwoQuickEditsYieldOnlyTheSecondsResult) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const Settings first = with_chart(session.working_settings(), long_chart());
    Settings second = session.working_settings();
    second.bpm = 120;
    const auto attempts = session.preparation_attempts();
    ASSERT_TRUE(apply_session_request(session, {first}));
    while (session.preparation_attempts() == attempts) std::this_thread::yield();
    ASSERT_TRUE(apply_session_request(session, {second}));
    const auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Prepared>(event));
    EXPECT_EQ(event->job(), 3u);
    EXPECT_EQ(session.prepared_score()->tempo, 120.0f);
    EXPECT_EQ(session.working_settings().bpm, 120);
    EXPECT_EQ(session.revision(), 3u);
    // Nothing of the first edit comes late: the worker takes jobs one after
    // the other, so the next result it records, and the only one, is that of
    // a third edit.
    Settings third = second;
    third.bpm = 121;
    ASSERT_TRUE(apply_session_request(session, {third}));
    const auto next = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Prepared>(next));
    EXPECT_EQ(next->job(), 4u);
    EXPECT_EQ(session.preparation_attempts(), attempts + 3);
}

TEST(SessionThreads, RefusedSettingsAndRegionsSubmitNothing) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const Settings before = session.working_settings();

    Settings fast = before;
    fast.bpm = 221;
    Settings blank = before;
    blank.chart = "  ";
    for (const Settings& refused : {fast, blank}) {
        auto result = apply_session_request(session, {refused});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  (SessionError{"invalid_argument", "Invalid performance settings"}));
    }
    struct Region {
        std::uint16_t first, end;
    };
    for (const Region region : {Region{4, 4}, Region{5, 4}, Region{0, 129}}) {
        auto result = apply_session_request(
            session, {SessionRequest::NewRegionTake{region.first, region.end}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (SessionError{"invalid_argument", "Select complete beats"}));
    }
    EXPECT_EQ(session.edit_counter(), 1u);
    EXPECT_FALSE(session.busy());
    EXPECT_EQ(session.working_settings(), before);
}

TEST(SessionThreads, AChartTheGridRefusesFailsAndTheSettingsRevert) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const auto score = session.prepared_score();
    const Settings applied = session.applied_settings();

    auto submitted = apply_session_request(session, {with_chart(applied, "H")});
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->settings.chart, "H");
    const auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Failed>(event));
    EXPECT_EQ(std::get<SessionEvent::Failed>(event->value).job, 2u);
    EXPECT_FALSE(std::get<SessionEvent::Failed>(event->value).error.to_string().empty());
    EXPECT_EQ(session.working_settings(), applied);
    EXPECT_EQ(session.prepared_score(), score);  // the old take keeps playing
    EXPECT_EQ(session.revision(), 1u);
    EXPECT_FALSE(session.busy());
}

// Beat 0 of the opening take is the same in takes 1 to 4: the re-take finds
// nothing new, and the region variation goes with it.
TEST(SessionThreads, ARegionIdenticalFourTimesLosesItsVariation) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const auto attempts = session.preparation_attempts();
    auto submitted = apply_session_request(session, {SessionRequest::NewRegionTake{0, 1}});
    ASSERT_TRUE(submitted);
    ASSERT_EQ(submitted->settings.variations.size(), 1u);
    EXPECT_EQ(submitted->settings.variations[0], (Variation{{0, 1}, 1}));
    const auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Identical>(event));
    EXPECT_EQ(event->job(), 2u);
    EXPECT_EQ(session.preparation_attempts() - attempts, 4u);
    EXPECT_TRUE(session.working_settings().variations.empty());
    EXPECT_EQ(session.working_settings().take, 0u);
    EXPECT_EQ(session.revision(), 1u);

    // A region that differs is kept with the take number that made it.
    auto other = apply_session_request(session, {SessionRequest::NewRegionTake{4, 6}});
    ASSERT_TRUE(other);
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    ASSERT_EQ(session.working_settings().variations.size(), 1u);
    EXPECT_EQ(session.working_settings().variations[0].beats, (Beats{4, 6}));
    EXPECT_EQ(session.applied_settings(), session.working_settings());
}

// The newer edit comes while the re-take's first attempt runs (on a long
// chart whose first beat never changes, so that all four attempts would run).
// Once the newer edit is pending, at most an attempt that had already passed
// its check starts, then the newer job's.
TEST(SessionThreads, ANewerEditStopsARetake) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    ASSERT_TRUE(
        apply_session_request(session, {with_chart(session.working_settings(), long_chart())}));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const auto attempts = session.preparation_attempts();
    ASSERT_TRUE(apply_session_request(session, {SessionRequest::NewRegionTake{0, 1}}));
    while (session.preparation_attempts() == attempts) std::this_thread::yield();
    Settings faster = session.applied_settings();
    faster.bpm = 130;
    ASSERT_TRUE(apply_session_request(session, {faster}));
    const auto at_submission = session.preparation_attempts();
    const auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Prepared>(event));
    EXPECT_EQ(event->job(), 4u);
    EXPECT_EQ(session.working_settings().bpm, 130);
    EXPECT_TRUE(session.working_settings().variations.empty());
    EXPECT_LE(session.preparation_attempts() - at_submission, 2u);
}

TEST(SessionThreads, ANewTakeBeforeAnyScoreIsAPlainPreparation) {
    Session session = open();
    auto submitted = apply_session_request(session, {SessionRequest::NewTake{}});
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->settings.take, 1u);
    const auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Prepared>(event));
    EXPECT_EQ(event->job(), 2u);
    EXPECT_EQ(session.applied_settings().take, 1u);
}

TEST(SessionThreads, KitOnlyChangesPublishAFrameButNoInstrument) {
    Session session = open();
    auto stream = open_offline_render(session, 48000);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const Held first = render_block(*stream);
    ASSERT_NE(first.instrument, nullptr);
    ASSERT_NE(first.frame, nullptr);
    EXPECT_EQ(first.frame->job, 2u);

    Settings louder = session.applied_settings();
    louder.sound.kit.channels[1] = {-12, 30, false, false};
    ASSERT_TRUE(apply_session_request(session, {louder}));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const Held second = render_block(*stream);
    EXPECT_EQ(second.instrument, first.instrument);
    ASSERT_NE(second.frame, nullptr);
    EXPECT_EQ(second.frame->job, 3u);
    EXPECT_EQ(second.frame->kit, louder.sound.kit);
    // The kit is a sound change: the composed score is shared, not remade.
    EXPECT_EQ(second.frame->score, first.frame->score);
}

// Neutral shaping hands out the cached score itself; the smallest step away
// from neutral shapes a copy.
TEST(SessionThreads, NeutralShapingPublishesTheCachedScoreItself) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const auto neutral = session.prepared_score();

    Settings shaped = session.applied_settings();
    shaped.shaping.balance = std::nextafter(0.5f, 1.0f);
    ASSERT_TRUE(apply_session_request(session, {shaped}));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    EXPECT_NE(session.prepared_score(), neutral);

    Settings back = session.applied_settings();
    back.shaping = Shaping{};
    ASSERT_TRUE(apply_session_request(session, {back}));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    EXPECT_EQ(session.prepared_score(), neutral);
}

// The session goes while its worker composes a long take for an attached
// stream: the drop waits for the worker, which records and publishes nothing
// more, and the stream keeps the take it had. A worker that finished before
// the drop (the test thread was held up for the whole composition) has woken
// the waker; such a round proves nothing and is tried again.
TEST(SessionThreads, DroppingWhileComposingJoinsAndPublishesNothing) {
    int dropped_while_composing = 0;
    for (int round = 0; round < 20 && dropped_while_composing == 0; ++round) {
        const RepaintWaker waker;
        std::atomic<int> wakes{0};
        install_repaint_callback(waker, [&wakes] { wakes.fetch_add(1); });
        std::optional<RenderStream> stream;
        int wakes_before = 0;
        {
            auto opened_session = open_session(kDrumsProfile, waker);
            ASSERT_TRUE(opened_session);
            Session& session = *opened_session;
            auto opened = open_offline_render(session, 48000);
            ASSERT_TRUE(opened);
            stream = std::move(*opened);
            ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
            ASSERT_EQ(render_block(*stream).frame->job, 2u);
            wakes_before = wakes.load();
            const auto attempts = session.preparation_attempts();
            ASSERT_TRUE(apply_session_request(
                session, {with_chart(session.working_settings(), long_chart())}));
            while (session.preparation_attempts() == attempts) std::this_thread::yield();
        }
        const Held held = render_block(*stream);
        ASSERT_NE(held.frame, nullptr);
        if (wakes.load() != wakes_before) continue;
        ++dropped_while_composing;
        EXPECT_EQ(held.frame->job, 2u);
        EXPECT_FALSE(stream->scores.lease_newest());
    }
    EXPECT_EQ(dropped_while_composing, 1);
}

TEST(SessionThreads, AResetGoesBackToTheOpeningTake) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    ASSERT_TRUE(apply_session_request(session, {SessionRequest::NewTake{}}));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    EXPECT_EQ(session.applied_settings().take, 1u);
    auto reset = apply_session_request(session, {SessionRequest::ResetSettings{}});
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->busy);
    EXPECT_EQ(reset->settings, default_take_settings(kDrumsProfile));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    EXPECT_EQ(session.applied_settings().take, 0u);
}

// A render stream of another part: the take's kit is no sound for it, and a
// drums score is no part for it; nothing reaches the stream either way.
TEST(SessionThreads, AStreamOfAnotherPartGetsNothing) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    auto [link, stream] = new_render_stream(Role::keys, 48000);
    attach_output_link(session, std::move(link));
    auto event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Failed>(event));
    EXPECT_EQ(std::get<SessionEvent::Failed>(event->value).error.to_string(),
              "Incorrect part for this instrument");

    Settings mixed = session.applied_settings();
    mixed.sound.kit.channels[0].db = -6;
    ASSERT_TRUE(apply_session_request(session, {mixed}));
    event = wait_for_event(session);
    ASSERT_TRUE(is<SessionEvent::Failed>(event));
    EXPECT_EQ(std::get<SessionEvent::Failed>(event->value).error.to_string(),
              "Incompatible instrument settings");
    EXPECT_EQ(session.working_settings(), session.applied_settings());
    const Held held = render_block(stream);
    EXPECT_EQ(held.frame, nullptr);
    EXPECT_EQ(held.instrument, nullptr);
}

TEST(SessionError, TheWorkersTexts) {
    EXPECT_EQ(Error::of(Error::Kind::AudioPortClosed).to_string(), "Audio port closed");
    EXPECT_EQ((Error{Error::Kind::Preparation, "std::bad_alloc"}).to_string(), "std::bad_alloc");
}

TEST(OfflineRenderThreads, TheAudioClockMustLieIn16000To192000) {
    struct Case {
        std::uint32_t rate;
        bool opens;
    };
    for (const Case c :
         {Case{15999, false}, Case{16000, true}, Case{192000, true}, Case{192001, false}}) {
        Session session = open();
        auto stream = open_offline_render(session, c.rate);
        EXPECT_EQ(stream.has_value(), c.opens) << c.rate;
        if (!c.opens) {
            ASSERT_FALSE(stream);
            EXPECT_EQ(stream.error(),
                      (SessionError{"invalid_argument", "Unsupported audio clock"}));
            EXPECT_EQ(session.edit_counter(), 1u);
            EXPECT_FALSE(session.has_output_link());
            EXPECT_EQ(session.output_link(), nullptr);
            continue;
        }
        EXPECT_EQ(session.edit_counter(), 2u);
        EXPECT_TRUE(session.has_output_link());
        // Auditions go to the attached stream.
        ASSERT_NE(session.output_link(), nullptr);
        EXPECT_TRUE(audition_note(*session.output_link(), AuditionEvent{200, 38, 0, 100, 0}));
        const auto event = wait_for_event(session);
        ASSERT_TRUE(is<SessionEvent::Prepared>(event)) << c.rate;
        EXPECT_EQ(event->job(), 2u);
        const Held held = render_block(*stream);
        ASSERT_NE(held.instrument, nullptr) << c.rate;
        EXPECT_EQ(held.instrument->engine.sample_rate, c.rate);
    }
}

}  // namespace
}  // namespace player
