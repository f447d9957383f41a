// The device callback's heap traffic with a playing take, a hosted
// instrument insert and the clock watchdog.
#include <gtest/gtest.h>

#include "../../../player-core/tests/hosting/fake_plugin.hpp"
#include "../../../player-core/tests/stream/cursor_fixtures.hpp"
#include "../../../player-core/tests/stream/stream_fixtures.hpp"
#include "alloc/allocation_trap.hpp"
#include "cpal/device/callback/buffer.hpp"

namespace cpal {
namespace {

using alloc_testing::AllocationTrap;

TEST(DeviceBufferAllocation, CallbacksWithAnInsertNeitherAllocateNorFree) {
    // The trap cannot count when a sanitizer supplies the allocator, so the test is skipped
    // instead of passing without evidence.
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    player::test::FakePlugin fake;
    fake.world().settings.quiet_process = true;

    auto [link, render] = player::new_render_stream(player::Role::keys, 48000);
    auto [inserts, consumer] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    using cursor_test::ev;
    // Three notes, the last ending at 1900 of 1920, give the take something to play.
    auto score = std::make_shared<const player::Score>(
        cursor_test::make_score(player::Role::keys, 1920,
                                {ev(0, 480, 60, 90), ev(480, 960, 64, 90), ev(960, 1900, 67, 90)}));
    stream_test::publish(link, stream_test::instrument(player::Role::keys, 48000),
                         stream_test::frame(score, 1));
    auto control = player::new_shared_output_state();
    // Set before the first callback, so that the take is already playing when it runs.
    control->playing.store(1);
    auto state = std::make_shared<DeviceCallbackState>();
    state->render = player::new_device_render_stream(std::move(render), std::move(consumer),
                                                     control, nullptr, 48000);
    auto [watchdog, promotion] = new_clock_watchdog(256, 48000, false);
    state->watchdog = std::move(watchdog);
    state->left.assign(256, 0.0f);
    state->right.assign(256, 0.0f);
    state->channels = 2;
    state->buffer_frames = 256;
    state->sample_rate = 48000;
    // Builds a fresh offer on each call. This allocates, so it is called only before the trap
    // exists.
    const auto processor = [&] {
        return std::make_unique<player::InsertOffer>(
            player::InsertOffer{player::new_insert_processor(
                fake.instance(), 48000.0, std::make_shared<std::atomic<bool>>(false),
                std::make_shared<std::atomic<bool>>(false), false)});
    };
    inserts.publish(processor());
    // Holds 512 stereo frames, twice the 256 of buffer_frames and of the left and right buffers.
    std::vector<std::int16_t> device(512 * 2);
    fill_device_buffer(*state, std::span(device));  // the instance's first call
    // A second offer waits in the mailbox when the trap starts, so replacing an insert falls under
    // the count as well, while creating the offer does not.
    inserts.publish(processor());

    AllocationTrap trap;
    // The 200 callbacks of 512 frames ask for 102400 frames, about 2.1 s at 48000 Hz.
    for (int i = 0; i < 200; ++i) fill_device_buffer(*state, DeviceBuffer(std::span(device)));
    EXPECT_EQ(trap.allocations(), 0u);
    EXPECT_EQ(trap.frees(), 0u);
    // At least one sample must be nonzero; otherwise callbacks that rendered nothing would meet
    // the counts above too.
    EXPECT_NE(std::count(device.begin(), device.end(), 0), static_cast<long>(device.size()));
}

}  // namespace
}  // namespace cpal
