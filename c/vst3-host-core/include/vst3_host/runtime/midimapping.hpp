#pragma once
// The plug-in's MIDI controller assignments as a table, and turning the
// controller events of a render into parameter changes through it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/runtime/automation.hpp"
#include "vst3_host/runtime/eventinput.hpp"

namespace vst3_host {

struct MidiMappingConfig {
    std::vector<std::uint32_t> buses;  // event input buses
    std::uint64_t limit = 0;           // most assignments kept

    bool operator==(const MidiMappingConfig&) const = default;
};

// A MIDI 1 controller n (0..129) is the key n × 65536; a MIDI 2 controller
// has bit 31 set, which no MIDI 1 key has.
using ControllerKey = std::uint32_t;
inline constexpr std::uint16_t kMidi1ControllerCount = 130;  // 128 aftertouch, 129 pitch bend

// The key of a controller address; empty for an invalid one.
std::optional<ControllerKey> controller_key(const ControllerAddress& address) noexcept;
std::optional<ControllerKey> controller_key(const vst3::Midi2Controller& controller) noexcept;

struct MidiAssignment {
    std::uint32_t bus = 0;
    std::uint8_t channel = 0;
    ControllerKey key = 0;
    vst3::ParamID parameter = 0;

    auto operator<=>(const MidiAssignment&) const = default;
};

struct MappedBus {
    std::uint32_t bus = 0;
    std::uint32_t channels = 0;  // at most 16

    bool operator==(const MappedBus&) const = default;
};

struct MidiMappingTable {
    std::vector<MappedBus> buses;             // ascending
    std::vector<MidiAssignment> assignments;  // sorted, no duplicates
    std::vector<vst3::ParamID> targets;       // distinct, ascending
    std::uint64_t limit = 0;
    std::uint32_t counter = 0;  // the controller mapping counter it was built under

    bool operator==(const MidiMappingTable&) const = default;
};

// Asks the plug-in for its assignments on the configured buses (IMidiMapping2
// first, else IMidiMapping). `counter` is the handler's controller mapping
// counter, read before anything is asked.
std::expected<MidiMappingTable, HostError> build_midi_mapping(vst3::IComponent& component,
                                                              vst3::IEditController* controller,
                                                              const MidiMappingConfig& config,
                                                              std::uint32_t counter);

// The changes of `events` for a call of `frames` frames, written to the
// front of `out` in the order the render needs them; returns how many.
// Allocates nothing.
std::expected<std::size_t, HostError> convert_controller_events(
    const MidiMappingTable* table, std::uint32_t current_counter,
    std::span<const ControllerEvent> events, std::size_t frames, const LaneSet& lanes,
    std::span<MappedControllerChange> out) noexcept;

}  // namespace vst3_host
