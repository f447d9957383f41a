// Segments of a plug-in host's block: pieces of at most 512 frames, the
// position carried across them, the notes reported to a sink with their
// offsets in the segment, auditions by the real-time flag, and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "cursor_fixtures.hpp"
#include "player/stream.hpp"
#include "player/stream/audition.hpp"
#include "stream_fixtures.hpp"

namespace player {
namespace {

using namespace cursor_test;
using namespace stream_test;

constexpr std::uint32_t kRate = 48000;

// At 120 BPM and 48 kHz a tick of 960 per quarter lasts 25 frames.
std::shared_ptr<const Score> short_notes() {
    // In frames the notes start at 0, 600, 1100 and 2500 and end at 300, 1000, 1500 and 3250, so a
    // run of 4000 frames contains every start and end.
    std::vector<ScoreEvent> events = {ev(0, 12, 36, 120), ev(24, 40, 38, 100), ev(44, 60, 42, 90),
                                      ev(100, 130, 36, 110)};
    return std::make_shared<const Score>(make_score(Role::drums, 960, std::move(events)));
}

struct Recorded {
    std::vector<BlockEvent> events;
};

// `context` must point to a Recorded that outlives the render call. Being noexcept, a failed
// push_back here ends the program.
void record(void* context, const BlockEvent& event) noexcept {
    static_cast<Recorded*>(context)->events.push_back(event);
}

struct Output {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<BlockEvent> events;  // offsets from the first frame
};

// Publishing goes through the link alone; the stream is passed through unchanged and takes up the
// instrument and score when it next renders.
RenderStream ready_stream(OutputLink& link, RenderStream stream) {
    publish(link, instrument(Role::drums, kRate), frame(short_notes(), 1));
    return stream;
}

// `total` frames rendered as host segments of `segment` frames, each with the
// position a host gives at its start.
Output render_in_segments(std::size_t total, std::size_t segment, double bpm = 120.0) {
    auto [link, fresh] = new_render_stream(Role::drums, kRate);
    RenderStream stream = ready_stream(link, std::move(fresh));
    Output out{std::vector<float>(total), std::vector<float>(total), {}};
    auto scratch = std::make_unique<InsertEventBlock>();
    for (std::size_t start = 0; start < total; start += segment) {
        // The last segment may be shorter: 4000 frames in segments of 333 leave 4 for the
        // thirteenth.
        const std::size_t n = std::min(segment, total - start);
        // The position follows from the frame count, as a steadily running host would give it:
        // frame 1100 at 120 BPM is 1100 x 120 / 2880000 = 0.04583 quarters, which is tick 44.
        const double quarters = static_cast<double>(start) * bpm / (kRate * 60.0);
        Recorded recorded;
        render_host_segment(
            stream, host(quarters, bpm), true, std::span(out.left).subspan(start, n),
            std::span(out.right).subspan(start, n), *scratch, NoteSink{&record, &recorded});
        for (BlockEvent event : recorded.events) {
            // Adding the segment's start makes offsets comparable between runs cut at different
            // lengths.
            event.offset += start;
            out.events.push_back(event);
        }
    }
    return out;
}

TEST(HostSegment, OneLongSegmentMatchesAHostsSmallBlocks) {
    const Output whole = render_in_segments(4000, 4000);
    // Without events the comparisons below could pass on empty lists.
    ASSERT_FALSE(whole.events.empty());
    // Length 1 puts a host position on every frame, while 1100 is itself cut into pieces of 512,
    // 512 and 76. Samples are compared exactly, with no tolerance.
    for (const std::size_t segment : {1u, 64u, 333u, 512u, 1100u}) {
        const Output cut = render_in_segments(4000, segment);
        EXPECT_EQ(cut.left, whole.left) << segment;
        EXPECT_EQ(cut.right, whole.right) << segment;
        EXPECT_EQ(cut.events, whole.events) << segment;
    }
}

TEST(HostSegment, EventsKeepTheirFrameAcrossPieceBorders) {
    const Output whole = render_in_segments(4000, 4000);
    std::vector<std::uint64_t> on_offsets;
    for (const BlockEvent& event : whole.events) {
        if (event.kind == kBlockNoteOn) on_offsets.push_back(event.offset);
    }
    // Ticks 0, 24, 44 and 100 at 25 frames a tick: 600 and 1100 lie in the
    // second and third pieces.
    EXPECT_EQ(on_offsets, (std::vector<std::uint64_t>{0, 600, 1100, 2500}));
}

TEST(HostSegment, WithoutAValidTempoLaterPiecesCarryNoPosition) {
    // A position that later pieces repeated unchanged would pull the cursor
    // back to it at every piece.
    auto [link, fresh] = new_render_stream(Role::drums, kRate);
    RenderStream stream = ready_stream(link, std::move(fresh));
    std::vector<float> left(1600), right(1600);
    auto scratch = std::make_unique<InsertEventBlock>();
    Recorded recorded;
    // The 1600 frames make pieces of 512, 512, 512 and 64. Were the cursor pulled back to 0 at
    // each, the first note would strike again every time and the one at frame 600 would never be
    // reached.
    render_host_segment(stream, TransportInput{1, 0.0, false, 0.0, true}, true, left, right,
                        *scratch, NoteSink{&record, &recorded});
    std::vector<std::uint64_t> on_offsets;
    for (const BlockEvent& event : recorded.events) {
        if (event.kind == kBlockNoteOn) on_offsets.push_back(event.offset);
    }
    // The fourth note, at frame 2500, lies beyond the segment.
    EXPECT_EQ(on_offsets, (std::vector<std::uint64_t>{0, 600, 1100}));
    EXPECT_EQ(stream.cursor.position, 1600u);
}

TEST(HostSegment, AuditionsSoundInRealTimeAndAreDiscardedOffline) {
    for (const bool realtime : {true, false}) {
        auto [link, fresh] = new_render_stream(Role::drums, kRate);
        RenderStream stream = ready_stream(link, std::move(fresh));
        ASSERT_TRUE(audition_note(link, AuditionEvent{200, 38, 0, 120, 0}));
        std::vector<float> left(1024), right(1024);
        auto scratch = std::make_unique<InsertEventBlock>();
        // The transport is stopped, so the score adds no notes and any sound must come from the
        // audition queued above.
        render_host_segment(stream, stopped(), realtime, left, right, *scratch, NoteSink{});
        const bool sound = std::any_of(left.begin(), left.end(), [](float s) { return s != 0.0f; });
        EXPECT_EQ(sound, realtime);
    }
}

TEST(HostSegment, ResetReleasesHeldNotesToTheSinkAndLocatesAgain) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    Recorded none;
    // Resetting a stream that has not yet received an instrument must be harmless and report
    // nothing.
    reset_render_stream(stream, NoteSink{&record, &none});
    EXPECT_TRUE(none.events.empty()) << "no instrument yet";

    publish(link, instrument(Role::drums, kRate), frame(short_notes(), 1));
    // Twenty frames end well before the first note does at frame 300, so key 36 is still held when
    // the reset comes.
    std::vector<float> left(20), right(20);
    auto scratch = std::make_unique<InsertEventBlock>();
    render_host_segment(stream, playing(), true, left, right, *scratch, NoteSink{});
    ASSERT_TRUE(stream.cursor.hands.keys[36].has_value());

    Recorded released;
    reset_render_stream(stream, NoteSink{&record, &released});
    // The reset has no block of its own to place events in, so the release is reported at offset
    // 0; the cursor is left stopped with the key's slot empty.
    ASSERT_EQ(released.events.size(), 1u);
    EXPECT_EQ(released.events[0].kind, kBlockNoteOff);
    EXPECT_EQ(released.events[0].data1, 36);
    EXPECT_EQ(released.events[0].offset, 0u);
    EXPECT_FALSE(stream.cursor.playing);
    EXPECT_FALSE(stream.cursor.hands.keys[36].has_value());
}

}  // namespace
}  // namespace player
