#pragma once
// The audio processor's side of the plug-in: the renderer that one
// `setupProcessing` builds, and the processor methods. `process` runs on the
// host's audio thread: it only tries the processor lock and never blocks or
// allocates; the host block is split at the Volume parameter's points and
// each segment is rendered through the player's render stream with the
// host's context, its notes going to the host's event output.
#include <atomic>
#include <cstdint>
#include <memory>

#include "player/stream.hpp"
#include "player/stream/insert.hpp"
#include "player_kit/vst/events.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/abi/structs.hpp"

namespace player_kit::vst {

struct PluginInstance;

inline constexpr vst3::int32 kMaxProcessBlock = 1'048'576;
inline constexpr std::uint32_t kMinProcessRate = 16'000;
inline constexpr std::uint32_t kMaxProcessRate = 192'000;

struct PluginRenderer {
    player::RenderStream stream;
    std::shared_ptr<player::SharedOutputState> host_link;
    std::shared_ptr<std::atomic<std::uint8_t>> follow;
    std::shared_ptr<std::atomic<bool>> reset_request;
    std::uint32_t sample_rate = 0;
    float current_gain = 0.0f;        // the output stage's gain
    player::InsertEventBlock events;  // a render piece's notes
};

// The frames of one host block as the renderer sees them: the two channels
// at the block's first frame, or none (time and notes still advance).
struct OutputChannels {
    float* left = nullptr;
    float* right = nullptr;
};

// Renders a block of `frames` frames: segments split at the Volume points
// taken from `changes`, each rendered with the block's context, then the
// output stage. Without channels the segments go in pieces of at most 512
// frames through scratch buffers on the stack.
void render_plugin_block(PluginRenderer& renderer, vst3::IParameterChanges* changes,
                         vst3::int32 frames, const BlockContext& context, bool offline,
                         OutputChannels channels, vst3::IEventList* events) noexcept;

// IAudioProcessor methods of the instance.
vst3::tresult set_bus_arrangements(PluginInstance& instance, vst3::SpeakerArrangement* inputs,
                                   vst3::int32 num_ins, vst3::SpeakerArrangement* outputs,
                                   vst3::int32 num_outs) noexcept;
vst3::tresult get_bus_arrangement(PluginInstance& instance, vst3::BusDirection dir,
                                  vst3::int32 index, vst3::SpeakerArrangement* arr) noexcept;
vst3::tresult can_process_sample_size(PluginInstance& instance, vst3::int32 size) noexcept;
vst3::uint32 get_latency_samples(PluginInstance& instance) noexcept;
vst3::tresult setup_processing(PluginInstance& instance, vst3::ProcessSetup* setup) noexcept;
vst3::tresult set_processing(PluginInstance& instance, vst3::TBool state) noexcept;
vst3::tresult process(PluginInstance& instance, vst3::ProcessData* data) noexcept;
vst3::uint32 get_tail_samples(PluginInstance& instance) noexcept;

}  // namespace player_kit::vst
