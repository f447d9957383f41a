/*
 * Checks how events and parameter points that a plug-in emits are recorded into storage of fixed
 * size. A configuration is checked first and decides which of the two stores exist. A store is
 * opened for a chunk with its start frame and length, takes writes through the VST3 interfaces,
 * and turns sample offsets into absolute frames. Opening the next chunk hides the earlier entries
 * from the plug-in but keeps them for the host, complete() closes the store and leaves the entries
 * in frame order, and reset() empties it. Refused writes return an error code and are counted, and
 * a poisoned store refuses everything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "conduit_reading.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/com/outputevents.hpp"
#include "vst3_host/com/outputparams.hpp"

namespace vst3_host {
namespace {

using namespace vst3;

// The largest int32, which is also the type in which the VST3 lists report their counts. The check
// accepts this value and refuses one more.
constexpr std::size_t kMax32 = 2147483647;

// The first four arguments belong to the event store and the last two to the parameter store. Data
// is counted in bytes, text in TChar units.
OutputCaptureConfig config(std::vector<std::uint32_t> buses, std::size_t events, std::size_t data,
                           std::size_t text, std::size_t lanes, std::size_t points) {
    return OutputCaptureConfig{std::move(buses), events, data, text, lanes, points};
}

// The event and parameter halves are judged separately. Buses and events must be given together,
// and data or text room needs them too, though it may be 0. Lanes and points must be both zero or
// both above zero. An entirely empty configuration is valid and means that nothing is captured.
TEST(OutputCaptureConfig, EachRuleOfTheCheck) {
    struct Case {
        const char* name;
        OutputCaptureConfig config;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"events only", config({4, 1}, 8, 16, 16, 0, 0), true},
        {"lanes only", config({}, 0, 0, 0, 2, 8), true},
        {"both", config({0}, 1, 0, 0, 1, 1), true},
        {"nothing", config({}, 0, 0, 0, 0, 0), true},
        {"duplicate bus", config({1, 4, 1}, 8, 0, 0, 0, 0), false},
        {"buses without events", config({1}, 0, 0, 0, 0, 0), false},
        {"events without buses", config({}, 8, 0, 0, 0, 0), false},
        {"data without buses", config({}, 0, 1, 0, 0, 0), false},
        {"text without buses", config({}, 0, 0, 1, 0, 0), false},
        {"lanes without points", config({}, 0, 0, 0, 1, 0), false},
        {"points without lanes", config({}, 0, 0, 0, 0, 1), false},
        {"events at the limit", config({1}, kMax32, 0, 0, 0, 0), true},
        {"events beyond", config({1}, kMax32 + 1, 0, 0, 0, 0), false},
        {"lanes beyond", config({}, 0, 0, 0, kMax32 + 1, 1), false},
        {"points beyond", config({}, 0, 0, 0, 1, kMax32 + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_output_capture(c.config);
        // Has to stop the test on a mismatch, because error() may only be read below when the
        // check really failed.
        ASSERT_EQ(checked.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(checked.error().to_string(), "invalid VST3 output capture configuration");
        }
    }
    // A valid configuration comes back with its buses sorted, here {4, 1, 3} as {1, 3, 4}.
    // Duplicates are refused rather than merged, as the table shows.
    const auto sorted = check_output_capture(config({4, 1, 3}, 8, 0, 0, 0, 0));
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->buses, (std::vector<std::uint32_t>{1, 3, 4}));
}

// The result has two layers: the outer one tells whether creation failed, the inner one whether
// there is anything to capture. A half that was not configured answers with a null interface.
TEST(OutputCaptureConfig, CreationMakesWhatIsConfigured) {
    auto none = OutputCapture::create(config({}, 0, 0, 0, 0, 0));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    auto events_only = OutputCapture::create(config({2}, 4, 0, 0, 0, 0));
    ASSERT_TRUE(events_only && events_only->has_value());
    EXPECT_NE((*events_only)->output_events(), nullptr);
    EXPECT_EQ((*events_only)->output_parameters(), nullptr);

    auto lanes_only = OutputCapture::create(config({}, 0, 0, 0, 2, 4));
    ASSERT_TRUE(lanes_only && lanes_only->has_value());
    EXPECT_EQ((*lanes_only)->output_events(), nullptr);
    EXPECT_NE((*lanes_only)->output_parameters(), nullptr);

    // Creation applies the same check as the table above, so buses without events are refused here
    // too.
    const auto refused = OutputCapture::create(config({2}, 0, 0, 0, 0, 0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HostError::Kind::InvalidOutputCapture);

    // Pools beyond what can be reserved.
    const auto unreserved =
        OutputCapture::create(config({2}, 4, std::numeric_limits<std::size_t>::max(), 0, 0, 0));
    // The huge data size gets past the configuration check, which is why the message is the one
    // for storage and not the one for an invalid configuration.
    ASSERT_FALSE(unreserved);
    EXPECT_EQ(unreserved.error().to_string(), "could not reserve VST3 output capture storage");
}

// ---- output events ------------------------------------------------------------

struct EventCapture : ::testing::Test {
    // Must stay the first member: members are initialized in the order of declaration, and the two
    // references below point to what this object provides.
    OutputCapture capture = make();
    OutputEventStore& store = *capture.event_store();
    IEventList& list = *capture.output_events();

    // Captures buses 1 and 4 with room for 32 events, 8 bytes of data and 8 text units. The tests
    // below count on these numbers.
    static OutputCapture make() {
        auto made = OutputCapture::create(config({1, 4}, 32, 8, 8, 0, 0));
        auto capture = std::move(**made);
        // Bus 4 has more channels than a MIDI controller can address.
        const EventBusEntry listed[] = {{"a", 2, 1, true}, {"b", 32, 4, false}};
        // Gives bus 1 two channels and bus 4 thirty-two. The channel checks depend on this:
        // channel 1 is the last valid one on bus 1.
        EXPECT_TRUE(capture.set_bus_channels(listed));
        return capture;
    }
};

// Makes a note-on that passes the checks as long as bus, channel and offset do, so a test can
// spoil a single field. The note ID of -1 means that none was assigned.
Event note_on(std::int32_t bus, std::int16_t channel, std::int32_t offset) {
    Event event{};
    event.busIndex = bus;
    event.sampleOffset = offset;
    event.type = Event::kNoteOnEvent;
    event.noteOn = NoteOnEvent{channel, 60, 0.0f, 0.5f, 10, -1};
    return event;
}

// Most refused cases take an accepted event and change one field, so the answer can be traced to
// that field. The whole table runs in one open chunk, and the order of the accepted cases fixes
// the indexes that are read back at the end.
TEST_F(EventCapture, AcceptedAndRefusedWritesByType) {
    static const uint8 bytes[3] = {0xF0, 0x01, 0xF7};
    alignas(2) static const TChar text[3] = {u'a', u'b', 0};
    // One byte past an aligned address is odd, so it can't be a valid TChar pointer. The store has
    // to refuse it by its address.
    const TChar* misaligned =
        reinterpret_cast<const TChar*>(reinterpret_cast<const char*>(text) + 1);
    struct Case {
        const char* name;
        Event event;
        tresult result;
    };
    // Takes the event by value, so the base event stays unchanged for the cases that follow.
    auto with = [](Event event, auto change) {
        change(event);
        return event;
    };
    const Event on = note_on(1, 1, 3);
    Event off{};
    off.busIndex = 4;
    off.type = Event::kNoteOffEvent;
    // Pitch 127 and velocity 1 are the upper ends of their ranges and still accepted. Channel 15
    // is possible only because bus 4 has 32 channels.
    off.noteOff = NoteOffEvent{15, 127, 1.0f, 3, 0.0f};
    Event pressure{};
    pressure.busIndex = 1;
    pressure.type = Event::kPolyPressureEvent;
    pressure.polyPressure = PolyPressureEvent{0, 0, 0.0f, 1};
    Event expression{};
    expression.busIndex = 1;
    expression.type = Event::kNoteExpressionValueEvent;
    expression.noteExpressionValue = NoteExpressionValueEvent{0, 1, 0.5};
    Event integer{};
    integer.busIndex = 1;
    integer.type = Event::kNoteExpressionIntValueEvent;
    integer.noteExpressionIntValue = NoteExpressionIntValueEvent{0, 1, 99};
    Event data{};
    data.busIndex = 1;
    data.type = Event::kDataEvent;
    data.data = DataEvent{3, 0, bytes};
    Event words{};
    words.busIndex = 1;
    words.type = Event::kNoteExpressionTextEvent;
    words.noteExpressionText = NoteExpressionTextEvent{1, 2, 2, text};
    Event chord{};
    chord.busIndex = 4;
    chord.type = Event::kChordEvent;
    chord.chord = ChordEvent{0, 0, 0x91, 1, text};
    Event scale{};
    scale.busIndex = 4;
    scale.type = Event::kScaleEvent;
    // A null text is fine here because the length is 0. The "text missing" case has a length of 2
    // and is refused.
    scale.scale = ScaleEvent{0, 0x0AB5, 0, nullptr};
    Event cc{};
    cc.busIndex = 4;
    cc.type = Event::kLegacyMIDICCOutEvent;
    // Controller 7 makes no use of the second value, so the 55 is there to show that the store
    // clears it.
    cc.midiCCOut = LegacyMIDICCOutEvent{7, 15, 100, 55};

    const std::vector<Case> cases = {
        {"note-on", on, kResultOk},
        {"note-on channel at count", with(on, [](Event& e) { e.noteOn.channel = 2; }),
         kInvalidArgument},
        {"note-on negative channel", with(on, [](Event& e) { e.noteOn.channel = -1; }),
         kInvalidArgument},
        {"note-on pitch 128", with(on, [](Event& e) { e.noteOn.pitch = 128; }), kInvalidArgument},
        {"note-on tuning NaN",
         with(on, [](Event& e) { e.noteOn.tuning = std::numeric_limits<float>::quiet_NaN(); }),
         kInvalidArgument},
        {"note-on velocity above 1", with(on, [](Event& e) { e.noteOn.velocity = 1.01f; }),
         kInvalidArgument},
        {"note-on negative length", with(on, [](Event& e) { e.noteOn.length = -1; }),
         kInvalidArgument},
        {"note-off", off, kResultOk},
        {"note-off velocity NaN",
         with(off, [](Event& e) { e.noteOff.velocity = std::numeric_limits<float>::quiet_NaN(); }),
         kInvalidArgument},
        {"poly pressure", pressure, kResultOk},
        {"poly pressure above 1", with(pressure, [](Event& e) { e.polyPressure.pressure = 2.0f; }),
         kInvalidArgument},
        {"expression", expression, kResultOk},
        {"expression negative",
         with(expression, [](Event& e) { e.noteExpressionValue.value = -0.1; }), kInvalidArgument},
        {"expression int", integer, kResultOk},
        {"data", data, kResultOk},
        {"data without bytes", with(data, [](Event& e) { e.data.bytes = nullptr; }),
         kInvalidArgument},
        {"text", words, kResultOk},
        {"text misaligned", with(words, [&](Event& e) { e.noteExpressionText.text = misaligned; }),
         kInvalidArgument},
        {"text missing", with(words, [](Event& e) { e.noteExpressionText.text = nullptr; }),
         kInvalidArgument},
        {"chord", chord, kResultOk},
        {"scale without text", scale, kResultOk},
        {"cc", cc, kResultOk},
        {"cc channel 16", with(cc, [](Event& e) { e.midiCCOut.channel = 16; }), kInvalidArgument},
        {"cc channel beyond bus", with(cc, [](Event& e) { e.busIndex = 1; }), kInvalidArgument},
        {"cc value 128", with(cc, [](Event& e) { e.midiCCOut.value = -128; }), kInvalidArgument},
        {"pitch bend", with(cc, [](Event& e) { e.midiCCOut.controlNumber = 129; }), kResultOk},
        {"pitch bend value2 128",
         with(cc,
              [](Event& e) {
                  // Controller 129 is pitch bend, which needs both values, so here the second one
                  // is range-checked as well. In a signed 8-bit field, -128 has the bit pattern of
                  // 128, one above the largest MIDI data value.
                  e.midiCCOut.controlNumber = 129;
                  e.midiCCOut.value2 = -128;
              }),
         kInvalidArgument},
        {"unknown type", with(on, [](Event& e) { e.type = 9; }), kNotImplemented},
        {"bus not captured", with(on, [](Event& e) { e.busIndex = 2; }), kInvalidArgument},
        {"negative bus", with(on, [](Event& e) { e.busIndex = -1; }), kInvalidArgument},
        {"offset at length", with(on, [](Event& e) { e.sampleOffset = 32; }), kInvalidArgument},
        {"negative offset", with(on, [](Event& e) { e.sampleOffset = -1; }), kInvalidArgument},
        {"ppq infinite",
         with(on, [](Event& e) { e.ppqPosition = std::numeric_limits<double>::infinity(); }),
         kInvalidArgument},
    };
    EventCaptureCounters expected;
    std::size_t accepted = 0;
    // The chunk starts at frame 100 and is 32 frames long, so valid offsets run from 0 to 31.
    ASSERT_TRUE(capture.open(100, 32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // addEvent takes a pointer to a mutable event, while the table entry is const.
        Event event = c.event;
        EXPECT_EQ(list.addEvent(&event), c.result);
        accepted += c.result == kResultOk ? 1 : 0;
        expected.invalid += c.result == kInvalidArgument ? 1 : 0;
        expected.not_implemented += c.result == kNotImplemented ? 1 : 0;
    }
    // A null event is refused like a bad field and counts as invalid too.
    EXPECT_EQ(list.addEvent(nullptr), kInvalidArgument);
    ++expected.invalid;
    EXPECT_EQ(store.counters().value(), expected);
    ASSERT_EQ(list.getEventCount(), static_cast<int32>(accepted));

    // Only accepted events are in the list, in table order: note-on 0, note-off 1, pressure 2,
    // expression 3, integer expression 4, data 5, text 6, chord 7, scale 8, controller 9 and pitch
    // bend 10.
    const auto events = testing::read_events(list);
    ASSERT_EQ(events.size(), accepted);
    // Bytes and texts live in the store; the second value of a controller
    // other than pitch bend and poly pressure is cleared.
    const Event& stored_data = events[5];
    ASSERT_EQ(stored_data.type, Event::kDataEvent);
    // The address must differ, since the plug-in's memory need not stay valid once addEvent has
    // returned.
    EXPECT_NE(stored_data.data.bytes, bytes);
    EXPECT_EQ(std::memcmp(stored_data.data.bytes, bytes, 3), 0);
    const Event& stored_text = events[6];
    ASSERT_EQ(stored_text.type, Event::kNoteExpressionTextEvent);
    EXPECT_NE(stored_text.noteExpressionText.text, text);
    EXPECT_EQ(stored_text.noteExpressionText.text[1], u'b');
    EXPECT_EQ(events[8].scale.text, nullptr);
    EXPECT_EQ(events[9].midiCCOut.value2, 0);
    EXPECT_EQ(events[10].midiCCOut.value2, 55);
    const auto captured = store.events();
    ASSERT_TRUE(captured && !captured->empty());
    // Start frame 100 plus offset 3. Later events lie at frame 100, yet this one is still in
    // front, because entries keep their order of arrival until complete().
    EXPECT_EQ(captured->front().frame, 103u);
}

TEST_F(EventCapture, PoolsAndRoomRunOut) {
    static const uint8 bytes[8] = {};
    alignas(2) static const TChar text[8] = {};
    ASSERT_TRUE(capture.open(0, 16));
    Event data{};
    data.busIndex = 1;
    data.type = Event::kDataEvent;
    data.data = DataEvent{5, 0, bytes};
    EXPECT_EQ(list.addEvent(&data), kResultOk);
    // The first 5 bytes are taken, and 5 more would need 10. The refusal must use up nothing,
    // because the 3 bytes added next have to fill the pool to exactly 8.
    EXPECT_EQ(list.addEvent(&data), kOutOfMemory);  // 10 bytes of 8
    data.data.size = 3;
    EXPECT_EQ(list.addEvent(&data), kResultOk);
    Event words{};
    words.busIndex = 1;
    words.type = Event::kChordEvent;
    words.chord = ChordEvent{0, 0, 0, 8, text};
    // Uses up all 8 text units at once, so a single further unit is refused below. Text room is
    // separate from the data pool, which is already full here.
    EXPECT_EQ(list.addEvent(&words), kResultOk);
    words.chord.textLen = 1;
    EXPECT_EQ(list.addEvent(&words), kOutOfMemory);
    Event on = note_on(1, 0, 0);
    // Three events were accepted above, two with data and one with text, so 29 notes bring the
    // store to its 32 events.
    for (int i = 3; i < 32; ++i) {
        ASSERT_EQ(list.addEvent(&on), kResultOk) << i;
    }
    EXPECT_EQ(list.addEvent(&on), kOutOfMemory);
    // The last counter covers all three shortages alike: data bytes, text units and event slots.
    EXPECT_EQ(store.counters().value(), (EventCaptureCounters{0, 0, 3}));
    // Reset empties the pools and counters.
    ASSERT_TRUE(capture.reset());
    EXPECT_EQ(store.counters().value(), (EventCaptureCounters{}));
    Event closed = note_on(1, 0, 0);
    // Reset also closes the store, so the same kind of note that was accepted before is now an
    // invalid argument until open() is called again.
    EXPECT_EQ(list.addEvent(&closed), kInvalidArgument);  // not open
    ASSERT_TRUE(capture.open(0, 16));
    data.data.size = 8;
    // Eight bytes fit only if reset gave back the whole data pool.
    EXPECT_EQ(list.addEvent(&data), kResultOk);
}

TEST_F(EventCapture, ChunksSeeTheirOwnEventsAndCompletionOrdersByFrame) {
    ASSERT_TRUE(capture.open(0, 16));
    for (const std::int32_t offset : {5, 1, 5}) {
        Event event = note_on(1, 0, offset);
        // The ID records the offset and the order of arrival: offsets 5, 1, 5 give 5 * 10 + 0 =
        // 50, 1 * 10 + 1 = 11 and 5 * 10 + 2 = 52.
        event.noteOn.noteId = offset * 10 + list.getEventCount();
        ASSERT_EQ(list.addEvent(&event), kResultOk);
    }
    // Moves to the next chunk without complete(). The three earlier events vanish from the
    // plug-in's view but appear again in the final order.
    ASSERT_TRUE(capture.open(16, 16));
    EXPECT_EQ(list.getEventCount(), 0);
    Event late = note_on(4, 3, 0);
    late.noteOn.noteId = 99;
    ASSERT_EQ(list.addEvent(&late), kResultOk);
    Event early = note_on(4, 3, 0);
    early.noteOn.noteId = 98;
    early.sampleOffset = 0;
    ASSERT_EQ(list.addEvent(&early), kResultOk);
    ASSERT_EQ(list.getEventCount(), 2);
    Event read{};
    // Indexes count from the start of the current chunk, so 0 is the event with ID 99 and not the
    // first one stored.
    ASSERT_EQ(list.getEvent(0, &read), kResultOk);
    EXPECT_EQ(read.noteOn.noteId, 99);
    ASSERT_TRUE(capture.complete());
    EXPECT_FALSE(store.active().value());
    EXPECT_EQ(list.getEventCount(), 0);
    // After completion the list looks empty to the plug-in, while the host can still read the
    // events from the store.
    EXPECT_EQ(list.getEvent(0, &read), kInvalidArgument);
    std::vector<std::pair<std::uint64_t, std::int32_t>> order;
    const auto captured = store.events();
    ASSERT_TRUE(captured);
    for (const CapturedEvent& event : *captured) {
        order.emplace_back(event.frame, event.event.noteOn.noteId);
    }
    // Sorted by absolute frame, with ties in order of arrival: 50 stays before 52 at frame 5, and
    // 99 before 98 at frame 16.
    EXPECT_EQ(order, (std::vector<std::pair<std::uint64_t, std::int32_t>>{
                         {1, 11}, {5, 50}, {5, 52}, {16, 99}, {16, 98}}));
}

// A poisoned store must report the failure to the host when opened and answer the plug-in with
// kResultFalse, which sets it apart from a store that is merely closed and answers
// kInvalidArgument.
TEST_F(EventCapture, APoisonedStoreFailsToOpen) {
    store.poison_state();
    const auto opened = capture.open(0, 16);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().to_string(), "the shared VST3 processor is unavailable");
    Event event = note_on(1, 0, 0);
    EXPECT_EQ(list.addEvent(&event), kResultFalse);
    EXPECT_EQ(list.getEventCount(), 0);
}

// ---- output parameters ---------------------------------------------------------

struct ParameterCapture : ::testing::Test {
    // Room for 2 lanes and 4 points, on which the overflow checks below rely. The fixture owns one
    // reference and gives it back in its destructor, so a test that releases the store itself must
    // put another in its place.
    OutputParameterStore* store = OutputParameterStore::create(2, 4);
    IParameterChanges& changes = *store->as<IParameterChanges>();

    ~ParameterCapture() override { store->release(); }
};

// A lane is the queue for one parameter within the current chunk. Asking again for a known ID must
// return the same queue and index instead of using up a second lane.
TEST_F(ParameterCapture, LanesNeedAnOpenStoreAndRoom) {
    const ParamID a = 10, b = 20, c = 30;
    int32 index = -1;
    EXPECT_EQ(changes.addParameterData(&a, &index), nullptr);  // closed
    ASSERT_TRUE(store->open(64, 32));
    EXPECT_EQ(changes.addParameterData(nullptr, &index), nullptr);
    IParamValueQueue* first = changes.addParameterData(&a, &index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    IParamValueQueue* second = changes.addParameterData(&b, &index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes.getParameterData(1), second);
    EXPECT_EQ(changes.addParameterData(&a, &index), first);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes.addParameterData(&c, &index), nullptr);  // lanes full
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(first->getParameterId(), 10u);
    // Two invalid requests, on the closed store and with a null ID, then one request too many for
    // the lanes, and no lack of points.
    EXPECT_EQ(store->counters().value(), (ParameterCaptureCounters{2, 1, 0}));
}

TEST_F(ParameterCapture, PointsAreLinkedInFrameOrderAndReplacedAtTheSameFrame) {
    const ParamID a = 10, b = 20;
    int32 index = -1;
    ASSERT_TRUE(store->open(64, 32));
    IParamValueQueue* queue = changes.addParameterData(&a, &index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->addPoint(20, 0.5, &index), kResultOk);
    EXPECT_EQ(index, 0);
    // The index returned is the position in frame order and not the order of arrival: offset 4
    // goes in front of 20 and gets 0.
    EXPECT_EQ(queue->addPoint(4, 0.25, &index), kResultOk);
    EXPECT_EQ(index, 0);
    // The same offset overwrites the value in place, so the count stays at 2 and index 1 is that
    // of the existing point.
    EXPECT_EQ(queue->addPoint(20, 0.75, &index), kResultOk);  // replaces
    EXPECT_EQ(index, 1);
    // The chunk is 32 frames long, so 31 is the last valid offset. The four refused writes here
    // all count as invalid.
    EXPECT_EQ(queue->addPoint(32, 0.5, &index), kInvalidArgument);
    EXPECT_EQ(queue->addPoint(-1, 0.5, &index), kInvalidArgument);
    EXPECT_EQ(queue->addPoint(1, 1.5, &index), kInvalidArgument);
    EXPECT_EQ(queue->addPoint(1, std::numeric_limits<double>::quiet_NaN(), &index),
              kInvalidArgument);
    ASSERT_EQ(queue->getPointCount(), 2);
    int32 offset = -1;
    double value = -1.0;
    ASSERT_EQ(queue->getPoint(0, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(value, 0.25);
    ASSERT_EQ(queue->getPoint(1, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 20);
    EXPECT_EQ(value, 0.75);
    // Reads past the end or with a null target are refused but leave the counters alone, as the
    // total of 5 invalid calls below shows.
    EXPECT_EQ(queue->getPoint(2, &offset, &value), kInvalidArgument);
    EXPECT_EQ(queue->getPoint(0, nullptr, &value), kInvalidArgument);

    // The next chunk drops the lanes and keeps the points.
    ASSERT_TRUE(store->open(96, 32));
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_EQ(queue->addPoint(0, 0.5, &index), kInvalidArgument);  // no lane in this slot
    IParamValueQueue* other = changes.addParameterData(&b, &index);
    ASSERT_NE(other, nullptr);
    // Two points of the earlier chunk still occupy the pool of 4, so this point and the next one
    // fill it.
    EXPECT_EQ(other->addPoint(0, 1.0, &index), kResultOk);
    EXPECT_EQ(other->addPoint(4, 0.0, &index), kResultOk);
    EXPECT_EQ(other->addPoint(8, 0.0, &index), kOutOfMemory);  // the pool holds 4
    EXPECT_EQ(other->addPoint(4, 0.125, &index), kResultOk);   // replacing needs no room
    // The 5 invalid calls are the four bad points of the first chunk and the write to the queue
    // without a lane. The 1 is the point that found the pool full.
    EXPECT_EQ(store->counters().value(), (ParameterCaptureCounters{5, 0, 1}));

    ASSERT_TRUE(store->complete());
    EXPECT_EQ(changes.getParameterCount(), 0);
    std::vector<std::tuple<std::uint64_t, ParamID, double>> order;
    const auto points = store->points();
    ASSERT_TRUE(points);
    for (const CapturedPoint& point : *points) {
        order.emplace_back(point.frame, point.parameter, point.value);
    }
    // Frames are chunk start plus offset: 64 + 4 = 68, 64 + 20 = 84, 96 + 0 = 96 and 96 + 4 = 100.
    // The values are the replaced ones, 0.75 and 0.125.
    EXPECT_EQ(order, (std::vector<std::tuple<std::uint64_t, ParamID, double>>{
                         {68, 10, 0.25}, {84, 10, 0.75}, {96, 20, 1.0}, {100, 20, 0.125}}));
    ASSERT_TRUE(store->reset());
    EXPECT_TRUE(store->points().value().empty());
}

TEST_F(ParameterCapture, APoisonedStoreAnswersNullZeroOrFalse) {
    ASSERT_TRUE(store->open(0, 8));
    const ParamID a = 1;
    int32 index = 0;
    IParamValueQueue* queue = changes.addParameterData(&a, &index);
    ASSERT_NE(queue, nullptr);
    // A stored point makes the zeros and nulls below meaningful: without the poisoning, the count
    // and the queue would be there to read.
    ASSERT_EQ(queue->addPoint(0, 0.5, &index), kResultOk);
    store->poison_state();
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_EQ(changes.getParameterData(0), nullptr);
    EXPECT_EQ(changes.addParameterData(&a, &index), nullptr);
    EXPECT_EQ(queue->getPointCount(), 0);
    EXPECT_EQ(queue->getParameterId(), kNoParamId);
    int32 offset = 0;
    double value = 0.0;
    EXPECT_EQ(queue->getPoint(0, &offset, &value), kResultFalse);
    // Offset and value are valid for this chunk, so the answer comes from the poisoned state and
    // not from the argument check.
    EXPECT_EQ(queue->addPoint(1, 0.5, &index), kResultFalse);
    EXPECT_FALSE(store->open(8, 8));
    EXPECT_FALSE(store->complete());
}

TEST_F(ParameterCapture, AQueueKeptByThePlugInOutlivesItsStore) {
    ASSERT_TRUE(store->open(0, 8));
    const ParamID a = 1;
    int32 index = 0;
    IParamValueQueue* queue = changes.addParameterData(&a, &index);
    ASSERT_NE(queue, nullptr);
    // Stands for a plug-in that holds on to the queue. This reference alone has to keep the queue
    // usable once the fixture has let go of the store.
    queue->addRef();
    store->release();
    // Gives the fixture's destructor a store to release. The changes reference still belongs to
    // the first store and must not be used from here on.
    store = OutputParameterStore::create(1, 1);
    EXPECT_EQ(queue->getParameterId(), 1u);
    // A count of 0 shows that the plug-in's reference was the last one left.
    EXPECT_EQ(queue->release(), 0u);
}

}  // namespace
}  // namespace vst3_host
