#pragma once
// The device variant of the render stream (standalone program only): the
// render stream with the hosted insert's mailbox and lease, the insert event
// block, the output gain stage and the meter countdown. The device callback
// renders each period through `render_device_block`.
//
// Contract: built off the audio thread with everything it needs; rendering
// never locks, blocks, allocates or frees. An insert the stream lets go
// returns to its mailbox slot and is freed by the producer.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "player/hosting/insert.hpp"
#include "player/stream.hpp"
#include "sync/channel/owned/mailbox.hpp"

namespace player {

// Told the held peak whenever the meter is due; called on the audio thread,
// so it must neither block nor allocate.
class MeterCallback {
  public:
    virtual ~MeterCallback() = default;
    virtual void notify(float held_peak) noexcept = 0;
};

// The insert mailbox's slots.
inline constexpr std::size_t kInsertMailboxSlots = 4;
// A held peak at or below this, while stopped, sends no meter update.
inline constexpr float kMeterFloor = 0.0005f;

struct DeviceRenderStream {
    RenderStream stream;
    sync_core::MailboxConsumer<InsertOffer> inserts;
    InsertEventBlock block;  // reused for every chunk
    std::shared_ptr<SharedOutputState> control;
    std::shared_ptr<MeterCallback> meter;
    // Declared after the mailbox, so it retires before the mailbox closes.
    std::optional<sync_core::Lease<InsertOffer>> insert;
    std::uint64_t meter_countdown = 0;  // frames
    std::uint32_t sample_rate = 0;
    float current_gain = 0.0f;  // reached at the end of the last callback
};

// Off the audio thread: no insert lease, countdown 0, the current gain at
// the control's target.
std::unique_ptr<DeviceRenderStream> new_device_render_stream(
    RenderStream stream, sync_core::MailboxConsumer<InsertOffer> inserts,
    std::shared_ptr<SharedOutputState> control, std::shared_ptr<MeterCallback> meter,
    std::uint32_t sample_rate);

// One device period (D1 to D5): chunks of at most 512 frames through the
// player and the leased insert, the gain stage over the whole period, then
// the meter when its countdown has run out.
void render_device_block(DeviceRenderStream& device, std::span<float> left,
                         std::span<float> right) noexcept;

}  // namespace player
