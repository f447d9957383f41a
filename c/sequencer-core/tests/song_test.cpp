/*
 * These tests pin down what a song must satisfy to be accepted, which error wins when several
 * rules are broken, and how chord text turns into stored harmony codes. The validation tests start
 * from one valid song, apply a small edit to a fresh copy and pass it to validate_song, so a case
 * depends on its own edit alone. Expected errors are compared whole, which makes message wording
 * and the order of the checks part of the contract. The remaining tests cover the quality codes,
 * the four-chord builder, the two functions that write a symbol into a chord, and equality.
 */
#include "sequencer/model/song.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "harmony/note/chord.hpp"

namespace {

using sequencer::InstructionPart;
using sequencer::MeterPoint;
using sequencer::Song;
using sequencer::SongChord;
using sequencer::SongError;
using sequencer::SongSection;

// Root is fixed at 0 and bass at 12, whatever the symbol says. Bass 12 is the value a chord
// without a slash gets, while 0..11 name an actual bass note, as "D/F#" yielding 6 in the
// four-chord test shows.
SongChord chord(std::string id, std::string symbol, std::uint64_t start, std::uint64_t length,
                std::uint8_t quality = 0) {
    return SongChord{std::move(id), std::move(symbol), "user", start, length, 1.0f, 0, 12, quality};
}

// A valid schema-3 song that uses every part of the model.
Song base_song() {
    Song song;
    song.name = "Test";
    song.schema = 3;
    song.tempo_bpm = 106.0f;
    song.time_signature = {4, 4};
    song.ticks_per_quarter = 960;
    // Four bars of 4/4: 4 beats * 960 ticks = 3840 per bar, and 4 * 3840 = 15360. The boundary
    // cases below use this value and 15361, so changing it means changing them too.
    song.length_ticks = 15360;
    song.meter_points = {MeterPoint{1920, 0, {3, 4}, {}}};
    song.playback_instructions = {{0, 960, 4, InstructionPart::Drums}};
    // The second id is "a" plus a trailing space. It counts as different from "a", so ids are
    // compared untrimmed, and this is why some expected messages below have two spaces after the
    // "a". The last section ends exactly at the song length, which is allowed.
    song.sections = {{"a", "A", 0, 7680, 1.0f, 10}, {"a ", "B", 7680, 15360, 1.0f, 0}};
    // The chords follow each other without gaps: 0 + 3840, 3840 + 3840, then 7680 + 7680 = 15360.
    // Quality 21 on "N.C." lets its symbol be free text, whereas the symbols of the other two must
    // parse.
    song.chords = {chord("c1", "G", 0, 3840), chord("c2", "D/F#", 3840, 3840, 0),
                   chord("nc", "N.C.", 7680, 7680, 21)};
    return song;
}

// The prefix is added by to_string, so the expected errors in the tables below are built from the
// bare text.
TEST(SongError, DisplayTexts) {
    EXPECT_EQ(SongError::model("x").to_string(), "invalid song model: x");
    EXPECT_EQ(SongError::chord("y").to_string(), "invalid chord: y");
}

TEST(ValidateSong, AcceptsTheBounds) {
    // Each lambda has its own type, so std::function gives the array one element type. The first
    // edit does nothing and so checks that the base song itself is valid; without that, the other
    // results would mean little.
    const std::function<void(Song&)> edits[] = {
        [](Song&) {},
        [](Song& s) { s.tempo_bpm = 20.0f; },
        [](Song& s) { s.tempo_bpm = 320.0f; },
        [](Song& s) { s.ticks_per_quarter = 24; },
        [](Song& s) { s.ticks_per_quarter = 9600; },
        [](Song& s) { s.length_ticks = 268435455; },
        [](Song& s) { s.chords[2].length_ticks = 7680; },  // reaches exactly to the end
        [](Song& s) { s.chords[2].symbol = "anything at all"; },
        [](Song& s) {
            // These are the upper limits of both codes; bass reaches one higher than root because
            // 12 is also a legal bass.
            s.chords[0].root = 11;
            s.chords[0].bass = 12;
        },
        [](Song& s) { s.sections[1].kind = 10; },
        [](Song& s) {
            // An older schema is accepted only without meter points and playback instructions, so
            // both lists have to go along with the version change.
            s.schema = 1;
            s.meter_points.clear();
            s.playback_instructions.clear();
        },
        [](Song& s) {
            s.sections.clear();
            s.chords.clear();
        },
        // Sections and chords need not be sorted or free of overlap.
        [](Song& s) {
            // The swap puts the chord starting at 7680 ahead of the one at 0, and the second
            // section now spans 0..15360, covering the first.
            std::swap(s.chords[0], s.chords[2]);
            s.sections[1].start_tick = 0;
        },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        Song song = base_song();
        edits[i](song);
        const auto valid = sequencer::validate_song(song);
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a successful result.
        EXPECT_TRUE(valid) << "edit " << i << ": " << valid.error().to_string();
    }
}

// Cases with two faults fix the order of checks; the others probe one limit each. In the wrap
// case, a start of 2^64 - 1 plus the length 7680 would wrap to 7679, which lies inside the song,
// so a plain sum compared with the end would accept it.
TEST(ValidateSong, ReportsTheFirstBrokenRule) {
    const auto model = [](std::string text) { return SongError::model(std::move(text)); };
    const auto bad_chord = [](std::string text) { return SongError::chord(std::move(text)); };
    const struct {
        const char* name;
        std::function<void(Song&)> edit;
        SongError error;
    } cases[] = {
        {"schema 0 before a bad tempo",
         [](Song& s) {
             // Both values are bad, and the schema has to be reported before the tempo.
             s.schema = 0;
             s.tempo_bpm = NAN;
         },
         model("unsupported song schema version 0")},
        {"schema 4", [](Song& s) { s.schema = 4; }, model("unsupported song schema version 4")},
        {"slow tempo", [](Song& s) { s.tempo_bpm = 19.99f; },
         model("tempo 19.99 must be finite and in 20..=320 BPM")},
        {"fast tempo", [](Song& s) { s.tempo_bpm = 320.01f; },
         model("tempo 320.01 must be finite and in 20..=320 BPM")},
        {"NaN tempo", [](Song& s) { s.tempo_bpm = NAN; },
         model("tempo NaN must be finite and in 20..=320 BPM")},
        {"infinite tempo", [](Song& s) { s.tempo_bpm = INFINITY; },
         model("tempo inf must be finite and in 20..=320 BPM")},
        {"numerator",
         [](Song& s) {
             // Numerator 0 and denominator 3 are both invalid; the numerator is reported.
             s.time_signature = {0, 3};
         },
         model("time-signature numerator 0 must be in 1..=32")},
        {"denominator",
         [](Song& s) {
             // 3 lies within 1..=32, so only the power-of-two rule can reject it.
             s.time_signature = {4, 3};
         },
         model("time-signature denominator 3 must be a power of two in 1..=32")},
        {"coarse resolution", [](Song& s) { s.ticks_per_quarter = 23; },
         model("ticks per quarter 23 must be in 24..=9600")},
        {"fine resolution", [](Song& s) { s.ticks_per_quarter = 9601; },
         model("ticks per quarter 9601 must be in 24..=9600")},
        {"empty song", [](Song& s) { s.length_ticks = 0; },
         model("song length 0 ticks must be in 1..=268435455")},
        {"long song", [](Song& s) { s.length_ticks = 268435456; },
         model("song length 268435456 ticks must be in 1..=268435455")},
        {"meter map below schema 3",
         [](Song& s) {
             // With the instructions cleared, the meter point alone must trigger the error. Its
             // 0/0 signature is invalid as well, which shows that the schema rule is applied
             // before the meter point's contents are looked at.
             s.schema = 2;
             s.playback_instructions.clear();
             s.meter_points[0].time_signature = {0, 0};
         },
         model("meter maps and playback instructions require song schema 3")},
        {"instructions below schema 3",
         [](Song& s) {
             // The mirror case: only the playback instruction is left to trigger the schema rule.
             s.schema = 2;
             s.meter_points.clear();
         },
         model("meter maps and playback instructions require song schema 3")},
        {"too many sections",
         [](Song& s) {
             // One section over the limit, together with a meter point starting beyond tick 15360:
             // the count is checked first.
             s.sections.resize(65537);
             s.meter_points[0].start_tick = 99999;
         },
         model("section count exceeds 65536")},
        {"too many chords", [](Song& s) { s.chords.resize(65537); },
         model("chord count exceeds 65536")},
        {"meter point past the end", [](Song& s) { s.meter_points[0].start_tick = 15360; },
         model("meter point 0 must start before timeline end 15360")},
        {"meter point with a bad meter",
         [](Song& s) {
             s.meter_points[0].time_signature = {7, 3};
         },
         model("invalid time signature TimeSignature { numerator: 7, denominator: 3 }")},
        {"first meter point contradicts the song",
         [](Song& s) { s.meter_points[0].start_tick = 0; },
         model("time_signature must be the actual initial meter")},
        {"instruction past the end", [](Song& s) { s.playback_instructions[0].end_tick = 15361; },
         model("instruction 0 has an empty, reversed, or out-of-bounds span")},
        {"instruction code", [](Song& s) { s.playback_instructions[0].action = 7; },
         model("instruction 0 has an unknown action or part")},
        {"duplicate section",
         [](Song& s) {
             // The empty chord id would be an error too, but duplicate section ids are found
             // before chord spans and ids are checked.
             s.sections[1].id = "a";
             s.chords[0].id = "";
         },
         model("duplicate section id a")},
        {"duplicate chord",
         [](Song& s) {
             // Duplicate chord ids are reported even ahead of a blank section label, so the
             // uniqueness checks for both lists come before the checks of section contents.
             s.chords[2].id = "c1";
             s.sections[0].label = "";
         },
         model("duplicate chord id c1")},
        {"blank section label", [](Song& s) { s.sections[1].label = " \u3000"; },
         model("section IDs and labels must not be empty")},
        {"blank section id", [](Song& s) { s.sections[0].id = " \t"; },
         model("section IDs and labels must not be empty")},
        {"section past the end", [](Song& s) { s.sections[1].end_tick = 15361; },
         model("section a  has an invalid tick span")},
        {"empty section", [](Song& s) { s.sections[0].end_tick = 0; },
         model("section a has an invalid tick span")},
        {"section kind", [](Song& s) { s.sections[1].kind = 11; },
         model("section a  kind 11 must be in 0..=10")},
        {"section before chord",
         [](Song& s) {
             // Both codes are one past their limit; sections are checked before chords.
             s.sections[1].kind = 11;
             s.chords[0].root = 12;
         },
         model("section a  kind 11 must be in 0..=10")},
        {"empty chord id", [](Song& s) { s.chords[0].id = ""; },
         model("chord  has an invalid tick span")},
        {"chord of no length", [](Song& s) { s.chords[1].length_ticks = 0; },
         model("chord c2 has an invalid tick span")},
        {"chord a tick too long", [](Song& s) { s.chords[2].length_ticks = 7681; },
         model("chord nc has an invalid tick span")},
        {"chord end does not wrap",
         [](Song& s) { s.chords[2].start_tick = std::numeric_limits<std::uint64_t>::max(); },
         model("chord nc has an invalid tick span")},
        {"chord root", [](Song& s) { s.chords[0].root = 12; },
         model("chord c1 root 12 must be in 0..=11")},
        {"chord bass", [](Song& s) { s.chords[0].bass = 13; },
         model("chord c1 bass 13 must be in 0..=12")},
        {"chord quality", [](Song& s) { s.chords[0].quality = 22; },
         model("chord c1 quality 22 must be in 0..=21")},
        {"span before codes",
         [](Song& s) {
             // Quality 22 is out of range, yet the zero length is reported, because a chord's span
             // is checked before its codes.
             s.chords[0].quality = 22;
             s.chords[0].length_ticks = 0;
         },
         model("chord c1 has an invalid tick span")},
        {"blank unknown-chord label", [](Song& s) { s.chords[2].symbol = "  "; },
         bad_chord("nc has an empty unknown-chord label")},
        {"unparsable symbol", [](Song& s) { s.chords[1].symbol = "H"; },
         bad_chord("c2: invalid root: H")},
        {"unknown quality suffix", [](Song& s) { s.chords[0].symbol = "Cxyz"; },
         bad_chord("c1: unsupported chord quality: xyz")},
    };
    for (const auto& c : cases) {
        Song song = base_song();
        c.edit(song);
        const auto valid = sequencer::validate_song(song);
        // This must be an ASSERT: error() may be read only once the result is known to be a
        // failure. It also ends the test at the first case that wrongly passes.
        ASSERT_FALSE(valid) << c.name;
        EXPECT_EQ(valid.error(), c.error) << c.name << ": " << valid.error().to_string();
    }
}

TEST(ValidateSong, StoredHarmonyIsNotComparedWithTheSymbol) {
    Song song = base_song();
    // The symbol "G" would give root 7 and quality 0. Storing 3 and 20 still passes, since
    // validation checks the codes' ranges and that the symbol parses, not that the two agree.
    song.chords[0].root = 3;
    song.chords[0].quality = 20;
    EXPECT_TRUE(sequencer::validate_song(song));
}

TEST(SongChordQuality, MapsEveryKind) {
    using K = harmony::ChordKind;
    // Kinds are paired with literal codes rather than cast, so reordering the enum cannot silently
    // change the numbers stored in songs.
    const struct {
        K kind;
        std::uint8_t code;
    } table[] = {
        {K::Major, 0},          {K::Minor, 1},     {K::Diminished, 2}, {K::Diminished7, 3},
        {K::HalfDiminished, 4}, {K::Augmented, 5}, {K::Sus2, 6},       {K::Sus4, 7},
        {K::Dominant7Sus4, 8},  {K::Dominant7, 9}, {K::Major7, 10},    {K::Minor7, 11},
        {K::MinorMajor7, 12},   {K::Add9, 13},     {K::Sixth, 14},     {K::MinorSixth, 15},
        {K::Ninth, 16},         {K::Major9, 17},   {K::Minor9, 18},    {K::Eleventh, 19},
        {K::Thirteenth, 20},
    };
    ASSERT_EQ(std::size(table), 21u);
    for (const auto& row : table) {
        EXPECT_EQ(sequencer::song_chord_quality(row.kind), row.code) << int(row.kind);
    }
    // 21 is also the quality that base_song gives its "N.C." chord, and the highest one validation
    // accepts.
    EXPECT_EQ(sequencer::song_chord_quality(static_cast<K>(21)), 21);
}

TEST(FourChordSession, BuildsTheTemplate) {
    const auto song = sequencer::four_chord_session({"G", "D/F#", "Em", "C"}, 106.0f);
    ASSERT_TRUE(song) << song.error().to_string();
    EXPECT_EQ(song->name, "Four-chord session");
    // Schema 2 is enough because the template has neither meter points nor playback instructions,
    // the two features that need schema 3.
    EXPECT_EQ(song->schema, 2u);
    EXPECT_EQ(song->tempo_bpm, 106.0f);
    EXPECT_EQ(song->time_signature, (sequencer::TimeSignature{4, 4}));
    EXPECT_EQ(song->ticks_per_quarter, 960);
    EXPECT_EQ(song->length_ticks, 15360u);
    EXPECT_TRUE(song->meter_points.empty());
    EXPECT_TRUE(song->playback_instructions.empty());
    EXPECT_FALSE(song->annotation);
    EXPECT_EQ(song->sections, (std::vector<SongSection>{{"section-a", "A", 0, 15360, 1.0f, 10}}));
    // Chord n starts at n * 3840 counting from 0, so the last one ends at 11520 + 3840 = 15360.
    // Roots count semitones up from C: G is 7, D is 2, E is 4. Only the slash chord has a bass
    // other than 12, with F# as 6.
    const std::vector<SongChord> chords{
        {"chord-1", "G", "user", 0, 3840, 1.0f, 7, 12, 0},
        {"chord-2", "D/F#", "user", 3840, 3840, 1.0f, 2, 6, 0},
        {"chord-3", "Em", "user", 7680, 3840, 1.0f, 4, 12, 1},
        {"chord-4", "C", "user", 11520, 3840, 1.0f, 0, 12, 0},
    };
    EXPECT_EQ(song->chords, chords);
}

// Chord errors carry no chord id here, unlike those from validate_song, which start with text such
// as "c2: ". The case with both "Q" and a NaN tempo shows that the tempo is checked before the
// symbols are parsed.
TEST(FourChordSession, RefusesBadInput) {
    const struct {
        std::array<std::string_view, 4> symbols;
        float tempo;
        SongError error;
    } cases[] = {
        {{"G", "D", "Q7", "C"}, 106.0f, SongError::chord("invalid root: Q7")},
        {{"G", "D", "Em", ""}, 106.0f, SongError::chord("invalid chord name: ")},
        {{"Q", "D", "Em", "C"},
         NAN,
         SongError::model("tempo NaN must be finite and in 20..=320 BPM")},
        {{"G", "D", "Em", "C"},
         19.5f,
         SongError::model("tempo 19.5 must be finite and in 20..=320 BPM")},
    };
    for (const auto& c : cases) {
        const auto song = sequencer::four_chord_session(c.symbols, c.tempo);
        ASSERT_FALSE(song);
        EXPECT_EQ(song.error(), c.error) << song.error().to_string();
    }
}

TEST(ChordText, FillsHarmonyAndKeepsTiming) {
    // Source, the 0.5 value and quality start out different from the expected result, so the check
    // proves they are overwritten while id, start and length survive.
    SongChord c{"x", "old", "import", 960, 480, 0.5f, 0, 12, 21};
    ASSERT_TRUE(sequencer::parse_chord_event(c, " Bbmaj7 "));
    // parse_chord_event stores a normalized name: the padding is gone and "Bb" has become "A#",
    // both being root 10.
    EXPECT_EQ(c, (SongChord{"x", "A#maj7", "user", 960, 480, 1.0f, 10, 12, 10}));

    SongChord spelled{"y", "", "", 0, 1, 0.0f, 0, 12, 0};
    // set_chord_symbol_text trims too, including the ideographic space U+3000, but keeps the "Bb"
    // spelling. The slash bass D becomes 2.
    ASSERT_TRUE(sequencer::set_chord_symbol_text(spelled, " Bbmaj7/D\u3000"));
    EXPECT_EQ(spelled, (SongChord{"y", "Bbmaj7/D", "user", 0, 1, 1.0f, 10, 2, 10}));

    // The copy is taken after the successful parse above, so the final comparison proves that a
    // failed call leaves the chord completely unchanged.
    const SongChord before = c;
    const auto failed = sequencer::set_chord_symbol_text(c, "Cxyz");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), SongError::chord("unsupported chord quality: xyz"));
    EXPECT_EQ(c, before);
}

TEST(SongEquality, ComparesEveryField) {
    const Song a = base_song();
    Song b = a;
    EXPECT_TRUE(a == b);
    // NaN is unequal to itself, so even a list compared with itself must come out different. A
    // shortcut that returns true for identical objects would break this.
    b.sections[0].weight = NAN;
    EXPECT_FALSE(sequencer::song_sections_equal(b.sections, b.sections));
    // Restoring b before each change leaves one difference at a time, so no earlier edit can hide
    // a field that is not compared.
    b = a;
    b.annotation = sequencer::SongAnnotation{"note", 1.0f, {1, 2}};
    EXPECT_FALSE(a == b);
    b = a;
    // Only a trailing space is added: symbols are compared as written, not by the harmony they
    // parse to.
    b.chords[1].symbol = "D/F# ";
    EXPECT_FALSE(sequencer::song_chords_equal(a.chords, b.chords));
    b = a;
    b.meter_points[0].beat_groups = {2, 1};
    EXPECT_FALSE(sequencer::meter_points_equal(a.meter_points, b.meter_points));
}

}  // namespace
