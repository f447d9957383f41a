#pragma once
// Bus behaviour of the fake component and processor beyond the bus table:
// bus counts that differ from the table, reported speaker arrangements,
// per-bus refusals of getBusArrangement, and what an accepted
// setBusArrangements changes. The fakes read and change these rules while
// they are called, so a test calls them from one thread at a time.
#include <map>
#include <utility>
#include <vector>

#include "vst3/abi/types.hpp"

namespace vst3_host::testing {

struct FakeSettings;

// One setBusArrangements call as the fake saw it.
struct FakeArrangementCall {
    bool null_inputs = false;
    std::vector<vst3::SpeakerArrangement> inputs;
    bool null_outputs = false;
    std::vector<vst3::SpeakerArrangement> outputs;

    bool operator==(const FakeArrangementCall&) const = default;
};

struct FakeBusRules {
    using BusKey = std::pair<vst3::BusDirection, vst3::int32>;  // direction, index
    using CountKey = std::pair<vst3::MediaType, vst3::BusDirection>;

    // getBusCount answers these instead of counting the table's buses.
    std::map<CountKey, vst3::int32> counts;
    // Audio buses whose getBusArrangement fails with the given result.
    std::map<BusKey, vst3::tresult> arrangement_refusals;
    // Arrangements that getBusArrangement reports; other buses report one
    // made from their channel count (1: mono, n: the lowest n speakers).
    std::map<BusKey, vst3::SpeakerArrangement> arrangements;
    // Whether an accepted setBusArrangements becomes what the buses report
    // (arrangement and channel count).
    bool adopt_arrangements = true;
    // Bus counts that replace `counts` after an accepted setBusArrangements.
    std::map<CountKey, vst3::int32> counts_after_arrangements;

    // Every setBusArrangements call, in order (filled by the fakes).
    std::vector<FakeArrangementCall> arrangement_calls;
};

// The fakes' answers, given the world's settings.
vst3::int32 fake_bus_count(const FakeSettings& settings, vst3::MediaType type,
                           vst3::BusDirection direction);
vst3::tresult fake_bus_arrangement(const FakeSettings& settings, vst3::BusDirection direction,
                                   vst3::int32 index, vst3::SpeakerArrangement* arrangement,
                                   vst3::tresult answered);
vst3::tresult fake_set_bus_arrangements(FakeSettings& settings,
                                        const vst3::SpeakerArrangement* inputs, vst3::int32 ins,
                                        const vst3::SpeakerArrangement* outputs, vst3::int32 outs,
                                        vst3::tresult answered);

}  // namespace vst3_host::testing
