/*
 * Checks how host notes and routed events become the contents of a VST3 input event list for one
 * chunk of a process call. Notes go through fill_note_events, which clamps offsets to the call,
 * picks those inside the chunk and rebases them to its start; a clock may supply musical
 * positions. The routing fixture then tests check_event_routing, which refuses a call with a
 * message before anything is delivered. The last test joins both halves: notes are filled first,
 * then deliver_routed_events merges the routed ones into the same list, so that order of calls
 * matters.
 */
#include "vst3_host/runtime/eventinput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "conduit_reading.hpp"
#include "vst3/vst3.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::read_events;

// Takes over the reference that create() hands out and gives it back at the end of the scope, also
// when an ASSERT leaves the test early. It must stay a plain local: a copy would release the same
// reference a second time.
template <typename T>
struct Held {
    T* object;
    explicit Held(T* made) : object(made) {}
    ~Held() { object->release(); }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
};

// The fixed values are note id 7, channel 1 and a final 0, which marks a note-on; a 1 there makes
// a note-off.
NoteInput note_on(std::int32_t offset, std::int16_t pitch, float velocity = 0.5f) {
    return NoteInput{offset, velocity, 7, 1, pitch, 0};
}

// A clock that answers a quarter note per 100 frames, or a fixed answer.
struct TestClock final : ProcessClock {
    // While unset, the answer follows from the frame; once set, it replaces the answer for every
    // frame.
    std::optional<double> answer;
    // Frames in the order they were asked for, so a test can see both the clamping and the number
    // of queries.
    std::vector<std::size_t> asked;

    ClockChunk chunk(std::size_t, std::size_t length) noexcept override {
        ClockChunk chunk;
        chunk.frames = length;
        return chunk;
    }
    double quarter_notes_at(std::size_t frame) noexcept override {
        asked.push_back(frame);
        return answer.value_or(static_cast<double>(frame) / 100.0);
    }
};

// The arguments after the notes are the length of the call, then the chunk's first frame and its
// end, which is exclusive. Clamping uses the whole call, not the chunk: offset 138 becomes 127, so
// that note is left out of chunk 0..64 and turns up in chunk 64..128.
TEST(NoteEvents, OffsetsAreClampedToTheCall) {
    Held list(InputEventList::create());
    const NoteInput notes[] = {note_on(-5, 60), note_on(128 + 10, 62), note_on(40, 64)};
    ASSERT_TRUE(fill_note_events(*list, notes, 128, 0, 64));
    auto events = read_events(*list);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sampleOffset, 0);
    EXPECT_EQ(events[0].noteOn.pitch, 60);
    EXPECT_EQ(events[1].sampleOffset, 40);
    // Filling the same list again replaces its contents, so only the late note is left.
    ASSERT_TRUE(fill_note_events(*list, notes, 128, 64, 128));
    events = read_events(*list);
    ASSERT_EQ(events.size(), 1u);
    // Frame n - 1 of the call, offset 63 of the second chunk.
    EXPECT_EQ(events[0].sampleOffset, 63);
    EXPECT_EQ(events[0].noteOn.pitch, 62);
}

TEST(NoteEvents, NoteOnAndNoteOffFields) {
    Held list(InputEventList::create());
    // Field order is offset, velocity, note id, channel, pitch and the on/off mark. The chunk
    // below starts at frame 2, so offset 3 becomes 1 and offset 5 becomes 3.
    const NoteInput notes[] = {
        {3, 127.0f / 127.0f, 11, 2, 127, 0},
        {5, 0.25f, 12, 3, 64, 1},
        {6, std::numeric_limits<float>::quiet_NaN(), 13, 0, 1, 0},
        {7, 1.5f, 14, 0, 2, 1},
        {8, -0.5f, 15, 0, 3, 0},
    };
    ASSERT_TRUE(fill_note_events(*list, notes, 16, 2, 16));
    const auto events = read_events(*list);
    ASSERT_EQ(events.size(), 5u);
    const Event& on = events[0];
    EXPECT_EQ(on.type, Event::kNoteOnEvent);
    EXPECT_EQ(on.busIndex, 0);
    EXPECT_EQ(on.sampleOffset, 1);
    EXPECT_EQ(on.ppqPosition, 0.0);
    // Without a clock an event is flagged live and its quarter note position stays 0.
    EXPECT_EQ(on.flags, Event::kIsLive);
    EXPECT_EQ(on.noteOn.channel, 2);
    EXPECT_EQ(on.noteOn.pitch, 127);
    EXPECT_EQ(on.noteOn.velocity, 1.0f);
    EXPECT_EQ(on.noteOn.tuning, 0.0f);
    EXPECT_EQ(on.noteOn.length, 0);
    EXPECT_EQ(on.noteOn.noteId, 11);
    const Event& off = events[1];
    EXPECT_EQ(off.type, Event::kNoteOffEvent);
    EXPECT_EQ(off.flags, Event::kIsLive);
    EXPECT_EQ(off.sampleOffset, 3);
    EXPECT_EQ(off.noteOff.channel, 3);
    EXPECT_EQ(off.noteOff.pitch, 64);
    EXPECT_EQ(off.noteOff.velocity, 0.25f);
    EXPECT_EQ(off.noteOff.noteId, 12);
    EXPECT_EQ(off.noteOff.tuning, 0.0f);
    // Velocities are clamped to 0..1; NaN becomes 0.
    EXPECT_EQ(events[2].noteOn.velocity, 0.0f);
    EXPECT_EQ(events[3].noteOff.velocity, 1.0f);
    EXPECT_EQ(events[4].noteOn.velocity, 0.0f);
}

TEST(NoteEvents, AFullListDropsTheRestOfTheChunk) {
    Held list(InputEventList::create());
    std::vector<NoteInput> notes;
    for (int i = 0; i < 300; ++i) {
        notes.push_back(note_on(i % 64, static_cast<std::int16_t>(i % 128)));
    }
    // Overflow is no failure: the call still succeeds and keeps the first 256 notes in the order
    // given, so the last one kept is number 255.
    ASSERT_TRUE(fill_note_events(*list, notes, 64, 0, 64));
    const auto events = read_events(*list);
    ASSERT_EQ(events.size(), 256u);
    EXPECT_EQ(events.back().noteOn.pitch, 255 % 128);
    // The next chunk starts from an empty list.
    ASSERT_TRUE(fill_note_events(*list, notes, 64, 63, 64));
    // The chunk holds frame 63 alone, which notes 63, 127, 191 and 255 share.
    EXPECT_EQ(list->getEventCount(), 4);
}

// The clock is asked with the clamped frame of the call: 250 becomes 199 and gives 1.99, and -3
// becomes 0. The events keep the order of the notes, since filling does not sort them by offset.
TEST(NoteEvents, AClockGivesQuarterNotePositionsAndNoLiveFlag) {
    Held list(InputEventList::create());
    TestClock clock;
    const NoteInput notes[] = {note_on(50, 60), note_on(-3, 61), note_on(250, 62)};
    ASSERT_TRUE(fill_note_events(*list, notes, 200, 0, 200, &clock));
    const auto events = read_events(*list);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].ppqPosition, 0.5);
    EXPECT_EQ(events[0].flags, 0);
    EXPECT_EQ(events[1].ppqPosition, 0.0);
    EXPECT_EQ(events[2].ppqPosition, 1.99);
    EXPECT_EQ(clock.asked, (std::vector<std::size_t>{50, 0, 199}));

    // Only the note clamped to frame 199 lies in chunk 100..200, so the error names that frame,
    // counted from the start of the call.
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        clock.answer = bad;
        const auto result = fill_note_events(*list, notes, 200, 100, 200, &clock);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().to_string(),
                  "invalid VST3 process clock position at block offset 199");
    }
}

// ---- routing -------------------------------------------------------------------

struct Routing : ::testing::Test {
    // The numbers are the channel count and the bus index. An index need not match the place in
    // this list: the second entry is bus 3.
    std::vector<EventBusEntry> buses = {{"notes", 2, 0, true}, {"keys", 16, 3, false}};
    // A passing state: processing, with the buses listed under layout counter 4, which is also the
    // current one. Each test breaks one fact at a time.
    RoutingFacts facts{true, 4, 4u, buses, 48000.0};
    RoutedCall call;

    // Turns the result into text, so a test can compare success and each refusal in the same way.
    std::string failure(std::size_t capacity = kInputEventCapacity) {
        const auto result = check_event_routing(facts, call, capacity);
        return result ? std::string("ok") : result.error().to_string();
    }
};

// The frame counts from the start of the destination block; the event's own sampleOffset is left
// for delivery to fill in.
RoutedEvent routed_note(std::int32_t bus, std::int16_t channel, std::uint64_t frame) {
    RoutedEvent routed;
    routed.event.type = Event::kNoteOnEvent;
    routed.event.busIndex = bus;
    routed.event.noteOn.channel = channel;
    routed.frame = frame;
    return routed;
}

TEST_F(Routing, BusesMustBeListedUnderTheCurrentLayoutWhileProcessing) {
    call.frames = 64;
    EXPECT_EQ(failure(), "ok");
    facts.processing = false;
    EXPECT_EQ(failure(), "the VST3 event inputs need preparation");
    facts.processing = true;
    // The layout has moved on to 5 while the bus list still dates from 4, so the list counts as
    // stale.
    facts.io_layout_counter = 5;
    EXPECT_EQ(failure(), "the VST3 event inputs need preparation");
    facts.io_layout_counter = 4;
    facts.buses_listed_under.reset();
    EXPECT_EQ(failure(), "the VST3 event inputs need preparation");
}

TEST_F(Routing, TheSourceMustMatchRateAndFrames) {
    call.frames = 64;
    call.source = RoutingSource{44100.0, 64};
    EXPECT_EQ(failure(),
              "VST3 event routing needs matching rates, but the source is 44100 Hz and the "
              "destination is 48000 Hz");
    // The rates agree here, so the frame count is what gets refused.
    call.source = RoutingSource{48000.0, 63};
    EXPECT_EQ(failure(),
              "VST3 event routing expected 64 frames for the destination block, found 63");
    call.source = RoutingSource{48000.0, 64};
    EXPECT_EQ(failure(), "ok");
}

TEST_F(Routing, TheListMustHoldNotesAndRoutedEvents) {
    call.frames = 64;
    const std::vector<NoteInput> notes(3, note_on(0, 60));
    const std::vector<RoutedEvent> routed(2, routed_note(3, 0, 1));
    call.notes = notes;
    call.routed = routed;
    // Three notes and two routed events share one capacity: 5 just fits and 4 is one short. A
    // capacity of 2 cannot even take the notes.
    EXPECT_EQ(failure(5), "ok");
    EXPECT_EQ(failure(4), "VST3 event input exceeds its prepared storage");
    EXPECT_EQ(failure(2), "VST3 event input exceeds its prepared storage");
}

TEST_F(Routing, EveryEventMustAddressASelectedBusAndChannel) {
    call.frames = 64;
    // Bus 0 has two channels, 0 and 1, so channel 2 is refused. The message gives offset 0 because
    // -4 is clamped first.
    const NoteInput high_channel[] = {NoteInput{-4, 0.5f, 1, 2, 60, 0}};
    call.notes = high_channel;
    EXPECT_EQ(failure(), "invalid VST3 event for input bus 0 at block offset 0");
    call.notes = {};

    // Bus 1 is refused although the list has two entries, because the lookup goes by bus index.
    const RoutedEvent unselected[] = {routed_note(1, 0, 9)};
    call.routed = unselected;
    EXPECT_EQ(failure(), "invalid VST3 event for input bus 1 at block offset 9");
    // Channel 15 is the last of the 16 on bus 3; the event on channel 16 is the one reported.
    const RoutedEvent channel16[] = {routed_note(3, 15, 2), routed_note(3, 16, 12)};
    call.routed = channel16;
    EXPECT_EQ(failure(), "invalid VST3 event for input bus 3 at block offset 12");
    // Events at or after the end of the call are not checked.
    const RoutedEvent after_end[] = {routed_note(1, 0, 64)};
    call.routed = after_end;
    EXPECT_EQ(failure(), "ok");
    call.routed = {};

    // Controllers follow the same rule: bus 3, channel 15 passes, and bus 0, channel 2 is refused
    // at offset 6.
    const ControllerEvent controllers[] = {{5, 0.5, std::uint16_t{7}, 3, 15},
                                           {6, 0.5, std::uint16_t{7}, 0, 2}};
    call.controllers = controllers;
    EXPECT_EQ(failure(), "invalid VST3 event for input bus 0 at block offset 6");

    // Notes use bus 0: a selection without it refuses every note.
    buses.erase(buses.begin());
    // The facts are set again after the erase so that they describe the shortened list.
    facts.selected_buses = buses;
    call.controllers = {};
    const NoteInput note[] = {note_on(5, 60)};
    call.notes = note;
    EXPECT_EQ(failure(), "invalid VST3 event for input bus 0 at block offset 5");
}

TEST(RoutedDelivery, EventsOfTheChunkAreOrderedByOffsetAfterTheNotes) {
    Held list(InputEventList::create());
    const NoteInput notes[] = {note_on(70, 60), note_on(66, 61)};
    ASSERT_TRUE(fill_note_events(*list, notes, 128, 64, 128));
    // Only frames 70 and 64 lie in chunk 64..128; 10 is before it and 128 is its exclusive end.
    const RoutedEvent routed[] = {routed_note(0, 0, 70), routed_note(0, 1, 10),
                                  routed_note(0, 1, 64), routed_note(0, 1, 128)};
    ASSERT_TRUE(deliver_routed_events(*list, routed, 64, 128));
    std::vector<std::pair<std::int32_t, std::int16_t>> order;
    for (const Event& event : read_events(*list)) {
        // Packs channel and pitch into one number: note 61 on channel 1 gives 161, while a routed
        // event, whose pitch is left at 0, gives 0 or 100.
        order.emplace_back(event.sampleOffset, event.noteOn.pitch + 100 * event.noteOn.channel);
    }
    // Routed note (0, 1) at frame 64; note 61 at 2; note 60 then the routed
    // event at 6 (ties in the order added).
    EXPECT_EQ(order, (std::vector<std::pair<std::int32_t, std::int16_t>>{
                         {0, 100}, {2, 161}, {6, 160}, {6, 0}}));
}

}  // namespace
}  // namespace vst3_host
