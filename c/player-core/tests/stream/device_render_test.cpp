/*
 * Plays audio periods through the device render stream and checks chunking, output gain, the level
 * meter, insert hand-over and heap use. A Device holds both sides: the tests publish through its
 * link and insert mailbox, then render on the same thread, so a render must follow a publish
 * before its effect can be seen. The SharedOutputState is common to both sides: tests set playing,
 * target gain and meter level there and read the decayed level back. The fake plug-in's log shows
 * which chunks and events reached an insert.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../hosting/fake_plugin.hpp"
#include "alloc/allocation_trap.hpp"
#include "base/fmath.hpp"
#include "cursor_fixtures.hpp"
#include "player/stream/device.hpp"
#include "stream_fixtures.hpp"

namespace player {
namespace {

using namespace cursor_test;
using namespace stream_test;

constexpr std::uint32_t kRate = 48000;

// Plain members are enough here because the tests render, and so are notified, on the thread that
// reads the counts.
class CountingMeter final : public MeterCallback {
  public:
    void notify(float held_peak) noexcept override {
        ++calls;
        last = held_peak;
    }
    int calls = 0;
    float last = 0.0f;
};

struct Device {
    // Members are destroyed in reverse order, so the device stream goes before the link and the
    // mailbox end that feed it.
    OutputLink link;
    sync_core::MailboxProducer<InsertOffer> inserts;
    std::shared_ptr<SharedOutputState> control = new_shared_output_state();
    std::shared_ptr<CountingMeter> meter = std::make_shared<CountingMeter>();
    std::unique_ptr<DeviceRenderStream> device;

    explicit Device(Role role) : Device(role, sync_core::new_owned_mailbox<InsertOffer>(4)) {}

    // Both sides start filled with `value` and are rendered in place; the left one alone is
    // returned.
    std::vector<float> period(std::size_t frames, float value = 0.5f) {
        std::vector<float> left(frames, value), right(frames, value);
        render_device_block(*device, left, right);
        return left;
    }

  private:
    // Taking the mailbox pair as a parameter lets its two ends be split: the producer moves into
    // `inserts` here, the consumer into the device stream in the body.
    Device(
        Role role,
        std::pair<sync_core::MailboxProducer<InsertOffer>, sync_core::MailboxConsumer<InsertOffer>>
            mailbox)
        : link(new_render_stream(role, kRate).first), inserts(std::move(mailbox.first)) {
        // The link set in the initializer list belongs to a stream that is already gone. This pair
        // replaces it, so that what is published on `link` reaches the stream the device owns.
        auto [l, stream] = new_render_stream(role, kRate);
        link = std::move(l);
        control->target_gain.store(1.0f);
        device = new_device_render_stream(std::move(stream), std::move(mailbox.second), control,
                                          meter, kRate);
    }
};

std::shared_ptr<const Score> held_chord() {
    // Both notes last 7680 ticks, eight quarters of 960, so they are still held when a test
    // attaches a processor a few periods in.
    return std::make_shared<const Score>(
        make_score(Role::keys, 7680, {ev(0, 7680, 60, 90), ev(0, 7680, 64, 90)}));
}

// The number of frames of each processed chunk, from the fake's log.
std::vector<std::string> chunk_sizes(const test::FakePlugin& fake) {
    std::vector<std::string> out;
    // A log entry starts with its frame count and a space, so the text before the first space is
    // the chunk size.
    for (const auto& call : fake.process_calls()) out.push_back(call.substr(0, call.find(' ')));
    return out;
}

// Callers declare the fake before the Device, so it outlives a processor the device may still hold
// at the end of the test.
std::unique_ptr<InsertProcessor> processor(test::FakePlugin& fake) {
    return new_insert_processor(fake.instance(kRate), kRate,
                                std::make_shared<std::atomic<bool>>(false),
                                std::make_shared<std::atomic<bool>>(false), false);
}

TEST(DeviceRender, PeriodsAreRenderedInChunksOfAtMost512) {
    struct Case {
        std::size_t left, right;
        std::vector<std::string> chunks;
    };
    // 1100 frames split as 512 + 512 + 76. With sides of 1100 and 600 the second chunk has
    // min(588, 88) = 88 frames and no third follows; an empty side gives no chunk at all.
    const std::vector<Case> cases = {
        {1100, 1100, {"512", "512", "76"}},
        {256, 256, {"256"}},
        // Unequal: the shorter count of chunks, each as long as its shorter side.
        {1100, 600, {"512", "88"}},
        {300, 1100, {"300"}},
        {0, 512, {}},
    };
    for (const auto& c : cases) {
        test::FakePlugin fake;
        Device d(Role::drums);
        d.inserts.publish(std::make_unique<InsertOffer>(InsertOffer{processor(fake)}));
        // Drops what creating the processor may have logged, leaving just the calls made by the
        // render below.
        fake.clear_calls();
        std::vector<float> left(c.left, 0.5f), right(c.right, 0.5f);
        render_device_block(*d.device, left, right);
        EXPECT_EQ(chunk_sizes(fake), c.chunks) << c.left << " " << c.right;
    }
}

TEST(DeviceRender, TheGainCoversTheShorterSideAndAnEmptyRightRendersNothing) {
    Device d(Role::drums);
    d.control->target_gain.store(0.5f);
    // Starting at the target leaves no gain ramp: a sample that the gain loop touched by mistake
    // would read 0.125, not 0.25.
    d.device->current_gain = 0.5f;
    std::vector<float> left(1100, 0.25f), right(600, 0.25f);
    render_device_block(*d.device, left, right);
    // No take: the rendered chunks are silent; the third left chunk was
    // never rendered and lies beyond the gain loop.
    EXPECT_EQ(left[599], 0.0f);
    // Frame 1050 lies past the second chunk's end at 1024. Frames 600 to 1023 are left unchecked.
    EXPECT_EQ(left[1050], 0.25f);

    d.control->meter_level.store(1.0f);
    std::vector<float> only_left(480, 0.25f), empty;
    render_device_block(*d.device, only_left, empty);
    EXPECT_EQ(only_left, std::vector<float>(480, 0.25f));
    // The meter decays by the left side's 480 frames even though nothing was rendered: 480 / 48000
    // = 0.01 s against a time constant of 0.18 s gives a factor of about 0.946.
    const double decay = base::exp_f64(480.0 / (48000.0 * -0.18));
    EXPECT_EQ(d.control->meter_level.load(), static_cast<float>(1.0 * decay));
}

TEST(DeviceRender, AProcessorAttachedMidStreamHearsTheHeldKeysThenDetaches) {
    test::FakePlugin fake;
    Device d(Role::keys);
    d.control->playing.store(1);
    publish(d.link, instrument(Role::keys, kRate), frame(held_chord(), 1));
    d.period(512);
    d.period(512);
    d.inserts.publish(std::make_unique<InsertOffer>(InsertOffer{processor(fake)}));
    fake.clear_calls();
    d.period(1024);
    // The keys went down at frame 0, two periods before the processor came. The 1024 frames make
    // two chunks: the first carries both note-ons at offset 0, the second repeats nothing.
    EXPECT_EQ(fake.process_events(), (std::vector<std::string>{"on:60@0,on:64@0", ""}));

    // An empty offer detaches it; the old processor goes back to the mailbox.
    d.inserts.publish(std::make_unique<InsertOffer>());
    fake.clear_calls();
    d.period(512);
    EXPECT_TRUE(fake.process_calls().empty());
    EXPECT_EQ(d.inserts.collect_retired(), 1u);
}

TEST(DeviceRender, TheMeterFiresOnEveryFifthPeriodOf256WhilePlaying) {
    Device d(Role::drums);
    d.control->playing.store(1);
    std::vector<int> fired;
    for (int i = 1; i <= 16; ++i) {
        // The level is stored afresh for each period because it would otherwise decay over the
        // run.
        d.control->meter_level.store(0.5f);
        const int before = d.meter->calls;
        d.period(256, 0.0f);
        if (d.meter->calls != before) fired.push_back(i);
        // The first period fires and reloads the countdown in full; its own 256 frames are not
        // taken off.
        if (i == 1) {
            EXPECT_EQ(d.device->meter_countdown, 1066u);
        }
    }
    // 1066 - 4 x 256 leaves 42, which the fifth period takes to 0.
    EXPECT_EQ(fired, (std::vector<int>{1, 6, 11, 16}));
}

TEST(DeviceRender, StoppedTheMeterFollowsTheHeldPeakDownThenStops) {
    Device d(Role::drums);
    d.control->meter_level.store(0.01f);
    int periods = 0;
    std::vector<int> fired;
    // From 0.01 the peak needs ln(20) / 0.1234, or about 24 periods, to reach 0.0005, so 200 is
    // ample.
    while (periods < 200) {
        ++periods;
        const int before = d.meter->calls;
        d.period(1066, 0.0f);
        if (d.meter->calls != before) fired.push_back(periods);
    }
    // Every period empties the countdown; each notifies while the peak is
    // above 0.0005 (it decays by exp(-1066 / 8640) per period).
    const auto expected_count = static_cast<int>(fired.size());
    ASSERT_GT(expected_count, 5);
    // Notifications must form an unbroken run from period 1, with no gap and no late restart after
    // the peak has faded.
    for (int i = 0; i < expected_count; ++i) EXPECT_EQ(fired[i], i + 1);
    EXPECT_LE(d.meter->last, 0.01f);
    EXPECT_EQ(d.device->meter_countdown, 0u);

    // Quiet with the countdown at 0: tested again on the very next period.
    d.control->meter_level.store(0.25f);
    const int before = d.meter->calls;
    d.period(16, 0.0f);
    EXPECT_EQ(d.meter->calls, before + 1);
    EXPECT_EQ(d.device->meter_countdown, 1066u);
}

using alloc_testing::AllocationTrap;

TEST(DeviceRenderAllocation, PeriodsWithAnInsertNeitherAllocateNorFree) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    test::FakePlugin fake;
    fake.world().settings.quiet_process = true;
    Device d(Role::keys);
    d.control->playing.store(1);
    publish(d.link, instrument(Role::keys, kRate), frame(held_chord(), 1));
    d.inserts.publish(std::make_unique<InsertOffer>(InsertOffer{processor(fake)}));
    std::vector<float> left(1100), right(1100);
    render_device_block(*d.device, left, right);  // first use of the fake's buffers
    // Published before the trap is set, since making the offer allocates. The render then swaps
    // processors inside the trap, so zero frees also shows that the replaced one is not destroyed
    // there.
    d.inserts.publish(std::make_unique<InsertOffer>(InsertOffer{processor(fake)}));
    AllocationTrap trap;
    for (int i = 0; i < 40; ++i) render_device_block(*d.device, left, right);
    EXPECT_EQ(trap.allocations(), 0u);
    EXPECT_EQ(trap.frees(), 0u);
}

}  // namespace
}  // namespace player
