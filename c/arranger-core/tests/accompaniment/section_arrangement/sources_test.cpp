/*
 * Checks the steps that turn one section of a song into a song of its own, with chords, meters and
 * instructions clipped to the section's window and moved to tick 0. It then checks how a section's
 * style is resolved and its settings validated, and how the meter of each source is captured for a
 * chart. Most meter tests share a song that changes from 4/4 to 3/4, because the section boundary
 * there falls exactly on the meter change. Boundary values sit one tick apart to fix which side is
 * accepted.
 */
#include "arranger/accompaniment/section_arrangement/sources.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "arranger/style/assembly/registry.hpp"

namespace arranger {
namespace {

using sequencer::MeterPoint;
using sequencer::PlaybackInstruction;
using sequencer::Song;
using sequencer::SongChord;
using sequencer::SongSection;

SongChord chord(const char* id, std::uint64_t start, std::uint64_t length,
                const char* symbol = "C") {
    SongChord c;
    c.id = id;
    c.start_tick = start;
    c.length_ticks = length;
    // Parsing fills the chord from its symbol. A bad symbol marks the test as failed but does not
    // stop it, so the chord is still returned.
    EXPECT_TRUE(sequencer::parse_chord_event(c, symbol).has_value());
    return c;
}

SongSection section(const char* id, std::uint64_t start, std::uint64_t end) {
    return SongSection{id, std::string("label ") + id, start, end, 1.0f, 10};
}

// Two 4/4 bars of section A, then two 3/4 bars of section B.
Song four_then_three() {
    Song song;
    song.name = "meters";
    song.schema = 3;
    // A 4/4 bar has 3840 ticks and a 3/4 bar 2880, so section a ends at 7680 and the song at 7680
    // + 5760 = 13440. The meter point and the second chord must stay at 7680 for the sections to
    // line up.
    song.length_ticks = 2 * 3840 + 2 * 2880;
    song.meter_points = {MeterPoint{7680, 0, {3, 4}, {}}};
    song.sections = {section("a", 0, 7680), section("b", 7680, song.length_ticks)};
    song.chords = {chord("c1", 0, 7680), chord("c2", 7680, 5760, "G")};
    return song;
}

std::string text_of(const BandError& error) {
    return error.to_string();
}

TEST(SectionSources, ClipsChordsToTheWindow) {
    Song song;
    song.length_ticks = 9600;
    // The window is 1920..5760 with its end excluded. The chord ending at 1920 and the one
    // starting at 5760 merely touch it and are dropped. The one from 0 to 3840 keeps its last 1920
    // ticks, now starting at 0. The last chord's end does not fit in 64 bits; it has to be cut at
    // 5760, giving 5760 - 4800 = 960 ticks, where a wrapped sum would lose the chord.
    song.chords = {chord("before", 0, 1920), chord("across", 0, 3840), chord("inside", 3840, 960),
                   chord("after", 5760, 960),
                   chord("overflow", 4800, std::numeric_limits<std::uint64_t>::max())};
    const auto clipped = clip_section_chords(song, section("s", 1920, 5760));
    ASSERT_EQ(clipped.size(), 3u);
    EXPECT_EQ(clipped[0].id, "across");
    EXPECT_EQ(clipped[0].start_tick, 0u);
    EXPECT_EQ(clipped[0].length_ticks, 1920u);
    EXPECT_EQ(clipped[0].symbol, song.chords[1].symbol);
    EXPECT_EQ(clipped[1].id, "inside");
    EXPECT_EQ(clipped[1].start_tick, 1920u);
    EXPECT_EQ(clipped[1].length_ticks, 960u);
    EXPECT_EQ(clipped[2].id, "overflow");
    EXPECT_EQ(clipped[2].start_tick, 2880u);
    EXPECT_EQ(clipped[2].length_ticks, 960u);
}

// Two sections share an id and the earlier one in the list wins. Ids are compared with their case,
// so A is missing.
TEST(SectionSources, FindsTheFirstSectionOfAnId) {
    Song song;
    song.sections = {section("x", 0, 960), section("a", 960, 1920), section("a", 1920, 2880)};
    const auto found = find_song_section(song, "a");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->start_tick, 960u);
    const auto missing = find_song_section(song, "A");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(text_of(missing.error()),
              "invalid song model: section band settings refer to a missing source");
}

TEST(SectionSources, SectionInAnotherMeterStartsInIt) {
    const Song song = four_then_three();
    // The shared song must itself be valid, or the extraction failures below would say nothing
    // about extraction.
    ASSERT_TRUE(sequencer::validate_song(song).has_value());
    const auto b = extract_section_source(song, "b");
    ASSERT_TRUE(b.has_value()) << text_of(b.error());
    EXPECT_EQ(b->time_signature, (sequencer::TimeSignature{3, 4}));
    // The meter change lies exactly at the window's start, so it becomes the time signature and no
    // meter point is left over.
    EXPECT_TRUE(b->meter_points.empty());
    EXPECT_EQ(b->length_ticks, 5760u);
    ASSERT_EQ(b->sections.size(), 1u);
    EXPECT_EQ(b->sections[0].start_tick, 0u);
    EXPECT_EQ(b->sections[0].end_tick, 5760u);
    ASSERT_EQ(b->chords.size(), 1u);
    EXPECT_EQ(b->chords[0].id, "c2");
    EXPECT_EQ(b->chords[0].start_tick, 0u);

    const auto a = extract_section_source(song, "a");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->time_signature, (sequencer::TimeSignature{4, 4}));
    EXPECT_TRUE(a->meter_points.empty());
    EXPECT_EQ(a->schema, 3u);  // the canonical song's schema stays

    // A window that starts mid-bar keeps its phase.
    Song shifted = four_then_three();
    // Section b now starts 1920 ticks into a 4/4 bar. A point at 0 has to record that offset, or
    // bar lines would be counted from the cut. The 3/4 change moves from 7680 to 7680 - 1920 =
    // 5760 and starts a bar, so its offset is 0.
    shifted.sections = {section("a", 0, 1920), section("b", 1920, shifted.length_ticks)};
    const auto mid = extract_section_source(shifted, "b");
    ASSERT_TRUE(mid.has_value()) << text_of(mid.error());
    ASSERT_EQ(mid->meter_points.size(), 2u);
    EXPECT_EQ(mid->meter_points[0], (MeterPoint{0, 1920, {4, 4}, {}}));
    EXPECT_EQ(mid->meter_points[1], (MeterPoint{5760, 0, {3, 4}, {}}));
}

TEST(SectionSources, InstructionsAreClippedAndSetTheSchema) {
    Song song;
    song.schema = 3;
    song.length_ticks = 4 * 3840;
    song.sections = {section("a", 0, 7680), section("b", 7680, 15360)};
    song.chords = {chord("c1", 0, 15360)};
    // Section b covers 7680..15360. The first instruction starts before it, so it is cut to 0 and
    // ends at 9000 - 7680 = 1320; its third value also drops from 4 to 2. The second lies inside
    // and is only moved, from 9600..10560 to 1920..2880, and keeps its 4.
    song.playback_instructions = {
        PlaybackInstruction{6000, 9000, 4, sequencer::InstructionPart::Bass},
        PlaybackInstruction{9600, 10560, 4, sequencer::InstructionPart::Drums}};
    const auto b = extract_section_source(song, "b");
    ASSERT_TRUE(b.has_value()) << text_of(b.error());
    EXPECT_EQ(b->schema, 3u);
    EXPECT_EQ(b->playback_instructions, (std::vector<PlaybackInstruction>{
                                            {0, 1320, 2, sequencer::InstructionPart::Bass},
                                            {1920, 2880, 4, sequencer::InstructionPart::Drums}}));

    // Without meter points or instructions the canonical schema stays.
    Song plain = song;
    plain.schema = 2;
    plain.playback_instructions.clear();
    const auto uniform = extract_section_source(plain, "b");
    ASSERT_TRUE(uniform.has_value());
    EXPECT_EQ(uniform->schema, 2u);

    // The uniform form copies instructions unchanged, so a song whose
    // instructions lie outside the section's window gives an invalid source.
    const auto copied = extract_uniform_section_source(song, "a");
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().kind, BandError::Kind::InvalidSongModel);
    // With neither instructions nor meter points to clip, both ways of extracting must give the
    // same song.
    const auto uniform_plain = extract_uniform_section_source(plain, "b");
    ASSERT_TRUE(uniform_plain.has_value());
    EXPECT_EQ(*uniform_plain, *uniform);
    const auto missing = extract_uniform_section_source(song, "c");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(text_of(missing.error()),
              "invalid song model: section band settings refer to a missing source");
    EXPECT_EQ(extract_section_source(song, "c").error(), missing.error());
}

TEST(SectionStyles, ResolveAndIdentity) {
    SectionBandSettings settings;
    settings.style_id = "pop-rock";
    const auto looked_up = resolve_section_style(settings);
    ASSERT_TRUE(looked_up.has_value()) << text_of(looked_up.error());
    EXPECT_EQ(looked_up->id.text(), "pop-rock");

    SectionBandSettings captured = settings;
    captured.manifest = *looked_up;
    // The changed limit tells the two origins apart: getting 150 back proves that the captured
    // manifest was used and not a fresh registry lookup.
    captured.manifest->maximum_bpm = 150.0f;
    const auto kept = resolve_section_style(captured);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->maximum_bpm, 150.0f);

    SectionBandSettings other = captured;
    // One id is a shorter prefix and the other below is longer by nothing but its last letter, so
    // a comparison of only the first characters would not pass.
    other.style_id = "pop-roc";
    ASSERT_FALSE(resolve_section_style(other).has_value());
    SectionBandSettings other_manifest = captured;
    other_manifest.manifest->id = StyleId::unchecked("pop-roco");
    const auto mismatch = resolve_section_style(other_manifest);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(
        text_of(mismatch.error()),
        "invalid generation options: section style identity must match its captured manifest");

    // With no captured manifest the id is looked up, and a well-formed but unknown id gives its
    // own message. An id with a capital letter fails as a style error.
    SectionBandSettings unknown;
    unknown.style_id = "no-such-style";
    const auto missing = resolve_section_style(unknown);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(text_of(missing.error()), "unknown style id `no-such-style`");
    SectionBandSettings malformed;
    malformed.style_id = "Pop";
    EXPECT_EQ(resolve_section_style(malformed).error().kind, BandError::Kind::Style);

    SectionBandSettings bad_options = settings;
    // The options error is passed on unchanged, and an unknown style is reported just as resolving
    // it would report it.
    bad_options.options.intensity = 2.0f;
    ASSERT_FALSE(validate_section_band_settings(bad_options).has_value());
    EXPECT_EQ(validate_section_band_settings(bad_options).error(),
              validate_generation_options(bad_options.options).error());
    EXPECT_TRUE(validate_section_band_settings(settings).has_value());
    EXPECT_EQ(validate_section_band_settings(unknown).error(), missing.error());
}

// A real style kind decides the family alone, even when the settings say jazz. Without a kind the
// id text is matched exactly, so Jazz with a capital falls back to Rock.
TEST(SectionStyles, Family) {
    SectionBandSettings settings;
    settings.style_id = "jazz";
    EXPECT_EQ(section_style_family(StyleKind::NoStyle, settings), StyleFamily::Jazz);
    EXPECT_EQ(section_style_family(StyleKind::PopRock, settings),
              style_kind_family(StyleKind::PopRock));
    settings.style_id = "Jazz";
    EXPECT_EQ(section_style_family(StyleKind::NoStyle, settings), StyleFamily::Rock);
    settings.style_id = "alternative";
    EXPECT_EQ(section_style_family(StyleKind::NoStyle, settings), StyleFamily::Alternative);
}

TEST(SectionChartMeters, CaptureOneSource) {
    const Song song = four_then_three();
    const auto b = extract_section_source(song, "b");
    ASSERT_TRUE(b.has_value());
    // The second argument is the section's address in the whole song, because the extracted source
    // starts at 0 again. The captured range is thus 7680 to 13440.
    const auto captured = capture_section_chart_meter(*b, 7680, 1, 1);
    ASSERT_TRUE(captured.has_value()) << text_of(captured.error());
    EXPECT_EQ(captured->start_tick, 7680u);
    EXPECT_EQ(captured->end_tick, 7680u + 5760u);
    EXPECT_EQ(captured->numerator, 3);
    EXPECT_EQ(captured->denominator, 4);
    EXPECT_EQ(captured->meter_revision, 1u);
    EXPECT_EQ(captured->pulse, 1);

    // The source is 5760 ticks long. Starting at the maximum minus 5759 puts the end one past the
    // largest value, while the maximum minus 5760 ends exactly on it and is allowed.
    const auto overflow =
        capture_section_chart_meter(*b, std::numeric_limits<std::uint64_t>::max() - 5759, 1, 0);
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(text_of(overflow.error()),
              "invalid generation options: chart source address overflow");
    EXPECT_TRUE(
        capture_section_chart_meter(*b, std::numeric_limits<std::uint64_t>::max() - 5760, 1, 0)
            .has_value());

    // One 11/8 bar is 11 * 480 = 5280 ticks. Section and chord are shortened along with the song
    // so that the lengths still agree and the unusual meter is what remains to refuse.
    Song odd = *b;
    odd.time_signature = {11, 8};
    odd.meter_points.clear();
    odd.length_ticks = 5280;
    odd.sections[0].end_tick = 5280;
    odd.chords[0].length_ticks = 5280;
    const auto refused = capture_section_chart_meter(odd, 0, 1, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, BandError::Kind::InvalidGenerationOptions);
}

TEST(SectionChartMeters, CaptureEverySettingsEntry) {
    const Song song = four_then_three();
    // Section b is played twice, yet the capture holds one entry per settings key and not one per
    // performance. The meter points, in contrast, are those of the performed song.
    const auto performance = sequencer::compile_performance(
        song, sequencer::PerformanceSequence{{{"s1", "a", 1}, {"s2", "b", 2}}, 1});
    ASSERT_TRUE(performance.has_value());
    AccompanimentPlan plan;
    plan.section_settings["b"].options.chart_pulse = ChartPulse{1, 0};
    plan.section_settings["a"].options.chart_pulse = ChartPulse{1, 1};
    const auto capture = capture_section_chart_meters(song, *performance, plan);
    ASSERT_TRUE(capture.has_value()) << text_of(capture.error());
    EXPECT_EQ(capture->schema, 1u);
    EXPECT_EQ(capture->meter_points, performance->song.meter_points);
    ASSERT_EQ(capture->sources.size(), 2u);
    EXPECT_EQ(capture->sources.at("a").pulse, 1);
    EXPECT_EQ(capture->sources.at("a").end_tick, 7680u);
    EXPECT_EQ(capture->sources.at("b").numerator, 3);
    EXPECT_EQ(capture->sources.at("b").start_tick, 7680u);

    // One section without a pulse fails the whole capture; no default is filled in and the good
    // entry for a is not returned.
    plan.section_settings["b"].options.chart_pulse.reset();
    const auto missing = capture_section_chart_meters(song, *performance, plan);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(text_of(missing.error()),
              "invalid generation options: performed chart source is missing its explicit pulse "
              "policy");
    // The song has no section c, but the missing pulse of b is still the error reported.
    plan.section_settings["c"].options.chart_pulse = ChartPulse{};
    EXPECT_EQ(text_of(capture_section_chart_meters(song, *performance, plan).error()),
              "invalid generation options: performed chart source is missing its explicit pulse "
              "policy");
}

// A plan with no recorded meter points counts as different, as does an empty list. The last case
// differs from the song only in its final field, so the comparison covers the whole point and not
// just tick and meter.
TEST(SectionChartMeters, MeterPointsDiffer) {
    const Song song = four_then_three();
    EXPECT_TRUE(meter_points_differ(std::nullopt, song));
    EXPECT_FALSE(meter_points_differ(song.meter_points, song));
    EXPECT_TRUE(meter_points_differ(std::vector<MeterPoint>{}, song));
    EXPECT_TRUE(meter_points_differ(std::vector<MeterPoint>{{7680, 0, {3, 4}, {1, 2}}}, song));
}

}  // namespace
}  // namespace arranger
