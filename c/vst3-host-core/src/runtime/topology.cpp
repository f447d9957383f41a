/*
 * Settles with a plug-in which audio and event buses are used and how many channels each has, then
 * switches those buses on. The stereo path is lenient: it proposes stereo on the first bus each
 * way, falls back to what the plug-in had, and reads the resulting channel counts. The planar path
 * is strict: it lists the buses, binds the requested ones, sends arrangements only if something
 * differs, and lists again to confirm the result. Negotiation comes before activation, because the
 * activation functions work from the finished layout. Nothing is stored here between calls; state
 * lives in the plug-in and in the returned layouts.
 */
#include "vst3_host/runtime/topology.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <new>

#include "vst3/abi/constants.hpp"
#include "vst3/text/fill.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

constexpr BusDirection bus_direction(Direction direction) {
    return direction == Direction::Input ? BusDirections::kInput : BusDirections::kOutput;
}

constexpr const char* direction_text(Direction direction) {
    return direction == Direction::Input ? "Input" : "Output";
}

// One set bit stands for one speaker, so the bit count is the channel count: mask 0x3 gives 2, and
// an empty mask gives 0.
std::uint32_t speakers(SpeakerArrangement arrangement) {
    return static_cast<std::uint32_t>(std::popcount(arrangement));
}

HostError configuration(std::string reason) {
    return HostError::invalid_audio_configuration(std::move(reason));
}

// ---- stereo ----------------------------------------------------------------

// The arrangement that a bus of `channels` channels has by default.
SpeakerArrangement arrangement_for_channels(int32 channels) {
    // Mono needs its own case because the general formula below would give the lowest speaker bit,
    // (1 << 1) - 1 = 1, rather than kMono.
    if (channels == 1) {
        return SpeakerArr::kMono;
    }
    // With 1 already handled, this takes 2 and also 0 or a negative count, so the shift below
    // never sees a negative amount.
    if (channels <= 2) {
        return SpeakerArr::kStereo;
    }
    // Caps the mask at its 63 low bits. Larger counts would shift by the full width of the type or
    // more, which is undefined, so 64 channels also yield a 63-speaker mask.
    if (channels >= 63) {
        return ~SpeakerArrangement{0} >> 1;
    }
    // Sets the lowest `channels` bits: for 6 channels, (1 << 6) - 1 = 0x3f, which speakers()
    // counts back as 6.
    return (SpeakerArrangement{1} << channels) - 1;
}

// Finds a usable arrangement in falling order of trust: the processor's own answer, one built from
// the channel count in BusInfo, then stereo. It never fails, so the stereo path always has a value
// to offer back for each bus.
SpeakerArrangement current_arrangement(IComponent& component, IAudioProcessor& processor,
                                       BusDirection direction, int32 index) {
    SpeakerArrangement arrangement = 0;
    // A successful answer with an empty mask counts as no answer, since it says nothing about the
    // channels.
    if (processor.getBusArrangement(direction, index, &arrangement) == kResultOk &&
        arrangement != 0) {
        return arrangement;
    }
    BusInfo info{};
    if (component.getBusInfo(MediaTypes::kAudio, direction, index, &info) == kResultOk) {
        return arrangement_for_channels(info.channelCount);
    }
    return SpeakerArr::kStereo;
}

// Same order of sources as current_arrangement, but yields a channel count and ends with the
// caller's `fallback`. BusInfo's count is used as it is, so a bus may have 0 channels here, where
// current_arrangement would have assumed stereo.
std::uint32_t current_channels(IComponent& component, IAudioProcessor& processor,
                               BusDirection direction, int32 index, SpeakerArrangement fallback) {
    SpeakerArrangement arrangement = 0;
    if (processor.getBusArrangement(direction, index, &arrangement) == kResultOk &&
        arrangement != 0) {
        return speakers(arrangement);
    }
    BusInfo info{};
    if (component.getBusInfo(MediaTypes::kAudio, direction, index, &info) == kResultOk &&
        info.channelCount >= 0) {
        return static_cast<std::uint32_t>(info.channelCount);
    }
    return speakers(fallback);
}

int32 audio_bus_count(IComponent& component, BusDirection direction) {
    // A negative count is taken as no buses, which lets callers use the result as a vector size.
    return std::max(component.getBusCount(MediaTypes::kAudio, direction), 0);
}

// ---- planar ----------------------------------------------------------------

struct ListedBus {
    std::optional<SpeakerArrangement> current;  // none when getBusArrangement failed
};

// Text for error messages, with the mask in hexadecimal: 0x3 becomes "Some(3)", a missing
// arrangement "None".
std::string optional_arrangement(std::optional<SpeakerArrangement> arrangement) {
    return arrangement ? fmt::format("Some({:x})", *arrangement) : std::string("None");
}

// Reads each audio bus of one direction and refuses the whole list at the first inconsistent
// entry. The position in the result is the bus index, which the binding and checking code relies
// on when it indexes with PlanarBus::bus.
std::expected<std::vector<ListedBus>, HostError> list_audio_buses(IComponent& component,
                                                                  IAudioProcessor& processor,
                                                                  Direction direction) {
    const BusDirection dir = bus_direction(direction);
    const int32 count = component.getBusCount(MediaTypes::kAudio, dir);
    // Checked before reserve, so a negative count is never turned into a huge size and the loop
    // stays bounded.
    if (count < 0 || count > kMaxAudioBuses) {
        return std::unexpected(
            configuration(fmt::format("plugin reported {} {} buses (max {})", count,
                                      direction_text(direction), kMaxAudioBuses)));
    }
    std::vector<ListedBus> buses;
    buses.reserve(static_cast<std::size_t>(count));
    for (int32 index = 0; index < count; ++index) {
        BusInfo info{};
        const tresult status = component.getBusInfo(MediaTypes::kAudio, dir, index, &info);
        if (status != kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kGetBusInfoAudio, status));
        }
        // The returned info must describe the bus that was asked for. The sign test has to come
        // before the cast, which would turn -1 into a very large channel count.
        if (info.mediaType != MediaTypes::kAudio || info.direction != dir ||
            info.channelCount < 0 ||
            static_cast<std::uint32_t>(info.channelCount) > kMaxPlanarBusChannels) {
            return std::unexpected(configuration(
                fmt::format("invalid BusInfo for {} bus {}", direction_text(direction), index)));
        }
        if (info.busType > BusTypes::kAux) {
            return std::unexpected(
                configuration(fmt::format("unknown bus type {} for {} bus {}", info.busType,
                                          direction_text(direction), index)));
        }
        ListedBus bus;
        SpeakerArrangement arrangement = 0;
        // A refused query is no error yet: `current` stays empty, and the failure surfaces later
        // only if this bus turns out to need an arrangement. An answer must agree with BusInfo, so
        // mask 0x3 on a bus of 6 channels is rejected. Mask 0 with 0 channels passes and is kept
        // as a present but empty arrangement.
        if (processor.getBusArrangement(dir, index, &arrangement) == kResultOk) {
            if (speakers(arrangement) != static_cast<std::uint32_t>(info.channelCount)) {
                return std::unexpected(configuration(
                    fmt::format("{} bus {} reports {} channels but its speaker mask is {:#x}",
                                direction_text(direction), index, info.channelCount, arrangement)));
            }
            bus.current = arrangement;
        }
        buses.push_back(bus);
    }
    return buses;
}

// Turns requested bindings into buses with a definite arrangement and channel count, keeping the
// order of the request. Nothing is sent to the plug-in here, so a failure leaves it unchanged.
std::expected<std::vector<PlanarBus>, HostError> bind_buses(
    Direction direction, const std::vector<PlanarBinding>& bindings,
    const std::vector<ListedBus>& listed) {
    std::vector<PlanarBus> bound;
    bound.reserve(bindings.size());
    std::vector<bool> taken(listed.size(), false);
    for (const PlanarBinding& binding : bindings) {
        // Must come before `taken` and `listed` are indexed; later helpers index with the same bus
        // number and depend on this check.
        if (binding.bus >= listed.size()) {
            return std::unexpected(HostError::audio_bus_unavailable(direction, binding.bus));
        }
        if (taken[binding.bus]) {
            return std::unexpected(HostError::audio_bus_bound_twice(direction, binding.bus));
        }
        taken[binding.bus] = true;
        // An arrangement named in the binding wins; otherwise the bus keeps what the plug-in
        // reports now.
        const std::optional<SpeakerArrangement> arrangement =
            binding.arrangement ? binding.arrangement : listed[binding.bus].current;
        // Catches both a bus with no known arrangement and an explicit or reported mask of 0, so
        // each bound bus ends up with at least one channel.
        if (!arrangement || *arrangement == 0) {
            return std::unexpected(
                configuration(fmt::format("{} bus {} needs a nonempty speaker arrangement",
                                          direction_text(direction), binding.bus)));
        }
        bound.push_back(PlanarBus{binding.bus, *arrangement, speakers(*arrangement)});
    }
    return bound;
}

// True when no bound bus asks for a change. A bus whose current arrangement is unknown never
// compares equal, so it forces a setBusArrangements call. Unbound buses are not looked at, and an
// empty binding list gives true.
bool keeps_current(const std::vector<PlanarBus>& bound, const std::vector<ListedBus>& listed) {
    return std::all_of(bound.begin(), bound.end(), [&](const PlanarBus& bus) {
        return listed[bus.bus].current == bus.arrangement;
    });
}

// Every bus's arrangement for setBusArrangements: the bound one, else the
// current one; a bus with neither gets the index of that bus.
std::expected<std::vector<SpeakerArrangement>, std::uint32_t> arrangements_to_send(
    const std::vector<PlanarBus>& bound, const std::vector<ListedBus>& listed) {
    // setBusArrangements takes an entry for each bus by position, so unbound buses need a value
    // too. With buses 0 and 1 listed and only 1 bound, slot 0 is filled from the plug-in's current
    // arrangement.
    std::vector<std::optional<SpeakerArrangement>> chosen(listed.size());
    for (const PlanarBus& bus : bound) {
        chosen[bus.bus] = bus.arrangement;
    }
    std::vector<SpeakerArrangement> arrangements(listed.size(), 0);
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const std::optional<SpeakerArrangement> arrangement =
            chosen[index] ? chosen[index] : listed[index].current;
        if (!arrangement) {
            return std::unexpected(static_cast<std::uint32_t>(index));
        }
        arrangements[index] = *arrangement;
    }
    return arrangements;
}

// ---- event buses -----------------------------------------------------------

std::expected<void, HostError> activate_event_buses(IComponent& component, Direction direction,
                                                    std::vector<std::uint32_t> buses) {
    // `buses` is a copy, so sorting leaves the caller's order alone. Sorting puts duplicates side
    // by side for adjacent_find: {2, 0, 2} becomes {0, 2, 2} and 2 is reported. It also means
    // buses are activated in ascending order.
    std::sort(buses.begin(), buses.end());
    const auto repeated = std::adjacent_find(buses.begin(), buses.end());
    if (repeated != buses.end()) {
        return std::unexpected(direction == Direction::Input
                                   ? HostError::event_input_bus_repeated(*repeated)
                                   : HostError::plain(HostError::Kind::InvalidOutputCapture));
    }
    // The whole selection is looked up before the first activation, so an unknown index leaves no
    // bus switched on. An empty selection lists nothing and activates nothing.
    const auto listed = list_event_buses(component, direction, buses);
    if (!listed) {
        return std::unexpected(listed.error());
    }
    // Stops at the first refusal; buses activated earlier in the loop stay active.
    for (const EventBusEntry& bus : *listed) {
        const tresult status = component.activateBus(MediaTypes::kEvent, bus_direction(direction),
                                                     static_cast<int32>(bus.index), 1);
        if (status != kResultOk) {
            return std::unexpected(HostError::abi_call(direction == Direction::Input
                                                           ? labels::kActivateBusEventInput
                                                           : labels::kActivateBusEventOutput,
                                                       status));
        }
    }
    return {};
}

}  // namespace

// Proposes stereo on bus 0 of each direction, leaves the other buses as they are, and then
// measures what the plug-in settled on. The answer to setBusArrangements is not an error by
// itself; the layout fails only on bus counts, the sidechain rules or a channel count above the
// limit.
std::expected<StereoLayout, HostError> negotiate_stereo_layout(IComponent& component,
                                                               IAudioProcessor& processor,
                                                               const StereoLayoutRequest& request) {
    const int32 inputs = audio_bus_count(component, BusDirections::kInput);
    const int32 outputs = audio_bus_count(component, BusDirections::kOutput);
    if (inputs > kMaxAudioBuses || outputs > kMaxAudioBuses) {
        return std::unexpected(configuration(fmt::format(
            "plugin declares unsupported audio bus count ({} in, {} out)", inputs, outputs)));
    }

    if (request.sidechain_bus) {
        const std::uint32_t bus = *request.sidechain_bus;
        // Bus 0 is the main input and is refused as a sidechain. With 2 inputs, only bus 1 can
        // pass.
        if (bus == 0 || bus >= static_cast<std::uint32_t>(inputs)) {
            return std::unexpected(
                configuration(fmt::format("no auxiliary audio input bus {}", bus)));
        }
        BusInfo info{};
        const tresult status = component.getBusInfo(MediaTypes::kAudio, BusDirections::kInput,
                                                    static_cast<int32>(bus), &info);
        if (status != kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kGetBusInfoSidechain, status));
        }
        if (info.busType != BusTypes::kAux) {
            return std::unexpected(
                configuration(fmt::format("audio input bus {} is not auxiliary", bus)));
        }
    }

    // Taken before anything is changed. These copies are the offer to return to after a refusal
    // and the fallback for counting channels at the end.
    std::vector<SpeakerArrangement> current_in(static_cast<std::size_t>(inputs));
    std::vector<SpeakerArrangement> current_out(static_cast<std::size_t>(outputs));
    for (int32 i = 0; i < inputs; ++i) {
        current_in[static_cast<std::size_t>(i)] =
            current_arrangement(component, processor, BusDirections::kInput, i);
    }
    for (int32 i = 0; i < outputs; ++i) {
        current_out[static_cast<std::size_t>(i)] =
            current_arrangement(component, processor, BusDirections::kOutput, i);
    }

    if (inputs + outputs > 0) {
        std::vector<SpeakerArrangement> requested_in = current_in;
        std::vector<SpeakerArrangement> requested_out = current_out;
        if (inputs > 0) {
            requested_in[0] = SpeakerArr::kStereo;
        }
        if (outputs > 0) {
            requested_out[0] = SpeakerArr::kStereo;
        }
        // Worked out before the call, which receives pointers into the requested vectors. If the
        // request already matched the current state, a refusal leaves nothing to restore.
        const bool same = requested_in == current_in && requested_out == current_out;
        // A direction without buses is passed as a null pointer with count 0. The call is made
        // even when nothing changes.
        const tresult status =
            processor.setBusArrangements(inputs > 0 ? requested_in.data() : nullptr, inputs,
                                         outputs > 0 ? requested_out.data() : nullptr, outputs);
        if (status != kResultOk && status != kNotImplemented && !same) {
            // Offer back what the plug-in has; whatever it answers, the
            // channel counts are read from it below.
            std::vector<SpeakerArrangement> offer_in = current_in;
            std::vector<SpeakerArrangement> offer_out = current_out;
            processor.setBusArrangements(inputs > 0 ? offer_in.data() : nullptr, inputs,
                                         outputs > 0 ? offer_out.data() : nullptr, outputs);
        }
    }

    StereoLayout layout;
    layout.sidechain_bus = request.sidechain_bus;
    layout.inputs.resize(static_cast<std::size_t>(inputs));
    layout.outputs.resize(static_cast<std::size_t>(outputs));
    // Channel counts are asked for again, because the plug-in may have accepted stereo, kept its
    // old arrangement or chosen another. Input 0 is active, as is the chosen sidechain; with
    // sidechain bus 2 of 3, the flags are true, false, true.
    for (int32 i = 0; i < inputs; ++i) {
        const auto at = static_cast<std::size_t>(i);
        layout.inputs[at].channels =
            current_channels(component, processor, BusDirections::kInput, i, current_in[at]);
        layout.inputs[at].active =
            i == 0 || (request.sidechain_bus && *request.sidechain_bus == at);
    }
    for (int32 i = 0; i < outputs; ++i) {
        const auto at = static_cast<std::size_t>(i);
        layout.outputs[at].channels =
            current_channels(component, processor, BusDirections::kOutput, i, current_out[at]);
        layout.outputs[at].active = i == 0;
    }

    // The limit covers inactive buses as well, so an oversized bus that is not in use still fails
    // the negotiation.
    for (std::size_t i = 0; i < layout.inputs.size(); ++i) {
        if (layout.inputs[i].channels > kMaxStereoBusChannels) {
            return std::unexpected(
                configuration(fmt::format("audio input bus {} requires {} channels (max {})", i,
                                          layout.inputs[i].channels, kMaxStereoBusChannels)));
        }
    }
    for (std::size_t i = 0; i < layout.outputs.size(); ++i) {
        if (layout.outputs[i].channels > kMaxStereoBusChannels) {
            return std::unexpected(
                configuration(fmt::format("audio output bus {} requires {} channels (max {})", i,
                                          layout.outputs[i].channels, kMaxStereoBusChannels)));
        }
    }
    // The index was checked against the input count above, so it lies within layout.inputs. The
    // width is tested only now because it may have changed with the arrangements.
    if (request.sidechain_bus) {
        const std::uint32_t channels = layout.inputs[*request.sidechain_bus].channels;
        if (channels != 1 && channels != 2) {
            return std::unexpected(configuration(
                fmt::format("sidechain bus {} has {} channels", *request.sidechain_bus, channels)));
        }
    }
    return layout;
}

// Either the bound buses end up with exactly the arrangements asked for, or an error is returned.
// Both directions are listed and bound before any change is sent, so a bad request never reaches
// setBusArrangements.
std::expected<PlanarLayout, HostError> negotiate_planar_layout(IComponent& component,
                                                               IAudioProcessor& processor,
                                                               const PlanarLayoutRequest& request) {
    auto listed_in = list_audio_buses(component, processor, Direction::Input);
    if (!listed_in) {
        return std::unexpected(listed_in.error());
    }
    auto listed_out = list_audio_buses(component, processor, Direction::Output);
    if (!listed_out) {
        return std::unexpected(listed_out.error());
    }

    auto bound_in = bind_buses(Direction::Input, request.inputs, *listed_in);
    if (!bound_in) {
        return std::unexpected(bound_in.error());
    }
    auto bound_out = bind_buses(Direction::Output, request.outputs, *listed_out);
    if (!bound_out) {
        return std::unexpected(bound_out.error());
    }

    // A plug-in that already matches is not called at all. This also lets a layout succeed when an
    // unbound bus reports no arrangement; that bus matters only once a full set has to be sent.
    if (!keeps_current(*bound_in, *listed_in) || !keeps_current(*bound_out, *listed_out)) {
        auto send_in = arrangements_to_send(*bound_in, *listed_in);
        if (!send_in) {
            return std::unexpected(configuration(fmt::format(
                "plugin omitted the speaker arrangement for {} bus {}", "Input", send_in.error())));
        }
        auto send_out = arrangements_to_send(*bound_out, *listed_out);
        if (!send_out) {
            return std::unexpected(
                configuration(fmt::format("plugin omitted the speaker arrangement for {} bus {}",
                                          "Output", send_out.error())));
        }
        const auto in_count = static_cast<int32>(send_in->size());
        const auto out_count = static_cast<int32>(send_out->size());
        const tresult status =
            processor.setBusArrangements(in_count > 0 ? send_in->data() : nullptr, in_count,
                                         out_count > 0 ? send_out->data() : nullptr, out_count);
        // kResultFalse and kNotImplemented are let through because the answer does not decide the
        // outcome: check_planar_layout reads the arrangements back and rejects any bound bus that
        // differs.
        if (status != kResultOk && status != kResultFalse && status != kNotImplemented) {
            return std::unexpected(HostError::abi_call(labels::kSetBusArrangements, status));
        }
    }

    PlanarLayout layout;
    layout.inputs = std::move(*bound_in);
    layout.outputs = std::move(*bound_out);
    // Counts of the listed buses, not of the bound ones. check_planar_layout compares them with a
    // fresh listing, so they must come from before the arrangements were sent.
    layout.input_bus_count = static_cast<std::int32_t>(listed_in->size());
    layout.output_bus_count = static_cast<std::int32_t>(listed_out->size());
    if (auto checked = check_planar_layout(component, processor, layout); !checked) {
        return std::unexpected(checked.error());
    }
    return layout;
}

// Lists the buses anew and compares them with `layout`, without changing anything in the plug-in.
// It can therefore be repeated later to detect a plug-in that has drifted from the agreed layout.
std::expected<void, HostError> check_planar_layout(IComponent& component,
                                                   IAudioProcessor& processor,
                                                   const PlanarLayout& layout) {
    auto listed_in = list_audio_buses(component, processor, Direction::Input);
    if (!listed_in) {
        return std::unexpected(listed_in.error());
    }
    auto listed_out = list_audio_buses(component, processor, Direction::Output);
    if (!listed_out) {
        return std::unexpected(listed_out.error());
    }
    // Must precede the comparison below: equal counts keep each bound bus number within the new
    // lists, which are indexed without a further check.
    if (listed_in->size() != static_cast<std::size_t>(layout.input_bus_count) ||
        listed_out->size() != static_cast<std::size_t>(layout.output_bus_count)) {
        return std::unexpected(
            configuration("plugin changed its audio bus counts during preparation"));
    }
    const auto compare =
        [](Direction direction, const std::vector<PlanarBus>& bound,
           const std::vector<ListedBus>& listed) -> std::expected<void, HostError> {
        for (const PlanarBus& bus : bound) {
            const std::optional<SpeakerArrangement> reported = listed[bus.bus].current;
            // An empty optional differs from every arrangement, so a plug-in that stops answering
            // getBusArrangement fails here. A request for 0x3 would then read "Some(3), plugin
            // reports None".
            if (reported != bus.arrangement) {
                return std::unexpected(configuration(fmt::format(
                    "{} bus {} requested speaker arrangement {}, plugin reports {}",
                    direction_text(direction), bus.bus, optional_arrangement(bus.arrangement),
                    optional_arrangement(reported))));
            }
        }
        return {};
    };
    if (auto checked = compare(Direction::Input, layout.inputs, *listed_in); !checked) {
        return checked;
    }
    return compare(Direction::Output, layout.outputs, *listed_out);
}

// Tells each bus its state explicitly, sending 0 to those not in use, so buses that were active
// before are switched off. Only a refusal for the sidechain bus is returned as an error; the other
// results do not affect the outcome.
std::expected<void, HostError> activate_audio_buses(IComponent& component,
                                                    const StereoLayout& layout) {
    for (std::size_t i = 0; i < layout.inputs.size(); ++i) {
        const tresult status =
            component.activateBus(MediaTypes::kAudio, BusDirections::kInput, static_cast<int32>(i),
                                  layout.inputs[i].active ? 1 : 0);
        if (layout.sidechain_bus && *layout.sidechain_bus == i && status != kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kActivateBusSidechain, status));
        }
    }
    for (std::size_t i = 0; i < layout.outputs.size(); ++i) {
        component.activateBus(MediaTypes::kAudio, BusDirections::kOutput, static_cast<int32>(i),
                              layout.outputs[i].active ? 1 : 0);
    }
    return {};
}

// Unlike the stereo overload, this touches only the bound buses and sends no deactivation. The
// first refusal ends it, inputs before outputs, and leaves already activated buses active.
std::expected<void, HostError> activate_audio_buses(IComponent& component,
                                                    const PlanarLayout& layout) {
    const auto activate =
        [&](BusDirection direction,
            const std::vector<PlanarBus>& bound) -> std::expected<void, HostError> {
        for (const PlanarBus& bus : bound) {
            const tresult status = component.activateBus(MediaTypes::kAudio, direction,
                                                         static_cast<int32>(bus.bus), 1);
            if (status != kResultOk) {
                return std::unexpected(HostError::abi_call(labels::kActivateBusAudio, status));
            }
        }
        return {};
    };
    if (auto done = activate(BusDirections::kInput, layout.inputs); !done) {
        return done;
    }
    return activate(BusDirections::kOutput, layout.outputs);
}

std::expected<void, HostError> activate_event_input_buses(
    IComponent& component, const std::optional<std::vector<std::uint32_t>>& selection) {
    // No selection means the default: event input 0 is activated if it exists, whatever the
    // plug-in answers. A selection that is present but empty is different; it goes through
    // activate_event_buses and activates nothing.
    if (!selection) {
        if (component.getBusCount(MediaTypes::kEvent, BusDirections::kInput) >= 1) {
            component.activateBus(MediaTypes::kEvent, BusDirections::kInput, 0, 1);
        }
        return {};
    }
    return activate_event_buses(component, Direction::Input, *selection);
}

std::expected<void, HostError> activate_event_output_buses(IComponent& component,
                                                           std::span<const std::uint32_t> buses) {
    // The span is copied into a vector because activate_event_buses sorts its argument.
    return activate_event_buses(component, Direction::Output,
                                std::vector<std::uint32_t>(buses.begin(), buses.end()));
}

// Describes the requested event buses in the order given, or all of them when `requested` is
// absent. A present but empty request returns an empty list. Repeated indexes produce repeated
// entries; callers that must not have them check first, as activate_event_buses does.
std::expected<std::vector<EventBusEntry>, HostError> list_event_buses(
    IComponent& component, Direction direction,
    std::optional<std::span<const std::uint32_t>> requested) {
    const bool input = direction == Direction::Input;
    const BusDirection dir = bus_direction(direction);
    const auto unavailable = [&](std::uint32_t bus) {
        return input ? HostError::event_input_bus_unavailable(bus)
                     : HostError::event_output_bus_unavailable(bus);
    };
    const int32 count = component.getBusCount(MediaTypes::kEvent, dir);
    // Rejected before the count is cast to unsigned in the reserve and in `add`, where -1 would
    // pass for a huge number of buses. No particular bus is at fault, so the input error names bus
    // 0.
    if (count < 0) {
        return std::unexpected(input ? HostError::event_input_bus_unavailable(0)
                                     : HostError::plain(HostError::Kind::InvalidOutputCapture));
    }
    std::vector<EventBusEntry> buses;
    // The size comes from the caller or the plug-in, so a failed reservation is reported as a
    // HostError instead of an exception. The later push_back calls stay within this capacity.
    try {
        buses.reserve(requested ? requested->size() : static_cast<std::size_t>(count));
    } catch (...) {
        return std::unexpected(HostError::plain(input ? HostError::Kind::EventInputStorageExceeded
                                                      : HostError::Kind::OutputCaptureReserve));
    }
    const auto add = [&](std::uint32_t index) -> std::expected<void, HostError> {
        if (index >= static_cast<std::uint32_t>(count)) {
            return std::unexpected(unavailable(index));
        }
        BusInfo info{};
        const tresult status =
            component.getBusInfo(MediaTypes::kEvent, dir, static_cast<int32>(index), &info);
        if (status != kResultOk) {
            return std::unexpected(HostError::abi_call(
                input ? labels::kGetBusInfoEventInput : labels::kGetBusInfoEventOutput, status));
        }
        // An entry that answers for another media type or direction, or with a negative channel
        // count, is treated as if the bus did not exist.
        if (info.mediaType != MediaTypes::kEvent || info.direction != dir ||
            info.channelCount < 0) {
            return std::unexpected(unavailable(index));
        }
        // The entry carries its own bus index, since with a request its position in the list need
        // not match: asking for {3, 1} puts bus 3 first.
        buses.push_back(EventBusEntry{decode_text(info.name), info.channelCount, index,
                                      (info.flags & BusFlags::kDefaultActive) != 0});
        return {};
    };
    if (requested) {
        for (const std::uint32_t index : *requested) {
            if (auto added = add(index); !added) {
                return std::unexpected(added.error());
            }
        }
    } else {
        for (int32 index = 0; index < count; ++index) {
            if (auto added = add(static_cast<std::uint32_t>(index)); !added) {
                return std::unexpected(added.error());
            }
        }
    }
    return buses;
}

}  // namespace vst3_host
