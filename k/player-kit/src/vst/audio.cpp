/*
 * Renders the plug-in's audio and answers the host's questions about buses, sample size and tail.
 * process checks the host's data and takes the processor lock, and render_plugin_block then cuts
 * the block at the volume points. render_range gives each stretch the host's buffers or scratch
 * ones, and render_segment runs the stream and applies the gain. setup_processing builds a
 * renderer beforehand and swaps it in under the same lock. The target gain, the transport flag and
 * the reset request are atomics shared with the rest of the plug-in.
 */
#include "player_kit/vst/audio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/numeric.hpp"
#include "player_kit/vst/instance.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/com/object.hpp"

namespace player_kit::vst {
namespace {

using vst3::int32;
using vst3::tresult;

// Renders [start, end) of the block into `left`/`right` (the segment's
// frames) with the segment's context, then the output stage.
void render_segment(PluginRenderer& r, const BlockContext& block, bool offline, int32 start,
                    std::span<float> left, std::span<float> right,
                    vst3::IEventList* events) noexcept {
    player::SharedOutputState& link = *r.host_link;
    const double step = beat_step(block, r.sample_rate);

    // The segment's context: a later segment without a tempo has no position.
    bool position_valid = block.position_valid;
    double position = 0.0;
    if (start > 0 && step == 0.0) {
        position_valid = false;
    } else {
        // Moves the block's position on to the segment: with position 8.0, a step of 1/24000 and
        // start 12000 it becomes 8.5.
        position = block.position + static_cast<double>(start) * step;
    }

    // Zero stands for a host that gives no tempo.
    link.host_tempo.store(block.tempo_valid ? static_cast<float>(block.tempo) : 0.0f,
                          std::memory_order_relaxed);

    // Carries the block's own position with the segment's start and step, not the position moved
    // on above. The sink keeps a pointer to this local, so it must not outlive the call.
    EventOutput output{events, start, block.position_valid, block.position, step};
    const player::NoteSink sink{&emit_host_event, &output};

    // The exchange clears the request, so one request resets the stream once even if the block has
    // several segments. The gain then starts at its target instead of at the level reached before
    // the reset.
    if (r.reset_request->exchange(false)) {
        player::reset_render_stream(r.stream, sink);
        r.current_gain = link.target_gain.load(std::memory_order_relaxed);
    }

    player::TransportInput transport{position_valid ? 1u : 0u, position, block.tempo_valid,
                                     block.tempo, block.playing};
    // When following, the host's play state also overwrites the player's own flag. Otherwise that
    // flag decides, and an offline render stays stopped.
    if (r.follow->load(std::memory_order_relaxed) != 0) {
        link.playing.store(block.playing ? 1 : 0, std::memory_order_relaxed);
    } else {
        // The player keeps its own transport, tempo and position.
        transport.playing = !offline && link.playing.load(std::memory_order_relaxed) != 0;
        transport.position_known = 0;
        transport.position_quarters = 0.0;
        transport.tempo_known = false;
    }

    player::render_host_segment(r.stream, transport, !offline, left, right, r.events, sink);
    // Has to follow the rendering, as it works on the samples just written.
    player::apply_output_gain(link, left, right, r.current_gain, r.sample_rate);
}

// Renders [start, end) straight into the host's buffers if there are any. Without an output bus
// the audio goes to scratch buffers, so that the stream still advances and its events still reach
// the host.
void render_range(PluginRenderer& r, const BlockContext& block, bool offline, int32 start,
                  int32 end, OutputChannels channels, vst3::IEventList* events) noexcept {
    if (channels.left != nullptr) {
        const auto count = static_cast<std::size_t>(end - start);
        render_segment(r, block, offline, start, std::span(channels.left + start, count),
                       std::span(channels.right + start, count), events);
        return;
    }
    // Fixed arrays on the stack avoid allocating during processing; a range longer than them is
    // rendered in pieces.
    std::array<float, player::kMaxPlayerBlock> left{};
    std::array<float, player::kMaxPlayerBlock> right{};
    for (int32 piece = start; piece < end;) {
        const auto count = static_cast<std::size_t>(
            std::min<int32>(end - piece, static_cast<int32>(player::kMaxPlayerBlock)));
        // Passing piece as the start gives each piece its own position within the block.
        render_segment(r, block, offline, piece, std::span(left).first(count),
                       std::span(right).first(count), events);
        piece += static_cast<int32>(count);
    }
}

bool aligned(const void* pointer, std::uintptr_t alignment) noexcept {
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

// The output bus's channels when the host's buffers are usable.
bool validate_output(const vst3::ProcessData& data, OutputChannels& channels) noexcept {
    // Accepts exactly one output bus, which must be stereo with 32-bit samples. channels is
    // written only on success.
    if (data.numSamples <= 0 || data.symbolicSampleSize != vst3::SymbolicSampleSizes::kSample32 ||
        data.numOutputs != 1 || data.outputs == nullptr || !aligned(data.outputs, 8)) {
        return false;
    }
    const vst3::AudioBusBuffers& bus = data.outputs[0];
    if (bus.numChannels != 2 || bus.channelBuffers32 == nullptr ||
        !aligned(bus.channelBuffers32, 8)) {
        return false;
    }
    float* left = bus.channelBuffers32[0];
    float* right = bus.channelBuffers32[1];
    if (left == nullptr || right == nullptr || !aligned(left, 4) || !aligned(right, 4)) {
        return false;
    }
    const auto bytes = static_cast<std::uintptr_t>(data.numSamples) * sizeof(float);
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    const std::uintptr_t top = ~std::uintptr_t{0};
    // Keeps the end address of either buffer from wrapping around.
    if (l > top - bytes || r > top - bytes) return false;
    // Overlapping buffers would let one channel overwrite the other. For 512 frames of 4 bytes the
    // two starts must be at least 2048 bytes apart.
    if ((l > r ? l - r : r - l) < bytes) return false;
    channels = OutputChannels{left, right};
    return true;
}

void silence(vst3::ProcessData& data, const OutputChannels& channels) noexcept {
    // With no output bus there is nothing to clear, and data.outputs must not be touched.
    if (channels.left == nullptr) return;
    const auto n = static_cast<std::size_t>(data.numSamples);
    std::fill_n(channels.left, n, 0.0f);
    std::fill_n(channels.right, n, 0.0f);
    // One bit for each channel: 1 for left and 2 for right.
    data.outputs[0].silenceFlags = 3;
}

// Sets bit 0 for a left channel of zeros and bit 1 for the right, so a block with only the left
// silent gives 1.
vst3::uint64 silence_flags(const OutputChannels& channels, std::size_t n) noexcept {
    const auto zero = [](float s) { return s == 0.0f; };
    vst3::uint64 flags = 0;
    if (std::all_of(channels.left, channels.left + n, zero)) flags |= 1;
    if (std::all_of(channels.right, channels.right + n, zero)) flags |= 2;
    return flags;
}

}  // namespace

// Each volume value takes effect at its own offset. With 512 frames and a point at 100, [0, 100)
// is rendered at the old target, the value is stored, and [100, 512) follows. A further point at
// an offset already reached renders nothing and just replaces the target. The caller must hold the
// processor lock.
void render_plugin_block(PluginRenderer& renderer, vst3::IParameterChanges* changes,
                         vst3::int32 frames, const BlockContext& context, bool offline,
                         OutputChannels channels, vst3::IEventList* events) noexcept {
    int32 rendered = 0;
    for_each_volume_point(changes, frames, [&](int32 offset, double value) {
        if (rendered < offset) {
            render_range(renderer, context, offline, rendered, offset, channels, events);
            rendered = offset;
        }
        store_host_level(*renderer.host_link, value);
    });
    if (rendered < frames) {
        render_range(renderer, context, offline, rendered, frames, channels, events);
    }
}

// Agrees only to no inputs and one stereo output, the layout get_bus_arrangement reports. Nothing
// is stored, so a refusal leaves no trace.
tresult set_bus_arrangements(PluginInstance&, vst3::SpeakerArrangement*, vst3::int32 num_ins,
                             vst3::SpeakerArrangement* outputs, vst3::int32 num_outs) noexcept {
    const bool stereo = num_ins == 0 && num_outs == 1 && outputs != nullptr &&
                        outputs[0] == vst3::SpeakerArr::kStereo;
    return stereo ? vst3::kResultOk : vst3::kResultFalse;
}

tresult get_bus_arrangement(PluginInstance&, vst3::BusDirection dir, vst3::int32 index,
                            vst3::SpeakerArrangement* arr) noexcept {
    if (dir != vst3::BusDirections::kOutput || index != 0 || arr == nullptr) {
        return vst3::kInvalidArgument;
    }
    *arr = vst3::SpeakerArr::kStereo;
    return vst3::kResultOk;
}

tresult can_process_sample_size(PluginInstance&, vst3::int32 size) noexcept {
    return size == vst3::SymbolicSampleSizes::kSample32 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::uint32 get_latency_samples(PluginInstance&) noexcept {
    return 0;
}

vst3::uint32 get_tail_samples(PluginInstance& instance) noexcept {
    // The stored tail is the sample rate, so this is two seconds: 96000 samples at 48000 Hz.
    return instance.tail.load(std::memory_order_acquire) * 2;
}

// Refused while the plug-in is active. The application lock and the processor lock are taken one
// after the other, not together. Each failure returns before the swap, so an earlier renderer, its
// tail and its block size stay in use.
tresult setup_processing(PluginInstance& instance, vst3::ProcessSetup* setup) noexcept {
    return vst3::guarded(vst3::kResultFalse, [&]() -> tresult {
        // 1.
        if (setup == nullptr || instance.active.load(std::memory_order_acquire) ||
            setup->symbolicSampleSize != vst3::SymbolicSampleSizes::kSample32 ||
            setup->maxSamplesPerBlock < 1 || setup->maxSamplesPerBlock > kMaxProcessBlock) {
            return vst3::kInvalidArgument;
        }
        // 2. A NaN fails both comparisons.
        if (!(setup->sampleRate >= kMinProcessRate && setup->sampleRate <= kMaxProcessRate)) {
            return vst3::kResultFalse;
        }
        const auto rate = base::round_sat<std::uint32_t>(setup->sampleRate);

        // 3.
        std::optional<player::RenderStream> engine;
        {
            auto app = instance.application->mutex.lock();
            if (!app) return vst3::kResultFalse;
            // Can wait for the session, which is why it runs under the application lock and not
            // under the one process needs.
            engine = render_engine(*instance.application, rate);
        }
        if (!engine) return vst3::kResultFalse;

        // 4.
        std::optional<PluginRenderer> built;
        // Built before the processor lock is taken, so that the lock covers little more than a
        // swap.
        built.emplace(
            PluginRenderer{std::move(*engine),
                           instance.host_link,
                           instance.follow,
                           instance.reset_request,
                           rate,
                           instance.host_link->target_gain.load(std::memory_order_relaxed),
                           {}});

        // 5, 6. The old renderer goes after the lock is let go.
        {
            auto processor = instance.processor.lock();
            if (!processor) return vst3::kResultFalse;
            // Stored only once the lock is held, so a failed lock leaves the tail matching the
            // renderer in use.
            instance.tail.store(rate, std::memory_order_release);
            std::swap(instance.renderer, built);
            // From here on process accepts blocks up to the new size.
            instance.prepared_block_size.store(
                static_cast<std::uint32_t>(setup->maxSamplesPerBlock), std::memory_order_release);
        }
        return vst3::kResultOk;
    });
}

// Starting needs an active plug-in. Stopping succeeds in either case and asks for a reset, so the
// next start does not carry on from the old stream state.
tresult set_processing(PluginInstance& instance, vst3::TBool state) noexcept {
    if (state != 0) {
        if (!instance.active.load(std::memory_order_acquire)) return vst3::kResultFalse;
        instance.processing.store(true, std::memory_order_release);
        return vst3::kResultOk;
    }
    instance.processing.store(false, std::memory_order_release);
    request_render_reset(instance);
    return vst3::kResultOk;
}

tresult process(PluginInstance& instance, vst3::ProcessData* data) noexcept {
    return vst3::guarded(vst3::kResultFalse, [&]() -> tresult {
        // 1.
        if (data == nullptr || data->numSamples < 0 ||
            static_cast<std::uint32_t>(data->numSamples) >
                instance.prepared_block_size.load(std::memory_order_acquire)) {
            return vst3::kInvalidArgument;
        }
        // 2. A parameter flush.
        if (data->numSamples == 0) {
            for_each_volume_point(data->inputParameterChanges, 0, [&](int32, double value) {
                store_host_level(*instance.host_link, value);
            });
            return vst3::kResultOk;
        }
        // 3.
        vst3::IEventList* events = instance.event_output_active.load(std::memory_order_acquire)
                                       ? data->outputEvents
                                       : nullptr;
        const BlockContext context = read_block_context(data->processContext);
        const bool offline = data->processMode == vst3::ProcessModes::kOffline;
        // 4.
        OutputChannels channels;
        // No outputs at all is allowed: channels stays null and the block is rendered into scratch
        // buffers.
        if (data->numOutputs != 0 && !validate_output(*data, channels)) {
            return vst3::kInvalidArgument;
        }
        // 5.
        if (!instance.active.load(std::memory_order_acquire) ||
            !instance.processing.load(std::memory_order_acquire)) {
            silence(*data, channels);
            return vst3::kResultOk;
        }
        // 6.
        auto processor = instance.processor.try_lock();
        if (!processor) {
            silence(*data, channels);
            return vst3::kResultFalse;
        }
        if (!instance.renderer) return vst3::kResultFalse;
        // 7.
        render_plugin_block(*instance.renderer, data->inputParameterChanges, data->numSamples,
                            context, offline, channels, events);
        if (channels.left != nullptr) {
            // With the bus switched off, the block has still been rendered, so the stream and its
            // events move on; only the sound is removed.
            if (!instance.audio_output_active.load(std::memory_order_acquire)) {
                silence(*data, channels);
            } else {
                data->outputs[0].silenceFlags =
                    silence_flags(channels, static_cast<std::size_t>(data->numSamples));
            }
        }
        return vst3::kResultOk;
    });
}

}  // namespace player_kit::vst
