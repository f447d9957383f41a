#pragma once
// The host-side audio buffers of the stereo layout, and binding the player's
// left/right pair to the plug-in's buses for each processed chunk.
//
// Built and resized while processing is prepared; bind_chunk and
// copy_main_output run on the audio thread and never allocate.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vst3/abi/structs.hpp"
#include "vst3_host/runtime/topology.hpp"

namespace vst3_host {

// The bus records handed to the plug-in in ProcessData; a direction without
// buses has a null array.
struct ProcessBuses {
    vst3::AudioBusBuffers* inputs = nullptr;
    std::int32_t input_count = 0;
    vst3::AudioBusBuffers* outputs = nullptr;
    std::int32_t output_count = 0;
    std::size_t frames = 0;  // the frames bound
};

// The caller's sidechain signal for one chunk.
struct SidechainBuffers {
    std::span<const float> left;
    std::span<const float> right;
};

class BusBuffers {
  public:
    BusBuffers() = default;  // no buses
    // One buffer of `max_block` zeroed samples per channel of every bus.
    BusBuffers(const StereoLayout& layout, std::size_t max_block);

    BusBuffers(BusBuffers&&) noexcept = default;
    BusBuffers& operator=(BusBuffers&&) noexcept = default;
    BusBuffers(const BusBuffers&) = delete;
    BusBuffers& operator=(const BusBuffers&) = delete;

    // True when `layout` has the same buses, channel counts and active flags,
    // so that these buffers can serve it.
    bool serves(const StereoLayout& layout) const noexcept;
    // Sizes every channel buffer to `frames`; new samples are zero.
    void resize(std::size_t frames);
    std::size_t frames() const noexcept { return frames_; }

    // Fills the buses for a chunk of `frames` frames from `left` and `right`
    // (and the sidechain, when given) and returns the process bus records.
    // The frames are cut to what the buffers and both spans hold.
    ProcessBuses bind_chunk(std::span<const float> left, std::span<const float> right,
                            std::size_t frames,
                            const SidechainBuffers* sidechain = nullptr) noexcept;

    // After a successful process: the main output bus back into `left` and
    // `right` (a mono bus to both sides), each sample that is not finite as
    // 0. Without a main output channel nothing is written. The frames are cut
    // as in bind_chunk.
    void copy_main_output(std::span<float> left, std::span<float> right,
                          std::size_t frames) const noexcept;

  private:
    struct Bus {
        std::vector<std::vector<float>> channels;
        std::vector<float*> addresses;
        bool active = false;
    };

    static std::vector<Bus> make_buses(const std::vector<AudioBusEntry>& entries);
    static void refresh(std::vector<Bus>& buses, std::vector<vst3::AudioBusBuffers>& records);

    std::vector<Bus> inputs_;
    std::vector<Bus> outputs_;
    std::vector<vst3::AudioBusBuffers> input_records_;
    std::vector<vst3::AudioBusBuffers> output_records_;
    std::optional<std::uint32_t> sidechain_bus_;
    std::size_t frames_ = 0;
};

}  // namespace vst3_host
