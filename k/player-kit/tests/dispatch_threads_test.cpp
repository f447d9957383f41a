// The action dispatcher over real sessions: each case starts from a settled
// state (the opening take prepared), dispatches one action, polls as the
// frame does and checks the state. Run under ThreadSanitizer by
// `make test-tsan`.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "gui/gui.hpp"
#include "player/stream.hpp"
#include "player_kit/app.hpp"
#include "player_kit/dispatch.hpp"
#include "vidid/text/languages.hpp"

namespace player_kit {
namespace {

// Runs the action dispatcher against real sessions, mostly through a table of cases. For each case
// run_cases builds and settles a new state, applies the case's setup, copies the document,
// dispatches one action, optionally settles again and hands the state and the copy to the check.
// Cases that do not settle afterwards test what the dispatcher did on its own, before any poll.
// Audition on a ring, refused slot changes, language and finish need several dispatches or a
// shared context and are written out separately.
PlayerState build() {
    auto state = build_app_state(standalone_descriptor(), 0, player::RepaintWaker{});
    if (!state) {
        ADD_FAILURE() << state.error();
        std::abort();
    }
    return std::move(*state);
}

bool busy(const PlayerState& state) {
    return player::snapshot_session(state.session).busy;
}

// Polls as the frame does until the session is idle and nothing waits.
void settle(PlayerState& state) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The poll has to run before the test, since it is what moves a finished take into the
        // state and releases a pending restore.
        poll_session(state);
        if (!busy(state) && !state.pending_restore && !state.file_job) return;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
            ADD_FAILURE() << "the session never settled";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

using Act = PlayerActionTag;
PlayerAction plain(Act tag) {
    return PlayerAction::plain(tag);
}
float gain(const PlayerState& state) {
    return state.output->target_gain.load();
}
bool playing(const PlayerState& state) {
    return state.output->playing.load() != 0;
}
// Gives EXPECT_EQ an operand of the same optional type as the status, which a bare std::nullopt is
// not.
std::optional<std::string> no_status() {
    return std::nullopt;
}

// Submits a faster take without polling, so that the session stays busy.
void make_busy(PlayerState& state) {
    // 150 differs from the opening tempo, so the session has real work to do. Submitting the
    // unchanged take would start no job and leave it idle.
    state.take.settings.bpm = 150;
    // A fatal assertion leaves just this helper, so after a failure here the calling case still
    // dispatches its action.
    ASSERT_TRUE(apply_working_settings(state));
    ASSERT_TRUE(busy(state));
}

// One row of a table. The setup may be null, but the check is called without a test and must be
// present. Leave settle_after false when the result has to be visible right after the dispatch:
// polling would hide whether the dispatcher or a later poll produced it.
struct DispatchCase {
    const char* name;
    std::function<void(PlayerState&)> before;  // on the settled state
    PlayerAction action;
    bool settle_after;  // poll until idle after dispatching
    std::function<void(PlayerState&, const player::Document& before)> check;
};

void run_cases(const std::vector<DispatchCase>& cases) {
    for (const DispatchCase& c : cases) {
        // Adds the case name to every failure inside the loop body, including those raised in the
        // callbacks and in settle.
        SCOPED_TRACE(c.name);
        PlayerState state = build();
        settle(state);
        gui::Context ctx;
        if (c.before) c.before(state);
        // Copied after the setup, so direct edits to the document made there count as the state
        // before the action. The undo checks compare against this copy.
        const player::Document before = state.document;
        dispatch_app_command(state, ctx, c.action);
        if (c.settle_after) settle(state);
        c.check(state, before);
    }
}

TEST(DispatchThreads, SettingsEdits) {
    // The lambdas below capture this by reference, which is fine because run_cases finishes before
    // the test returns.
    const player::Settings opening = player::default_take_settings(player::kDrumsProfile);
    run_cases({
        {"an edited take is prepared, recorded and becomes the slot's take",
         [](PlayerState& s) {
             // The edit touches the working copy alone. The document receives 120 once the session
             // has prepared it and a poll has adopted it, which is why this case settles.
             s.take.settings.bpm = 120;
             s.status = "saved";
         },
         plain(Act::ApplySettings), true,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.document.takes[0].bpm, 120);
             EXPECT_EQ(s.take.settings.bpm, 120);
             EXPECT_FALSE(s.gesture);  // no button held
             EXPECT_EQ(s.status, no_status());
             // A single entry: submitting the edit records nothing by itself, and adopting the
             // prepared take records the document once.
             ASSERT_EQ(s.history.undo.size(), 1u);
             EXPECT_EQ(s.history.undo.back(), before);
         }},
        {"a refused take is undone in the interface",
         [](PlayerState& s) {
             // A tempo of 300 is refused during the dispatch, so the check runs without a poll.
             // The working settings fall back to the applied take, and the waiting start is
             // dropped along with the take it was meant for.
             s.take.settings.bpm = 300;
             s.play_pending = true;
         },
         plain(Act::ApplySettings), false,
         [&](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.status, std::optional<std::string>("invalid"));
             EXPECT_EQ(s.take.settings, opening);
             EXPECT_FALSE(s.play_pending);
             EXPECT_EQ(s.document, before);
         }},
        {"the unchanged take with a pending start plays at once",
         [](PlayerState& s) { s.play_pending = true; }, plain(Act::ApplySettings), false,
         [](PlayerState& s, const player::Document&) {
             // The session already holds this very take, so no job is started. A start that waited
             // for one would never be released.
             EXPECT_FALSE(busy(s));
             EXPECT_TRUE(playing(s));
             EXPECT_FALSE(s.play_pending);
         }},
        {"style 54 is automatic", [](PlayerState& s) { s.take.settings.style = {}; },
         PlayerAction::set_style(54), true,
         [](PlayerState& s, const player::Document&) {
             // Style bytes map as follows in these cases: 3 becomes StyleKind{3}, 54 becomes an
             // empty optional, and 55 is refused with the settings unchanged.
             EXPECT_FALSE(s.document.takes[0].style.has_value());
         }},
        {"a style byte picks that style", nullptr, PlayerAction::set_style(3), true,
         [](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.document.takes[0].style, std::optional(arranger::StyleKind{3}));
             // The session is checked as well as the document, so that a style written to the
             // document without being prepared would fail.
             EXPECT_EQ(s.session.applied_settings().style, std::optional(arranger::StyleKind{3}));
         }},
        {"a style byte past the automatic one is refused", nullptr, PlayerAction::set_style(55),
         false,
         [&](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.status, std::optional<std::string>("invalid"));
             EXPECT_EQ(s.take.settings, opening);
         }},
        {"the chart is applied trimmed and clears the selection",
         [](PlayerState& s) {
             s.take.chart = " \t C | G \n";
             // A selection refers to beats of the old chart. Applying a new chart drops it, since
             // the same beat numbers may now fall on other chords.
             s.take.selection = {1, 0, 4};
         },
         plain(Act::ApplyChart), true,
         [](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.document.takes[0].chart, "C | G");
             EXPECT_EQ(s.take.chart, " \t C | G \n");  // the field keeps its text
             EXPECT_FALSE(s.take.selection.present());
         }},
        {"reset brings the opening take back",
         [](PlayerState& s) {
             s.take.settings.bpm = 90;
             ASSERT_TRUE(apply_working_settings(s));
             // The setup settles on its own, so that 90 is the applied take when the reset is
             // dispatched. Without that the reset would be compared with the opening take and have
             // nothing to undo.
             settle(s);
             s.take.selection = {1, 0, 4};
             s.take.chart = "C";
         },
         plain(Act::ResetSettings), true,
         [&](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.document.takes[0], opening);
             EXPECT_EQ(s.take.chart, opening.chart);
             EXPECT_FALSE(s.take.selection.present());
         }},
        {"beats are selected as given", nullptr, PlayerAction::select_beats({0x0003, 9, 2}), false,
         [](PlayerState& s, const player::Document&) {
             // The values are stored without being put in order: 9 stays ahead of 2, and bit 1 of
             // the flags is kept.
             EXPECT_EQ(s.take.selection, (BeatSelection{0x0003, 9, 2}));
         }},
    });
}

TEST(DispatchThreads, Takes) {
    run_cases({
        {"a selection whose bit 0 is clear takes the whole performance",
         [](PlayerState& s) {
             // Beats 0 and 4 are filled in, yet the clear bit 0 means no selection. The whole take
             // is therefore renewed: its take number goes up by one and no variation is added.
             s.take.selection = {0x0002, 0, 4};
             s.status = "invalid";
         },
         plain(Act::NewTake), true,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.document.takes[0].take, before.takes[0].take + 1);
             EXPECT_TRUE(s.document.takes[0].variations.empty());
             EXPECT_EQ(s.status, no_status());
         }},
        {"a selection re-takes its beats",
         [](PlayerState& s) {
             s.take.selection = {1, 0, 4};
         },
         plain(Act::NewTake), true,
         [](PlayerState& s, const player::Document& before) {
             // With bit 0 set, the take number stays the same and the new beats are kept as one
             // entry in variations. The rest of the performance keeps its old take.
             EXPECT_EQ(s.document.takes[0].take, before.takes[0].take);
             EXPECT_EQ(s.document.takes[0].variations.size(), 1u);
             EXPECT_EQ(s.take.settings, s.document.takes[0]);
         }},
        {"a refused region is identical, also past beat 128",
         [](PlayerState& s) {
             // Both bounds lie past beat 128. The refusal comes from the dispatch itself, so the
             // status is read without settling and the settings must match the take from before.
             s.take.selection = {1, 130, 140};
         },
         plain(Act::NewTake), false,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.status, std::optional<std::string>("identical"));
             EXPECT_EQ(s.take.settings, before.takes[0]);
         }},
        {"the current slot again does nothing", nullptr, PlayerAction::select_take(0), false,
         [](PlayerState& s, const player::Document&) { EXPECT_FALSE(busy(s)); }},
        {"a slot byte above 1 does nothing", nullptr, PlayerAction::select_take(2), false,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.take.slot, 0);
             // An idle session shows that the byte was dropped before any request. Reaching the
             // document with 2 would index past the two takes.
             EXPECT_FALSE(busy(s));
             EXPECT_EQ(s.document, before);
         }},
        {"while busy a slot change does nothing and says nothing", make_busy,
         PlayerAction::select_take(1), false,
         [](PlayerState& s, const player::Document&) {
             // The job in flight was submitted for take A, and a prepared take lands in the
             // current slot. Switching now would put it in take B, so the press is ignored without
             // a status.
             EXPECT_EQ(s.take.slot, 0);
             EXPECT_EQ(s.status, no_status());
         }},
        {"take B becomes current", [](PlayerState& s) { s.document.takes[1].bpm = 90; },
         PlayerAction::select_take(1), true,
         [](PlayerState& s, const player::Document& before) {
             // The working slot and the document's alternate flag must change together, and the
             // session must have prepared take B's 90. Take A stays as it was.
             EXPECT_EQ(s.take.slot, 1);
             EXPECT_TRUE(s.document.alternate);
             EXPECT_EQ(s.take.settings.bpm, 90);
             EXPECT_EQ(s.document.takes[0], before.takes[0]);
             EXPECT_EQ(s.session.applied_settings().bpm, 90);
         }},
        {"while busy a copy does nothing and says nothing", make_busy, plain(Act::CopyTake), false,
         [](PlayerState& s, const player::Document& before) {
             // The document still equals the copy because the faster take exists just in the
             // working settings and the session until a poll adopts it.
             EXPECT_EQ(s.document, before);
             EXPECT_EQ(s.status, no_status());
             EXPECT_FALSE(can_undo(s.history));
         }},
        {"a copy puts the current take in the other slot",
         [](PlayerState& s) { s.document.takes[1].bpm = 90; }, plain(Act::CopyTake), false,
         [](PlayerState& s, const player::Document& before) {
             // The setup gives take B a tempo of 90 so the overwrite is visible. The undo entry
             // still holds that 90, so the replaced take can be recovered. No job is needed, as
             // the current take does not change.
             EXPECT_EQ(s.document.takes[1], before.takes[0]);
             EXPECT_EQ(s.status, std::optional<std::string>("saved"));
             ASSERT_EQ(s.history.undo.size(), 1u);
             EXPECT_EQ(s.history.undo.back(), before);
         }},
    });
}

TEST(DispatchThreads, LevelPlaybackAndFollowing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    run_cases({
        {"a level above 1 is stored but sent clamped", [](PlayerState& s) { s.take.level = 1.5f; },
         plain(Act::OutputGain), false,
         [](PlayerState& s, const player::Document& before) {
             // The raw value goes into the document and the output gets the clamped one: 1.5 is
             // stored, 1.0 is sent.
             EXPECT_EQ(s.document.level, 1.5f);
             EXPECT_EQ(gain(s), 1.0f);
             ASSERT_EQ(s.history.undo.size(), 1u);
             EXPECT_EQ(s.history.undo.back(), before);
             EXPECT_TRUE(s.history.merge_timer.has_value());  // continuous
         }},
        {"a level below 0 is sent as 0", [](PlayerState& s) { s.take.level = -0.5f; },
         plain(Act::OutputGain), false,
         [](PlayerState& s, const player::Document&) { EXPECT_EQ(gain(s), 0.0f); }},
        {"a non-finite level leaves the gain", [&](PlayerState& s) { s.take.level = nan; },
         plain(Act::OutputGain), false,
         [](PlayerState& s, const player::Document&) {
             // Tested with isnan because NaN compares unequal to itself, which would also make a
             // comparison of whole documents fail. The gain stays at the opening level of 0.85.
             EXPECT_TRUE(std::isnan(s.document.level));
             EXPECT_EQ(gain(s), 0.85f);
         }},
        {"play while playing stops",
         [](PlayerState& s) {
             s.output->playing.store(1);
             // The cell starts at 0 in a standalone build, so it is raised here to show that
             // toggling playback also ends following.
             s.hosting_cell->store(1);
         },
         plain(Act::TogglePlayback), false,
         [](PlayerState& s, const player::Document&) {
             EXPECT_FALSE(playing(s));
             EXPECT_EQ(s.hosting_cell->load(), 0);
         }},
        {"a chart that differs only by outer spaces plays at once",
         [](PlayerState& s) {
             // The typed text is trimmed before it is compared with the applied chart, so the
             // added spaces do not count as an edit and no job delays the start.
             s.take.chart = "  " + s.take.settings.chart + " ";
             s.hosting_cell->store(1);
         },
         plain(Act::TogglePlayback), false,
         [](PlayerState& s, const player::Document&) {
             EXPECT_TRUE(playing(s));
             EXPECT_FALSE(busy(s));
             EXPECT_EQ(s.hosting_cell->load(), 0);
         }},
        {"an edited chart is applied first, then plays", [](PlayerState& s) { s.take.chart = "C"; },
         plain(Act::TogglePlayback), true,
         [](PlayerState& s, const player::Document&) {
             // Playback begins after the chart has been adopted. Starting at the press would sound
             // the old take first.
             EXPECT_EQ(s.document.takes[0].chart, "C");
             EXPECT_TRUE(playing(s));
             EXPECT_FALSE(s.play_pending);
         }},
        {"a second press cancels a waiting start",
         [](PlayerState& s) {
             s.take.chart = "C";
             gui::Context ctx;
             // The first press submits the chart and leaves the start waiting on its job. Nothing
             // polls in between, so the second press finds the flag still set.
             dispatch_app_command(s, ctx, plain(Act::TogglePlayback));
             ASSERT_TRUE(s.play_pending);
         },
         plain(Act::TogglePlayback), true,
         [](PlayerState& s, const player::Document&) {
             // Cancelling withdraws the start but not the edit: the job runs to its end and the
             // chart is adopted without playback.
             EXPECT_EQ(s.document.takes[0].chart, "C");
             EXPECT_FALSE(playing(s));
             EXPECT_FALSE(s.play_pending);
         }},
        {"with the audio failed, play says device", [](PlayerState& s) { s.audio_failed = true; },
         plain(Act::TogglePlayback), false,
         [](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.status, std::optional<std::string>("device"));
             EXPECT_FALSE(playing(s));
         }},
        {"stop clears the start, playback and following",
         [](PlayerState& s) {
             // All three are raised by hand so that each check below has something that Stop must
             // have cleared.
             s.play_pending = true;
             s.output->playing.store(1);
             s.hosting_cell->store(1);
         },
         plain(Act::Stop), false,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_FALSE(s.play_pending);
             EXPECT_FALSE(playing(s));
             EXPECT_EQ(s.hosting_cell->load(), 0);
             EXPECT_EQ(s.document.follow, before.follow);  // standalone
         }},
        {"following the host is inverted and stops playback",
         [](PlayerState& s) { s.output->playing.store(1); }, plain(Act::ToggleFollowHost), false,
         [](PlayerState& s, const player::Document& before) {
             // The cell goes from 0 to 1 and playback ends in the same action. The document is not
             // touched, so in this standalone state following is neither saved nor recorded for
             // undo.
             EXPECT_EQ(s.hosting_cell->load(), 1);
             EXPECT_FALSE(playing(s));
             EXPECT_EQ(s.document, before);
         }},
    });
}

TEST(DispatchThreads, DocumentsAndHistory) {
    run_cases({
        {"undo with nothing to undo changes nothing", nullptr, plain(Act::Undo), false,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.document, before);
             EXPECT_EQ(s.status, no_status());
             // With an empty history the current document must not be moved to the redo side, or a
             // redo would appear that was never undone.
             EXPECT_FALSE(can_redo(s.history));
         }},
        {"undo brings the take before the edit back",
         [](PlayerState& s) {
             s.take.settings.bpm = 130;
             ASSERT_TRUE(apply_working_settings(s));
             // The edit must be adopted first, because the history entry is made when the prepared
             // take reaches the document. An undo dispatched sooner would find nothing.
             settle(s);
         },
         plain(Act::Undo), true,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.document.takes[0].bpm, 106);
             EXPECT_EQ(s.take.settings.bpm, 106);
             ASSERT_TRUE(can_redo(s.history));
             // The copy was taken after the setup, so it carries the 130. Undo restores 106 and
             // puts the 130 document on the redo side.
             EXPECT_EQ(s.history.redo.back(), before);
         }},
        {"a refused redo says failed and drops the popped entry",
         [](PlayerState& s) {
             player::Document loud = s.document;
             loud.level = 2.0f;  // fails the document check
             // Pushed by hand, past the document check, because an entry recorded from adopted
             // edits would not normally fail it.
             s.history.redo.push_back(loud);
         },
         plain(Act::Redo), false,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.status, std::optional<std::string>("failed"));
             EXPECT_EQ(s.document, before);
             EXPECT_FALSE(can_redo(s.history));
             EXPECT_EQ(s.history.undo.size(), 1u);  // the current document moved over
         }},
        {"a new performance empties the history",
         [](PlayerState& s) {
             s.take.settings.bpm = 130;
             ASSERT_TRUE(apply_working_settings(s));
             settle(s);
             // Changed directly so that the level differs as well as the tempo. The comparison
             // below then requires the whole document to be replaced, not just its takes.
             s.document.level = 0.5f;
         },
         plain(Act::NewPerformance), true,
         [](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.document, player::new_document(player::kDrumsProfile));
             EXPECT_FALSE(can_undo(s.history));
         }},
        {"the guide opens", nullptr, plain(Act::ShowGuide), false,
         [](PlayerState& s, const player::Document&) { EXPECT_TRUE(s.guide_open); }},
        {"retrying the audio is the frame's", [](PlayerState& s) { s.gesture = true; },
         plain(Act::RetryAudio), false,
         [](PlayerState& s, const player::Document& before) {
             EXPECT_EQ(s.document, before);
             EXPECT_FALSE(s.gesture);  // cleared before every case but settings
         }},
    });
}

TEST(DispatchThreads, Audition) {
    // Fits the drums profile, unlike the event with 80 in place of 38 used further down.
    const player::AuditionEvent snare{200, 38, 0, 100, 0};
    run_cases({
        {"no output and the audio failed: device", [](PlayerState& s) { s.audio_failed = true; },
         PlayerAction::audition_note(snare), false,
         [](PlayerState& s, const player::Document&) {
             EXPECT_EQ(s.status, std::optional<std::string>("device"));
         }},
        {"no output while the audio starts: nothing", nullptr, PlayerAction::audition_note(snare),
         false, [](PlayerState& s, const player::Document&) { EXPECT_EQ(s.status, no_status()); }},
    });
    // With an output attached the note is queued on its ring.
    PlayerState state = build();
    settle(state);
    auto stream = player::open_offline_render(state.session, 48000);
    ASSERT_TRUE(stream);
    // Set although an output is attached: the note must still be queued without a status, which
    // shows that the attached ring decides and not this flag.
    state.audio_failed = true;
    gui::Context ctx;
    dispatch_app_command(state, ctx, PlayerAction::audition_note(snare));
    EXPECT_EQ(state.status, no_status());
    // Room for four entries although one is expected, so a note queued twice would show in the
    // count that ring_pop returns.
    sync_core::RingEntry queued[4];
    EXPECT_EQ(sync_core::ring_pop(stream->auditions, queued), 1u);
    EXPECT_EQ(player::decode_audition_event(queued[0]), snare);
    // A note that does not fit the drums is not queued.
    dispatch_app_command(state, ctx, PlayerAction::audition_note({200, 80, 0, 100, 0}));
    // The failed flag is still set, so a note that cannot be queued ends with the same status as
    // one with no output at all.
    EXPECT_EQ(state.status, std::optional<std::string>("device"));
    settle(state);
}

TEST(DispatchThreads, ARefusedSlotChangeRestoresTheSlot) {
    PlayerState state = build();
    settle(state);
    gui::Context ctx;
    // Written straight into the document, so the bad tempo meets its first check when the slot
    // change submits take B.
    state.document.takes[1].bpm = 300;  // take B cannot be prepared
    const player::Settings take_b = state.document.takes[1];
    // The refusal happens inside the dispatch, so the slot must be back at 0 before any poll. Left
    // at 1, it would send the next prepared take into take B.
    dispatch_app_command(state, ctx, PlayerAction::select_take(1));
    EXPECT_EQ(state.status, std::optional<std::string>("invalid"));
    EXPECT_EQ(state.take.slot, 0);

    // The next prepared take lands in take A; take B is left alone.
    state.take.settings.bpm = 125;
    dispatch_app_command(state, ctx, plain(Act::ApplySettings));
    settle(state);
    EXPECT_EQ(state.document.takes[0].bpm, 125);
    EXPECT_EQ(state.document.takes[1], take_b);
    // The flag is checked after a later take was adopted, so a trace of the failed switch would
    // show here.
    EXPECT_FALSE(state.document.alternate);
}

TEST(DispatchThreads, LanguageAndFinish) {
    PlayerState state = build();
    gui::Context ctx;
    // Fixes a known starting language. This sets the active one without storing a selection, as
    // the empty stored value below confirms.
    vidid::set_active_language(ctx, vidid::Language::English);
    // 10 names no language here, so neither the active language nor the stored selection may
    // change. 5 then selects German and stores "de".
    dispatch_app_command(state, ctx, PlayerAction::set_language(10));
    EXPECT_EQ(vidid::active_language(ctx), vidid::Language::English);
    EXPECT_FALSE(vidid::stored_language_selection(ctx));
    dispatch_app_command(state, ctx, PlayerAction::set_language(5));
    EXPECT_EQ(vidid::active_language(ctx), vidid::Language::German);
    EXPECT_EQ(vidid::stored_language_selection(ctx), std::optional<std::string>("de"));

    // The theme is held twice, in the state's choice and in the context's style. This call sets
    // the context to dark to match the state's initial 1. Each toggle must then change both, so
    // both are checked after every dispatch.
    apply_player_theme(ctx, true);
    EXPECT_EQ(state.theme_choice, 1);
    dispatch_app_command(state, ctx, plain(Act::ToggleFinish));
    EXPECT_EQ(state.theme_choice, 0);
    EXPECT_FALSE(gui::style(ctx)->visuals.dark_mode);
    dispatch_app_command(state, ctx, plain(Act::ToggleFinish));
    EXPECT_EQ(state.theme_choice, 1);
    EXPECT_TRUE(gui::style(ctx)->visuals.dark_mode);
}

}  // namespace
}  // namespace player_kit
