/*
 * Tests the functions that validate, clip, remap and compare lists of playback instructions, which
 * are half-open tick spans carrying an action code and a part. Tables feed a function an input
 * list and a source length, then compare the result with an exact list or an exact error.
 * Validation sets the canonical form, sorted and with some touching spans joined, and the clip and
 * remap tests expect their output in that same form. Where an input breaks several rules, the
 * expected error also fixes which check runs first.
 */
#include "sequencer/timing/instructions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace sequencer {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as the type. The action goes through int because a std::uint8_t would be streamed as a
// character.
void PrintTo(const PlaybackInstruction& in, std::ostream* os) {
    *os << "[" << in.start_tick << ", " << in.end_tick << ") action " << int{in.action} << " "
        << to_string(in.part);
}
}  // namespace sequencer

namespace {

using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;
using sequencer::PlaybackInstructionError;
using sequencer::RemappingSpan;
using Kind = sequencer::PlaybackInstructionError::Kind;
using List = std::vector<PlaybackInstruction>;

constexpr auto kBass = InstructionPart::Bass;
constexpr auto kDrums = InstructionPart::Drums;
constexpr auto kComping = InstructionPart::Comping;

PlaybackInstruction ins(std::uint64_t start, std::uint64_t end, std::uint8_t action,
                        InstructionPart part = kDrums) {
    return PlaybackInstruction{start, end, action, part};
}

PlaybackInstructionError at_index(Kind kind, std::size_t index) {
    return PlaybackInstructionError{.kind = kind, .index = index};
}

TEST(PlaybackInstructionError, DisplayTexts) {
    // The errors are built by hand, so this also covers TickOverflow, a kind that no other test
    // here provokes. Indexes are printed as stored, counted from zero.
    const struct {
        PlaybackInstructionError error;
        const char* text;
    } cases[] = {
        {PlaybackInstructionError::of(Kind::EmptyTimeline),
         "playback instruction timeline must be nonempty"},
        {PlaybackInstructionError::of(Kind::TooManyInstructions),
         "playback instruction count exceeds 65536"},
        {at_index(Kind::InvalidInstructionSpan, 4),
         "instruction 4 has an empty, reversed, or out-of-bounds span"},
        {{.kind = Kind::Overlap, .part = kComping, .tick = 480},
         "playback instructions overlap for Comping at tick 480"},
        {PlaybackInstructionError::of(Kind::InvalidClipRange),
         "clip range is empty, reversed, or outside the source timeline"},
        {PlaybackInstructionError::of(Kind::InvalidRemapCount),
         "instruction remapping needs 1..=65536 spans"},
        {{.kind = Kind::InvalidRemapSpan, .index = 2, .reason = sequencer::kRemapReasonPerformance},
         "instruction remapping span 2: performance ranges must be nonempty, contiguous, and start "
         "at zero"},
        {PlaybackInstructionError::of(Kind::TickOverflow),
         "playback instruction tick arithmetic overflowed"},
        {at_index(Kind::InvalidInstructionCode, 3), "instruction 3 has an unknown action or part"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(sequencer::to_string(kBass), "Bass");
    EXPECT_EQ(sequencer::to_string(kDrums), "Drums");
}

// Sorting goes by start and then by part, with Bass before Drums before Comping. Neighbours of one
// part are then joined if they touch and share action 2 or 3: 960..1920 and 0..960 become 0..1920.
// A gap of a single tick, as between 960 and 961, keeps them apart.
TEST(ValidatePlaybackInstructions, BuildsTheCanonicalTimeline) {
    const struct {
        const char* name;
        List in;
        List out;
    } cases[] = {
        {"touching 2s merge", {ins(960, 1920, 2), ins(0, 960, 2)}, {ins(0, 1920, 2)}},
        {"touching 3s merge",
         {ins(0, 960, 3), ins(960, 1920, 3), ins(1920, 2000, 3)},
         {ins(0, 2000, 3)}},
        {"2 then 4 stay apart",
         {ins(0, 960, 2), ins(960, 1920, 4)},
         {ins(0, 960, 2), ins(960, 1920, 4)}},
        {"gap keeps two", {ins(0, 960, 2), ins(961, 1920, 2)}, {ins(0, 960, 2), ins(961, 1920, 2)}},
        {"parts never merge or clash",
         {ins(0, 960, 2, kDrums), ins(480, 960, 2, kBass)},
         {ins(0, 960, 2, kDrums), ins(480, 960, 2, kBass)}},
        {"sorted by start then part",
         {ins(0, 10, 5, kComping), ins(0, 10, 6, kBass), ins(5, 10, 0, kDrums),
          ins(0, 5, 1, kDrums)},
         {ins(0, 10, 6, kBass), ins(0, 5, 1, kDrums), ins(0, 10, 5, kComping),
          ins(5, 10, 0, kDrums)}},
        {"end at the source length", {ins(3000, 3840, 0)}, {ins(3000, 3840, 0)}},
        {"empty list", {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::validate_playback_instructions(c.in, 3840);
        ASSERT_TRUE(got) << c.name << ": " << got.error().to_string();
        EXPECT_EQ(*got, c.out) << c.name;
    }
}

// An instruction gets both its span and its code checked before the next one is looked at, so the
// lowest bad input index wins whichever kind of fault it has. Overlap is reported with the start
// of the later span: 480..1440 begins before 0..960 has ended, which gives tick 480.
TEST(ValidatePlaybackInstructions, RefusesBadLists) {
    const struct {
        const char* name;
        List in;
        std::uint64_t length;
        PlaybackInstructionError error;
    } cases[] = {
        {"zero length before anything",
         {ins(5, 1, 99)},
         0,
         PlaybackInstructionError::of(Kind::EmptyTimeline)},
        {"overlap names the later start",
         {ins(480, 1440, 2), ins(0, 960, 2)},
         3840,
         {.kind = Kind::Overlap, .part = kDrums, .tick = 480}},
        {"input index, not sorted index",
         {ins(100, 200, 0), ins(0, 3841, 0)},
         3840,
         at_index(Kind::InvalidInstructionSpan, 1)},
        {"empty span", {ins(5, 5, 0)}, 3840, at_index(Kind::InvalidInstructionSpan, 0)},
        {"reversed span", {ins(6, 5, 0)}, 3840, at_index(Kind::InvalidInstructionSpan, 0)},
        {"action 7",
         {ins(0, 5, 6), ins(5, 10, 7)},
         3840,
         at_index(Kind::InvalidInstructionCode, 1)},
        {"part 3",
         {ins(0, 5, 0, InstructionPart{3})},
         3840,
         at_index(Kind::InvalidInstructionCode, 0)},
        {"span before code",
         {ins(0, 5, 255), ins(0, 0, 0)},
         3840,
         at_index(Kind::InvalidInstructionCode, 0)},
        {"code of an earlier index first",
         {ins(0, 0, 0), ins(0, 5, 255)},
         3840,
         at_index(Kind::InvalidInstructionSpan, 0)},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::validate_playback_instructions(c.in, c.length);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name << ": " << got.error().to_string();
    }
}

TEST(ValidatePlaybackInstructions, CountLimit) {
    List many;
    // One-tick spans lie end to end, so the last one ends at exactly 65536, the source length
    // passed below, and the count limit is reached without breaking another rule.
    for (std::uint64_t i = 0; i < 65536; ++i) many.push_back(ins(i, i + 1, 0));
    EXPECT_TRUE(sequencer::validate_playback_instructions(many, 65536));
    many.push_back(ins(0, 0, 0));  // even a broken extra one is refused by count first
    EXPECT_EQ(sequencer::validate_playback_instructions(many, 65536).error(),
              PlaybackInstructionError::of(Kind::TooManyInstructions));
    // The same count fails a remapping before its spans are looked at.
    EXPECT_EQ(sequencer::remap_playback_instructions(many, 65536, {}).error(),
              PlaybackInstructionError::of(Kind::TooManyInstructions));
}

// The window is 960..1920 of a 3840-tick source, and results are shifted so that the window starts
// at zero. An instruction that began before the window has lost its onset, so 4 turns into 2 and 1
// into 0, while 3, 5 and 6 pass unchanged. One from 1000 to 3840 keeps action 4 and becomes
// 40..960.
TEST(ClipPlaybackInstructions, CutsAndDropsOnsets) {
    const struct {
        const char* name;
        PlaybackInstruction in;
        List out;
    } cases[] = {
        {"4 cut at start becomes 2", ins(0, 3840, 4), {ins(0, 960, 2)}},
        {"1 cut at start becomes 0", ins(0, 3840, 1), {ins(0, 960, 0)}},
        {"3 stays", ins(0, 3840, 3), {ins(0, 960, 3)}},
        {"5 stays", ins(0, 3840, 5), {ins(0, 960, 5)}},
        {"6 stays", ins(0, 3840, 6), {ins(0, 960, 6)}},
        {"starting inside keeps its onset", ins(1000, 3840, 4), {ins(40, 960, 4)}},
        {"cut only at the end keeps its onset", ins(960, 1000, 1), {ins(0, 40, 1)}},
        {"outside is dropped", ins(1920, 3840, 4), {}},
        {"ending at the window start is dropped", ins(0, 960, 4), {}},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::clip_playback_instructions(List{c.in}, 3840, 960, 1920);
        ASSERT_TRUE(got) << c.name << ": " << got.error().to_string();
        EXPECT_EQ(*got, c.out) << c.name;
    }
    // The onset is decided per instruction: with a window starting at 50, the two spans from 0
    // lose theirs, while 200..300 lies wholly inside, moves to 150..250 and keeps action 1.
    const List both{ins(0, 3840, 4, kBass), ins(0, 100, 1, kDrums), ins(200, 300, 1, kDrums)};
    EXPECT_EQ(sequencer::clip_playback_instructions(both, 3840, 50, 3840).value(),
              (List{ins(0, 3790, 2, kBass), ins(0, 50, 0, kDrums), ins(150, 250, 1, kDrums)}));
}

TEST(ClipPlaybackInstructions, RefusesBadInput) {
    const List one{ins(0, 960, 0)};
    const auto bad_range = PlaybackInstructionError::of(Kind::InvalidClipRange);
    EXPECT_EQ(sequencer::clip_playback_instructions(one, 3840, 960, 960).error(), bad_range);
    EXPECT_EQ(sequencer::clip_playback_instructions(one, 3840, 961, 960).error(), bad_range);
    EXPECT_EQ(sequencer::clip_playback_instructions(one, 3840, 0, 3841).error(), bad_range);
    // The list is checked against the whole source and not just the window, so an end of 3841 is
    // an error even though 0..10 would have cut it off.
    EXPECT_EQ(sequencer::clip_playback_instructions(List{ins(0, 3841, 0)}, 3840, 0, 10).error(),
              at_index(Kind::InvalidInstructionSpan, 0));
}

// Spans copy what their source range overlaps into the performance range, and the result is
// canonical again. So action 2 fuses across the seam at 3840, while action 4 stays two strikes. In
// the case starting at source tick 1920 the bass loses its onset and becomes action 2, but the
// drum begins exactly where the second span does, at 3840, so it keeps action 1 and lands at 1920.
TEST(RemapPlaybackInstructions, RepeatsAndRejoins) {
    // The fields are source start, source end, performance start and performance end, so this
    // plays the first 3840 ticks twice in a row.
    const std::vector<RemappingSpan> twice{{0, 3840, 0, 3840}, {0, 3840, 3840, 7680}};
    const struct {
        const char* name;
        List in;
        std::vector<RemappingSpan> spans;
        List out;
    } cases[] = {
        {"a sustained bar joins its copy",
         {ins(0, 3840, 2, kComping)},
         twice,
         {ins(0, 7680, 2, kComping)}},
        {"a struck bar strikes again",
         {ins(0, 3840, 4, kComping)},
         twice,
         {ins(0, 3840, 4, kComping), ins(3840, 7680, 4, kComping)}},
        {"every instruction of the bar repeats",
         {ins(0, 960, 1, kBass), ins(960, 1920, 0, kBass), ins(0, 3840, 3, kDrums)},
         twice,
         {ins(0, 960, 1, kBass), ins(0, 7680, 3, kDrums), ins(960, 1920, 0, kBass),
          ins(3840, 4800, 1, kBass), ins(4800, 5760, 0, kBass)}},
        {"a span starting inside an instruction cuts its onset",
         {ins(0, 3840, 4, kBass), ins(3840, 7680, 1, kDrums)},
         {{1920, 3840, 0, 1920}, {3840, 5000, 1920, 3080}},
         {ins(0, 1920, 2, kBass), ins(1920, 3080, 1, kDrums)}},
        {"parts are taken in lane order within a span",
         {ins(0, 10, 0, kComping), ins(0, 10, 0, kBass), ins(20, 30, 0, kBass)},
         {{0, 40, 0, 40}},
         {ins(0, 10, 0, kBass), ins(0, 10, 0, kComping), ins(20, 30, 0, kBass)}},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::remap_playback_instructions(c.in, 7680, c.spans);
        ASSERT_TRUE(got) << c.name << ": " << got.error().to_string();
        EXPECT_EQ(*got, c.out) << c.name;
    }
}

TEST(RemapPlaybackInstructions, RefusesBadSpans) {
    const List one{ins(0, 960, 0)};
    const auto span_error = [](std::size_t index, std::string_view reason) {
        return PlaybackInstructionError{
            .kind = Kind::InvalidRemapSpan, .index = index, .reason = reason};
    };
    // The source range is checked first, then the performance range, then their lengths: {10, 10,
    // 0, 0} is empty on both sides yet reports the source, and {0, 960, 0, 0} reports the
    // performance range rather than the mismatch. The index is that of the offending span, 1 for
    // the gap between 960 and 961.
    const struct {
        const char* name;
        std::vector<RemappingSpan> spans;
        PlaybackInstructionError error;
    } cases[] = {
        {"no spans", {}, PlaybackInstructionError::of(Kind::InvalidRemapCount)},
        {"empty source", {{10, 10, 0, 0}}, span_error(0, sequencer::kRemapReasonSource)},
        {"source past end", {{0, 3841, 0, 3841}}, span_error(0, sequencer::kRemapReasonSource)},
        {"gap",
         {{0, 960, 0, 960}, {0, 960, 961, 1921}},
         span_error(1, sequencer::kRemapReasonPerformance)},
        {"empty performance", {{0, 960, 0, 0}}, span_error(0, sequencer::kRemapReasonPerformance)},
        {"lengths", {{0, 960, 0, 961}}, span_error(0, sequencer::kRemapReasonLengths)},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::remap_playback_instructions(one, 3840, c.spans);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name << ": " << got.error().to_string();
    }

    // Copies past the instruction limit are refused.
    List full;
    // A one-tick gap after each instruction keeps neighbours from joining, so the list stays at
    // 65536 entries. The last one ends at 131071, inside the 131072-tick source.
    for (std::uint64_t i = 0; i < 65536; ++i) full.push_back(ins(2 * i, 2 * i + 1, 0));
    // The second span copies ticks 0..2, which hold one instruction, so the output would have
    // 65537 entries, one over the limit.
    const std::vector<RemappingSpan> twice{{0, 131072, 0, 131072}, {0, 2, 131072, 131074}};
    EXPECT_EQ(sequencer::remap_playback_instructions(full, 131072, twice).error(),
              PlaybackInstructionError::of(Kind::TooManyInstructions));
}

// A different action, part or end tick is enough to make two lists unequal, and so is a different
// number of entries.
TEST(PlaybackInstructionsEqual, ComparesEveryField) {
    const List a{ins(0, 10, 1, kBass)};
    EXPECT_TRUE(sequencer::playback_instructions_equal(a, List{ins(0, 10, 1, kBass)}));
    EXPECT_FALSE(sequencer::playback_instructions_equal(a, List{ins(0, 10, 0, kBass)}));
    EXPECT_FALSE(sequencer::playback_instructions_equal(a, List{ins(0, 10, 1, kDrums)}));
    EXPECT_FALSE(sequencer::playback_instructions_equal(a, List{ins(0, 11, 1, kBass)}));
    EXPECT_FALSE(sequencer::playback_instructions_equal(a, List{}));
}

}  // namespace
