/*
 * Tests how a song and a sequence of steps are compiled into a performed song. A step names a
 * section and a repeat count; the repeats are laid end to end as parts, and sections, chords,
 * meter points and instructions move with them from source to performed ticks. Many tests start
 * from one two-section song and use two helpers, one that expects success and one that returns the
 * error text. An empty sequence stands for the default order, and the performed song has to pass
 * song validation again.
 */
#include "sequencer/performance/sequence.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using sequencer::CompiledPerformance;
using sequencer::InstructionPart;
using sequencer::MeterPoint;
using sequencer::PerformanceSequence;
using sequencer::PerformedPart;
using sequencer::PlaybackInstruction;
using sequencer::SequenceError;
using sequencer::SequenceStep;
using sequencer::Song;
using sequencer::SongChord;
using sequencer::SongSection;
using sequencer::TimeSignature;
using Kind = SequenceError::Kind;

// The id is copied rather than moved because the label still reads it. Labels pass through
// compiling unchanged while ids are rewritten, and a label made from the source id shows both.
SongSection section(std::string id, std::uint64_t start, std::uint64_t end) {
    return SongSection{id, fmt::format("label {}", id), start, end, 1.0f, 10};
}

// The last argument is a length, unlike in section(), where it is an end tick.
SongChord chord(std::string id, std::string symbol, std::uint64_t start, std::uint64_t length) {
    return SongChord{std::move(id), std::move(symbol), "user", start, length, 1.0f, 0, 12, 0};
}

// A: one 4/4 bar [0, 3840); B: one 3/4 bar [3840, 6720). Chord d runs from
// the middle of A to the middle of B.
Song two_sections() {
    Song song;
    song.name = "Two sections";
    song.schema = 3;
    song.tempo_bpm = 100.0f;
    song.time_signature = {4, 4};
    song.ticks_per_quarter = 960;
    song.length_ticks = 6720;
    // A 3/4 bar at 960 ticks per quarter is 2880 ticks, so B ends at 3840 + 2880 = 6720, the
    // song's length.
    song.meter_points = {MeterPoint{3840, 0, {3, 4}, {}}};
    // Listed out of timeline order on purpose.
    song.sections = {section("B", 3840, 6720), section("A", 0, 3840)};
    song.chords = {chord("g", "G", 0, 1920), chord("d", "D", 1920, 3840),
                   chord("c", "C", 5760, 960)};
    return song;
}

PerformanceSequence steps(std::vector<SequenceStep> list) {
    return PerformanceSequence{std::move(list), 1};
}

// ASSERT macros return void and cannot be used in a function with a result, so ADD_FAILURE records
// the failure and the caller goes on with an empty performance. Callers therefore check sizes
// before indexing.
CompiledPerformance compiled(const Song& song, const PerformanceSequence& sequence) {
    auto result = sequencer::compile_performance(song, sequence);
    if (!result) {
        ADD_FAILURE() << result.error().to_string();
        return {};
    }
    return *result;
}

std::string error_text(const Song& song, const PerformanceSequence& sequence) {
    auto result = sequencer::compile_performance(song, sequence);
    if (result) return "no error";
    // Compilation reports validation failures unchanged.
    if (auto valid = sequencer::validate_sequence(song, sequence); !valid) {
        EXPECT_EQ(valid.error(), result.error());
    }
    return result.error().to_string();
}

TEST(PerformanceSequence, DefaultOrderAndIdentity) {
    const Song song = two_sections();
    const auto defaults = sequencer::default_sequence(song);
    EXPECT_EQ(defaults, steps({{"A", "A", 1}, {"B", "B", 1}}));
    // Only an empty sequence is replaced by the default; a list with a step is returned as it is,
    // even if it leaves out A.
    EXPECT_EQ(sequencer::effective_sequence(PerformanceSequence{}, song), defaults);
    EXPECT_EQ(sequencer::effective_sequence(steps({{"x", "B", 2}}), song), steps({{"x", "B", 2}}));

    EXPECT_TRUE(sequencer::is_identity_sequence(PerformanceSequence{}, song));
    EXPECT_TRUE(sequencer::is_identity_sequence(steps({{"one", "A", 1}, {"two", "B", 1}}), song));
    EXPECT_FALSE(sequencer::is_identity_sequence(steps({{"B", "B", 1}, {"A", "A", 1}}), song));
    EXPECT_FALSE(sequencer::is_identity_sequence(steps({{"A", "A", 1}, {"B", "B", 2}}), song));
    EXPECT_FALSE(sequencer::is_identity_sequence(steps({{"A", "A", 1}}), song));

    // Ties on start and end are broken by id, bytewise.
    Song tied = song;
    // Uppercase B (0x42) sorts before lowercase a (0x61), whatever the order in which the sections
    // are listed.
    tied.sections = {section("b", 0, 3840), section("B", 0, 3840), section("a", 0, 3840)};
    EXPECT_EQ(sequencer::default_sequence(tied),
              steps({{"B", "B", 1}, {"a", "a", 1}, {"b", "b", 1}}));
}

TEST(PerformanceSequence, IdentityGivesTheSongItself) {
    const Song song = two_sections();
    // The empty and the spelled-out form must both return the song with its own section and chord
    // ids, not the rewritten ones that other sequences get.
    for (const auto& sequence : {PerformanceSequence{}, sequencer::default_sequence(song)}) {
        const auto result = compiled(song, sequence);
        EXPECT_TRUE(result.identity);
        EXPECT_EQ(result.song, song);
        EXPECT_EQ(result.parts,
                  (std::vector<PerformedPart>{{"A", "A", 0, 3840, 0, 3840, 0},
                                              {"B", "B", 3840, 6720, 3840, 6720, 0}}));
    }
    // Step ids do not matter to identity; the parts carry them.
    const auto renamed = compiled(song, steps({{"one", "A", 1}, {"two", "B", 1}}));
    EXPECT_TRUE(renamed.identity);
    ASSERT_EQ(renamed.parts.size(), 2u);
    EXPECT_EQ(renamed.parts[1].step_id, "two");
}

TEST(PerformanceSequence, RepeatsLayTheSectionsEndToEnd) {
    const Song song = two_sections();
    // B is 2880 ticks long, so its repeats begin at 3840 and 6720 and the total is 9600. Both keep
    // the source range 3840..6720, and the repetition counts from 0.
    const auto result = compiled(song, steps({{"A", "A", 1}, {"B", "B", 2}}));
    EXPECT_FALSE(result.identity);
    EXPECT_EQ(result.parts, (std::vector<PerformedPart>{{"A", "A", 0, 3840, 0, 3840, 0},
                                                        {"B", "B", 3840, 6720, 3840, 6720, 0},
                                                        {"B", "B", 3840, 6720, 6720, 9600, 1}}));
    const Song& performed = result.song;
    EXPECT_EQ(performed.name, song.name);
    EXPECT_EQ(performed.tempo_bpm, song.tempo_bpm);
    EXPECT_EQ(performed.length_ticks, 9600u);
    EXPECT_EQ(performed.schema, 3u);
    EXPECT_EQ(performed.time_signature, (TimeSignature{4, 4}));
    // The second B continues the 3/4 grid, so one meter point is enough.
    EXPECT_EQ(performed.meter_points, (std::vector<MeterPoint>{{3840, 0, {3, 4}, {}}}));
    // New ids join the step id and an occurrence number that counts from 1, unlike the repetition
    // in the parts; chord ids add the source chord id. Chord d spans 1920..5760, so the line at
    // 3840 leaves 1920 ticks in A and 1920 in B. The second B adds 2880, putting d at 6720 and c
    // at 8640.
    EXPECT_EQ(
        performed.sections,
        (std::vector<SongSection>{{"performance-section:A:1", "label A", 0, 3840, 1.0f, 10},
                                  {"performance-section:B:1", "label B", 3840, 6720, 1.0f, 10},
                                  {"performance-section:B:2", "label B", 6720, 9600, 1.0f, 10}}));
    // Chord d is cut at the section line into one piece per occurrence.
    EXPECT_EQ(performed.chords,
              (std::vector<SongChord>{chord("performance-chord:A:1:g", "G", 0, 1920),
                                      chord("performance-chord:A:1:d", "D", 1920, 1920),
                                      chord("performance-chord:B:1:d", "D", 3840, 1920),
                                      chord("performance-chord:B:1:c", "C", 5760, 960),
                                      chord("performance-chord:B:2:d", "D", 6720, 1920),
                                      chord("performance-chord:B:2:c", "C", 8640, 960)}));
    EXPECT_TRUE(sequencer::validate_song(performed));
}

TEST(PerformanceSequence, ReorderedMetersAndInstructions) {
    Song song = two_sections();
    song.playback_instructions = {PlaybackInstruction{0, 3840, 2, InstructionPart::Drums},
                                  PlaybackInstruction{4800, 6720, 4, InstructionPart::Bass}};
    // With B first, its 3/4 becomes the base time signature and A needs a 4/4 meter point at 2880,
    // which also serves its repeat. The bass starts 960 ticks into B and so moves to 960..2880.
    // The drums fill A, giving 2880..6720 and 6720..10560 before they join.
    const auto result = compiled(song, steps({{"b", "B", 1}, {"a", "A", 2}}));
    const Song& performed = result.song;
    EXPECT_EQ(performed.time_signature, (TimeSignature{3, 4}));
    EXPECT_EQ(performed.meter_points, (std::vector<MeterPoint>{{2880, 0, {4, 4}, {}}}));
    EXPECT_EQ(performed.length_ticks, 2880u + 2 * 3840);
    // The two drum spans of the repeated A touch and merge again.
    EXPECT_EQ(performed.playback_instructions,
              (std::vector<PlaybackInstruction>{{960, 2880, 4, InstructionPart::Bass},
                                                {2880, 10560, 2, InstructionPart::Drums}}));
    ASSERT_FALSE(performed.sections.empty());
    EXPECT_EQ(performed.sections.front().id, "performance-section:b:1");

    // Without meter points or instructions the performed song is schema 2.
    Song plain = two_sections();
    plain.meter_points.clear();
    // Without the meter point the whole song is 4/4, so B grows to 3840 ticks to remain one full
    // bar.
    plain.sections[0] = section("B", 3840, 7680);
    plain.length_ticks = 7680;
    // The source still has schema 3, so the 2 follows from what the performed song contains and is
    // not copied.
    EXPECT_EQ(compiled(plain, steps({{"a", "A", 2}})).song.schema, 2u);
}

TEST(PerformanceSequence, Ids) {
    const Song song = two_sections();
    const std::string longest(256, 'x');
    std::string wide;
    for (int i = 0; i < 256; ++i) wide += "\xE7\xAF\x80";  // 256 scalars of 3 bytes
    // The limit counts characters, not bytes: the wide id takes 768 bytes and still passes.
    EXPECT_TRUE(sequencer::validate_sequence(song, steps({{longest, "A", 1}, {wide, "B", 1}})));

    // The form of a section id is checked before it is looked up, so ` A` is reported as malformed
    // and not as unknown. The byte 0xFF, which UTF-8 never contains, gets the same text.
    const struct {
        std::string step;
        std::string section;
        const char* text;
    } cases[] = {
        {" A", "A", "sequence step id ` A` must be trimmed, non-empty, and at most 256 characters"},
        {"A\t", "A",
         "sequence step id `A\t` must be trimmed, non-empty, and at most 256 characters"},
        {"", "A", "sequence step id `` must be trimmed, non-empty, and at most 256 characters"},
        {"\xE3\x80\x80", "A",
         "sequence step id `\xE3\x80\x80` must be trimmed, non-empty, and at most 256 characters"},
        {"a", " A",
         "section reference id ` A` must be trimmed, non-empty, and at most 256 characters"},
        {"a", "\xFF",
         "section reference id `\xFF` must be trimmed, non-empty, and at most 256 "
         "characters"},
        {"a", "Z", "sequence references unknown section id `Z`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(song, steps({{c.step, c.section, 1}})), c.text);
    }
    EXPECT_EQ(error_text(song, steps({{fmt::format("{}x", longest), "A", 1}})),
              fmt::format("sequence step id `{}x` must be trimmed, non-empty, and at most 256 "
                          "characters",
                          longest));
    EXPECT_EQ(error_text(song, steps({{"a", "A", 1}, {"b", "B", 1}, {"a", "B", 1}})),
              "duplicate sequence step id `a`");
}

TEST(PerformanceSequence, Bounds) {
    const Song song = two_sections();
    std::vector<SequenceStep> many;
    for (int i = 0; i < 128; ++i) many.push_back({fmt::format("s{}", i), "A", 1});
    EXPECT_TRUE(sequencer::validate_sequence(song, steps(many)));
    many.push_back({"s128", "A", 1});
    EXPECT_EQ(error_text(song, steps(many)),
              "performance sequence has 129 steps; the maximum is 128");

    std::vector<SequenceStep> parts;
    // 16 steps of 32 repeats give exactly 512 parts while staying far below 128 steps, so the step
    // added later is refused for the part count alone.
    for (int i = 0; i < 16; ++i) parts.push_back({fmt::format("p{}", i), "B", 32});
    const auto full = compiled(song, steps(parts));
    ASSERT_EQ(full.parts.size(), 512u);
    EXPECT_EQ(full.parts.back().repetition, 31u);
    EXPECT_EQ(full.song.length_ticks, 512u * 2880);
    parts.push_back({"one-more", "A", 1});
    EXPECT_EQ(error_text(song, steps(parts)),
              "performance sequence expands to 513 parts; the maximum is 512");

    EXPECT_EQ(error_text(song, steps({{"a", "A", 0}})),
              "sequence step `a` repeat count 0 must be in 1..=32");
    EXPECT_EQ(error_text(song, steps({{"a", "A", 33}})),
              "sequence step `a` repeat count 33 must be in 1..=32");
    // An unsupported schema is refused even with no steps, where the sequence would otherwise mean
    // the default order.
    EXPECT_EQ(error_text(song, PerformanceSequence{{}, 2}),
              "performance sequence schema 2 is unsupported; this build supports 1");

    Song broken = song;
    broken.schema = 4;
    EXPECT_EQ(error_text(broken, PerformanceSequence{}),
              "song cannot be sequenced: invalid song model: unsupported song schema version 4");
}

TEST(PerformanceSequence, LengthLimit) {
    Song song;
    song.name = "Long";
    song.schema = 2;
    song.length_ticks = 268435455;
    // Three times 89478485 is exactly 268435455, and twice 134217728 is one more. Both sections
    // start at tick 0 and overlap, so what counts is the summed length of the steps, not where the
    // sections lie in the song.
    song.sections = {section("third", 0, 89478485), section("half", 0, 134217728)};
    // Exactly the longest performance passes; one tick more fails before compiling.
    EXPECT_TRUE(sequencer::validate_sequence(song, steps({{"a", "third", 3}})));
    EXPECT_EQ(error_text(song, steps({{"a", "half", 2}})),
              "compiled performance length 268435456 ticks exceeds the maximum 268435455");
    EXPECT_EQ(error_text(song, steps({{"a", "third", 2}, {"b", "half", 1}})),
              "compiled performance length 313174698 ticks exceeds the maximum 268435455");
}

TEST(PerformanceSequence, PerformedSongIsValidatedAgain) {
    // Step "a" with chord "1:x" and step "a:1" with chord "x" give the same
    // performed chord id; the result is refused, not returned broken.
    Song song = two_sections();
    // Both chords end up as performance-chord:a:1:1:x, once from step a, occurrence 1 and chord
    // 1:x, and once from step a:1, occurrence 1 and chord x.
    song.chords = {chord("1:x", "G", 0, 3840), chord("x", "C", 0, 3840)};
    const auto sequence = steps({{"a", "A", 1}, {"a:1", "A", 1}});
    EXPECT_TRUE(sequencer::validate_sequence(song, sequence));
    const auto text = error_text(song, sequence);
    // Searching with rfind from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(text.rfind("compiled performance is invalid: invalid song model: ", 0), 0u) << text;
}

TEST(PerformanceSequence, PerformedChordsAreBoundedBeforeCopying) {
    Song song;
    song.name = "Busy";
    song.schema = 2;
    song.length_ticks = 32768;
    song.sections = {section("A", 0, 32768)};
    // One-tick chords fill the section, so two repeats give 65536 chords, exactly the limit, and
    // three would give 98304.
    for (std::uint64_t tick = 0; tick < 32768; ++tick) {
        song.chords.push_back(chord(fmt::format("c{}", tick), "G", tick, 1));
    }
    EXPECT_EQ(compiled(song, steps({{"a", "A", 2}})).song.chords.size(), 65536u);
    EXPECT_EQ(error_text(song, steps({{"a", "A", 3}})),
              "compiled performance is invalid: invalid song model: chord count exceeds 65536");
}

TEST(SequenceError, Texts) {
    // Building the errors directly reaches the editing kinds without running an edit. With two
    // counts, the first is the offending index and the second the upper bound.
    const struct {
        SequenceError error;
        const char* text;
    } cases[] = {
        {SequenceError::of(Kind::EmptyExpansion), "the expanded performance is empty"},
        {SequenceError::of(Kind::TimelineOverflow), "the expanded performance timeline overflowed"},
        {SequenceError::with_text(Kind::InvalidCompiled, "x"),
         "compiled performance is invalid: x"},
        {SequenceError::with_id(Kind::UnknownStepId, "v"), "unknown sequence step id `v`"},
        {SequenceError::with_id(Kind::StepIdExists, "v"), "sequence step id `v` already exists"},
        {SequenceError::of(Kind::EmptyAfterEdit), "sequence edit would leave no performed parts"},
        {SequenceError::with_counts(Kind::DestinationOutOfRange, 5, 3),
         "sequence destination index 5 is outside 0..3"},
        {SequenceError::of(Kind::InverseMismatch),
         "sequence inverse no longer matches the current sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
