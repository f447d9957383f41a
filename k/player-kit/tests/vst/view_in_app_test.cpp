// The instrument's editor as the standalone player's in-app editor shows it
// ("TarselFrameSurface"): the player's input records reach the interface,
// and a Volume drag reaches the host's component handler on the in-app
// frame's 16 ms timer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "player_kit/vst/view.hpp"
#include "view_fixtures.hpp"
#include "vst3_host/com/application.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;
namespace input = vst3_host::embedded_input;

// Where the controls sit in the editor, in points.
constexpr float kPlayX = 424.0f;
constexpr float kPlayY = 70.0f;
constexpr float kVolumeX = 1010.0f;
constexpr float kVolumeY = 68.0f;

// The in-app editor of a ready instrument, with the host's handler.
struct InApp {
    std::unique_ptr<PluginInstance> plugin = instance();
    Releasing<vst3_host::HostComponentHandler> handler{vst3_host::HostComponentHandler::create()};
    SurfaceHost host;
    Releasing<vst3::IPlugView> view{create_view(*plugin, "editor")};

    InApp() {
        {
            auto guard = plugin->application->mutex.lock();
            EXPECT_TRUE(guard && wait_until_ready(*plugin->application)) << "the opening take";
        }
        EXPECT_EQ(set_component_handler(*plugin, handler.get()), vst3::kResultOk);
        EXPECT_EQ(view->setFrame(host.ipf()), vst3::kResultOk);
        EXPECT_EQ(view->attached(host.table.get(), "TarselFrameSurface"), vst3::kResultOk);
        EXPECT_TRUE(host.next_frame());
    }
    ~InApp() { EXPECT_EQ(view->removed(), vst3::kResultOk); }

    // Queues the input and waits for the frame that handled it.
    void send(const vst3_host::EmbeddedInput& record) {
        host.queue(record);
        EXPECT_TRUE(host.next_frame());
    }
    std::vector<vst3_host::ParameterEdit> drained() {
        std::vector<vst3_host::ParameterEdit> edits;
        edits.reserve(256);
        handler->drain(edits);
        return edits;
    }
};

TEST(PluginEditorInApp, AClickOnPlayStartsThePlayer) {
    InApp app;
    EXPECT_EQ(app.plugin->host_link->playing.load(), 0);
    app.send(input::PointerMoved{kPlayX, kPlayY, {}});
    app.send(input::Button{0, true, kPlayX, kPlayY, {}});
    app.send(input::Button{0, false, kPlayX, kPlayY, {}});
    EXPECT_TRUE(app.host.frames_until([&] { return app.plugin->host_link->playing.load() == 1; }));
    EXPECT_EQ(app.plugin->follow->load(), 0) << "the player keeps its own transport";
}

TEST(PluginEditorInApp, AVolumeDragReachesTheHostOnTheFramesTimer) {
    InApp app;
    EXPECT_EQ(app.host.frame->next_timer_interval(), 16u);
    app.send(input::PointerMoved{kVolumeX, kVolumeY, {}});
    app.send(input::Button{0, true, kVolumeX, kVolumeY, {}});
    for (int step = 1; step <= 5; ++step) {
        app.send(input::PointerMoved{kVolumeX, kVolumeY + 6.0f * static_cast<float>(step), {}});
    }
    app.send(input::Button{0, false, kVolumeX, kVolumeY + 30.0f, {}});
    // Frames fire the timer before each take, as the player does: the
    // drag's edits reach the handler, the last one the level it left.
    std::vector<vst3_host::ParameterEdit> edits;
    const auto delivered = [&] {
        for (const auto& edit : app.drained()) edits.push_back(edit);
        return !edits.empty() &&
               edits.back().value == static_cast<double>(app.plugin->host_link->target_gain.load());
    };
    ASSERT_TRUE(app.host.frames_until(delivered));
    EXPECT_LT(edits.back().value, static_cast<double>(0.85f)) << "the drag turned it down";
    for (std::size_t i = 1; i < edits.size(); ++i) EXPECT_LE(edits[i].value, edits[i - 1].value);

    // Without a timer tick nothing is delivered: the edits wait in the queue
    // until the in-app frame fires its timers.
    const float before = app.plugin->host_link->target_gain.load();
    app.send(input::Button{0, true, kVolumeX, kVolumeY, {}});
    app.host.queue(input::PointerMoved{kVolumeX, kVolumeY - 20.0f, {}});
    ASSERT_TRUE(app.host.frames_until(
        [&] { return app.plugin->host_link->target_gain.load() != before; }, false));
    ASSERT_TRUE(app.host.next_frame(false)) << "a frame after the one that queued the edit";
    EXPECT_TRUE(app.drained().empty());
    app.host.frame->fire_timers();
    EXPECT_FALSE(app.drained().empty());
    app.send(input::Button{0, false, kVolumeX, kVolumeY - 20.0f, {}});
}

}  // namespace
}  // namespace player_kit::vst
