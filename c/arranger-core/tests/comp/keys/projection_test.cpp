/*
 * Checks how written keyboard parts become one performance: each occurrence copies its source's
 * part to its place in the score, then the instructions of the comping lane cut, silence, hold or
 * strike chords over the result. Most tests start from a single bar of C wrapped in a source map,
 * change one thing and compare exact ticks, or the error text when the map is refused. The last
 * test runs composed parts through project_keys_part, which reports the same failures as
 * BandError.
 */
#include "arranger/comp/keys/projection.hpp"

#include <gtest/gtest.h>

#include "arranger/comp/keys/compose.hpp"
#include "arranger/comp/keys/validation.hpp"
#include "chart.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;

constexpr char kPlacement[] = "Keyboard placement outside its score.";

KeyboardNote note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch, std::uint8_t velocity,
                  std::uint8_t hand = kRightHand) {
    return KeyboardNote{
        .start = start, .end = end, .pitch = pitch, .velocity = velocity, .hand = hand};
}

// One bar of C: the full chord on the downbeat, the upper dyad at mid-bar.
KeyboardPart one_bar_of_c() {
    // Times assume 960 ticks per quarter, so 3840 is a 4/4 bar. The notes use only pitches of the
    // chord's grip, which validation requires: a 65 among them is refused below.
    KeyboardPart part;
    part.length_ticks = 3840;
    part.chords = {{"C", {60, 64, 67}, 0, 3840}};
    part.notes = {note(0, 1000, 60, 70, kLeftHand), note(0, 1000, 64, 70), note(0, 1000, 67, 75),
                  note(1920, 3000, 64, 60), note(1920, 3000, 67, 66)};
    part.dampers = {{60, 3760}};
    return part;
}

// The source is taken whole, from 0 to length, and lands at start, so a source tick t plays at
// start + t.
SectionOccurrence occurrence(std::string source, std::uint64_t start, std::uint64_t length) {
    return SectionOccurrence{.occurrence_id = source + "@" + std::to_string(start),
                             .source_section = source,
                             .source_start = 0,
                             .source_end = length,
                             .start = start,
                             .end = start + length,
                             .repeat_index = 0};
}

PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return PlaybackInstruction{start, end, kind, InstructionPart::Comping};
}

// A one-bar keyboard source "A" played once.
KeyboardSourceMap single_bar(std::vector<PlaybackInstruction> controls = {}) {
    KeyboardSourceMap map;
    map.occurrences = {occurrence("A", 0, 3840)};
    map.sources.emplace("A", one_bar_of_c());
    map.controls = std::move(controls);
    map.length_ticks = 3840;
    return map;
}

std::expected<KeyboardPerformance, std::string> project(const KeyboardSourceMap& map) {
    return project_keyboard_performance(map.occurrences, map.controls, map.sources,
                                        map.length_ticks, map.ticks_per_quarter);
}

std::string error_text(const std::expected<KeyboardPerformance, std::string>& result) {
    return result ? std::string() : result.error();
}

TEST(KeysProjection, OccurrencesPlaceTheirSourcesParts) {
    KeyboardSourceMap map = single_bar();
    // A, then B (no keyboard there), then A again.
    map.occurrences = {occurrence("A", 0, 3840), occurrence("B", 3840, 3840),
                       occurrence("A", 7680, 3840)};
    map.length_ticks = 11520;
    const auto p = project(map);
    ASSERT_TRUE(p.has_value()) << p.error();
    // Five notes from each A; B has no entry in sources and adds none, without being an error.
    ASSERT_EQ(p->notes.size(), 10u);
    EXPECT_EQ(p->notes[5], note(7680, 8680, 60, 70, kLeftHand));
    EXPECT_EQ(p->notes[9], note(9600, 10680, 67, 66));
    EXPECT_EQ(p->dampers, (std::vector<KeyboardSpan>{{60, 3760}, {7740, 11440}}));
    EXPECT_TRUE(p->rests.empty());

    // A part-less occurrence moves nothing: the next placement still may not
    // start inside the previous placed one.
    map.occurrences = {occurrence("A", 0, 3840), occurrence("B", 3840, 3840),
                       occurrence("A", 3000, 3840)};
    // 3000 lies before 3840, where the first A ends; the B between them does not reset that bound.
    EXPECT_EQ(error_text(project(map)), kPlacement);
}

TEST(KeysProjection, PlacementMustFitTheScore) {
    KeyboardSourceMap map = single_bar();
    // A tick unit that differs from the part's is refused, not rescaled. Each case rebuilds the
    // map so that a single change causes the error.
    map.ticks_per_quarter = 480;
    EXPECT_EQ(error_text(project(map)), kPlacement);
    map = single_bar();
    map.length_ticks = 3839;
    EXPECT_EQ(error_text(project(map)), kPlacement);
    map = single_bar();
    // The end stays at 3840, so the occurrence is empty.
    map.occurrences[0].start = 3840;
    EXPECT_EQ(error_text(project(map)), kPlacement);
    map = single_bar();
    map.sources["A"].notes[3].pitch = 65;  // a placed part is validated again
    EXPECT_EQ(error_text(project(map)), "Keyboard note outside its written grip.");
    map = single_bar();
    // A rest list of this size on top of five notes and a damper exceeds the event count.
    map.sources["A"].rests.resize(kMaxKeyboardEvents);
    EXPECT_EQ(error_text(project(map)), "Too many performed keyboard events.");
}

TEST(KeysProjection, HeldChordIsStruckAndSilencesThePart) {
    // The hold takes over at 960: the downbeat notes are cut from 1000 to 960, the dyad at 1920 is
    // dropped, the damper ends at 960, and the whole grip is struck afresh until 3840.
    const auto p = project(single_bar({comping(960, 3840, kHoldChord)}));
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->notes,
              (std::vector<KeyboardNote>{note(0, 960, 60, 70, kLeftHand), note(0, 960, 64, 70),
                                         note(0, 960, 67, 75), note(960, 3840, 60, 87, kLeftHand),
                                         note(960, 3840, 64, 87), note(960, 3840, 67, 99)}));
    EXPECT_EQ(p->dampers, (std::vector<KeyboardSpan>{{60, 960}}));
}

TEST(KeysProjection, ShortHoldLastsASixteenth) {
    const auto p = project(single_bar({comping(960, 3840, kHoldShort)}));
    ASSERT_TRUE(p.has_value()) << p.error();
    ASSERT_EQ(p->notes.size(), 6u);
    // A sixteenth is 960 / 4 = 240 ticks, so the strike ends at 1200 though the instruction runs
    // to 3840; the dyad at 1920 stays silent all the same.
    EXPECT_EQ(p->notes[3], note(960, 1200, 60, 87, kLeftHand));
}

TEST(KeysProjection, ContinuationsExtendAHeldChord) {
    const auto p = project(
        single_bar({comping(960, 1920, kHoldChord), comping(1920, 3840, kHoldContinuation)}));
    ASSERT_TRUE(p.has_value()) << p.error();
    // The end moves from 1920 to 3840 without a second strike: the six notes are three cut
    // downbeat notes and three held ones.
    EXPECT_EQ(p->notes.back(), note(960, 3840, 67, 99));
    EXPECT_EQ(p->notes.size(), 6u);

    // A continuation is refused after a rest, after a gap (1800 to 1920) and with nothing before
    // it.
    for (const auto& controls : std::vector<std::vector<PlaybackInstruction>>{
             {comping(960, 1920, kHoldRest), comping(1920, 3840, kHoldContinuation)},
             {comping(960, 1800, kHoldChord), comping(1920, 3840, kHoldContinuation)},
             {comping(1920, 3840, kHoldContinuation)}}) {
        EXPECT_EQ(error_text(project(single_bar(controls))),
                  "A keyboard hold continuation needs its preceding chord.");
    }
}

TEST(KeysProjection, LetRingKeepsSoundingNotes) {
    const auto p = project(single_bar({comping(500, 2500, kHoldLetRing)}));
    ASSERT_TRUE(p.has_value()) << p.error();
    // The downbeat chord rings through; the dyad at 1920 never starts.
    ASSERT_EQ(p->notes.size(), 3u);
    // Still the written end, neither cut at 500 nor stretched to 2500.
    EXPECT_EQ(p->notes[0].end, 1000u);
    EXPECT_EQ(p->dampers, (std::vector<KeyboardSpan>{{60, 3760}}));
}

TEST(KeysProjection, RestsCutAndMerge) {
    // A written no-chord, then C: the part's own rest is 0..480.
    KeyboardPart part;
    part.length_ticks = 3840;
    part.chords = {{"N.C.", {}, 0, 480}, {"C", {60, 64, 67}, 480, 3840}};
    part.notes = {note(480, 1400, 64, 70), note(480, 1400, 67, 70)};
    part.rests = {{0, 480}};
    KeyboardSourceMap map = single_bar();
    map.sources["A"] = part;

    // The control starts where the written rest ends, so the two merge. Both notes start at 480,
    // inside it, and are removed, not delayed to 960.
    map.controls = {comping(480, 960, kHoldRest)};
    auto p = project(map);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->rests, (std::vector<KeyboardSpan>{{0, 960}}));
    EXPECT_TRUE(p->notes.empty());

    map.controls = {comping(600, 960, kHoldRest)};
    p = project(map);
    ASSERT_TRUE(p.has_value()) << p.error();
    // The 120 ticks between the rests keep them apart; notes already sounding at 600 are shortened
    // from 1400.
    EXPECT_EQ(p->rests, (std::vector<KeyboardSpan>{{0, 480}, {600, 960}}));
    ASSERT_EQ(p->notes.size(), 2u);
    EXPECT_EQ(p->notes[0].end, 600u);

    // A held chord inside the part's rest has nothing to strike.
    map.controls = {comping(100, 300, kHoldChord)};
    p = project(map);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->notes.size(), 2u);
}

TEST(KeysProjection, OnlyTheCompingLaneCounts) {
    // Instructions for other parts are ignored, even when they cover the whole bar.
    KeyboardSourceMap map = single_bar({PlaybackInstruction{960, 3840, 1, InstructionPart::Drums},
                                        PlaybackInstruction{0, 3840, 3, InstructionPart::Bass}});
    const auto p = project(map);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->notes, one_bar_of_c().notes);

    // One tick past the score's end at 3840: the instruction validator's own text comes through
    // unchanged.
    map.controls = {comping(960, 3841, kHoldChord)};
    EXPECT_EQ(error_text(project(map)),
              sequencer::validate_playback_instructions(map.controls, 3840).error().to_string());
}

TEST(KeysProjection, StrikeLimit) {
    // 65,536 two-tick chords of four keys fill the note list to its limit.
    KeyboardPart part;
    part.length_ticks = 2 * kMaxKeyboardChords;
    for (std::uint64_t k = 0; k < kMaxKeyboardChords; ++k) {
        part.chords.push_back({"Cmaj7", {59, 60, 64, 67}, 2 * k, 2 * k + 2});
        for (const std::uint8_t pitch : {59, 60, 64, 67}) {
            part.notes.push_back(
                note(2 * k, 2 * k + 1, pitch, 70, pitch == 59 ? kLeftHand : kRightHand));
        }
    }
    KeyboardSourceMap map;
    map.occurrences = {occurrence("A", 0, part.length_ticks)};
    map.sources.emplace("A", std::move(part));
    map.length_ticks = 2 * kMaxKeyboardChords;
    // 65,536 * 4 = 262,144 notes: exactly at the limit still passes.
    EXPECT_EQ(error_text(project(map)), "");
    // The last note ends at length_ticks - 1, where the hold starts, so the hold removes nothing
    // and its four strikes go beyond the full list.
    map.controls = {comping(map.length_ticks - 1, map.length_ticks, kHoldChord)};
    EXPECT_EQ(error_text(project(map)), "Keyboard strike limit exceeded.");
}

TEST(KeysProjection, ComposedSectionsProjectAndErrorsBecomeSongModelErrors) {
    const auto verse = compose_keys_part(keys_test::bars_song({"C", "Am7", "F", "G7"}),
                                         keys_test::comp_controls());
    const auto chorus = compose_keys_part(keys_test::bars_song({"F", "G", "Em7", "N.C."}),
                                          keys_test::comp_controls(KeyboardPattern::Pad, 2));
    ASSERT_TRUE(verse && chorus);
    KeyboardSourceMap map;
    map.sources.emplace("verse", *verse);
    map.sources.emplace("chorus", *chorus);
    map.occurrences = {occurrence("verse", 0, 15360), occurrence("chorus", 15360, 15360),
                       occurrence("verse", 30720, 15360)};
    map.length_ticks = 46080;
    // The first hold covers the last quarter of the first verse; the second starts in the third
    // bar of the repeated verse (40000 - 30720 = 9280) and runs across the next chord to the end.
    map.controls = {comping(14400, 15360, kHoldShort), comping(40000, 46080, kHoldChord)};
    const auto p = project_keys_part(map);
    ASSERT_TRUE(p.has_value()) << p.error().to_string();
    // The chorus's fourth bar is the no-chord: 11520..15360 moved by 15360.
    EXPECT_EQ(p->rests, (std::vector<KeyboardSpan>{{26880, 30720}}));
    EXPECT_TRUE(check_keyboard_performance(*p, map.length_ticks).has_value());

    map.ticks_per_quarter = 480;
    const auto refused = project_keys_part(map);
    ASSERT_FALSE(refused.has_value());
    // The text is the one project_keyboard_performance gives; the prefix comes from to_string.
    EXPECT_EQ(refused.error(), BandError::song_model(kPlacement));
    EXPECT_EQ(refused.error().to_string(), std::string("invalid song model: ") + kPlacement);
}

}  // namespace
}  // namespace arranger
