/*
 * Feeds an output device from a render stream. The block is rendered in chunks, each passed
 * through the insert processor if there is one; gain and metering then cover the whole block, so
 * the meter shows the level after both. Play state, target gain and meter level are exchanged
 * through shared atomics, and a frame countdown limits how often the meter callback runs.
 */
#include "player/stream/device.hpp"

#include <algorithm>

namespace player {

std::unique_ptr<DeviceRenderStream> new_device_render_stream(
    RenderStream stream, sync_core::MailboxConsumer<InsertOffer> inserts,
    std::shared_ptr<SharedOutputState> control, std::shared_ptr<MeterCallback> meter,
    std::uint32_t sample_rate) {
    // Read before control is moved into the new object. Starting at the target means the first
    // block has no gain ramp.
    const float gain = control->target_gain.load(std::memory_order_relaxed);
    return std::unique_ptr<DeviceRenderStream>(new DeviceRenderStream{
        std::move(stream), std::move(inserts), InsertEventBlock{}, std::move(control),
        std::move(meter), std::nullopt, 0, sample_rate, gain});
}

void render_device_block(DeviceRenderStream& device, std::span<float> left,
                         std::span<float> right) noexcept {
    // D1.
    TransportInput transport;
    // Read once, so all chunks of the block agree on whether the player runs.
    transport.playing = device.control->playing.load(std::memory_order_relaxed) != 0;

    // D2.
    if (!right.empty()) {
        // Rounds up, and takes the smaller count so no chunk starts past the end of either
        // channel. If the limit were 512, 1000 frames would give chunks of 512 and 488.
        const std::size_t chunks = std::min((left.size() + kMaxPlayerBlock - 1) / kMaxPlayerBlock,
                                            (right.size() + kMaxPlayerBlock - 1) / kMaxPlayerBlock);
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t at = c * kMaxPlayerBlock;
            const auto chunk_left = left.subspan(at, std::min(kMaxPlayerBlock, left.size() - at));
            const auto chunk_right =
                right.subspan(at, std::min(kMaxPlayerBlock, right.size() - at));
            bool taken_now = false;
            if (auto offer = device.inserts.lease_newest()) {
                device.insert = std::move(offer);  // retires the old one
                taken_now = true;
            }
            // An offer may hold a null processor; the chunk is then rendered as if there were no
            // insert.
            InsertProcessor* processor =
                device.insert ? device.insert->value().processor.get() : nullptr;
            if (processor != nullptr) {
                render_player_block(device.stream, transport, chunk_left, chunk_right,
                                    AuditionMode::render, &device.block,
                                    taken_now ? BlockMode::held_keys : BlockMode::plain);
                // The result reaches the interface through the fault cell.
                (void)processor->process(device.block, chunk_left, chunk_right);
            } else {
                render_player_block(device.stream, transport, chunk_left, chunk_right,
                                    AuditionMode::render, nullptr, BlockMode::none);
            }
        }
    }

    // D3.
    apply_output_gain(*device.control, left, right, device.current_gain, device.sample_rate);

    // D4. Saturating: a period longer than what is left must not wrap the
    // countdown, or the meter would never fire again.
    device.meter_countdown =
        device.meter_countdown > left.size() ? device.meter_countdown - left.size() : 0;
    if (device.meter_countdown > 0) return;

    // D5.
    const float held = device.control->meter_level.load(std::memory_order_relaxed);
    // The countdown stays at 0 here, so the first block that plays or rises above the floor
    // notifies at once. The negated test also treats NaN as quiet.
    if (!transport.playing && !(held > kMeterFloor)) return;
    // About 45 calls a second: 48000 / 45 is 1066 frames, and with blocks of 512 the countdown
    // runs 1066, 554, 42, 0, so every third block notifies.
    device.meter_countdown = device.sample_rate / 45;
    if (device.meter) device.meter->notify(held);
}

}  // namespace player
