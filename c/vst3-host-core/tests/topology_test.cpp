/*
 * Runs the bus negotiation, activation and listing functions against fake plug-ins and compares
 * their results, error texts and the calls the plug-in received. The table-driven tests build a
 * fresh Plugin for a case, apply its setup to the shared FakeWorld, and only then call the
 * function under test, because the setup decides what the fake answers. Layouts from negotiation
 * are passed on to the activation and re-check functions, so those tests depend on that order.
 * Error cases also compare the recorded calls in the stereo, planar and event input tables, which
 * pins how far the function went before it gave up.
 */
#include "vst3_host/runtime/topology.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::FakeArrangementCall;
using testing::FakeBus;
using testing::FakeClass;
using testing::FakeWorld;

// In a speaker mask one set bit stands for one channel. The planar error texts print masks in
// hexadecimal, so mono appears there as 80000 and stereo as 3.
constexpr SpeakerArrangement kMono = SpeakerArr::kMono;
constexpr SpeakerArrangement kStereo = SpeakerArr::kStereo;
// Six set bits, so six channels. This is also the mask expected when only the channel count 6 is
// known.
constexpr SpeakerArrangement kSix = 0x3F;

// Builds an audio bus that is flagged active by default. Argument order matters: channels and type
// are both plain integers, so swapping them would still compile.
FakeBus audio(BusDirection direction, int32 channels, BusType type = BusTypes::kMain) {
    return FakeBus{MediaTypes::kAudio, direction, "Audio",
                   channels,           type,      BusFlags::kDefaultActive};
}
FakeBus audio_in(int32 channels, BusType type = BusTypes::kMain) {
    return audio(BusDirections::kInput, channels, type);
}
FakeBus audio_out(int32 channels, BusType type = BusTypes::kMain) {
    return audio(BusDirections::kOutput, channels, type);
}
// Event buses take their flags from the caller because the listing test checks that the
// default-active flag comes through.
FakeBus event(BusDirection direction, std::string name, int32 channels, uint32 flags) {
    return FakeBus{MediaTypes::kEvent, direction,       std::move(name),
                   channels,           BusTypes::kMain, flags};
}

// A fake component with its processor over one world.
struct Plugin {
    // Shared with the fake object, so answers and rules changed after construction still affect
    // the running plug-in, and its calls can be read back here.
    std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;

    // The buses go into the world before the object is made from it. The component pointer comes
    // with one reference, and the queryInterface call adds a second one for the processor.
    explicit Plugin(std::vector<FakeBus> buses) {
        world->settings.buses = std::move(buses);
        component = static_cast<IComponent*>(testing::make_fake_object(world, FakeClass{}));
        void* out = nullptr;
        EXPECT_EQ(component->queryInterface(IAudioProcessor::iid.data(), &out), kResultOk);
        processor = static_cast<IAudioProcessor*>(out);
    }
    // Gives back both references, the one from queryInterface and the one from creation. The world
    // outlives these calls, since members are destroyed after the destructor body.
    ~Plugin() {
        processor->release();
        component->release();
    }
    // A copy would hold the same raw pointers and release them a second time.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Returns a reference into the live settings, so a test can change counts or arrangements
    // between two calls to the code under test.
    testing::FakeBusRules& rules() { return world->settings.bus_rules; }
    const std::vector<FakeArrangementCall>& arrangement_calls() {
        return world->settings.bus_rules.arrangement_calls;
    }
    // Filters the call log by prefix and keeps its order. Logged calls carry their arguments, so
    // the prefix IComponent::activateBus finds entries such as IComponent::activateBus(0,0,1,1),
    // which read as media type, direction, bus index and state.
    std::vector<std::string> calls(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const auto& call : world->calls()) {
            if (call.starts_with(prefix)) {
                found.push_back(call);
            }
        }
        return found;
    }
};

// Builds the expected record of one setBusArrangements call. An empty side is expected as a null
// pointer: sent({}, {kStereo}) gives null_inputs true and null_outputs false.
FakeArrangementCall sent(std::vector<SpeakerArrangement> inputs,
                         std::vector<SpeakerArrangement> outputs) {
    FakeArrangementCall call;
    // Emptiness has to be read before the move on the next line, since a moved-from vector no
    // longer tells what it held.
    call.null_inputs = inputs.empty();
    call.inputs = std::move(inputs);
    call.null_outputs = outputs.empty();
    call.outputs = std::move(outputs);
    return call;
}

// Never touches the success value, so it also works for results without one. The marker text makes
// an unexpected success show up as a readable mismatch instead of an access to a missing error.
template <typename T>
std::string error_text(const std::expected<T, HostError>& result) {
    return result ? std::string("(success)") : result.error().to_string();
}

// ---- stereo negotiation ----------------------------------------------------

struct StereoCase {
    const char* name;
    std::vector<FakeBus> buses;
    // Runs after the plug-in is built and before negotiation. It may be empty, so callers test it
    // before the call.
    std::function<void(Plugin&)> setup;
    // Index of the input bus wanted as sidechain, or nothing. Index 0 is refused as the main bus,
    // so the smallest index that succeeds in these cases is 1.
    std::optional<std::uint32_t> sidechain;
    std::string error;  // empty: negotiated
    // Pairs of channel count and active flag, in bus order. These lists are compared only when the
    // case succeeds.
    std::vector<AudioBusEntry> inputs;
    std::vector<AudioBusEntry> outputs;
    // Expected proposals in the order they were made. They are compared for failing cases too,
    // where an empty list means the error must come before the first proposal.
    std::vector<FakeArrangementCall> arrangements_sent;
};

// Makes the plug-in answer kResultFalse to proposals. The calls are still recorded, which is how
// the cases can tell one proposal from two.
void refuse_arrangements(Plugin& plugin) {
    plugin.world->answer("IAudioProcessor::setBusArrangements", kResultFalse);
}

// Builds the table once, on the first call, and returns the same object afterwards.
const std::vector<StereoCase>& stereo_cases() {
    // The first proposal asks for stereo on main bus 0 of both directions and repeats the current
    // arrangement of further buses. If the answer is kResultFalse and the main output is not
    // stereo, its own arrangement is proposed next: a 6-channel output gets 0x3 and then 0x3F, and
    // the layout ends with 6 channels. A plug-in that already has stereo, or that answers
    // kNotImplemented, gets no second proposal. Bus counts and the sidechain's index and type are
    // checked before proposing; channel limits are checked afterwards, so those error cases still
    // list their calls.
    static const std::vector<StereoCase> cases = {
        {"instrument without input",
         {audio_out(2)},
         {},
         {},
         "",
         {},
         {{2, true}},
         {sent({}, {kStereo})}},
        {"effect with stereo main buses",
         {audio_in(2), audio_out(2)},
         {},
         {},
         "",
         {{2, true}},
         {{2, true}},
         {sent({kStereo}, {kStereo})}},
        {"17 input buses",
         {audio_in(2), audio_in(2), audio_in(2), audio_in(2), audio_in(2), audio_in(2), audio_in(2),
          audio_in(2), audio_in(2), audio_in(2), audio_in(2), audio_in(2), audio_in(2), audio_in(2),
          audio_in(2), audio_in(2), audio_in(2), audio_out(2)},
         {},
         {},
         "invalid audio configuration: plugin declares unsupported audio bus count (17 in, 1 "
         "out)",
         {},
         {},
         {}},
        {"negative input count counts as none",
         {audio_out(2)},
         [](Plugin& p) {
             // Overrides the reported count only. The negative value must lead to a null input
             // array and an empty input list, not to an error; planar negotiation is stricter and
             // rejects negative counts.
             p.rules().counts[{MediaTypes::kAudio, BusDirections::kInput}] = -3;
         },
         {},
         "",
         {},
         {{2, true}},
         {sent({}, {kStereo})}},
        {"no buses at all", {}, {}, {}, "", {}, {}, {}},
        {"6-channel main output refusing stereo keeps 6 channels",
         {audio_out(6)},
         refuse_arrangements,
         {},
         "",
         {},
         {{6, true}},
         {sent({}, {kStereo}), sent({}, {kSix})}},
        {"6-channel main output taking stereo",
         {audio_out(6)},
         {},
         {},
         "",
         {},
         {{2, true}},
         {sent({}, {kStereo})}},
        {"mono main output refusing stereo",
         {audio_out(1)},
         refuse_arrangements,
         {},
         "",
         {},
         {{1, true}},
         {sent({}, {kStereo}), sent({}, {kMono})}},
        {"not implemented is not answered",
         {audio_out(1)},
         [](Plugin& p) { p.world->answer("IAudioProcessor::setBusArrangements", kNotImplemented); },
         {},
         "",
         {},
         {{1, true}},
         {sent({}, {kStereo})}},
        {"refusal of what the plug-in has is not answered",
         {audio_out(2)},
         refuse_arrangements,
         {},
         "",
         {},
         {{2, true}},
         {sent({}, {kStereo})}},
        {"9 output channels",
         {audio_out(9)},
         refuse_arrangements,
         {},
         "invalid audio configuration: audio output bus 0 requires 9 channels (max 8)",
         {},
         {},
         {sent({}, {kStereo}), sent({}, {0x1FF})}},
        {"9 channels on an auxiliary input",
         {audio_in(2), audio_in(9, BusTypes::kAux), audio_out(2)},
         {},
         {},
         "invalid audio configuration: audio input bus 1 requires 9 channels (max 8)",
         {},
         {},
         {sent({kStereo, 0x1FF}, {kStereo})}},
        {"further buses stay inactive",
         {audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2), audio_out(2, BusTypes::kAux)},
         {},
         {},
         "",
         {{2, true}, {1, false}},
         {{2, true}, {2, false}},
         {sent({kStereo, kMono}, {kStereo, kStereo})}},
        {"channel count from the bus info when the arrangement is refused",
         {audio_out(6)},
         [](Plugin& p) {
             // The stereo proposal has to be refused as well, otherwise the fallback to the
             // plug-in's own channel count would not be reached.
             refuse_arrangements(p);
             // With the arrangement withheld, the 6 channels declared in the bus info must be
             // turned into a mask, so the second proposal is still 0x3F.
             p.rules().arrangement_refusals[{BusDirections::kOutput, 0}] = kResultFalse;
         },
         {},
         "",
         {},
         {{6, true}},
         {sent({}, {kStereo}), sent({}, {kSix})}},
        {"stereo when neither arrangement nor bus info answers",
         {audio_out(6)},
         [](Plugin& p) {
             refuse_arrangements(p);
             p.rules().arrangement_refusals[{BusDirections::kOutput, 0}] = kResultFalse;
             // Removes the last source of a channel count. The fallback is then stereo, which
             // equals the proposal already refused, so only one call is expected although the fake
             // bus has 6 channels.
             p.world->answer("IComponent::getBusInfo", kInternalError);
         },
         {},
         "",
         {},
         {{2, true}},
         {sent({}, {kStereo})}},
        {"main input without channels",
         {audio_in(0), audio_out(2)},
         refuse_arrangements,
         {},
         "",
         {{0, true}},
         {{2, true}},
         {sent({kStereo}, {kStereo})}},
        // Sidechain checks.
        {"sidechain on an auxiliary mono bus",
         {audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2)},
         {},
         1u,
         "",
         {{2, true}, {1, true}},
         {{2, true}},
         {sent({kStereo, kMono}, {kStereo})}},
        {"sidechain on the main bus",
         {audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2)},
         {},
         0u,
         "invalid audio configuration: no auxiliary audio input bus 0",
         {},
         {},
         {}},
        {"sidechain beyond the inputs",
         {audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2)},
         {},
         2u,
         "invalid audio configuration: no auxiliary audio input bus 2",
         {},
         {},
         {}},
        {"sidechain bus info fails",
         {audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2)},
         [](Plugin& p) { p.world->answer("IComponent::getBusInfo#1", kInternalError); },
         1u,
         "VST3 ABI call `getBusInfo(sidechain)` failed with status 4",
         {},
         {},
         {}},
        {"sidechain on a main-type bus",
         {audio_in(2), audio_in(2), audio_out(2)},
         {},
         1u,
         "invalid audio configuration: audio input bus 1 is not auxiliary",
         {},
         {},
         {}},
        {"sidechain with 4 channels",
         {audio_in(2), audio_in(4, BusTypes::kAux), audio_out(2)},
         {},
         1u,
         "invalid audio configuration: sidechain bus 1 has 4 channels",
         {},
         {},
         {sent({kStereo, 0xF}, {kStereo})}},
    };
    return cases;
}

// Works through the table with a new plug-in per row, so refusals and recorded calls cannot leak
// from one case into the next.
TEST(StereoLayout, NegotiatesAgainstFakePlugins) {
    for (const StereoCase& c : stereo_cases()) {
        SCOPED_TRACE(c.name);
        Plugin plugin(c.buses);
        if (c.setup) {
            c.setup(plugin);
        }
        const auto layout =
            negotiate_stereo_layout(*plugin.component, *plugin.processor, {c.sidechain});
        // Checked before the error branch, because that branch skips the rest of the loop and
        // failing cases must match their proposals too.
        EXPECT_EQ(plugin.arrangement_calls(), c.arrangements_sent);
        if (!c.error.empty()) {
            EXPECT_EQ(error_text(layout), c.error);
            // A failed result holds no layout, so the comparisons below must not be reached.
            continue;
        }
        ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
        EXPECT_EQ(layout->inputs, c.inputs);
        EXPECT_EQ(layout->outputs, c.outputs);
        EXPECT_EQ(layout->sidechain_bus, c.sidechain);
    }
}

// Activation treats the sidechain differently from other buses. A refusal by main bus 0 or by
// unused bus 2 is ignored, while a refusal by bus 1 is an error only when the layout names it as
// the sidechain.
TEST(StereoLayout, ActivationRefusalsMatterOnlyForTheSidechain) {
    const std::vector<FakeBus> buses = {audio_in(2), audio_in(1, BusTypes::kAux),
                                        audio_in(2, BusTypes::kAux), audio_out(2)};
    {
        Plugin plugin(buses);
        const auto layout = negotiate_stereo_layout(*plugin.component, *plugin.processor, {1u});
        ASSERT_TRUE(layout.has_value());
        // Drops the calls logged during negotiation, so the list below holds only what activation
        // does.
        plugin.world->clear_calls();
        // The number after # selects the bus index, not the position of the call.
        plugin.world->answer("IComponent::activateBus#0", kResultFalse);
        plugin.world->answer("IComponent::activateBus#2", kInternalError);
        ASSERT_TRUE(activate_audio_buses(*plugin.component, *layout).has_value());
        // Refused calls are logged as well. The last argument is the wanted state: buses 0 and 1
        // are switched on, and bus 2 is explicitly switched off with 0 because the layout does not
        // use it.
        EXPECT_EQ(plugin.calls("IComponent::activateBus"),
                  (std::vector<std::string>{
                      "IComponent::activateBus(0,0,0,1)", "IComponent::activateBus(0,0,1,1)",
                      "IComponent::activateBus(0,0,2,0)", "IComponent::activateBus(0,1,0,1)"}));
        // Same layout and plug-in, but now the sidechain itself refuses. kResultFalse appears in
        // the error text as status 1.
        plugin.world->answer("IComponent::activateBus#1", kResultFalse);
        EXPECT_EQ(error_text(activate_audio_buses(*plugin.component, *layout)),
                  "VST3 ABI call `activateBus(sidechain)` failed with status 1");
    }
    {
        // Without a sidechain, bus 1 may refuse.
        Plugin plugin(buses);
        const auto layout = negotiate_stereo_layout(*plugin.component, *plugin.processor, {});
        ASSERT_TRUE(layout.has_value());
        plugin.world->answer("IComponent::activateBus#1", kResultFalse);
        EXPECT_TRUE(activate_audio_buses(*plugin.component, *layout).has_value());
    }
}

// ---- event buses -----------------------------------------------------------

struct EventCase {
    const char* name;
    std::vector<FakeBus> buses;
    std::function<void(Plugin&)> setup;
    // No value means the default, bus 0 if there is one, where a refusal is tolerated. A given
    // list is a firm request, where a missing, repeated or refusing bus is an error.
    std::optional<std::vector<std::uint32_t>> selection;
    std::string error;
    // Expected activateBus calls, compared for failing cases too. An empty list in such a case
    // shows that the selection was rejected before a bus was switched on.
    std::vector<std::string> activations;
};

// The selection is checked as a whole before activation starts: with {0, 3}, bus 3 is missing and
// bus 0 is not touched either. Valid buses are activated by ascending index, so {2, 0} gives bus 0
// and then bus 2. If bus 2 then refuses, the log holds both calls, since bus 0 had already been
// activated.
TEST(EventBuses, InputActivation) {
    const std::vector<FakeBus> three = {
        event(BusDirections::kInput, "Notes", 16, BusFlags::kDefaultActive),
        event(BusDirections::kInput, "Keys", 1, 0), event(BusDirections::kInput, "Pads", 4, 0)};
    const std::vector<EventCase> cases = {
        {"no event bus: nothing to activate", {audio_out(2)}, {}, {}, "", {}},
        {"bus 0 by default", three, {}, {}, "", {"IComponent::activateBus(1,0,0,1)"}},
        {"refusal of bus 0 is ignored",
         three,
         [](Plugin& p) { p.world->answer("IComponent::activateBus", kResultFalse); },
         {},
         "",
         {"IComponent::activateBus(1,0,0,1)"}},
        {"selection in index order",
         three,
         {},
         std::vector<std::uint32_t>{2, 0},
         "",
         {"IComponent::activateBus(1,0,0,1)", "IComponent::activateBus(1,0,2,1)"}},
        {"bus selected twice",
         three,
         {},
         std::vector<std::uint32_t>{1, 2, 1},
         "VST3 event input bus 1 is selected more than once",
         {}},
        {"selected bus missing",
         three,
         {},
         std::vector<std::uint32_t>{0, 3},
         "VST3 event input bus 3 is unavailable",
         {}},
        {"negative count",
         three,
         [](Plugin& p) {
             // The three buses stay configured and only the reported count changes, so selecting
             // bus 0 must fail on the count alone.
             p.rules().counts[{MediaTypes::kEvent, BusDirections::kInput}] = -1;
         },
         std::vector<std::uint32_t>{0},
         "VST3 event input bus 0 is unavailable",
         {}},
        {"bus info fails",
         three,
         [](Plugin& p) { p.world->answer("IComponent::getBusInfo#2", kResultFalse); },
         std::vector<std::uint32_t>{0, 2},
         "VST3 ABI call `getBusInfo(event input)` failed with status 1",
         {}},
        {"activation refused",
         three,
         [](Plugin& p) { p.world->answer("IComponent::activateBus#2", kNotImplemented); },
         std::vector<std::uint32_t>{2, 0},
         "VST3 ABI call `activateBus(event input)` failed with status 3",
         {"IComponent::activateBus(1,0,0,1)", "IComponent::activateBus(1,0,2,1)"}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin plugin(c.buses);
        if (c.setup) {
            c.setup(plugin);
        }
        const auto done = activate_event_input_buses(*plugin.component, c.selection);
        if (c.error.empty()) {
            EXPECT_TRUE(done.has_value()) << done.error().to_string();
        } else {
            EXPECT_EQ(error_text(done), c.error);
        }
        EXPECT_EQ(plugin.calls("IComponent::activateBus"), c.activations);
    }
}

// Outputs follow the same ascending order as inputs, so {1, 0} activates bus 0 first. A repeated
// bus gives the general capture configuration error here, not a message naming the bus as for
// inputs.
TEST(EventBuses, OutputActivation) {
    const std::vector<FakeBus> two = {event(BusDirections::kOutput, "Out", 16, 0),
                                      event(BusDirections::kOutput, "Clock", 1, 0)};
    struct Case {
        const char* name;
        std::vector<std::uint32_t> buses;
        // Key of the call that is to answer kResultFalse, or null when the plug-in answers
        // normally.
        const char* refused;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"both in order", {1, 0}, nullptr, ""},
        {"twice", {0, 0}, nullptr, "invalid VST3 output capture configuration"},
        {"missing", {2}, nullptr, "VST3 event output bus 2 is unavailable"},
        {"refused",
         {0},
         "IComponent::activateBus#0",
         "VST3 ABI call `activateBus(event output)` failed with status 1"},
        {"info fails",
         {1},
         "IComponent::getBusInfo#1",
         "VST3 ABI call `getBusInfo(event output)` failed with status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin plugin(two);
        if (c.refused != nullptr) {
            plugin.world->answer(c.refused, kResultFalse);
        }
        const auto done = activate_event_output_buses(*plugin.component, c.buses);
        if (c.error.empty()) {
            EXPECT_TRUE(done.has_value());
            // The expected calls are fixed for both buses, so a new successful row with another
            // selection would need its own list.
            EXPECT_EQ(plugin.calls("IComponent::activateBus"),
                      (std::vector<std::string>{"IComponent::activateBus(1,1,0,1)",
                                                "IComponent::activateBus(1,1,1,1)"}));
        } else {
            EXPECT_EQ(error_text(done), c.error);
        }
    }
}

// Indices count within one media type and direction: Out is the fourth configured bus but event
// output 0. The second name contains non-ASCII bytes, which must arrive unchanged.
TEST(EventBuses, ListingKeepsNameChannelsIndexAndDefaultFlag) {
    Plugin plugin({event(BusDirections::kInput, "Notes", 16, BusFlags::kDefaultActive),
                   event(BusDirections::kInput, "Keys \xE2\x99\xAA", 1, 0), audio_out(2),
                   event(BusDirections::kOutput, "Out", 2, BusFlags::kDefaultActive)});
    const auto inputs = list_event_buses(*plugin.component, Direction::Input);
    ASSERT_TRUE(inputs.has_value());
    EXPECT_EQ(*inputs, (std::vector<EventBusEntry>{{"Notes", 16, 0, true},
                                                   {"Keys \xE2\x99\xAA", 1, 1, false}}));
    const std::vector<std::uint32_t> second = {1};
    const auto picked = list_event_buses(*plugin.component, Direction::Input, second);
    ASSERT_TRUE(picked.has_value());
    // Picking a bus keeps its index in the plug-in. The single entry still says 1, not its
    // position 0 in the result.
    EXPECT_EQ(*picked, (std::vector<EventBusEntry>{{"Keys \xE2\x99\xAA", 1, 1, false}}));
    const auto outputs = list_event_buses(*plugin.component, Direction::Output);
    ASSERT_TRUE(outputs.has_value());
    EXPECT_EQ(*outputs, (std::vector<EventBusEntry>{{"Out", 2, 0, true}}));

    // Position 1 in the configured list is also event input bus 1, because both leading entries
    // are event inputs. A negative channel count makes that bus unavailable and fails the whole
    // listing.
    plugin.world->settings.buses[1].channels = -1;
    EXPECT_EQ(error_text(list_event_buses(*plugin.component, Direction::Input)),
              "VST3 event input bus 1 is unavailable");
    // A negative count is an error for outputs, not an empty list.
    plugin.rules().counts[{MediaTypes::kEvent, BusDirections::kOutput}] = -1;
    EXPECT_EQ(error_text(list_event_buses(*plugin.component, Direction::Output)),
              "invalid VST3 output capture configuration");
}

// ---- planar negotiation ----------------------------------------------------

struct PlanarCase {
    const char* name;
    std::vector<FakeBus> buses;
    std::function<void(Plugin&)> setup;
    // Input and output bindings, each a bus index with an optional arrangement. No arrangement
    // means keeping the current one; an explicit mask of 0 is rejected.
    PlanarLayoutRequest request;
    std::string error;
    std::vector<FakeArrangementCall> arrangements_sent;
    // Bound buses only, as index, mask and channel count, in the order of the request. Binding
    // output 1 before output 0 therefore yields entry 1 first.
    std::vector<PlanarBus> inputs;
    std::vector<PlanarBus> outputs;
};

const std::vector<PlanarCase>& planar_cases() {
    // A proposal is sent only if a requested mask differs from the current one. It then covers
    // unbound buses as well, in index order: asking for mono on output 0 of a plug-in with a mono
    // auxiliary input sends {stereo, mono} and {mono}. Afterwards the arrangement is read back and
    // must equal the request, as there is no fallback like the one in stereo negotiation.
    static const std::vector<PlanarCase> cases = {
        {"Input bus 1 omits its arrangement",
         {audio_in(2), audio_in(2, BusTypes::kAux), audio_out(2)},
         [](Plugin& p) {
             // Input bus 1 is not part of the request, yet its missing arrangement ends the
             // negotiation before a proposal, whose arrays need an entry for that bus too.
             p.rules().arrangement_refusals[{BusDirections::kInput, 1}] = kResultFalse;
         },
         {{}, {{0, kMono}}},
         "invalid audio configuration: plugin omitted the speaker arrangement for Input bus 1",
         {},
         {},
         {}},
        {"current arrangement sends nothing",
         {audio_in(2), audio_out(2)},
         {},
         {{{0, {}}}, {{0, kStereo}}},
         "",
         {},
         {{0, kStereo, 2}},
         {{0, kStereo, 2}}},
        {"new arrangement for output 0",
         {audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2)},
         {},
         {{}, {{0, kMono}}},
         "",
         {sent({kStereo, kMono}, {kMono})},
         {},
         {{0, kMono, 1}}},
        {"six channels bound on the auxiliary output",
         {audio_out(2), audio_out(2, BusTypes::kAux)},
         {},
         {{}, {{1, kSix}, {0, {}}}},
         "",
         {sent({}, {kStereo, kSix})},
         {},
         {{1, kSix, 6}, {0, kStereo, 2}}},
        {"plug-in keeps its own arrangement",
         {audio_out(2)},
         [](Plugin& p) { p.rules().adopt_arrangements = false; },
         {{}, {{0, kMono}}},
         "invalid audio configuration: Output bus 0 requested speaker arrangement Some(80000), "
         "plugin reports Some(3)",
         {sent({}, {kMono})},
         {},
         {}},
        {"plug-in loses the arrangement",
         {audio_out(2)},
         [](Plugin& p) {
             p.rules().adopt_arrangements = false;
             // The explicit stereo request fills the entry for output 0, so the proposal can be
             // sent without a current arrangement. Reading it back then yields nothing, which the
             // error reports as None.
             p.rules().arrangement_refusals[{BusDirections::kOutput, 0}] = kResultFalse;
         },
         {{}, {{0, kStereo}}},
         "invalid audio configuration: Output bus 0 requested speaker arrangement Some(3), "
         "plugin reports None",
         {sent({}, {kStereo})},
         {},
         {}},
        // Result 1 lets the negotiation go on to compare what the plug-in did.
        {"result 1 is accepted",
         {audio_out(2)},
         [](Plugin& p) { p.world->answer("IAudioProcessor::setBusArrangements", kResultFalse); },
         {{}, {{0, kMono}}},
         "invalid audio configuration: Output bus 0 requested speaker arrangement Some(80000), "
         "plugin reports Some(3)",
         {sent({}, {kMono})},
         {},
         {}},
        {"result 2 fails",
         {audio_out(2)},
         [](Plugin& p) {
             // Unlike kResultFalse, this answer ends the negotiation at once, so the error names
             // the call and not a mismatch of arrangements.
             p.world->answer("IAudioProcessor::setBusArrangements", kInvalidArgument);
         },
         {{}, {{0, kMono}}},
         "VST3 ABI call `setBusArrangements` failed with status 2",
         {sent({}, {kMono})},
         {},
         {}},
        {"bus counts change",
         {audio_in(2), audio_out(2)},
         [](Plugin& p) {
             // Takes effect after the proposal, so the input count falls from 1 to 0 in the middle
             // of the negotiation. Counts must be read again to notice it.
             p.rules().counts_after_arrangements[{MediaTypes::kAudio, BusDirections::kInput}] = 0;
         },
         {{}, {{0, kMono}}},
         "invalid audio configuration: plugin changed its audio bus counts during preparation",
         {sent({kStereo}, {kMono})},
         {},
         {}},
        {"bus beyond the count",
         {audio_out(2)},
         {},
         {{{0, kStereo}}, {}},
         "VST3 Input bus 0 is unavailable for audio",
         {},
         {},
         {}},
        {"bus bound twice",
         {audio_out(2)},
         {},
         {{}, {{0, {}}, {0, kMono}}},
         "VST3 Output bus 0 is bound more than once",
         {},
         {},
         {}},
        {"empty arrangement",
         {audio_out(2)},
         {},
         {{}, {{0, 0}}},
         "invalid audio configuration: Output bus 0 needs a nonempty speaker arrangement",
         {},
         {},
         {}},
        {"no arrangement to keep",
         {audio_out(2)},
         [](Plugin& p) {
             // The request keeps the current arrangement, but there is none to keep, so it ends in
             // the same error as an explicit mask of 0.
             p.rules().arrangement_refusals[{BusDirections::kOutput, 0}] = kResultFalse;
         },
         {{}, {{0, {}}}},
         "invalid audio configuration: Output bus 0 needs a nonempty speaker arrangement",
         {},
         {},
         {}},
        {"17 input buses",
         {audio_out(2)},
         [](Plugin& p) {
             // The request binds no bus, yet the count is still checked: 17 is one above the limit
             // of 16.
             p.rules().counts[{MediaTypes::kAudio, BusDirections::kInput}] = 17;
         },
         {},
         "invalid audio configuration: plugin reported 17 Input buses (max 16)",
         {},
         {},
         {}},
        {"negative output count",
         {audio_out(2)},
         [](Plugin& p) {
             p.rules().counts[{MediaTypes::kAudio, BusDirections::kOutput}] = -1;
         },
         {},
         "invalid audio configuration: plugin reported -1 Output buses (max 16)",
         {},
         {},
         {}},
        {"bus info fails",
         {audio_out(2)},
         [](Plugin& p) { p.world->answer("IComponent::getBusInfo", kInternalError); },
         {},
         "VST3 ABI call `getBusInfo(audio)` failed with status 4",
         {},
         {},
         {}},
        {"65 channels",
         {audio_out(65)},
         {},
         {},
         "invalid audio configuration: invalid BusInfo for Output bus 0",
         {},
         {},
         {}},
        {"unknown bus type",
         {audio_out(2, 2)},
         {},
         {},
         "invalid audio configuration: unknown bus type 2 for Output bus 0",
         {},
         {},
         {}},
        {"mask disagrees with the channels",
         {audio_out(2)},
         [](Plugin& p) {
             // 0x7 has three bits set while the bus declares 2 channels. The two sources must
             // agree even for a bus that is not bound.
             p.rules().arrangements[{BusDirections::kOutput, 0}] = 0x7;
         },
         {},
         "invalid audio configuration: Output bus 0 reports 2 channels but its speaker mask is "
         "0x7",
         {},
         {},
         {}},
    };
    return cases;
}

// The recorded proposals are compared before the error branch, so a row that fails early also
// proves that nothing was sent.
TEST(PlanarLayout, NegotiatesAgainstFakePlugins) {
    for (const PlanarCase& c : planar_cases()) {
        SCOPED_TRACE(c.name);
        Plugin plugin(c.buses);
        if (c.setup) {
            c.setup(plugin);
        }
        const auto layout =
            negotiate_planar_layout(*plugin.component, *plugin.processor, c.request);
        EXPECT_EQ(plugin.arrangement_calls(), c.arrangements_sent);
        if (!c.error.empty()) {
            EXPECT_EQ(error_text(layout), c.error);
            continue;
        }
        ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
        EXPECT_EQ(layout->inputs, c.inputs);
        EXPECT_EQ(layout->outputs, c.outputs);
    }
}

// Follows one layout from negotiation through activation to the later re-check. Only input 1 and
// output 0 are bound.
TEST(PlanarLayout, ActivatesBoundBusesAndChecksAgain) {
    Plugin plugin({audio_in(2), audio_in(1, BusTypes::kAux), audio_out(2)});
    const PlanarLayoutRequest request{{{1, {}}}, {{0, {}}}};
    const auto layout = negotiate_planar_layout(*plugin.component, *plugin.processor, request);
    ASSERT_TRUE(layout.has_value());
    // Counts describe the whole plug-in, not the bindings: both inputs are counted although only
    // one is bound.
    EXPECT_EQ(layout->input_bus_count, 2);
    EXPECT_EQ(layout->output_bus_count, 1);
    plugin.world->clear_calls();
    ASSERT_TRUE(activate_audio_buses(*plugin.component, *layout).has_value());
    // Input 0 is unbound and gets no call at all, whereas stereo activation sends an explicit
    // switch-off to unused buses.
    EXPECT_EQ(plugin.calls("IComponent::activateBus"),
              (std::vector<std::string>{"IComponent::activateBus(0,0,1,1)",
                                        "IComponent::activateBus(0,1,0,1)"}));
    // Of the two bound buses only the output has index 0, so the refusal comes from there. A
    // refusing bound bus is an error in this layout.
    plugin.world->answer("IComponent::activateBus#0", kResultFalse);
    EXPECT_EQ(error_text(activate_audio_buses(*plugin.component, *layout)),
              "VST3 ABI call `activateBus(audio)` failed with status 1");

    EXPECT_TRUE(check_planar_layout(*plugin.component, *plugin.processor, *layout).has_value());
    // 0x4 has one bit set, so it still agrees with the single channel of this bus. Only the
    // comparison with the negotiated mask 0x80000 can detect the change.
    plugin.rules().arrangements[{BusDirections::kInput, 1}] = 0x4;
    EXPECT_EQ(error_text(check_planar_layout(*plugin.component, *plugin.processor, *layout)),
              "invalid audio configuration: Input bus 1 requested speaker arrangement "
              "Some(80000), plugin reports Some(4)");
}

}  // namespace
}  // namespace vst3_host
