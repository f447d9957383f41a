#pragma once
// Agreeing with a plug-in on its buses before it may process: the stereo
// layout the player uses (main input and output asked to be stereo, an
// optional auxiliary sidechain), the planar layout of explicit bus bindings,
// and the activation and listing of audio and event buses.
//
// Each operation calls the plug-in and must run where the instance's
// processor lock is held.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3/abi/processor.hpp"
#include "vst3_host/error.hpp"

namespace vst3_host {

inline constexpr std::int32_t kMaxAudioBuses = 16;          // per direction
inline constexpr std::uint32_t kMaxStereoBusChannels = 8;   // stereo layout
inline constexpr std::uint32_t kMaxPlanarBusChannels = 64;  // planar layout

// Part of the instance setup: the stereo layout with an optional auxiliary
// input bus fed from the caller's sidechain buffers.
struct StereoLayoutRequest {
    std::optional<std::uint32_t> sidechain_bus;
};

// One plug-in audio bus of one direction, in index order.
struct AudioBusEntry {
    std::uint32_t channels = 0;  // 0..8
    bool active = false;

    bool operator==(const AudioBusEntry&) const = default;
};

struct StereoLayout {
    std::vector<AudioBusEntry> inputs;
    std::vector<AudioBusEntry> outputs;
    std::optional<std::uint32_t> sidechain_bus;

    bool operator==(const StereoLayout&) const = default;
};

// A bus the caller binds, with the arrangement it asks for (else the bus's
// current one).
struct PlanarBinding {
    std::uint32_t bus = 0;
    std::optional<vst3::SpeakerArrangement> arrangement;
};

struct PlanarLayoutRequest {
    std::vector<PlanarBinding> inputs;
    std::vector<PlanarBinding> outputs;
};

struct PlanarBus {
    std::uint32_t bus = 0;
    vst3::SpeakerArrangement arrangement = 0;  // never empty
    std::uint32_t channels = 0;                // the arrangement's speakers

    bool operator==(const PlanarBus&) const = default;
};

struct PlanarLayout {
    std::vector<PlanarBus> inputs;  // in the request's order
    std::vector<PlanarBus> outputs;
    std::int32_t input_bus_count = 0;
    std::int32_t output_bus_count = 0;

    bool operator==(const PlanarLayout&) const = default;
};

struct EventBusEntry {
    std::string name;
    std::int32_t channels = 0;
    std::uint32_t index = 0;
    bool default_active = false;

    bool operator==(const EventBusEntry&) const = default;
};

// The stereo layout: every audio bus with its channel count, the main buses
// (and the sidechain) active. setBusArrangements asks for stereo main buses;
// a refusal is answered by offering the current arrangements back, and the
// negotiation goes on with whatever the plug-in then reports.
std::expected<StereoLayout, HostError> negotiate_stereo_layout(vst3::IComponent& component,
                                                               vst3::IAudioProcessor& processor,
                                                               const StereoLayoutRequest& request);

// The planar layout: checks every audio bus, binds the requested ones and
// sends new arrangements only when a binding changes one, then lists the
// buses again to see that the plug-in took them.
std::expected<PlanarLayout, HostError> negotiate_planar_layout(vst3::IComponent& component,
                                                               vst3::IAudioProcessor& processor,
                                                               const PlanarLayoutRequest& request);

// Lists the audio buses again and compares them with `layout`: the same bus
// counts and every bound bus at its bound arrangement. Used once more after
// the component was set active.
std::expected<void, HostError> check_planar_layout(vst3::IComponent& component,
                                                   vst3::IAudioProcessor& processor,
                                                   const PlanarLayout& layout);

// Sets every audio bus to its entry's active flag, inputs first. Only a
// refused sidechain is an error; other refusals are ignored.
std::expected<void, HostError> activate_audio_buses(vst3::IComponent& component,
                                                    const StereoLayout& layout);
// Activates every bound bus, inputs first.
std::expected<void, HostError> activate_audio_buses(vst3::IComponent& component,
                                                    const PlanarLayout& layout);

// Without a selection, activates event input bus 0 when there is one (its
// result ignored). With a selection, lists the selected buses and activates
// each; a bus selected twice is refused.
std::expected<void, HostError> activate_event_input_buses(
    vst3::IComponent& component, const std::optional<std::vector<std::uint32_t>>& selection);

// Lists and activates the captured event output buses.
std::expected<void, HostError> activate_event_output_buses(vst3::IComponent& component,
                                                           std::span<const std::uint32_t> buses);

// The event buses of one direction: the requested ones in the given order,
// or all of them.
std::expected<std::vector<EventBusEntry>, HostError> list_event_buses(
    vst3::IComponent& component, Direction direction,
    std::optional<std::span<const std::uint32_t>> requested = std::nullopt);

}  // namespace vst3_host
