/*
 * Covers short preview notes from request to sound. A note is checked against its role's ranges,
 * packed into a six-byte ring entry, popped by the render side, given a voice slot and mixed over
 * audio already in the buffers. Slot rules are tested on engines that make no sound, by looking at
 * the slots and the reported block events; timing, mixing and silencing need the real kit. A
 * horizon counts the frames the audition engine still has to render, and discarding clears queue,
 * slots and horizon together.
 */
#include "player/stream/audition.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cursor_fixtures.hpp"
#include "stream_fixtures.hpp"

namespace player {
namespace {

using cursor_test::off;
using cursor_test::on;

// At this rate one millisecond is 48 frames, which gives the frame counts expected below.
constexpr std::uint32_t kRate = 48000;

// The arguments run pitch, duration, velocity, string, unlike the order of the event's own fields.
AuditionEvent note(std::uint8_t pitch, std::uint16_t ms = 100, std::uint8_t velocity = 100,
                   std::uint8_t string = 0) {
    return AuditionEvent{ms, pitch, string, velocity, 0};
}

// Voices whose engine makes no sound: the slot rules of any role.
AuditionVoices silent_voices(Role role) {
    AuditionVoices voices;
    voices.engine = hosted_instrument_engine(role, kRate);
    return voices;
}

AuditionVoices kit_voices() {
    auto voices = build_audition_voices(Role::drums, kRate, Sound{});
    if (!voices) ADD_FAILURE() << voices.error().to_string();
    return std::move(*voices);
}

// Copies the events out, so the result stays valid after the block is gone.
std::vector<BlockEvent> stored(const InsertEventBlock& block) {
    return {block.stored().begin(), block.stored().end()};
}

// Lists occupied slots in ascending order, so tests can compare against a literal list.
std::vector<std::size_t> sounding_slots(const AuditionVoices& voices) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < kAuditionSlots; ++i) {
        if (voices.slots[i].sounding) out.push_back(i);
    }
    return out;
}

// 2500 is 0x09C4, so the low byte C4 comes first and 09 second; the remaining fields take one byte
// each.
TEST(AuditionEvent, SixBytesDurationLittleEndianFirst) {
    const AuditionEvent event{2500, 36, 2, 100, 7};
    const sync_core::RingEntry bytes = encode_audition_event(event);
    EXPECT_EQ(bytes, (sync_core::RingEntry{0xC4, 0x09, 36, 2, 100, 7}));
    EXPECT_EQ(decode_audition_event(bytes), event);
}

TEST(AuditionEvent, FitsTheRangesOfItsRole) {
    struct Case {
        Role role;
        AuditionEvent event;
        bool fits;
    };
    // Both ends of each range are inclusive and are tested with their outside neighbours: 25 to
    // 2500 ms, velocity 1 to 127, drums 35 to 59, keys 21 to 108, bass 28 to 67 on strings 0 to 3,
    // guitar 40 to 88 on strings 0 to 5. The last row casts a value that is none of the four
    // roles.
    const std::vector<Case> cases = {
        {Role::drums, note(36, 25), true},
        {Role::drums, note(36, 2500), true},
        {Role::drums, note(36, 24), false},
        {Role::drums, note(36, 2501), false},
        {Role::drums, note(36, 100, 1), true},
        {Role::drums, note(36, 100, 127), true},
        {Role::drums, note(36, 100, 0), false},
        {Role::drums, note(36, 100, 128), false},
        {Role::drums, note(35), true},
        {Role::drums, note(59), true},
        {Role::drums, note(34), false},
        {Role::drums, note(60), false},
        {Role::drums, note(36, 100, 100, 200), true},  // the string is ignored
        {Role::keys, note(21), true},
        {Role::keys, note(108), true},
        {Role::keys, note(20), false},
        {Role::keys, note(109), false},
        {Role::bass, note(28, 100, 100, 3), true},
        {Role::bass, note(67), true},
        {Role::bass, note(27), false},
        {Role::bass, note(68), false},
        {Role::bass, note(40, 100, 100, 4), false},
        {Role::guitar, note(40, 100, 100, 5), true},
        {Role::guitar, note(88), true},
        {Role::guitar, note(39), false},
        {Role::guitar, note(89), false},
        {Role::guitar, note(60, 100, 100, 6), false},
        {static_cast<Role>(4), note(40), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audition_event_fits(c.event, c.role), c.fits)
            << "role " << int(c.role) << " pitch " << int(c.event.pitch) << " ms "
            << c.event.duration_ms << " velocity " << int(c.event.velocity) << " string "
            << int(c.event.string);
    }
}

TEST(AuditionNote, QueuesFittingNotesWhileTheStreamLives) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    for (const AuditionEvent refused : {note(36, 24), note(36, 2501), note(36, 100, 0),
                                        note(36, 100, 128), note(20), note(109)}) {
        EXPECT_FALSE(audition_note(link, refused));
    }
    // One entry larger than the ring, so a pop could also reveal an entry too many.
    sync_core::RingEntry out[kAuditionRingCapacity + 1];
    EXPECT_EQ(sync_core::ring_pop(stream.auditions, out), 0u) << "refused notes leave the ring";

    for (std::size_t i = 0; i < kAuditionRingCapacity; ++i) {
        // The pitches cycle through 35 to 54, all inside the drum range, so only a lack of room
        // can refuse a note. The fourth entry is 38, which the check of out[3] uses to confirm the
        // order.
        EXPECT_TRUE(audition_note(link, note(static_cast<std::uint8_t>(35 + i % 20))));
    }
    EXPECT_FALSE(audition_note(link, note(40))) << "a full ring";
    ASSERT_EQ(sync_core::ring_pop(stream.auditions, out), kAuditionRingCapacity);
    EXPECT_EQ(decode_audition_event(out[3]), note(38));

    { auto gone = std::move(stream); }
    // Moving the stream into a block-local variable destroyed it at the closing brace. The ring
    // had just been emptied, so the refusal comes from the stream's end and not from a full ring.
    EXPECT_FALSE(audition_note(link, note(36))) << "the score mailbox is closed";
}

TEST(AuditionNote, RefusesBassAndGuitarStringsOutsideTheInstrument) {
    auto [bass_link, bass_stream] = new_render_stream(Role::bass, kRate);
    EXPECT_TRUE(audition_note(bass_link, note(40, 100, 100, 3)));
    EXPECT_FALSE(audition_note(bass_link, note(40, 100, 100, 4)));
    auto [guitar_link, guitar_stream] = new_render_stream(Role::guitar, kRate);
    EXPECT_TRUE(audition_note(guitar_link, note(60, 100, 100, 5)));
    EXPECT_FALSE(audition_note(guitar_link, note(60, 100, 100, 6)));
}

TEST(AuditionVoices, BassPlaysOneNoteAtATimeInSlotZero) {
    AuditionVoices voices = silent_voices(Role::bass);
    InsertEventBlock block;
    start_audition_note(voices, note(40, 100, 90, 2), &block);
    start_audition_note(voices, note(45, 100, 80, 1), &block);
    // Preview events are reported on channel 15. The old note's release comes before the new
    // strike at the same offset, or a listener would see two bass notes overlap.
    EXPECT_EQ(stored(block),
              (std::vector<BlockEvent>{on(0, 15, 40, 90), off(0, 15, 40), on(0, 15, 45, 80)}));
    EXPECT_EQ(sounding_slots(voices), std::vector<std::size_t>({0}));
    EXPECT_EQ(voices.slots[0].note.pitch, 45);
    EXPECT_EQ(voices.slots[0].note.lane, 1);
    EXPECT_EQ(voices.slots[0].note.take, 1) << "the second note: 1 mod 3";
    // 100 ms times 48 frames is 4800.
    EXPECT_EQ(voices.slots[0].remaining, 4800u);
    EXPECT_FALSE(voices.slots[0].note.lift);
    EXPECT_EQ(voices.started, 2u);
}

TEST(AuditionVoices, DrumsRetriggerTheSlotOfTheSamePitch) {
    AuditionVoices voices = silent_voices(Role::drums);
    InsertEventBlock block;
    start_audition_note(voices, note(38), &block);
    start_audition_note(voices, note(42), &block);
    // The repeated 38 goes back to slot 0 but still raises the start count to 3. That is why the
    // next new pitch lands in slot 3 and slot 2 stays empty.
    start_audition_note(voices, note(38, 200, 70), &block);
    EXPECT_EQ(stored(block), (std::vector<BlockEvent>{on(0, 15, 38), on(0, 15, 42), off(0, 15, 38),
                                                      on(0, 15, 38, 70)}));
    EXPECT_EQ(sounding_slots(voices), std::vector<std::size_t>({0, 1}));
    EXPECT_EQ(voices.slots[0].note.take, 2) << "the third note: 2 mod 4";
    EXPECT_EQ(voices.slots[0].remaining, 9600u);
    // The next new pitch takes slot (count mod 16) = 3.
    start_audition_note(voices, note(36), nullptr);
    EXPECT_EQ(sounding_slots(voices), std::vector<std::size_t>({0, 1, 3}));
    EXPECT_EQ(voices.slots[3].note.take, 3);
}

TEST(AuditionVoices, KeysTakeTheSlotsInTurnAndWrapAfterSixteen) {
    AuditionVoices voices = silent_voices(Role::keys);
    // Pitches 40 to 56 start with counts 0 to 16. The last one maps to 16 mod 16, slot 0, and
    // leaves slot 1 with the second note.
    for (std::uint8_t i = 0; i < 17; ++i) {
        start_audition_note(voices, note(static_cast<std::uint8_t>(40 + i)), nullptr);
    }
    EXPECT_EQ(sounding_slots(voices).size(), 16u);
    EXPECT_EQ(voices.slots[0].note.pitch, 56) << "the 17th note replaced the first";
    EXPECT_EQ(voices.slots[1].note.pitch, 41);
    EXPECT_EQ(voices.slots[0].note.take, 16 % 3);
}

TEST(AuditionVoices, GuitarPlaysOneNotePerStringWithALift) {
    AuditionVoices voices = silent_voices(Role::guitar);
    InsertEventBlock block;
    start_audition_note(voices, note(52, 100, 100, 4), &block);
    start_audition_note(voices, note(45, 100, 100, 1), &block);
    start_audition_note(voices, note(50, 100, 100, 1), &block);
    // The slot index is the string number, so the second note on string 1 replaces the first while
    // string 4 sounds on.
    EXPECT_EQ(sounding_slots(voices), std::vector<std::size_t>({1, 4}));
    EXPECT_EQ(voices.slots[4].note.lift, std::optional<std::uint8_t>(3));
    EXPECT_EQ(voices.slots[1].note.lift, std::optional<std::uint8_t>(5)) << "(2 mod 4) + 3";
    EXPECT_EQ(voices.slots[1].note.take, 2);
    EXPECT_EQ(voices.slots[1].note.pitch, 50);
    // Three strikes and the one release of the replaced note on string 1.
    EXPECT_EQ(stored(block).size(), 4u);
}

// A 25 ms note lasts 1200 frames; the engine sounds until 1200 + 96000.
TEST(AuditionVoices, AShortNoteEndsOnItsFrameAndTheEngineStopsTwoSecondsLater) {
    AuditionVoices voices = kit_voices();
    auto [producer, ring] = sync_core::new_spsc_ring(kAuditionRingCapacity);
    const sync_core::RingEntry entry = encode_audition_event(note(49, 25, 127));
    ASSERT_EQ(sync_core::ring_push(producer, std::span(&entry, 1)), 1u);

    std::vector<float> left(512), right(512);
    std::vector<BlockEvent> events;
    std::uint64_t rendered = 0;
    bool heard = false;
    // Only whole blocks are rendered: 189 of them reach frame 96768, which leaves 432 frames
    // before the engine stops at 97200.
    for (; rendered + 512 <= 97200; rendered += 512) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        InsertEventBlock block;
        render_auditions(voices, ring, left, right, &block);
        for (const BlockEvent& e : stored(block)) {
            events.push_back(e);
            // Block events carry offsets within their block; adding the frames already rendered
            // puts them on one timeline. The release falls in the third block at 176, and 1024 +
            // 176 is 1200.
            events.back().offset += rendered;
        }
        heard = heard || std::any_of(left.begin(), left.end(), [](float s) { return s != 0.0f; });
        if (rendered == 0) {
            // The first block uses 512 of the note's 1200 frames.
            EXPECT_EQ(voices.slots[0].remaining, 688u);
        }
    }
    EXPECT_TRUE(heard);
    EXPECT_EQ(events, (std::vector<BlockEvent>{on(0, 15, 49, 127), off(1200, 15, 49)}));
    EXPECT_TRUE(sounding_slots(voices).empty());
    const std::uint64_t left_to_sound = 97200 - rendered;
    EXPECT_EQ(voices.horizon, left_to_sound);

    // A cymbal struck on the engine itself just before the horizon runs out
    // would ring on; the engine is cut instead.
    ScoreEvent crash;
    crash.pitch = 57;
    crash.velocity = 127;
    // Playing on the engine directly takes no slot and leaves the horizon as it is, so the cut
    // must still come after 432 frames.
    play_instrument_event(voices.engine, crash, true);
    std::fill(left.begin(), left.end(), 0.25f);
    std::fill(right.begin(), right.end(), 0.25f);
    render_auditions(voices, ring, left, right, nullptr);
    EXPECT_EQ(voices.horizon, 0u);
    // Past the horizon nothing is mixed in, so the earlier fill of 0.25 must survive unchanged.
    for (std::size_t i = left_to_sound; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.25f) << i;
        ASSERT_EQ(right[i], 0.25f) << i;
    }
    std::vector<float> after_left(512), after_right(512);
    render_instrument(voices.engine, after_left, after_right);
    // The synthesizer may still hold the rest of one 64-frame piece it
    // computed before the cut.
    EXPECT_TRUE(std::all_of(after_left.begin() + 64, after_left.end(), [](float s) {
        return s == 0;
    })) << "the audition engine was silenced at once";
}

// The same note through the bare engine tells what the voices add.
TEST(AuditionVoices, AuditionsMixAtPoint82LimitedToTheUnitRange) {
    AuditionVoices voices = kit_voices();
    AuditionVoices twin = kit_voices();
    start_audition_note(voices, note(36, 500, 127), nullptr);
    start_audition_note(twin, note(36, 500, 127), nullptr);
    constexpr std::size_t kFrames = 2048;
    std::vector<float> raw_left(kFrames), raw_right(kFrames);
    // The twin is rendered in the same sub-block steps as the voices, because the samples are
    // later compared for exact equality. The step has to divide kFrames, or the last subspan would
    // run past the buffer.
    for (std::size_t at = 0; at < kFrames; at += kAuditionSubBlock) {
        render_instrument(twin.engine, std::span(raw_left).subspan(at, kAuditionSubBlock),
                          std::span(raw_right).subspan(at, kAuditionSubBlock));
    }
    std::vector<float> left(kFrames), right(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        // A base of 0, 0.9 and -0.9 in turn leaves room for the plain sum and pushes others
        // against either limit; the right channel is inverted so the two sides cannot be confused.
        left[i] = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 0.9f : -0.9f);
        right[i] = -left[i];
    }
    // Rendering mixes into the buffers in place, so the base is kept for the expected values.
    const std::vector<float> base_left = left, base_right = right;
    auto [producer, ring] = sync_core::new_spsc_ring(kAuditionRingCapacity);
    // Splitting the span at 1000 checks that a block border leaves no trace in the sound. The 500
    // ms note lasts 24000 frames and outlives both parts.
    render_auditions(voices, ring, std::span(left).first(1000), std::span(right).first(1000),
                     nullptr);
    render_auditions(voices, ring, std::span(left).subspan(1000), std::span(right).subspan(1000),
                     nullptr);
    int clipped = 0;
    float loudest = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float l = std::clamp(base_left[i] + raw_left[i] * 0.82f, -1.0f, 1.0f);
        const float r = std::clamp(base_right[i] + raw_right[i] * 0.82f, -1.0f, 1.0f);
        ASSERT_EQ(left[i], l) << i;
        ASSERT_EQ(right[i], r) << i;
        if (std::fabs(base_left[i] + raw_left[i] * 0.82f) > 1.0f) ++clipped;
        loudest = std::max(loudest, std::fabs(raw_left[i]));
    }
    // Without these two checks a silent engine, or one too quiet to reach the limit, would pass
    // the comparison above.
    EXPECT_GT(clipped, 10) << "the limit was reached";
    EXPECT_GT(loudest, 0.3f);
}

TEST(AuditionVoices, DiscardingDropsQueuedNotesAndSilencesSoundingOnes) {
    AuditionVoices voices = kit_voices();
    auto [producer, ring] = sync_core::new_spsc_ring(kAuditionRingCapacity);
    // Started but not yet rendered, so the engine holds no precomputed piece and the output after
    // the discard must be zero from its first frame.
    start_audition_note(voices, note(38, 1000, 120), nullptr);
    std::vector<sync_core::RingEntry> queued(20, encode_audition_event(note(42)));
    ASSERT_EQ(sync_core::ring_push(producer, queued), 20u);
    discard_auditions(voices, ring);
    EXPECT_TRUE(sounding_slots(voices).empty());
    EXPECT_EQ(voices.horizon, 0u);
    EXPECT_EQ(voices.started, 1u) << "queued notes never start";
    sync_core::RingEntry out[4];
    EXPECT_EQ(sync_core::ring_pop(ring, out), 0u);
    std::vector<float> left(256), right(256);
    render_instrument(voices.engine, left, right);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return s == 0; }));
}

}  // namespace
}  // namespace player
