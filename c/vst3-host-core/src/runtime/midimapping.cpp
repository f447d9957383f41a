/*
 * Builds a table of which plug-in parameters a MIDI controller on a given event bus and channel
 * drives, and uses it to turn controller events into parameter changes. controller_key reduces
 * MIDI 1 and MIDI 2 controllers to one integer, and both building and lookup go through it, so
 * their keys agree. build_midi_mapping asks the controller through IMidiMapping2 or else
 * IMidiMapping, with Recorder checking each answer. convert_controller_events relies on the table
 * being sorted, and refuses one whose counter is no longer current.
 */
#include "vst3_host/runtime/midimapping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vst3/abi/constants.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

HostError invalid() {
    return HostError::plain(HostError::Kind::MidiMappingInvalid);
}

constexpr ControllerKey kMidi2KeyBit = 0x8000'0000u;
constexpr std::uint64_t kLargestLimit = 2'147'483'647u;

// Packs a MIDI 2 controller into one key: index in bits 0 to 6, bank from bit 7, the registered
// flag in bit 14 and a marker in bit 31. Registered bank 1, index 2 gives 0x80004082. Bank and
// index must not exceed 127, or the fields would run into each other.
ControllerKey midi2_key(std::uint8_t bank, bool registered, std::uint8_t index) noexcept {
    return kMidi2KeyBit | (registered ? 0x4000u : 0u) | (static_cast<ControllerKey>(bank) << 7) |
           static_cast<ControllerKey>(index);
}

// Checks the assignments a plug-in reports and adds the accepted ones to the table it refers to,
// which has to outlive it. Both ways of asking use it, so the same rules hold for either
// interface.
class Recorder {
  public:
    Recorder(MidiMappingTable& table) : table_(table) {}

    std::expected<void, HostError> record(int32 bus, int32 channel,
                                          std::optional<ControllerKey> key, ParamID parameter) {
        // A missing key means that the controller number was out of range, so it is treated like a
        // bad bus, channel or parameter.
        if (bus < 0 || channel < 0 || channel > 15 || parameter == kNoParamId || !key) {
            return std::unexpected(invalid());
        }
        const auto found = std::find_if(
            table_.buses.begin(), table_.buses.end(),
            [&](const MappedBus& b) { return b.bus == static_cast<std::uint32_t>(bus); });
        // A bus that was not asked for is no error: IMidiMapping2 reports on all input buses at
        // once, and the ones outside the table are passed over.
        if (found == table_.buses.end()) {
            return {};
        }
        if (static_cast<std::uint32_t>(channel) >= found->channels) {
            return std::unexpected(invalid());
        }
        // Duplicates count towards the limit, since they are removed only after all answers are
        // in.
        if (table_.assignments.size() >= table_.limit) {
            return std::unexpected(HostError::midi_mapping_limit(table_.limit));
        }
        table_.assignments.push_back(
            {static_cast<std::uint32_t>(bus), static_cast<std::uint8_t>(channel), *key, parameter});
        return {};
    }

  private:
    MidiMappingTable& table_;
};

// On success the caller owns a reference and has to release it. A null object gives null, like an
// interface that is not supported.
template <typename I>
I* query(FUnknown* object) noexcept {
    void* out = nullptr;
    if (object == nullptr || object->queryInterface(I::iid.data(), &out) != kResultOk) {
        return nullptr;
    }
    return static_cast<I*>(out);
}

std::expected<void, HostError> ask_midi2(IMidiMapping2& mapping, MidiMappingTable& table) {
    Recorder recorder(table);
    const std::uint64_t midi1 = mapping.getNumMidi1ControllerAssignments(BusDirections::kInput);
    const std::uint64_t midi2 = mapping.getNumMidi2ControllerAssignments(BusDirections::kInput);
    // The announced totals are checked before memory is reserved for them. They also count
    // assignments for buses that the table will skip, so a plug-in can reach the limit here
    // although fewer entries would be stored.
    if (midi1 + midi2 > table.limit) {
        return std::unexpected(HostError::midi_mapping_limit(table.limit));
    }
    if (midi1 > 0) {
        std::vector<Midi1ControllerParamIDAssignment> map(midi1);
        // The list holds just a count and a pointer, and the plug-in writes its answers through
        // that pointer into map, which must therefore already have its full size.
        const Midi1ControllerParamIDAssignmentList list{static_cast<uint32>(midi1), map.data()};
        if (const tresult r = mapping.getMidi1ControllerAssignments(BusDirections::kInput, &list);
            r != kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kGetMidi1ControllerAssignments, r));
        }
        for (const auto& a : map) {
            // Tested before the cast, which would turn -1 into 65535.
            if (a.controller < 0) {
                return std::unexpected(invalid());
            }
            const ControllerAddress address = static_cast<std::uint16_t>(a.controller);
            const auto key =
                a.controller < kMidi1ControllerCount ? controller_key(address) : std::nullopt;
            if (auto r = recorder.record(a.busIndex, a.channel, key, a.pId); !r) {
                return r;
            }
        }
    }
    if (midi2 > 0) {
        std::vector<Midi2ControllerParamIDAssignment> map(midi2);
        const Midi2ControllerParamIDAssignmentList list{static_cast<uint32>(midi2), map.data()};
        if (const tresult r = mapping.getMidi2ControllerAssignments(BusDirections::kInput, &list);
            r != kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kGetMidi2ControllerAssignments, r));
        }
        for (const auto& a : map) {
            if (auto r =
                    recorder.record(a.busIndex, a.channel, controller_key(a.controller), a.pId);
                !r) {
                return r;
            }
        }
    }
    return {};
}

// The older interface cannot list its assignments, so each controller number is tried on each
// channel of each bus. For one bus with 16 channels that makes 16 times kMidi1ControllerCount
// calls.
std::expected<void, HostError> ask_midi1(IMidiMapping& mapping, MidiMappingTable& table) {
    Recorder recorder(table);
    const std::vector<MappedBus> buses = table.buses;
    for (const MappedBus& bus : buses) {
        for (std::uint32_t channel = 0; channel < bus.channels; ++channel) {
            for (std::uint16_t number = 0; number < kMidi1ControllerCount; ++number) {
                ParamID id = kNoParamId;
                const tresult r = mapping.getMidiControllerAssignment(
                    static_cast<int32>(bus.bus), static_cast<int16>(channel),
                    static_cast<CtrlNumber>(number), &id);
                // These three results mean that the controller has no parameter, which is the
                // usual answer; anything else but success ends the build.
                if (r == kResultFalse || r == kInvalidArgument || r == kNotImplemented) {
                    continue;
                }
                if (r != kResultOk) {
                    return std::unexpected(
                        HostError::abi_call(labels::kGetMidiControllerAssignment, r));
                }
                // The ID starts as kNoParamId, so a plug-in that reports success without setting
                // it is refused by the recorder.
                if (auto recorded =
                        recorder.record(static_cast<int32>(bus.bus), static_cast<int32>(channel),
                                        controller_key(ControllerAddress{number}), id);
                    !recorded) {
                    return recorded;
                }
            }
        }
    }
    return {};
}

}  // namespace

std::optional<ControllerKey> controller_key(const ControllerAddress& address) noexcept {
    if (const auto* number = std::get_if<std::uint16_t>(&address)) {
        if (*number >= kMidi1ControllerCount) {
            return std::nullopt;
        }
        // A MIDI 1 number sits in the upper 16 bits, so controller 74 becomes 4849664. The marker
        // in bit 31 keeps MIDI 2 keys apart from these.
        return static_cast<ControllerKey>(*number) * 65536u;
    }
    const auto& midi2 = std::get<Midi2ControllerAddress>(address);
    if (midi2.bank > 127 || midi2.index > 127) {
        return std::nullopt;
    }
    return midi2_key(midi2.bank, midi2.registered, midi2.index);
}

std::optional<ControllerKey> controller_key(const Midi2Controller& controller) noexcept {
    // The top bit of the index byte is reserved. A controller that sets it gets no key instead of
    // being mistaken for the one without it.
    if ((controller.indexAndReserved & 0x80) != 0) {
        return std::nullopt;
    }
    return midi2_key(controller.bank(), controller.registered(), controller.index());
}

// Builds the table for the configured buses and stamps it with the counter, by which
// convert_controller_events later recognises a stale one. A limit that is too large, a duplicate
// bus or a bus the component does not have is refused.
std::expected<MidiMappingTable, HostError> build_midi_mapping(IComponent& component,
                                                              IEditController* controller,
                                                              const MidiMappingConfig& config,
                                                              std::uint32_t counter) {
    MidiMappingTable table;
    table.counter = counter;
    table.limit = config.limit;
    std::vector<std::uint32_t> buses = config.buses;
    // Sorting a copy puts equal bus numbers side by side, which is what adjacent_find needs to see
    // a duplicate.
    std::sort(buses.begin(), buses.end());
    if (config.limit > kLargestLimit ||
        std::adjacent_find(buses.begin(), buses.end()) != buses.end()) {
        return std::unexpected(invalid());
    }
    // With no buses the plug-in is not asked at all, and the empty table is a valid result that
    // maps nothing.
    if (buses.empty()) {
        return table;
    }
    const int32 count = component.getBusCount(MediaTypes::kEvent, BusDirections::kInput);
    for (const std::uint32_t bus : buses) {
        // The test for a positive count comes first, because a negative one would turn into a huge
        // number in the cast.
        if (count <= 0 || bus >= static_cast<std::uint32_t>(count)) {
            return std::unexpected(invalid());
        }
        BusInfo info{};
        if (const tresult r = component.getBusInfo(MediaTypes::kEvent, BusDirections::kInput,
                                                   static_cast<int32>(bus), &info);
            r != kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kGetBusInfoEventInput, r));
        }
        if (info.mediaType != MediaTypes::kEvent || info.direction != BusDirections::kInput ||
            info.channelCount < 0) {
            return std::unexpected(invalid());
        }
        // Capped at 16 because the recorder accepts channels 0 to 15 only.
        table.buses.push_back({bus, static_cast<std::uint32_t>(std::min(info.channelCount, 16))});
    }
    if (controller != nullptr) {
        // IMidiMapping is queried only if IMidiMapping2 is not there, so a plug-in with both is
        // not asked twice.
        if (auto* mapping2 = query<IMidiMapping2>(controller)) {
            auto asked = ask_midi2(*mapping2, table);
            // The reference is given back before the outcome is examined, so the error path does
            // not leak it.
            mapping2->release();
            if (!asked) {
                return std::unexpected(asked.error());
            }
        } else if (auto* mapping = query<IMidiMapping>(controller)) {
            auto asked = ask_midi1(*mapping, table);
            mapping->release();
            if (!asked) {
                return std::unexpected(asked.error());
            }
        }
    }
    // The order is needed twice: unique removes only neighbours, and the lookup in
    // convert_controller_events is a binary search.
    std::sort(table.assignments.begin(), table.assignments.end());
    table.assignments.erase(std::unique(table.assignments.begin(), table.assignments.end()),
                            table.assignments.end());
    // One parameter may be driven by several controllers, so the targets get their own sort and
    // duplicate removal and end up naming each parameter once.
    for (const auto& a : table.assignments) {
        table.targets.push_back(a.parameter);
    }
    std::sort(table.targets.begin(), table.targets.end());
    table.targets.erase(std::unique(table.targets.begin(), table.targets.end()),
                        table.targets.end());
    return table;
}

// Writes the parameter changes for one block into out and returns how many are valid; entries
// behind that count are leftovers. The result is ordered by parameter and then by sample, with at
// most one change per pair. It works in the caller's buffer and allocates no list of its own.
std::expected<std::size_t, HostError> convert_controller_events(
    const MidiMappingTable* table, std::uint32_t current_counter,
    std::span<const ControllerEvent> events, std::size_t frames, const LaneSet& lanes,
    std::span<MappedControllerChange> out) noexcept {
    if (table == nullptr) {
        return std::unexpected(HostError::plain(HostError::Kind::MidiMappingNotPrepared));
    }
    if (table->counter != current_counter) {
        return std::unexpected(HostError::plain(HostError::Kind::MidiMappingChanged));
    }
    std::size_t count = 0;
    for (std::size_t p = 0; p < events.size(); ++p) {
        const ControllerEvent& e = events[p];
        const auto key = controller_key(e.address);
        // The value tests are written as negations so that NaN, which fails each comparison, is
        // refused too. The error carries the event's position in the input.
        if (e.bus < 0 || e.channel > 15 || !key || e.frame >= frames || !(e.value >= 0.0) ||
            !(e.value <= 1.0)) {
            return std::unexpected(HostError::invalid_controller_event(p));
        }
        // Parameter 0 is the smallest, so this sorts ahead of any assignment with the same bus,
        // channel and key. lower_bound lands on the first match, and the loop walks on while those
        // three agree.
        const MidiAssignment low{static_cast<std::uint32_t>(e.bus), e.channel, *key, 0};
        for (auto it = std::lower_bound(table->assignments.begin(), table->assignments.end(), low);
             it != table->assignments.end() && it->bus == low.bus && it->channel == low.channel &&
             it->key == low.key;
             ++it) {
            // Parameters that have a lane are left out, so controller events do not touch them.
            if (lanes.has(it->parameter)) {
                continue;
            }
            // Room is counted before duplicates are merged, so out must hold each mapped change
            // and not just those that remain.
            if (count == out.size()) {
                return std::unexpected(HostError::controller_block_limit(out.size()));
            }
            out[count++] = MappedControllerChange{e.frame, e.value, p, it->parameter};
        }
    }
    const auto used = out.first(count);
    std::sort(used.begin(), used.end(),
              [](const MappedControllerChange& a, const MappedControllerChange& b) {
                  if (a.parameter != b.parameter) {
                      return a.parameter < b.parameter;
                  }
                  if (a.sample != b.sample) {
                      return a.sample < b.sample;
                  }
                  // The later event comes first among equals, because unique keeps the first of a
                  // run. If events 3 and 5 both set a parameter at sample 10, event 5 wins.
                  return a.position > b.position;
              });
    const auto end =
        std::unique(used.begin(), used.end(),
                    [](const MappedControllerChange& a, const MappedControllerChange& b) {
                        return a.parameter == b.parameter && a.sample == b.sample;
                    });
    return static_cast<std::size_t>(end - used.begin());
}

}  // namespace vst3_host
