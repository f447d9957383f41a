/*
 * Answers a fake plug-in's bus questions from the bus list and from the rules a test sets, which
 * take precedence over the list. The two queries change nothing. Setting arrangements records the
 * call and, once accepted, can rewrite arrangements, channel counts and bus counts, so later
 * queries see the new layout.
 */
#include "vst3_host/testing/fake_buses.hpp"

#include <bit>

#include "vst3_host/testing/fakes.hpp"

namespace vst3_host::testing {

using namespace vst3;

namespace {

// Counts only audio buses of the one direction: with audio out, event in, audio out in the list,
// output index 1 is the third entry. A negative or too large index gives null.
template <typename Settings>
auto* audio_bus(Settings& settings, BusDirection direction, int32 index) {
    decltype(&settings.buses[0]) found = nullptr;
    int32 seen = 0;
    for (auto& bus : settings.buses) {
        if (bus.media == MediaTypes::kAudio && bus.direction == direction) {
            if (seen == index) {
                found = &bus;
                break;
            }
            ++seen;
        }
    }
    return found;
}

// Sets one bit a channel from the lowest up: 2 channels give (1 << 2) - 1 = 3, 6 give 63. From 64
// channels on, the shift would be undefined, so every bit is set instead.
SpeakerArrangement from_channels(int32 channels) {
    if (channels <= 0) {
        return SpeakerArr::kEmpty;
    }
    if (channels == 1) {
        return SpeakerArr::kMono;
    }
    if (channels >= 64) {
        return ~SpeakerArrangement{0};
    }
    return (SpeakerArrangement{1} << channels) - 1;
}

}  // namespace

int32 fake_bus_count(const FakeSettings& settings, MediaType type, BusDirection direction) {
    // A count set by rule wins even where it contradicts the bus list; audio_bus still goes by the
    // list.
    const auto set = settings.bus_rules.counts.find({type, direction});
    if (set != settings.bus_rules.counts.end()) {
        return set->second;
    }
    int32 count = 0;
    for (const auto& bus : settings.buses) {
        count += bus.media == type && bus.direction == direction ? 1 : 0;
    }
    return count;
}

tresult fake_bus_arrangement(const FakeSettings& settings, BusDirection direction, int32 index,
                             SpeakerArrangement* arrangement, tresult answered) {
    const FakeBus* bus = audio_bus(settings, direction, index);
    if (arrangement == nullptr || bus == nullptr) {
        return kInvalidArgument;
    }
    const auto& rules = settings.bus_rules;
    const auto refused = rules.arrangement_refusals.find({direction, index});
    if (refused != rules.arrangement_refusals.end()) {
        return refused->second;
    }
    // Written whatever `answered` is, so a caller may get an arrangement along with a failing
    // result.
    const auto set = rules.arrangements.find({direction, index});
    *arrangement = set != rules.arrangements.end() ? set->second : from_channels(bus->channels);
    return answered;
}

tresult fake_set_bus_arrangements(FakeSettings& settings, const SpeakerArrangement* inputs,
                                  int32 ins, const SpeakerArrangement* outputs, int32 outs,
                                  tresult answered) {
    FakeArrangementCall seen;
    seen.null_inputs = inputs == nullptr;
    seen.null_outputs = outputs == nullptr;
    if (inputs != nullptr && ins > 0) {
        seen.inputs.assign(inputs, inputs + ins);
    }
    if (outputs != nullptr && outs > 0) {
        seen.outputs.assign(outputs, outputs + outs);
    }
    // Recorded before the checks, so a test also sees the calls that are refused below.
    settings.bus_rules.arrangement_calls.push_back(std::move(seen));
    if ((inputs == nullptr && ins > 0) || (outputs == nullptr && outs > 0) || ins < 0 || outs < 0) {
        return kInvalidArgument;
    }
    if (answered != kResultOk) {
        return answered;
    }
    auto& rules = settings.bus_rules;
    if (rules.adopt_arrangements) {
        const auto adopt = [&](BusDirection direction, const SpeakerArrangement* arrangements,
                               int32 count) {
            for (int32 i = 0; i < count; ++i) {
                // Indexes beyond the bus list are skipped. Arrangement 3 has two bits set, so its
                // bus gets 2 channels.
                if (FakeBus* bus = audio_bus(settings, direction, i)) {
                    rules.arrangements[{direction, i}] = arrangements[i];
                    bus->channels = std::popcount(arrangements[i]);
                }
            }
        };
        adopt(BusDirections::kInput, inputs, ins);
        adopt(BusDirections::kOutput, outputs, outs);
    }
    // Applies to every accepted call, whether or not arrangements are adopted.
    for (const auto& [key, count] : rules.counts_after_arrangements) {
        rules.counts[key] = count;
    }
    return kResultOk;
}

}  // namespace vst3_host::testing
