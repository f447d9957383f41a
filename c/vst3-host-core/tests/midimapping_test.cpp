/*
 * Checks how a runtime learns which parameter each MIDI controller drives and how controller
 * events then become parameter changes. prepare_mapping asks the fake plug-in for its assignments
 * and stores them as a table that mapping() returns. convert_controller_events applies that table
 * to a block's events, and render takes the same kind of events together with room for the
 * results. The table has to be prepared before events are rendered, and again once processing has
 * been prepared anew. Most tests start from Mapped, which builds the fake plug-in and its runtime
 * with chosen assignments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instance_fixture.hpp"
#include "vst3/abi/constants.hpp"

namespace vst3_host {
namespace {

using test::FakeInstrument;
using namespace vst3;
using K = HostError::Kind;

// The bus comes last and defaults to 0, so midi1(3, 7, 4) reads as controller 7 on channel 3 of
// bus 0 driving parameter 4.
testing::FakeMidiAssignment midi1(std::int16_t channel, std::int16_t controller, ParamID id,
                                  std::int32_t bus = 0) {
    testing::FakeMidiAssignment a;
    a.bus = bus;
    a.channel = channel;
    a.controller = controller;
    a.parameter = id;
    return a;
}

// The type of the address picks the protocol: std::uint16_t{7} is a MIDI 1 controller number, a
// Midi2ControllerAddress is a MIDI 2 one. That is why callers spell out the type instead of
// passing a bare number.
ControllerEvent cc(std::uint64_t frame, double value, ControllerAddress address,
                   std::uint8_t channel = 0, std::int32_t bus = 0) {
    ControllerEvent e;
    e.frame = frame;
    e.value = value;
    e.address = address;
    e.channel = channel;
    e.bus = bus;
    return e;
}

// The fake is declared before the runtime made from it, so the runtime is destroyed first, while
// the fake still exists. Keep the members in this order.
struct Mapped {
    FakeInstrument fake{"FakeInstrument"};
    std::unique_ptr<InstanceRuntime> runtime;

    // The first argument goes to settings.midi_mapping: the tests pass 1 when they list only MIDI
    // 1 assignments, and 2 when assignments of the second list have to be found as well.
    explicit Mapped(int interface, std::vector<testing::FakeMidiAssignment> one,
                    std::vector<testing::FakeMidiAssignment> two = {}) {
        fake.world().settings.midi_mapping = interface;
        fake.world().settings.midi1 = std::move(one);
        fake.world().settings.midi2 = std::move(two);
        runtime = fake.make();
        // Calls made while the runtime was being built are dropped, so the log a test reads holds
        // only what the test itself caused.
        fake.world().clear_calls();
    }
};

// kResultFalse from the plug-in means that a controller has no assignment, which is no failure:
// preparation succeeds with a table that exists but has no assignments. The selected bus is still
// listed in it.
TEST(MidiMapping, ControllerAnsweringNothingGivesAnEmptyTable) {
    Mapped m(1, {midi1(0, 7, 3)});
    m.fake.world().answer("IMidiMapping::getMidiControllerAssignment", kResultFalse);
    ASSERT_TRUE(m.runtime->prepare_mapping({{0}, 100}));
    ASSERT_NE(m.runtime->mapping(), nullptr);
    EXPECT_TRUE(m.runtime->mapping()->assignments.empty());
    EXPECT_EQ(m.runtime->mapping()->buses, (std::vector<MappedBus>{{0, 16}}));

    // Another status than kResultFalse ends the preparation and is reported with the name of the
    // call. The table of the first, successful preparation must survive this.
    m.fake.world().answer("IMidiMapping::getMidiControllerAssignment", kInternalError);
    const auto failed = m.runtime->prepare_mapping({{0}, 100});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "VST3 ABI call `getMidiControllerAssignment` failed with status 4");
    EXPECT_TRUE(m.runtime->mapping()->assignments.empty());  // the previous table stays
}

TEST(MidiMapping, InvalidConfigurationsAreRefused) {
    Mapped m(1, {});
    // asks_plug_in tells at which stage the refusal comes: false means the configuration is judged
    // by itself, before a single call reaches the plug-in.
    struct Case {
        MidiMappingConfig config;
        bool asks_plug_in;
    };
    // The first case selects bus 2 twice. The second asks for a limit of 2^31, one more than a
    // signed 32-bit integer can hold. The third looks fine by itself and can be refused only after
    // asking the plug-in for its bus count.
    const Case cases[] = {
        {{{2, 2}, 10}, false},
        {{{0}, 2'147'483'648u}, false},
        {{{1}, 10}, true},  // the fake has one event input bus
    };
    for (const Case& c : cases) {
        // The log is shared by the cases, so calls from an earlier case would otherwise count
        // against a later one that must make none.
        m.fake.world().clear_calls();
        const auto result = m.runtime->prepare_mapping(c.config);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, K::MidiMappingInvalid);
        EXPECT_EQ(m.fake.calls().empty(), !c.asks_plug_in);
    }
    // A refused preparation stores nothing, so with no success before it there is still no table,
    // not even an empty one.
    EXPECT_EQ(m.runtime->mapping(), nullptr);
}

// Each assignment the plug-in lists is recorded only when it names a bus, a channel, a
// controller and a parameter; one on a bus that was not selected is ignored.
TEST(MidiMapping, AssignmentsAreCheckedAsTheyAreRecorded) {
    struct Case {
        const char* name;
        testing::FakeMidiAssignment assignment;
        bool accepted;
    };
    // The valid case sits on the upper limits: channel 15 and controller 129 pass while 16 and 130
    // are refused. A negative bus is an error, but bus 1, which exists as a number and was merely
    // not selected, is skipped without one.
    const Case cases[] = {
        {"valid", midi1(15, 129, 7), true},
        {"negative bus", midi1(0, 7, 7, -1), false},
        {"channel 16", midi1(16, 7, 7), false},
        {"no parameter", midi1(0, 7, kNoParamId), false},
        {"controller 130", midi1(0, 130, 7), false},
        {"negative controller", midi1(0, -1, 7), false},
        {"a bus not selected", midi1(0, 7, 7, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good assignment listed first makes the outcome readable: the table holds 2 entries
        // when the tested one is recorded and 1 when it is skipped.
        Mapped m(2, {midi1(0, 1, 5), c.assignment});
        const auto prepared = m.runtime->prepare_mapping({{0}, 100});
        if (c.accepted) {
            ASSERT_TRUE(prepared) << prepared.error().to_string();
            ASSERT_NE(m.runtime->mapping(), nullptr);
            const bool selected = c.assignment.bus == 0;
            EXPECT_EQ(m.runtime->mapping()->assignments.size(), selected ? 2u : 1u);
        } else {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().kind, K::MidiMappingInvalid);
            // One bad assignment refuses the whole table, including the good one listed before it.
            EXPECT_EQ(m.runtime->mapping(), nullptr);
        }
    }
}

TEST(MidiMapping, PitchBendMapsToItsParameter) {
    Mapped m(1, {midi1(0, 129, 9), midi1(3, 7, 4)});
    ASSERT_TRUE(m.runtime->prepare_mapping({{0}, 100}));
    // Targets are in ascending order of parameter ID: 9 is listed first and belongs to the lower
    // channel, yet 4 comes before it.
    EXPECT_EQ(m.runtime->mapping()->targets, (std::vector<ParamID>{4, 9}));
    std::array<MappedControllerChange, 4> out{};
    const ControllerEvent events[] = {cc(10, 0.5, std::uint16_t{129})};
    LaneSet lanes;
    // The argument 64 is the block length in frames, and the empty lane set means no parameter is
    // under automation, so no change is held back.
    const auto n = convert_controller_events(m.runtime->mapping(),
                                             m.runtime->handler().controller_mapping_counter(),
                                             events, 64, lanes, out);
    ASSERT_TRUE(n);
    ASSERT_EQ(*n, 1u);
    // The fields are frame, value, index of the source event and parameter: event 0 puts 0.5 on
    // parameter 9 at frame 10.
    EXPECT_EQ(out[0], (MappedControllerChange{10, 0.5, 0, 9}));
}

TEST(MidiMapping, LastEventAtAFrameWinsAndEveryEventCounts) {
    Mapped m(1, {midi1(0, 1, 5)});
    ASSERT_TRUE(m.runtime->prepare_mapping({{0}, 100}));
    const std::uint32_t counter = m.runtime->handler().controller_mapping_counter();
    // The events are out of frame order on purpose. Events 0 and 1 share frame 10, so 0.7 replaces
    // 0.2 and the result names event 1, while event 2 at frame 3 moves to the front.
    const ControllerEvent events[] = {cc(10, 0.2, std::uint16_t{1}), cc(10, 0.7, std::uint16_t{1}),
                                      cc(3, 0.1, std::uint16_t{1})};
    LaneSet lanes;
    std::array<MappedControllerChange, 3> out{};
    const auto n = convert_controller_events(m.runtime->mapping(), counter, events, 64, lanes, out);
    ASSERT_TRUE(n);
    ASSERT_EQ(*n, 2u);
    EXPECT_EQ(out[0], (MappedControllerChange{3, 0.1, 2, 5}));
    EXPECT_EQ(out[1], (MappedControllerChange{10, 0.7, 1, 5}));

    // Two places would be enough for the two merged changes, but the room is measured against the
    // three events before merging, so the conversion is refused. The error carries the room given,
    // 2.
    std::array<MappedControllerChange, 2> small{};
    const auto full =
        convert_controller_events(m.runtime->mapping(), counter, events, 64, lanes, small);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), HostError::controller_block_limit(2));

    // A lane on the parameter takes every mapped change away.
    const AutomationPoint points[] = {{0, 0.5}};
    // The lane's single point is at frame 0, yet the changes at frames 3 and 10 go too: a lane
    // claims its parameter for the whole block, not just for the frames where it has points.
    const AutomationLane lane[] = {{5, std::span<const AutomationPoint>(points)}};
    ASSERT_TRUE(lanes.assign(std::span<const AutomationLane>(lane), 64));
    const auto none =
        convert_controller_events(m.runtime->mapping(), counter, events, 64, lanes, out);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u);
}

TEST(MidiMapping, InvalidControllerEventsNameTheirPosition) {
    Mapped m(1, {midi1(0, 1, 5)});
    ASSERT_TRUE(m.runtime->prepare_mapping({{0}, 100}));
    // Each entry breaks one rule: channel above 15, controller above 129, frame 64 in a block
    // whose last frame is 63, a value that is not a number, a value above 1, and a negative bus.
    const ControllerEvent bad[] = {
        cc(0, 0.5, std::uint16_t{1}, 16),
        cc(0, 0.5, std::uint16_t{130}),
        cc(64, 0.5, std::uint16_t{1}),
        cc(0, std::numeric_limits<double>::quiet_NaN(), std::uint16_t{1}),
        cc(0, 1.5, std::uint16_t{1}),
        cc(0, 0.5, std::uint16_t{1}, 0, -1),
    };
    LaneSet lanes;
    std::array<MappedControllerChange, 4> out{};
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        // The valid event in front puts the bad one at position 1, so an error that always named
        // position 0 would be noticed.
        const ControllerEvent events[] = {cc(0, 0.5, std::uint16_t{1}), bad[i]};
        const auto n = convert_controller_events(m.runtime->mapping(),
                                                 m.runtime->handler().controller_mapping_counter(),
                                                 events, 64, lanes, out);
        ASSERT_FALSE(n) << i;
        EXPECT_EQ(n.error(), HostError::invalid_controller_event(1)) << i;
    }
}

TEST(MidiMapping, Midi2AssignmentsAndTheirLimit) {
    testing::FakeMidiAssignment two;
    // The flag stands between the two numbers here but last in Midi2ControllerAddress, so make(1,
    // true, 2) is matched by the event address {1, 2, true}.
    two.midi2 = Midi2Controller::make(1, true, 2);
    two.parameter = 11;
    testing::FakeMidiAssignment zero;
    zero.midi2 = Midi2Controller::make(0, false, 0);
    zero.parameter = 12;
    Mapped m(2, {midi1(0, 0, 10)}, {two, zero});
    // The limit covers both protocols together: one MIDI 1 and two MIDI 2 assignments make 3, so 2
    // is refused and exactly 3 is accepted.
    const auto limited = m.runtime->prepare_mapping({{0}, 2});
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), HostError::midi_mapping_limit(2));
    ASSERT_TRUE(m.runtime->prepare_mapping({{0}, 3}));
    EXPECT_EQ(m.runtime->mapping()->assignments.size(), 3u);
    const ControllerEvent events[] = {cc(1, 0.25, Midi2ControllerAddress{1, 2, true}),
                                      cc(2, 0.75, std::uint16_t{0})};
    LaneSet lanes;
    std::array<MappedControllerChange, 4> out{};
    const auto n = convert_controller_events(m.runtime->mapping(),
                                             m.runtime->handler().controller_mapping_counter(),
                                             events, 64, lanes, out);
    ASSERT_TRUE(n);
    ASSERT_EQ(*n, 2u);  // MIDI 1 controller 0 never reaches the MIDI 2 controller 0/0
    // Changes are ordered by parameter first and by frame only within a parameter: parameter 10 at
    // frame 2 comes before parameter 11 at frame 1.
    EXPECT_EQ(out[0], (MappedControllerChange{2, 0.75, 1, 10}));
    EXPECT_EQ(out[1], (MappedControllerChange{1, 0.25, 0, 11}));
}

TEST(MidiMapping, RenderTurnsControllerEventsIntoParameterChanges) {
    Mapped m(1, {midi1(0, 129, 9)});
    ASSERT_TRUE(m.runtime->prepare_mapping({{0}, 100}));
    const ControllerEvent events[] = {cc(10, 0.5, std::uint16_t{129})};
    // The caller supplies the storage for the converted changes, so it must have a place for each
    // controller event of the block.
    std::array<MappedControllerChange, 8> room{};
    std::vector<float> left(64), right(64);
    ASSERT_TRUE(m.runtime->render(64, {}, left, right, RenderExtras{{}, {}, events, room}));
    const auto calls = m.fake.calls_of("IAudioProcessor::process");
    ASSERT_EQ(calls.size(), 2u);  // the change starts a chunk of its own
    // The 64 frames are split at the change: 10 frames before it, then 54 that begin with it. The
    // parameter change travels with the second call.
    EXPECT_NE(calls[0].find("process(10 "), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("process(54 "), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("params:1 "), std::string::npos) << calls[1];

    // Preparing processing again asks for the mapping to be prepared again.
    m.runtime->stop_processing();
    ASSERT_TRUE(m.runtime->prepare(512, 48000.0));
    // These are the same arguments that succeeded above. The old table is not applied silently;
    // the render is refused until prepare_mapping runs again.
    const auto stale = m.runtime->render(64, {}, left, right, RenderExtras{{}, {}, events, room});
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().to_string(),
              "the VST3 MIDI controller mapping changed and needs preparation");
}

// Having no table at all is a different error from having an outdated one. The event itself is
// valid, so the missing table is the only reason for the refusal.
TEST(MidiMapping, ControllerEventsWithoutATableAreRefused) {
    FakeInstrument fake("FakeInstrument");
    auto runtime = fake.make();
    ASSERT_TRUE(runtime);
    const ControllerEvent events[] = {cc(0, 0.5, std::uint16_t{1})};
    std::array<MappedControllerChange, 2> room{};
    std::vector<float> left(64), right(64);
    const auto result = runtime->render(64, {}, left, right, RenderExtras{{}, {}, events, room});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, K::MidiMappingNotPrepared);
}

}  // namespace
}  // namespace vst3_host
