// Building the device render stream between the deadline messages of the
// ready channel, with the starter on another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cpal/output/render.hpp"

namespace cpal {
namespace {

// The result starts as an error because a default std::expected would hold a null stream and test
// as true.
struct Built {
    std::expected<std::unique_ptr<player::DeviceRenderStream>, OutputError> result =
        std::unexpected(OutputError::stream("not run"));
    std::vector<std::string> messages;
    std::optional<player::OutputLink> link;
};

Built build(player::Role role, bool starter_waits) {
    Built built;
    auto [ready_tx, ready_rx] = sync_core::new_bounded_channel<ReadyMessage>(0);
    // The link is taken out only after the worker has been joined, so this channel has room for
    // one message to wait in.
    auto [link_tx, link_rx] = sync_core::new_bounded_channel<player::OutputLink>(1);
    auto [inserts, consumer] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    auto control = player::new_shared_output_state();
    control->target_gain.store(0.3f);
    RenderContext context{std::move(link_tx), std::move(consumer), control, nullptr, role};
    if (!starter_waits) {
        // The receiver moves into a local that dies at the closing brace, so it is already gone
        // when the worker starts to build.
        auto gone = std::move(ready_rx);
    }
    // The ready sender moves into the closure and goes away with the thread, which ends the
    // receive loop below. Built is captured by reference, so the join has to come before the
    // return.
    std::thread worker([&, ready = std::move(ready_tx), context = std::move(context)]() mutable {
        built.result = build_device_render(std::move(context), 44100, ready);
    });
    if (starter_waits) {
        while (auto message = ready_rx.recv()) {
            if (std::holds_alternative<ready::SuspendDeadline>(*message)) {
                built.messages.push_back("suspend");
            } else if (std::holds_alternative<ready::ResumeDeadline>(*message)) {
                built.messages.push_back("resume");
            } else {
                built.messages.push_back("other");
            }
        }
    }
    worker.join();
    if (auto link = link_rx.try_recv()) built.link = std::move(*link);
    return built;
}

TEST(DeviceRenderThreads, TheStreamIsBuiltBetweenSuspendAndResume) {
    for (const auto role : {player::Role::drums, player::Role::keys}) {
        Built built = build(role, true);
        ASSERT_TRUE(built.result) << built.result.error().to_string();
        EXPECT_EQ(built.messages, (std::vector<std::string>{"suspend", "resume"}));
        ASSERT_TRUE(built.link);
        EXPECT_EQ(built.link->sample_rate, 44100u);
        EXPECT_EQ(built.link->role, role);
        // Drums expect false here and keys expect true.
        EXPECT_EQ(built.link->ignore_take_sound, role != player::Role::drums);
        const auto& device = **built.result;
        EXPECT_EQ(device.sample_rate, 44100u);
        EXPECT_EQ(device.meter_countdown, 0u);
        // This is the target gain stored in build(), so the stream starts at that gain. The same
        // float is carried through, which makes exact equality right.
        EXPECT_EQ(device.current_gain, 0.3f);
        EXPECT_FALSE(device.insert);
    }
}

TEST(DeviceRenderThreads, AStarterThatGaveUpFailsTheBuild) {
    Built built = build(player::Role::drums, false);
    ASSERT_FALSE(built.result);
    EXPECT_EQ(built.result.error().to_string(),
              "audio stream error: output startup is no longer being awaited");
    // The build failed before a link was sent, so try_recv found the channel empty.
    EXPECT_FALSE(built.link);
}

}  // namespace
}  // namespace cpal
