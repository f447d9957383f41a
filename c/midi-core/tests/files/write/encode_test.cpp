/*
 * Tests the writer at two levels: whole files compared with bytes written out by hand, and event
 * lists taken straight from the track builders. Most byte tests start from one small drums export,
 * change a field or two and compare the part chunk, whose position follows from the fixed sizes of
 * the header and the conductor. The order of events is also compared with a plain stable sort over
 * random tracks. A table of edits covers both sides of the bounds and which error wins when
 * several apply.
 */
#include "midi/files/write/encode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/mix.hpp"

namespace {

using midi::MessageKind;
using midi::MidiControl;
using midi::MidiExport;
using midi::MidiExportError;
using midi::MidiNote;
using midi::MidiTrack;

using Bytes = std::vector<std::uint8_t>;

// Byte vectors are compared as text, so a failed comparison prints both sides as readable hex
// pairs.
std::string hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 120 BPM, division 960, 16 beats, one drums track named "Drums".
MidiExport drums_export(std::vector<MidiNote> notes) {
    MidiExport e;
    // The length is 16 beats of 960 ticks. Expected end-of-track deltas in the tests below are
    // counted back from 15360, so changing it changes their bytes.
    e.header = {15'360, 500'000, 960};
    e.tracks.push_back({"Drums", std::move(notes), std::nullopt, 9});
    return e;
}

Bytes encode_ok(const MidiExport& e) {
    auto bytes = midi::encode_midi_export(e);
    // The error is read only when the expectation fails, as the streamed part is not evaluated
    // otherwise. The failure does not stop the test; the caller then gets an empty vector.
    EXPECT_TRUE(bytes.has_value()) << bytes.error().to_string();
    return bytes.value_or(Bytes{});
}

// The bytes of the part chunk after the header and the conductor chunk.
Bytes part_events(const Bytes& file, std::size_t conductor_body = 0x15) {
    // Skips the 14-byte header, the conductor's 8-byte chunk head and body, and the part's own
    // chunk head: 14 + 8 + 21 + 8 = 51. The default body size holds while the conductor's end
    // delta takes two bytes, that is for lengths from 128 to 16383. With several parts, the result
    // would run on into the later chunks.
    const std::size_t start = 14 + 8 + conductor_body + 8;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

// Fits exports with one track at 960 ticks per quarter only, since both the chunk count and the
// division are part of it.
const Bytes kHeader = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00,
                       0x06, 0x00, 0x01, 0x00, 0x02, 0x03, 0xC0};
// Depends on the tempo and length set in drums_export. The body is 21 bytes: 9 for the name event,
// 7 for the tempo and 5 for the end of track, whose delta of 15360 is written as F8 00.
const Bytes kConductor = {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x15, 0x00, 0xFF,
                          0x03, 0x05, 0x54, 0x65, 0x6D, 0x70, 0x6F, 0x00, 0xFF, 0x51,
                          0x03, 0x07, 0xA1, 0x20, 0xF8, 0x00, 0xFF, 0x2F, 0x00};
const Bytes kDrumsName = {0x00, 0xFF, 0x03, 0x05, 0x44, 0x72, 0x75, 0x6D, 0x73};

// The one test that compares a complete file, so it also covers the header, the conductor and the
// part's chunk head. The note off comes 480 ticks after the note on (83 60), and the end 14880
// ticks after that (F4 20). The part body is 9 + 4 + 5 + 5 = 23 bytes, or 0x17.
TEST(MidiWriter, WorkedExampleByteForByte) {
    const Bytes file = encode_ok(drums_export({{0, 480, 36, 100}}));
    const Bytes expected = concat(
        {kHeader,
         kConductor,
         {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x17},
         kDrumsName,
         {0x00, 0x99, 0x24, 0x64, 0x83, 0x60, 0x89, 0x24, 0x00, 0xF4, 0x20, 0xFF, 0x2F, 0x00}});
    EXPECT_EQ(hex(file), hex(expected));
}

TEST(MidiWriter, RunningStatusOmitsRepeatedStatusOnly) {
    // A second note on at tick 0 follows the first without its status byte;
    // the two note offs share 0x89 the same way.
    const Bytes file = encode_ok(drums_export({{0, 480, 36, 100}, {0, 480, 38, 100}}));
    // Key 38 appears as 00 26 64, a delta and two data bytes. The status byte returns at tick 480
    // only because the message type changes from note on to note off.
    const Bytes expected =
        concat({kDrumsName, {0x00, 0x99, 0x24, 0x64, 0x00, 0x26, 0x64, 0x83, 0x60, 0x89,
                             0x24, 0x00, 0x00, 0x26, 0x00, 0xF4, 0x20, 0xFF, 0x2F, 0x00}});
    EXPECT_EQ(hex(part_events(file)), hex(expected));
    // Index 50 is the last byte of the part's length field. Comparing that one byte is enough, as
    // the body is shorter than 256 bytes.
    EXPECT_EQ(file[14 + 8 + 0x15 + 7], expected.size());  // chunk length
}

TEST(MidiWriter, SameTickOrderIsNoteOffControllerNoteOn) {
    // Key 36 ends where it starts again, with a pedal change on that tick:
    // off, controller, on, so the second note sounds.
    MidiExport e = drums_export({{480, 960, 36, 90}, {0, 480, 36, 100}});
    // The notes are passed with the later one first, so both the note ons and the note offs reach
    // the builder out of order and have to be sorted. Channel 0 leaves the low half of each status
    // byte at zero.
    e.tracks[0].channel = 0;
    e.tracks[0].program = 33;
    e.controls.push_back({0, 480, 64, 127});
    const Bytes expected = {0x00, 0xFF, 0x03, 0x05, 0x44, 0x72, 0x75, 0x6D, 0x73,  // name
                            0x00, 0xC0, 0x21,                                      // program change
                            0x00, 0x90, 0x24, 0x64,                                // on 36 at 0
                            0x83, 0x60, 0x80, 0x24, 0x00,                          // off 36 at 480
                            0x00, 0xB0, 0x40, 0x7F,         // pedal down at 480
                            0x00, 0x90, 0x24, 0x5A,         // on 36 at 480
                            0x83, 0x60, 0x80, 0x24, 0x00,   // off 36 at 960
                            0xF0, 0x40, 0xFF, 0x2F, 0x00};  // end at 15360
    EXPECT_EQ(hex(part_events(encode_ok(e))), hex(expected));
}

// The shorter note lies inside the longer one on the same key. Its note off at 720 comes before
// the other at 960, although the notes were passed the other way round, and neither note is cut or
// merged. The deltas are 480, 240 and 240, then 14400 to the end.
TEST(MidiWriter, OverlappingNotesOfOneKeyAreWrittenUnchanged) {
    const Bytes events =
        part_events(encode_ok(drums_export({{0, 960, 36, 100}, {480, 720, 36, 80}})));
    const Bytes expected =
        concat({kDrumsName, {0x00, 0x99, 0x24, 0x64, 0x83, 0x60, 0x24, 0x50, 0x81, 0x70, 0x89,
                             0x24, 0x00, 0x81, 0x70, 0x24, 0x00, 0xF0, 0x40, 0xFF, 0x2F, 0x00}});
    EXPECT_EQ(hex(events), hex(expected));
}

// The program change is at tick 0, so the end of track carries the whole length of 15360 as its
// delta. Program 27 is 0x1B, and channel 1 turns the status into C1.
TEST(MidiWriter, TrackWithoutEventsStillHasNameProgramAndEnd) {
    MidiExport e = drums_export({});
    e.tracks[0].program = 27;
    e.tracks[0].channel = 1;
    const Bytes expected = concat({kDrumsName, {0x00, 0xC1, 0x1B, 0xF8, 0x00, 0xFF, 0x2F, 0x00}});
    EXPECT_EQ(hex(part_events(encode_ok(e))), hex(expected));
}

TEST(MidiWriter, ControlsGoToTheirTrackInInputOrder) {
    MidiExport e = drums_export({});
    e.tracks.push_back({"B", {}, std::nullopt, 3});
    // Two controls for track 1 share tick 10 and surround one for track 0. The values 127 and then
    // 0 show whether the input order survives both the split by track and the sort.
    e.controls = {{1, 10, 64, 127}, {0, 5, 120, 0}, {1, 10, 64, 0}};
    const auto conductor = midi::build_conductor_track(e.header);
    ASSERT_EQ(conductor.size(), 3u);
    // build_part_track does not look at the track number of a control, so the test picks out those
    // of track 1 by hand, as encode_midi_export does for itself.
    const std::vector<MidiControl> second = {e.controls[0], e.controls[2]};
    const auto events = midi::build_part_track(e.header, e.tracks[1], second);
    // Name, two controller changes and the end of track; there is no program, and the length is
    // too short for a filler.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].delta, 10u);
    EXPECT_EQ(events[1].message.data2, 127);
    EXPECT_EQ(events[2].delta, 0u);
    EXPECT_EQ(events[2].message.data2, 0);
    EXPECT_EQ(events[2].message.channel, 3);

    const Bytes file = encode_ok(e);
    // Track 1 chunk: name "B", two controller changes with running status, end.
    const Bytes tail = {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x11, 0x00,
                        0xFF, 0x03, 0x01, 0x42, 0x0A, 0xB3, 0x40, 0x7F, 0x00,
                        0x40, 0x00, 0xF7, 0x76, 0xFF, 0x2F, 0x00};
    ASSERT_GE(file.size(), tail.size());
    // The last track's chunk ends the file, so it can be compared from the back without working
    // out where it starts. Its body is 5 + 4 + 3 + 5 = 17 bytes, and the end delta of 15350 is
    // written as F7 76.
    EXPECT_EQ(hex(Bytes(file.end() - static_cast<std::ptrdiff_t>(tail.size()), file.end())),
              hex(tail));
}

TEST(MidiWriter, LongGapsAreBridgedWithEmptyTextEvents) {
    midi::TrackEvents events;
    // Twice the largest delta plus 5 must give two fillers and leave 5. Starting at tick 7 shows
    // that the gap is measured from the previous tick and not from zero.
    const std::uint64_t big = 2ULL * midi::kMaxDelta + 5;
    // A default message is an end of track, so it can be told apart from the text fillers without
    // setting anything.
    midi::MidiMessage eot;
    midi::push_with_delta(events, 7, 7 + big, eot);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].delta, midi::kMaxDelta);
    EXPECT_EQ(events[0].message.kind, MessageKind::Text);
    EXPECT_EQ(events[1].delta, midi::kMaxDelta);
    EXPECT_EQ(events[2].delta, 5u);
    EXPECT_EQ(events[2].message.kind, MessageKind::EndOfTrack);

    // In a file: the conductor's end at length 2^28 needs one filler; the
    // biggest delta is written as FF FF FF 7F.
    MidiExport e = drums_export({});
    // This is the shortest length that needs a filler: one of kMaxDelta, then a delta of 1 for the
    // end of track.
    e.header.length_ticks = std::uint64_t{midi::kMaxDelta} + 1;
    const Bytes file = encode_ok(e);
    const Bytes conductor_tail = {0x00, 0x00, 0x00, 0x1B, 0xFF, 0xFF, 0xFF, 0x7F,
                                  0xFF, 0x01, 0x00, 0x01, 0xFF, 0x2F, 0x00};
    ASSERT_GE(file.size(), 14u + 8 + 27);
    const Bytes got(file.begin() + 14 + 4, file.begin() + 14 + 8);
    // Offset 16 skips the name event (9 bytes) and the tempo event (7). What remains is the filler
    // with 4 + 3 bytes and the end of track with 1 + 3, so the body is 27 bytes, or 0x1B.
    const Bytes tail(file.begin() + 14 + 8 + 16, file.begin() + 14 + 8 + 27);
    EXPECT_EQ(hex(concat({got, tail})), hex(conductor_tail));
}

// The order by its definition: note on and off per note, then the controls,
// sorted stably by (tick, rank).
std::vector<std::pair<std::uint64_t, midi::MidiMessage>> reference_order(
    const MidiTrack& track, const std::vector<MidiControl>& controls) {
    // Carries the finished message beside its sort keys, so the result can be compared with the
    // builder's messages as a whole.
    struct Timed {
        std::uint64_t tick;
        int rank;
        midi::MidiMessage message;
    };
    std::vector<Timed> timed;
    const auto msg = [&](MessageKind kind, std::uint8_t a, std::uint8_t b) {
        midi::MidiMessage m;
        m.kind = kind;
        m.channel = track.channel;
        m.data1 = a;
        m.data2 = b;
        return m;
    };
    for (const MidiNote& n : track.notes) {
        timed.push_back({n.start_tick, 2, msg(MessageKind::NoteOn, n.key, n.velocity)});
        timed.push_back({n.end_tick, 0, msg(MessageKind::NoteOff, n.key, 0)});
    }
    for (const MidiControl& c : controls) {
        timed.push_back({c.tick, 1, msg(MessageKind::Controller, c.controller, c.value)});
    }
    // Events equal in both tick and rank keep the order in which they were pushed: note order for
    // note ons and note offs, input order for controls. The three-run merge has to arrive at the
    // same order.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
    });
    std::vector<std::pair<std::uint64_t, midi::MidiMessage>> out;
    for (const Timed& t : timed) out.emplace_back(t.tick, t.message);
    return out;
}

TEST(MidiWriter, PartTrackOrderMatchesStableSortByTickAndRank) {
    // Dense random notes and controls on a small grid, so that ticks collide
    // across and within the note ons, note offs and controls.
    std::uint64_t state = 7;
    // The state starts from a constant and is carried on through all rounds, so each round draws a
    // different track. Results lie from 0 to bound - 1.
    const auto next = [&](std::uint64_t bound) {
        state += base::kGolden;
        return base::mix(state) % bound;
    };
    for (int round = 0; round < 50; ++round) {
        MidiTrack track{"T", {}, std::nullopt, 4};
        const std::uint64_t count = next(200);
        for (std::uint64_t i = 0; i < count; ++i) {
            // Starts lie from 0 to 39 and notes last 1 to 8 ticks, so the latest end is 47. That
            // stays within the length of 48 used below, which matters because build_part_track is
            // called here without the bounds check.
            const std::uint64_t start = next(40);
            track.notes.push_back({start, start + 1 + next(8), static_cast<std::uint8_t>(next(4)),
                                   static_cast<std::uint8_t>(1 + next(127))});
        }
        std::vector<MidiControl> controls;
        const std::uint64_t control_count = next(30);
        for (std::uint64_t i = 0; i < control_count; ++i) {
            // Control ticks lie from 0 to 47, the same range as the notes, so they collide with
            // note ons and note offs alike.
            controls.push_back({0, next(48), 64, static_cast<std::uint8_t>(next(128))});
        }
        const midi::MidiHeader header{48, 500'000, 960};
        const midi::TrackEvents events = midi::build_part_track(header, track, controls);
        const auto expected = reference_order(track, controls);
        // The two extra events are the track name and the end of track. No program is set, and 48
        // ticks never need a filler, so event i + 1 pairs with expected entry i. The assertion
        // guards the indexing in the loop below.
        ASSERT_EQ(events.size(), expected.size() + 2) << "round " << round;
        std::uint64_t tick = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Adding up the deltas recovers the absolute tick, which checks the delta times
            // together with the order.
            tick += events[i + 1].delta;
            EXPECT_EQ(tick, expected[i].first) << "round " << round << " event " << i;
            EXPECT_EQ(events[i + 1].message, expected[i].second)
                << "round " << round << " event " << i;
        }
        // The last delta must close the gap to the track's length exactly.
        EXPECT_EQ(tick + events.back().delta, 48u);
    }
}

// One row of the bounds test: an edit made to a fresh, valid export and the full error text
// expected afterwards.
struct CheckCase {
    const char* what;
    std::function<void(MidiExport&)> edit;
    const char* error;  // nullptr: passes
};

// The texts are spelled out in full instead of being built with invalid_reason_text, so a change
// of wording in the writer makes a test fail.
constexpr const char* kBounds = "SMF export exceeds its supported size bounds";
constexpr const char* kTempo = "invalid SMF export: tempo or PPQ outside SMF bounds";
constexpr const char* kChannel = "invalid SMF export: channel or program outside MIDI bounds";
constexpr const char* kNote = "invalid SMF export: invalid note pitch, velocity or tick interval";
constexpr const char* kControl =
    "invalid SMF export: invalid control track, tick, controller or value";

// Many limits appear as a pair, the last accepted value and the first refused one. The rows with
// "before" in their label break two rules at once and pin down which error is reported.
TEST(MidiWriter, ChecksEveryBoundBeforeWriting) {
    const std::vector<CheckCase> cases = {
        {"ppq 0", [](MidiExport& e) { e.header.ticks_per_quarter = 0; }, kTempo},
        {"ppq negative", [](MidiExport& e) { e.header.ticks_per_quarter = -960; }, kTempo},
        {"ppq 32767", [](MidiExport& e) { e.header.ticks_per_quarter = 32'767; }, nullptr},
        {"tempo 0", [](MidiExport& e) { e.header.tempo = 0; }, kTempo},
        {"tempo 2^24", [](MidiExport& e) { e.header.tempo = 16'777'216; }, kTempo},
        {"tempo 2^24-1", [](MidiExport& e) { e.header.tempo = 16'777'215; }, nullptr},
        {"tempo before tracks",
         [](MidiExport& e) {
             e.header.tempo = 0;
             e.tracks.clear();
         },
         kTempo},
        {"no tracks", [](MidiExport& e) { e.tracks.clear(); }, kBounds},
        {"128 tracks", [](MidiExport& e) { e.tracks.resize(128); }, nullptr},
        {"129 tracks", [](MidiExport& e) { e.tracks.resize(129); }, kBounds},
        {"length 2^32", [](MidiExport& e) { e.header.length_ticks = midi::kMaxLengthTicks + 1; },
         kBounds},
        {"length 2^32-1", [](MidiExport& e) { e.header.length_ticks = midi::kMaxLengthTicks; },
         nullptr},
        {"262145 controls",
         [](MidiExport& e) {
             // One more than kMaxControls; each control is valid by itself, so only the count can
             // fail.
             e.controls.assign(262'145, MidiControl{0, 0, 64, 0});
         },
         kBounds},
        {"name 1024", [](MidiExport& e) { e.tracks[0].name.assign(1024, 'x'); }, nullptr},
        {"name 1025", [](MidiExport& e) { e.tracks[0].name.assign(1025, 'x'); }, kBounds},
        {"262144 notes",
         [](MidiExport& e) {
             // 200000 + 62144 is exactly kMaxNotes. The limit applies to the sum, and the next row
             // adds a single note to the second track to go over it.
             e.tracks[0].notes.assign(200'000, MidiNote{0, 1, 36, 1});
             e.tracks.push_back({"", std::vector<MidiNote>(62'144, MidiNote{0, 1, 36, 1}), {}, 0});
         },
         nullptr},
        {"262145 notes over two tracks",
         [](MidiExport& e) {
             e.tracks[0].notes.assign(200'000, MidiNote{0, 1, 36, 1});
             e.tracks.push_back({"", std::vector<MidiNote>(62'145, MidiNote{0, 1, 36, 1}), {}, 0});
         },
         kBounds},
        {"channel 16", [](MidiExport& e) { e.tracks[0].channel = 16; }, kChannel},
        {"program 128", [](MidiExport& e) { e.tracks[0].program = 128; }, kChannel},
        {"program 127", [](MidiExport& e) { e.tracks[0].program = 127; }, nullptr},
        {"size bound before channel",
         [](MidiExport& e) {
             // Both faults are in the same track, and its sizes are tested before its channel.
             e.tracks[0].channel = 16;
             e.tracks[0].name.assign(1025, 'x');
         },
         kBounds},
        {"note ends at length",
         [](MidiExport& e) {
             e.tracks[0].notes = {{0, 15'360, 36, 100}};
         },
         nullptr},
        {"note ends after length",
         [](MidiExport& e) {
             e.tracks[0].notes = {{0, 15'361, 36, 100}};
         },
         kNote},
        {"note start equals end",
         [](MidiExport& e) {
             // A note without duration is refused, as the start must lie strictly before the end.
             e.tracks[0].notes = {{480, 480, 36, 100}};
         },
         kNote},
        {"note velocity 0",
         [](MidiExport& e) {
             e.tracks[0].notes = {{0, 1, 36, 0}};
         },
         kNote},
        {"note velocity 128",
         [](MidiExport& e) {
             e.tracks[0].notes = {{0, 1, 36, 128}};
         },
         kNote},
        {"note key 128",
         [](MidiExport& e) {
             e.tracks[0].notes = {{0, 1, 128, 1}};
         },
         kNote},
        {"control at length",
         [](MidiExport& e) {
             // Unlike a note, which must start before the length to have an end, a control may sit
             // on the final tick.
             e.controls = {{0, 15'360, 64, 127}};
         },
         nullptr},
        {"control after length",
         [](MidiExport& e) {
             e.controls = {{0, 15'361, 64, 127}};
         },
         kControl},
        {"control track = track count",
         [](MidiExport& e) {
             // The export has one track, so index 1 is the first one out of range.
             e.controls = {{1, 0, 64, 127}};
         },
         kControl},
        {"controller 128",
         [](MidiExport& e) {
             e.controls = {{0, 0, 128, 0}};
         },
         kControl},
        {"control value 128",
         [](MidiExport& e) {
             e.controls = {{0, 0, 64, 128}};
         },
         kControl},
        {"length before channel",
         [](MidiExport& e) {
             e.header.length_ticks = midi::kMaxLengthTicks + 1;
             e.tracks[0].channel = 16;
         },
         kBounds},
        {"channel before notes",
         [](MidiExport& e) {
             e.tracks[0].channel = 16;
             e.tracks[0].notes = {{0, 0, 36, 100}};
         },
         kChannel},
        {"an earlier track's note before a later track's name",
         [](MidiExport& e) {
             // Tracks are checked completely one after the other, so the note in track 0 is found
             // before the name of track 1 is measured.
             e.tracks[0].notes = {{0, 1, 36, 0}};
             e.tracks.push_back({std::string(1025, 'x'), {}, std::nullopt, 0});
         },
         kNote},
        {"notes before controls",
         [](MidiExport& e) {
             // The control names a track that does not exist, but controls are looked at only
             // after all tracks have passed.
             e.controls = {{5, 0, 64, 0}};
             e.tracks[0].notes = {{0, 0, 36, 100}};
         },
         kNote},
    };
    for (const CheckCase& c : cases) {
        MidiExport e = drums_export({{0, 480, 36, 100}});
        c.edit(e);
        const auto checked = midi::check_midi_export(e);
        // Encoding runs on the same export to show that it refuses exactly what the check refuses.
        const auto bytes = midi::encode_midi_export(e);
        if (c.error == nullptr) {
            EXPECT_TRUE(checked.has_value()) << c.what << ": " << checked.error().to_string();
            EXPECT_TRUE(bytes.has_value()) << c.what;
        } else {
            // An assertion and not an expectation, because the next line reads the error, which
            // exists only on failure. It ends the whole test, so later rows are not run.
            ASSERT_FALSE(checked.has_value()) << c.what;
            EXPECT_EQ(checked.error().to_string(), c.error) << c.what;
            ASSERT_FALSE(bytes.has_value()) << c.what;
            // Compares kind, reason and encoder text, so encoding must pass the check's error on
            // unchanged.
            EXPECT_EQ(bytes.error(), checked.error()) << c.what;
        }
    }
}

TEST(MidiWriter, ErrorTexts) {
    EXPECT_EQ(MidiExportError::encoding_failed("x").to_string(), "SMF encoding failed: x");
    EXPECT_EQ(MidiExportError::size_bounds().to_string(), kBounds);
    EXPECT_EQ(MidiExportError::invalid(midi::InvalidReason::Control).to_string(), kControl);
}

TEST(MidiWriter, OutputIsDeterministicAcrossTracks) {
    MidiExport e = drums_export({{0, 480, 36, 100}, {240, 960, 42, 60}});
    for (int i = 0; i < 6; ++i) {
        // Six parts on channels 1 to 6, each with its own name and key, join the drums on channel
        // 9.
        e.tracks.push_back({"G " + std::to_string(i + 1),
                            {{0, 100, static_cast<std::uint8_t>(40 + i), 90}},
                            27,
                            static_cast<std::uint8_t>(1 + i)});
    }
    const Bytes a = encode_ok(e);
    const Bytes b = encode_ok(e);
    EXPECT_EQ(a, b);
    // Byte 11 is the low byte of the header's chunk count, which follows the 4-byte tag, the
    // 4-byte length and the 2-byte format.
    EXPECT_EQ(a[11], 8);  // seven part chunks and the conductor
}

}  // namespace
