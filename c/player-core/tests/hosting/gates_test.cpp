/*
 * Feeds blocks of note and pedal events to a NoteGate and compares the on and off events it emits,
 * written as short text. gate_block works out the events for one chunk from the block and the
 * gate's state, and commit_gate then records that the plug-in has heard them. Without the commit,
 * the next chunk offers them again at offset 0. The tests cover pedal and channel rules, events
 * beyond the chunk, chunks without emission, and the limits on block and gate events.
 */
#include "player/hosting/gates.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace player {
namespace {

BlockEvent on(std::uint64_t offset, std::uint8_t pitch, std::uint8_t channel = 0,
              std::uint8_t velocity = 100) {
    return BlockEvent{offset, channel, kBlockNoteOn, pitch, velocity};
}
BlockEvent off(std::uint64_t offset, std::uint8_t pitch, std::uint8_t channel = 0) {
    return BlockEvent{offset, channel, kBlockNoteOff, pitch, 0};
}
BlockEvent pedal(std::uint64_t offset, bool down) {
    return BlockEvent{offset, 0, kBlockPedal, static_cast<std::uint8_t>(down ? 1 : 0), 0};
}

// Events are pushed in list order. Too many of them set the block's overflow flag instead of
// failing here, which the overflow test below relies on.
InsertEventBlock block_of(const std::vector<BlockEvent>& events) {
    InsertEventBlock block;
    block.present = 1;
    for (const auto& event : events) push_block_event(block, event);
    return block;
}

// "on:60@5" per event, joined by ",".
std::string describe(std::span<const GateEvent> events) {
    std::string text;
    for (const auto& e : events) {
        if (!text.empty()) text += ',';
        // A kind other than kGateNoteOn is written as "off".
        text +=
            fmt::format("{}:{}@{}", e.kind == kGateNoteOn ? "on" : "off", e.pitch, e.sample_offset);
    }
    return text;
}

// Runs chunks of 64 frames, committing each, and describes the last.
std::string run(NoteGate& gate, const std::vector<std::vector<BlockEvent>>& chunks,
                bool emit = true) {
    // Only the final chunk's text is kept, so earlier chunks serve as setup. Describing each chunk
    // comes before its commit.
    std::string last;
    for (const auto& chunk : chunks) {
        last = describe(gate_block(gate, block_of(chunk), 64, emit));
        commit_gate(gate);
    }
    return last;
}

// `last` is the text expected from the final chunk alone. A case with an empty final chunk
// therefore shows what the chunks before it left pending.
struct GateCase {
    const char* name;
    std::vector<std::vector<BlockEvent>> chunks;
    const char* last;
};

TEST(NoteGate, ChunksGiveTheEventsThePlugInHears) {
    // Channels count separately for a key: with 60 down on 0 and 9, releasing it on 0 ends
    // nothing. Channels 15 and 20 share one bit, so a single release on 15 ends the key for both.
    // With 64-frame chunks, on(64, 60) falls outside its chunk; it emits nothing there, and the
    // key starts at 0 in the next one.
    const std::vector<GateCase> cases = {
        {"note on and off at their offsets", {{on(5, 60), off(40, 60)}}, "on:60@5,off:60@40"},
        {"a note-on over a sounding key ends it first",
         {{on(0, 60)}, {on(9, 60)}},
         "off:60@9,on:60@9"},
        {"the pedal holds a released key until it goes up",
         {{pedal(0, true), on(0, 60)}, {off(3, 60)}, {pedal(7, false)}},
         "off:60@7"},
        {"the pedal hold shows nothing while it lasts",
         {{pedal(0, true), on(0, 60), off(3, 60)}},
         "on:60@0"},
        {"an auditioned note (channel 15) is not held by the pedal",
         {{pedal(0, true), on(0, 60, 15), off(3, 60, 15)}},
         "on:60@0,off:60@3"},
        {"channels above 15 share the audition channel's bit",
         {{on(0, 60, 15), on(1, 60, 20), off(2, 60, 15)}},
         "on:60@0,off:60@1,on:60@1,off:60@2"},
        {"another channel keeps the key down",
         {{on(0, 60, 0), on(1, 60, 9), off(2, 60, 0)}},
         "on:60@0,off:60@1,on:60@1"},
        {"events beyond the chunk change state only; the next chunk opens with them",
         {{on(64, 60), on(70, 62)}, {}},
         "on:60@0,on:62@0"},
        {"a note released beyond the chunk ends at the next chunk's start",
         {{on(0, 60), off(80, 60)}, {}},
         "off:60@0"},
        {"a pitch above 127 is ignored", {{on(0, 128), off(1, 200)}}, ""},
        {"any kind above 1 is a pedal",
         {{on(0, 60), BlockEvent{1, 0, 7, 1, 0}, off(2, 60)}, {pedal(9, false)}},
         "off:60@9"},
    };
    for (const auto& c : cases) {
        // Each case gets a new gate, so no held key or pedal leaks into the next case.
        NoteGate gate;
        EXPECT_EQ(run(gate, c.chunks), c.last) << c.name;
    }
}

TEST(NoteGate, VelocityIsTheStoredOneOver127) {
    NoteGate gate;
    const auto events =
        gate_block(gate, block_of({on(0, 60, 0, 127), on(1, 61, 0, 64), off(2, 60)}), 64, true);
    // The count is asserted first because the lines below index up to events[2].
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].velocity, 1.0f);
    EXPECT_EQ(events[1].velocity, 64.0f / 127.0f);
    EXPECT_EQ(events[2].velocity, 0.0f);
    // The note id equals the pitch, so the later note-off can name the same note.
    EXPECT_EQ(events[1].note_id, 61);
    EXPECT_EQ(events[1].reserved, 0);
}

TEST(NoteGate, UncommittedChunksAreOfferedAgain) {
    NoteGate gate;
    // The gate now wants 60 and 64 down, but what it counts as heard is unchanged until
    // commit_gate.
    EXPECT_EQ(describe(gate_block(gate, block_of({on(10, 60), on(20, 64)}), 64, true)),
              "on:60@10,on:64@20");
    // Not committed (the plug-in was busy): the next chunk starts them at 0.
    EXPECT_EQ(describe(gate_block(gate, block_of({}), 64, true)), "on:60@0,on:64@0");
    commit_gate(gate);
    // After the commit, the wanted and heard keys agree, so an empty block emits nothing.
    EXPECT_EQ(describe(gate_block(gate, block_of({}), 64, true)), "");
}

TEST(NoteGate, WithoutEmitHeldKeysEndAtZeroAndEventsOnlyChangeState) {
    NoteGate gate;
    run(gate, {{on(0, 60), on(0, 64)}});
    // Keys 60 and 64 were committed as sounding, so both end at 0 although only 60 is released in
    // this block. The note-on for 67 is remembered without being emitted, which leaves 64 and 67
    // down for the resume below.
    EXPECT_EQ(describe(gate_block(gate, block_of({on(5, 67), off(9, 60)}), 64, false)),
              "off:60@0,off:64@0");
    commit_gate(gate);
    // Resuming: the keys still down start again at 0.
    EXPECT_EQ(describe(gate_block(gate, block_of({}), 64, true)), "on:64@0,on:67@0");
}

TEST(NoteGate, AnOverflowingBlockReleasesEveryKeyAtZero) {
    NoteGate gate;
    run(gate, {{on(0, 60), on(0, 64)}});
    std::vector<BlockEvent> events;
    // The offsets wrap at 64 so that each event lies inside the chunk and only their number causes
    // the overflow.
    for (int i = 0; i < 385; ++i) events.push_back(on(static_cast<std::uint64_t>(i % 64), 70));
    const auto block = block_of(events);
    ASSERT_TRUE(block.overflow);
    EXPECT_EQ(describe(gate_block(gate, block, 64, true)), "off:60@0,off:64@0");
    EXPECT_FALSE(gate.pedal);
    // Key 70 is back to its default state, so none of the 385 note-ons can come back in a later
    // chunk.
    EXPECT_EQ(gate.keys[70], GateKey{});
    commit_gate(gate);
    EXPECT_EQ(describe(gate_block(gate, block_of({}), 64, true)), "");
}

TEST(NoteGate, MoreThan1024GateEventsSetResetAndDropTheRest) {
    NoteGate gate;
    gate.keys[60].velocity = 127;
    // Even turns push an on and odd turns an off. The 1024th event (i = 1023) is an off, and the
    // 1025th (i = 1024) is an on.
    for (int i = 0; i < 1025; ++i) push_gate_event(gate, 60, i % 2 == 0, 0);
    EXPECT_EQ(gate.count, kMaxGateEvents);
    EXPECT_TRUE(gate.reset);
    // The 1025th (an on) was dropped: the working state is the 1024th's.
    EXPECT_FALSE(gate.working[60]);
}

TEST(NoteGate, ResetAfterTheEventsReleasesCommittedKeysOnly) {
    NoteGate gate;
    run(gate, {{on(0, 60)}});
    // The overflow flag is set by hand on a block with one event. Key 62 was never committed, so
    // the plug-in never heard it start and gets no off for it; only 60 does.
    InsertEventBlock block = block_of({on(3, 62)});
    block.overflow = true;
    EXPECT_EQ(describe(gate_block(gate, block, 64, true)), "off:60@0");
}

}  // namespace
}  // namespace player
