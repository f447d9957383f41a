#pragma once
// Building the device render stream on the worker, once the device's sample
// rate is known and before the stream is built.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>

#include "cpal/output/meter.hpp"
#include "cpal/output/types.hpp"
#include "player/session/worker.hpp"
#include "player/stream/device.hpp"
#include "sync/channel/bounded.hpp"
#include "sync/channel/owned/mailbox.hpp"

namespace cpal {

// How long the start-up waits for the worker's stream, not counting the
// render stream's construction.
inline constexpr std::chrono::milliseconds kReadyBudget{5000};

// What the worker builds the device render stream from.
struct RenderContext {
    sync_core::ChannelSender<player::OutputLink> link;  // capacity 1
    sync_core::MailboxConsumer<player::InsertOffer> inserts;
    std::shared_ptr<player::SharedOutputState> control;
    std::shared_ptr<MeterNotifier> meter;
    player::Role role = player::Role::drums;
    // The start-up's wait for the stream (kReadyBudget in the product).
    std::chrono::milliseconds ready_budget = kReadyBudget;
};

// O2: between SuspendDeadline and ResumeDeadline on the ready channel (a
// rendezvous), builds the render stream for the role at `sample_rate`, sends
// its OutputLink (ignoring the take's sound unless the role is drums) on the
// link channel, and assembles the device variant: the insert mailbox, the
// control, the meter, no insert, countdown 0, the current gain at the
// control's target. Either deadline message finding nobody waiting fails
// with the stream error "output startup is no longer being awaited".
std::expected<std::unique_ptr<player::DeviceRenderStream>, OutputError> build_device_render(
    RenderContext context, std::uint32_t sample_rate,
    sync_core::ChannelSender<ReadyMessage>& ready);

}  // namespace cpal
