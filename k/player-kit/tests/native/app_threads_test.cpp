// The standalone application object in headless frames: its creation, its
// repaint waker, its audio output's start, failure and restart, the window
// it shows file dialogs for, its clear colour and its teardown. The session
// and the audio output run their real threads; the audio goes to private
// ALSA configurations and a private PulseAudio daemon.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "audio_testing/audio.hpp"
#include "gui/interact.hpp"
#include "gui/testing.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/native/app.hpp"
#include "vidid/shell.hpp"
#include "vidid/text/languages.hpp"
#include "vidid/theme.hpp"
#include "wait_testing/wait.hpp"

namespace player_kit {
namespace {

// The audio output's worker, by its thread name.
constexpr const char* kOutputWorker = cpal::kWorkerThreadName;

// A configuration without any device: every output start fails.
audio_testing::ScopedAlsaConfig no_device() {
    auto scoped = audio_testing::ScopedAlsaConfig::install(audio_testing::AlsaConfig{});
    if (!scoped) {
        ADD_FAILURE() << scoped.error();
        std::abort();
    }
    return std::move(*scoped);
}

std::unique_ptr<PlayerApp> create(gui::Context& ctx) {
    auto app = create_player_app(ctx, standalone_descriptor(), {});
    if (!app) {
        ADD_FAILURE() << app.error();
        std::abort();
    }
    return std::move(*app);
}

// Runs logic steps, as the frames do, until `done` holds.
template <class Done>
bool step_until(PlayerApp& app, gui::Context& ctx, Done&& done) {
    return wait_testing::wait_until([&] {
        player_logic_step(app, ctx);
        return done();
    });
}

// Until the opening take is prepared and the audio start has failed and
// woken the interface: then nothing else wakes it.
bool settle(PlayerApp& app, gui::Context& ctx) {
    return step_until(app, ctx, [&] {
        return !app.state.session.busy() && app.state.audio_failed &&
               !wait_testing::thread_state(cpal::kStartupThreadName).has_value();
    });
}

// How many repaints the context was asked for.
struct RepaintCount {
    explicit RepaintCount(gui::Context& ctx) {
        ctx.set_repaint_callback([this](const gui::RepaintRequest&) { count.fetch_add(1); });
    }
    std::atomic<int> count{0};
};

TEST(PlayerAppThreads, CreationInstallsTheLookAndAWakerThatAsksThisContextForARepaint) {
    const auto alsa = no_device();
    gui::testing::Harness h;
    auto app = create(h.context());
    // The dark palette, the session on the drums profile, no mark without an
    // icon, hosting kind 0.
    const vidid::KitTheme theme = vidid::theme_for_context(h.context());
    EXPECT_TRUE(theme.dark);
    EXPECT_EQ(theme.background, gui::Color32::opaque(0x0E, 0x0F, 0x14));
    EXPECT_EQ(app->state.take.chart, "G | D/F# | Em C | D");
    EXPECT_EQ(app->state.hosting_kind, 0);
    EXPECT_FALSE(app->mark.has_value());
    EXPECT_EQ(app->descriptor, standalone_descriptor());

    // Once the opening take and the failed audio start have woken it, only
    // the test does.
    ASSERT_TRUE(settle(*app, h.context()));
    RepaintCount repaints(h.context());
    std::thread([waker = app->state.waker] { waker.wake(); }).join();
    EXPECT_EQ(repaints.count.load(), 1);

    // Dropped: the output's worker is joined, and the waker (which a detached start-up thread may
    // still hold) reaches the context no more.
    const player::RepaintWaker kept = app->state.waker;
    app.reset();
    EXPECT_FALSE(wait_testing::thread_state(kOutputWorker).has_value());
    EXPECT_FALSE(kept.installed());
    kept.wake();
    EXPECT_EQ(repaints.count.load(), 1);
}

TEST(PlayerAppThreads, ARepaintCallbackThatThrowsChangesNothing) {
    const auto alsa = no_device();
    std::atomic<int> calls{0};  // outlives the application's threads
    gui::testing::Harness h;
    auto app = create(h.context());
    player::install_repaint_callback(app->state.waker, [&calls] {
        calls.fetch_add(1);
        throw std::runtime_error("no repaint");
    });
    // The frames go on: the session's opening take still arrives, though
    // the wakes of its worker and of the audio start throw.
    ASSERT_TRUE(settle(*app, h.context()));
    EXPECT_NE(app->state.session.prepared_score(), nullptr);
    // Woken from another thread twice: the throw stays inside the waker and
    // its lock is free again for the second wake.
    const int before = calls.load();
    std::thread([waker = app->state.waker] {
        waker.wake();
        waker.wake();
    }).join();
    EXPECT_EQ(calls.load(), before + 2);
    EXPECT_TRUE(app->state.waker.installed());
}

TEST(PlayerAppThreads, WithoutADeviceTheAudioFailsAndNothingWaitsToPlay) {
    const auto alsa = no_device();
    gui::testing::Harness h;
    auto app = create(h.context());
    // A play asked for before the failure is known.
    app->state.output->playing.store(1);
    app->state.play_pending = true;
    ASSERT_TRUE(step_until(*app, h.context(), [&] { return app->state.audio_failed; }));
    EXPECT_FALSE(app->audio.has_value());
    EXPECT_EQ(app->state.output->playing.load(), 0);
    EXPECT_FALSE(app->state.play_pending);
    EXPECT_FALSE(app->state.session.has_output_link());
}

TEST(PlayerAppThreads, ARestartFindsTheNewDeviceAndALostServerFailsTheOutput) {
    gui::testing::Harness h;
    std::unique_ptr<PlayerApp> app;
    {
        const auto alsa = no_device();
        app = create(h.context());
        ASSERT_TRUE(step_until(*app, h.context(), [&] { return app->state.audio_failed; }));
    }
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    audio_testing::AlsaConfig config;
    config.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    auto alsa = audio_testing::ScopedAlsaConfig::install(config);
    ASSERT_TRUE(alsa.has_value()) << alsa.error();

    // What the footer's Reconnect button asks for.
    start_audio_output_for_app(*app);
    EXPECT_FALSE(app->state.audio_failed);
    ASSERT_TRUE(app->audio.has_value());
    ASSERT_TRUE(
        step_until(*app, h.context(), [&] { return app->state.session.has_output_link(); }));
    EXPECT_FALSE(app->state.audio_failed);

    // The server goes away while the take plays: the output fails.
    app->state.output->playing.store(1);
    app->state.play_pending = true;
    server->kill_now();
    ASSERT_TRUE(step_until(*app, h.context(), [&] { return app->state.audio_failed; }));
    EXPECT_FALSE(app->audio.has_value());
    EXPECT_EQ(app->state.output->playing.load(), 0);
    EXPECT_FALSE(app->state.play_pending);
}

TEST(PlayerAppThreads, FileDialogsAreShownForTheWindowOfThePass) {
    const auto alsa = no_device();
    gui::testing::Harness h;
    auto app = create(h.context());
    struct Case {
        std::uint64_t window;
        const char* parent;
    };
    for (const Case c :
         {Case{0x2c00007, "x11:2c00007"}, Case{0, ""}, Case{0xABCDEF12345, "x11:abcdef12345"}}) {
        h.viewport().native_window = c.window;
        (void)h.run([&](gui::Context& ctx) { player_ui_step(*app, ctx); });
        EXPECT_EQ(app->state.dialog_parent, c.parent);
    }
}

TEST(PlayerAppThreads, TheTitleBarSpeaksTheActiveLanguageAndRingsAFocusedControlInTheAccent) {
    const auto alsa = no_device();
    gui::testing::Harness h;
    auto app = create(h.context());
    vidid::select_language(h.context(), vidid::Language::German);
    const gui::Id close = gui::Id::root().with_all("tarsel-window-control", 0);
    (void)h.run([&](gui::Context& ctx) {
        player_ui_step(*app, ctx);
        gui::request_focus(ctx, close);
    });
    (void)h.run([&](gui::Context& ctx) { player_ui_step(*app, ctx); });
    const std::string_view german = vidid::window_control_labels(vidid::Language::German).close;
    ASSERT_NE(german, vidid::window_control_labels(vidid::Language::English).close);
    bool captioned = false;
    for (const gui::AccessNode& n : gui::access_nodes(h.context()))
        captioned |= n.id == close && n.label == german;
    EXPECT_TRUE(captioned);
    // The focus ring is drawn in the descriptor's accent, opaque.
    bool ringed = false;
    for (const gui::ClippedShape& c : h.context().layer_shapes(gui::background_layer())) {
        const auto* circle = std::get_if<gui::CircleShape>(&c.shape);
        ringed |= circle != nullptr && circle->radius == 5.5f &&
                  circle->stroke.color == gui::Color32::opaque(255, 119, 103);
    }
    EXPECT_TRUE(ringed);
}

TEST(PlayerAppThreads, TheClearColourIsTheSameInBothPalettes) {
    const auto alsa = no_device();
    gui::testing::Harness h;
    PlayerWindowApp window(create(h.context()));
    // (12, 12, 12) at alpha 180 premultiplied: 8 in each colour channel.
    const std::array<float, 4> expected{8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f,
                                        180.0f / 255.0f};
    EXPECT_EQ(window.clear_color(), expected);
    dispatch_app_command(window.app().state, h.context(),
                         PlayerAction::plain(PlayerActionTag::ToggleFinish));
    ASSERT_FALSE(vidid::theme_for_context(h.context()).dark);
    EXPECT_EQ(window.clear_color(), expected);
}

}  // namespace
}  // namespace player_kit
