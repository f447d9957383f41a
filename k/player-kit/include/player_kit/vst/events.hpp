#pragma once
// What a host block brings in and takes out besides audio: its transport
// context, the points of the Volume parameter, and the player's notes as
// events of the host's output list. Everything here runs on the host's audio
// thread: it never locks, blocks or allocates.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/stream/insert.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/abi/structs.hpp"

namespace player_kit::vst {

// The only parameter: the output level.
inline constexpr vst3::ParamID kVolumeParameter = 0;
// Parameter queues looked at per block.
inline constexpr vst3::int32 kMaxParameterQueues = 64;

// The host's transport for one block; all false without a context.
struct BlockContext {
    bool position_valid = false;
    double position = 0.0;  // quarter notes
    bool tempo_valid = false;
    double tempo = 0.0;  // BPM, 10..500 when valid
    bool playing = false;
};

BlockContext read_block_context(const vst3::ProcessContext* context) noexcept;

// Quarter notes per frame at the block's tempo; 0 without a valid tempo.
double beat_step(const BlockContext& context, std::uint32_t sample_rate) noexcept;

// Calls `on_point(offset, value)` for each point of the first queue of the
// Volume parameter that is taken in a block of `frames` frames (0 for a
// parameter flush): among the first min(point count, max(frames, 1)) points,
// those read without error, finite, at or after the previous taken point's
// offset and before max(frames, 1).
template <typename OnPoint>
void for_each_volume_point(vst3::IParameterChanges* changes, vst3::int32 frames,
                           OnPoint&& on_point) {
    if (changes == nullptr) return;
    const vst3::int32 queues = std::clamp(changes->getParameterCount(), 0, kMaxParameterQueues);
    for (vst3::int32 q = 0; q < queues; ++q) {
        vst3::IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr || queue->getParameterId() != kVolumeParameter) continue;
        const vst3::int32 limit = std::max(frames, 1);
        const vst3::int32 points = std::min(std::max(queue->getPointCount(), 0), limit);
        vst3::int32 previous = 0;
        for (vst3::int32 i = 0; i < points; ++i) {
            vst3::int32 offset = 0;
            vst3::ParamValue value = 0.0;
            if (queue->getPoint(i, &offset, &value) != vst3::kResultOk) continue;
            if (!std::isfinite(value) || offset < previous || offset >= limit) continue;
            previous = offset;
            on_point(offset, value);
        }
        return;  // only the first queue of the parameter counts
    }
}

// The host event of a player note at `sample_offset` in the block: note on
// and off (velocity byte / 127, note ID -1) and the sustain pedal as MIDI
// controller 64 (127 when its byte is odd).
vst3::Event host_note_event(const player::BlockEvent& event, vst3::int32 sample_offset,
                            double ppq_position) noexcept;

// The context of a segment's note sink: where the segment starts in the host
// block, and the block's position for `ppqPosition`.
struct EventOutput {
    vst3::IEventList* list = nullptr;  // none: the notes are dropped
    vst3::int32 segment_start = 0;
    bool position_valid = false;
    double position = 0.0;
    double beat_step = 0.0;
};

// A note sink's `emit` over an `EventOutput`.
void emit_host_event(void* output, const player::BlockEvent& event) noexcept;

}  // namespace player_kit::vst
