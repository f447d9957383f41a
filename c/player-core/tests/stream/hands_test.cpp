/*
 * Checks that held notes and the pedal stay in step between the score, the engine and the event
 * block meant for a plug-in insert. Some tests render a score block by block through a
 * CursorState, whose `hands` member carries the held state from one block to the next; others fill
 * a HandState themselves and call a single operation on it. Results are read from the emitted
 * events, from the piano's voices, or from the sound itself.
 */
#include "player/stream/hands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bankpack/fixtures.hpp"
#include "bankpack/sf2.hpp"
#include "cursor_fixtures.hpp"

namespace player {
namespace {

using namespace cursor_test;
using Events = std::vector<BlockEvent>;

constexpr std::uint32_t kRate = 48000;

// The engine must hold the Piano alternative, or std::get throws. A note sustained by the pedal
// alone still counts as gated; one whose string is releasing does not.
bool gated(const InstrumentEngine& engine, std::uint8_t key) {
    const auto& piano = *std::get<InstrumentEngine::Piano>(engine.variant).runtime;
    for (const synth::PianoVoice& v : piano.voices()) {
        if (v.key == key && v.gate != 0 && v.sounding() && !v.string->releasing()) return true;
    }
    return false;
}

TEST(HandsPiano, APedalHoldsAReleasedNoteAndTheBlockHearsItOnChannelSeven) {
    // Note 60 for one beat, the pedal down from half a beat to three beats.
    const Score score =
        make_score(Role::keys, 3840, {ev(0, 960, 60)},
                   {{HandActionKind::PedalDown, 0, 480}, {HandActionKind::PedalUp, 0, 2880}});
    auto engine = create_instrument_engine(Role::keys, kRate, Sound{});
    ASSERT_TRUE(engine) << engine.error().to_string();
    CursorState cursor;
    Events all;
    const auto play_until = [&](std::uint64_t frame) {
        // Renders whole blocks of 480 and stops before one that would pass `frame`. An event
        // exactly at `frame` is therefore not seen yet: at 25 frames a tick the pedal at tick 480
        // falls on frame 12000, just after the first call's range.
        while (cursor.position + 480 <= frame) {
            // Rendering moves the cursor, so the start is saved first to turn block offsets into
            // frames of the whole run.
            const std::uint64_t start = cursor.position;
            for (BlockEvent e : render(cursor, *engine, score, 1, playing(), 480)) {
                e.offset += start;
                all.push_back(e);
            }
        }
    };
    play_until(12000);
    EXPECT_EQ(all, (Events{on(0, 7, 60)}));
    play_until(36000);  // past the note's end at frame 24000
    EXPECT_EQ(all, (Events{on(0, 7, 60), pedal(12000, 7, true), off(24000, 7, 60)}));
    EXPECT_TRUE(gated(*engine, 60));  // sustained
    // The score has let go of the key, so its slot is empty, while the piano voice sounds on under
    // the pedal.
    EXPECT_FALSE(cursor.hands.keys[60]);
    play_until(72480);
    EXPECT_EQ(all.back(), pedal(72000, 7, false));
    EXPECT_FALSE(gated(*engine, 60));
}

TEST(HandsPiano, RelocatingLiftsThePedalBeforeAHeldNoteChanges) {
    const Score score = make_score(Role::keys, 7680, {ev(0, 1920, 60), ev(1920, 3840, 62)},
                                   {{HandActionKind::PedalDown, 0, 0}});
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    CursorState cursor;
    EXPECT_EQ(render(cursor, engine, score, 1, playing(), 480),
              (Events{on(0, 7, 60), pedal(0, 7, true)}));
    // Jump to beat 3: 60 ends, 62 starts, and the pedal comes up in between
    // so that it does not hold 60 on.
    EXPECT_EQ(render(cursor, engine, score, 1, host(3.0), 480),
              (Events{pedal(0, 7, false), off(0, 7, 60), on(0, 7, 62), pedal(0, 7, true)}));
}

TEST(HandsMirror, WritesThePedalAndEveryHeldKeyAtOffsetZero) {
    HandState hands;
    hands.pedal = true;
    // The index is the slot and the second member the channel its events carry. Slots are written
    // in ascending order, so slot 3 comes out before slot 64 although it is filled later.
    hands.keys[64] = HeldNote{ev(0, 10, 64, 80), 7};
    hands.keys[3] = HeldNote{ev(0, 10, 55, 70, 3), 4};
    InsertEventBlock block;
    // An event already in the block shows that mirroring appends and does not clear.
    push_block_event(block, {0, 15, kBlockNoteOn, 90, 1});
    mirror_held_keys(hands, block);
    EXPECT_EQ(
        Events(block.stored().begin(), block.stored().end()),
        (Events{
            {0, 15, kBlockNoteOn, 90, 1}, pedal(0, 7, true), on(0, 4, 55, 70), on(0, 7, 64, 80)}));
}

TEST(HandsRetrigger, ANewPianoGetsThePedalAndTheHeldNotesADrumEngineNothing) {
    HandState hands;
    hands.pedal = true;
    hands.keys[60] = HeldNote{ev(0, 10, 60, 90), 7};
    auto piano = create_instrument_engine(Role::keys, kRate, Sound{});
    ASSERT_TRUE(piano);
    retrigger_held_keys(hands, *piano);
    const auto& runtime = *std::get<InstrumentEngine::Piano>(piano->variant).runtime;
    EXPECT_TRUE(runtime.sustain_pedal_down());
    EXPECT_TRUE(gated(*piano, 60));

    HandState drums;
    drums.keys[38] = HeldNote{ev(0, 10, 38, 90, 38), 9};
    auto kit = create_instrument_engine(Role::drums, kRate, Sound{});
    ASSERT_TRUE(kit);
    retrigger_held_keys(drums, *kit);
    // A held drum struck again would sound within these 2048 frames; silence shows that the kit
    // was left alone.
    std::vector<float> left(2048), right(2048);
    render_instrument(*kit, left, right);
    for (float s : left) ASSERT_EQ(s, 0.0f);
}

TEST(HandsActions, ActionsNamingMissingEventsAreSkipped) {
    const Score score = make_score(Role::keys, 960, {ev(0, 960, 60)});
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    HandState hands;
    InsertEventBlock block;
    // The score holds one event, index 0, so indices 1 and 7 name nothing and must leave both
    // block and hands untouched.
    apply_hand_action(hands, engine, score, HandActionKind::Strike, 1, 0, &block);
    apply_hand_action(hands, engine, score, HandActionKind::Release, 7, 0, &block);
    EXPECT_EQ(block.count, 0u);
    apply_hand_action(hands, engine, score, HandActionKind::Strike, 0, 3, &block);
    apply_hand_action(hands, engine, score, static_cast<HandActionKind>(9), 0, 4, &block);
    apply_hand_action(hands, engine, score, HandActionKind::PedalDown, 0, 5, &block);
    // Lifts the pedal before the note, as relocating does, and leaves the hands equal to a fresh
    // HandState.
    apply_hand_action(hands, engine, score, HandActionKind::ReleaseAll, 0, 6, &block);
    EXPECT_EQ(Events(block.stored().begin(), block.stored().end()),
              (Events{on(3, 7, 60), pedal(5, 7, true), pedal(6, 7, false), off(6, 7, 60)}));
    EXPECT_EQ(hands, HandState{});
}

// A guitar engine over a test bank whose only sound is the release program 4:
// a note is silent, its release sound is not.
InstrumentEngine release_only_guitar() {
    // Built on the first call and shared by later engines, since the bank is const.
    static const std::shared_ptr<const synth::SoundBank> bank = [] {
        const std::array<bankpack::PresetSpec, 1> presets = {{{0, 4}}};
        auto parsed =
            synth::parse_sound_bank(bankpack::write_sf2(bankpack::make_test_font(presets)));
        // gtest's ASSERT macros return void and cannot be used in a function that returns a value,
        // so a failed setup aborts.
        if (!parsed) std::abort();
        return *parsed;
    }();
    auto voice = synth::create_soundfont_voice(bank, kRate, kGuitarPolyphony);
    if (!voice) std::abort();
    return InstrumentEngine{
        InstrumentEngine::SoundFont{std::make_unique<synth::SoundFontVoice>(std::move(*voice))},
        kRate, Role::guitar};
}

// Starts a fresh cursor, so each call plays the score from its beginning. Events are appended to
// `events`, which the caller must clear between runs, and their offsets stay relative to their own
// block. Ticks 480 and 960 fall on frames 12000 and 24000, both multiples of 480, hence the zero
// offsets expected below.
double rendered_energy(const Score& score, InstrumentEngine& engine, Events& events) {
    CursorState cursor;
    double sum = 0.0;
    for (int block = 0; block < 100; ++block) {  // 48000 frames, two beats
        std::vector<float> left(480), right(480);
        InsertEventBlock insert;
        render_cursor_block(cursor, engine, score, 1, playing(), left, right, &insert);
        events.insert(events.end(), insert.stored().begin(), insert.stored().end());
        for (float s : left) sum += static_cast<double>(s) * s;
    }
    return sum;
}

TEST(HandsGuitar, AReStrikeOnTheSameStringDropsTheOldNotesRelease) {
    // String 3 (channel 4 in blocks, 3 at the synthesizer), lift 4.
    const Score single = make_score(Role::guitar, 3840, {ev(0, 960, 60, 100, 3, 0, 4)});
    const Score restruck =
        make_score(Role::guitar, 3840, {ev(0, 960, 60, 100, 3, 0, 4), ev(480, 960, 62, 100, 3, 0)});
    InstrumentEngine engine = release_only_guitar();
    Events events;
    EXPECT_GT(rendered_energy(single, engine, events), 1.0);  // the release sound
    EXPECT_EQ(events, (Events{on(0, 4, 60), off(0, 4, 60)}));

    InstrumentEngine other = release_only_guitar();
    events.clear();
    // The second note has no lift of its own, so any sound here would be the first note's release.
    // The note-off for 60 is still reported, ahead of the note-on for 62.
    EXPECT_EQ(rendered_energy(restruck, other, events), 0.0);
    EXPECT_EQ(events, (Events{on(0, 4, 60), off(0, 4, 60), on(0, 4, 62), off(0, 4, 62)}));
}

}  // namespace
}  // namespace player
