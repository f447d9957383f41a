/*
 * Brackets the building of a device render stream with two messages on the ready channel: one
 * suspending the deadline before it, one resuming it after. If either cannot be sent, the build is
 * given up with a stream error.
 */
#include "cpal/output/render.hpp"

#include "player/stream.hpp"

namespace cpal {
namespace {

OutputError no_longer_awaited() {
    return OutputError::stream("output startup is no longer being awaited");
}

}  // namespace

std::expected<std::unique_ptr<player::DeviceRenderStream>, OutputError> build_device_render(
    RenderContext context, std::uint32_t sample_rate,
    sync_core::ChannelSender<ReadyMessage>& ready) {
    if (!ready.send(ready::SuspendDeadline{})) return std::unexpected(no_longer_awaited());
    auto [link, stream] = player::new_render_stream(context.role, sample_rate);
    // Has to be set before the link is moved away below.
    link.ignore_take_sound = context.role != player::Role::drums;
    // Capacity 1 and nothing sent before: this never waits. Nobody to
    // receive it drops the link.
    (void)context.link.send(std::move(link));
    // Moves inserts, control and meter out of the context, which is spent afterwards.
    auto device = player::new_device_render_stream(std::move(stream), std::move(context.inserts),
                                                   std::move(context.control),
                                                   std::move(context.meter), sample_rate);
    if (!ready.send(ready::ResumeDeadline{})) return std::unexpected(no_longer_awaited());
    return device;
}

}  // namespace cpal
