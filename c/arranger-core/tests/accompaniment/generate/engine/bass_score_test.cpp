// The bass score builder over both roads: every catalog kind and every bass
// pattern, the legacy conversion of generated notes, and the fixed order of
// the post-passes.
#include "arranger/accompaniment/generate/engine/bass_score.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/bassline/line.hpp"
#include "arranger/style/builtin.hpp"
#include "arranger/style/catalog.hpp"
#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// Gives the position of each chord in song order, the form in which the builder takes the chords
// it shall play. Passing them all makes the score cover the whole chart.
std::vector<std::uint64_t> all_chords(const sequencer::Song& song) {
    std::vector<std::uint64_t> positions;
    for (std::uint64_t i = 0; i < song.chords.size(); ++i) positions.push_back(i);
    return positions;
}

// 16 bars of 3/4 with slash chords, two sections with roles.
sequencer::Song slash_chart_in_three() {
    sequencer::Song song = catalog_test::bar_song(3, 4, 16);
    struct Chord {
        const char* symbol;
        std::uint8_t root;
        std::uint8_t bass;
    };
    // One row for each of the 16 bars, because the loop below indexes this table by chord
    // position. A bass of 12 stands with each symbol that has no slash; the slash chords carry a
    // pitch class from 0 to 11, such as 11 for G/B.
    const Chord chords[] = {{"C", 0, 12},   {"G/B", 7, 11},  {"Am7", 9, 12}, {"F/C", 5, 0},
                            {"Dm7", 2, 12}, {"G7", 7, 12},   {"C/E", 0, 4},  {"F", 5, 12},
                            {"Bb", 10, 12}, {"F/A", 5, 9},   {"Gm7", 7, 12}, {"C7", 0, 12},
                            {"F", 5, 12},   {"D7/F#", 2, 6}, {"G", 7, 12},   {"C", 0, 12}};
    for (std::size_t i = 0; i < song.chords.size(); ++i) {
        song.chords[i].symbol = chords[i].symbol;
        song.chords[i].root = chords[i].root;
        song.chords[i].bass = chords[i].bass;
    }
    // Three quarters of 960 ticks. The verse therefore ends at tick 23040, where the chorus
    // begins, and the chorus ends at 46080 with the song.
    const std::uint64_t bar = 2880;
    song.sections = {{"verse", "Verse", 0, 8 * bar, 1.0f, 2},
                     {"chorus", "Chorus", 8 * bar, 16 * bar, 1.0f, 5}};
    return song;
}

// Writes one line per event, with a dash for a missing pitch, chord or section. The golden digests
// are taken over this text, so a change of format or field order changes them even when the notes
// stay the same.
std::string listing(const std::vector<BassEvent>& events) {
    std::string text;
    for (const BassEvent& e : events) {
        text += fmt::format("{} +{} {} v{} acc{} r{} art{} {} {} s{}\n", e.tick, e.duration_ticks,
                            e.pitch ? fmt::format("{}", *e.pitch) : std::string("-"), e.velocity,
                            e.accent, e.role, e.articulation, e.chord_id.value_or("-"),
                            e.section_id.value_or("-"), e.section_role);
    }
    return text;
}

// Views the characters as bytes without copying them, which is enough because the text outlives
// the call.
std::string digest(const std::string& text) {
    return base::sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The fields the catalog admission compares: all but the length.
bool same_but_length(const BassEvent& a, const BassEvent& b) {
    // Leaves duration_ticks out on purpose: a change of tempo may alter how long a note sounds,
    // but not which note is played, where it starts or how it is labelled.
    return a.chord_id == b.chord_id && a.section_id == b.section_id && a.tick == b.tick &&
           a.pitch == b.pitch && a.accent == b.accent && a.role == b.role &&
           a.articulation == b.articulation && a.section_role == b.section_role &&
           a.velocity == b.velocity;
}

// Checks what holds on both roads: each note starts inside the song, lasts at least one tick, ends
// no later than the song and has a velocity from 1 to 127. The EXPECT forms let the loop go on, so
// one run reports each bad event by its index.
void expect_score_invariants(const sequencer::Song& song, const std::vector<BassEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const BassEvent& e = events[i];
        EXPECT_LT(e.tick, song.length_ticks) << i;
        EXPECT_GE(e.duration_ticks, 1u) << i;
        EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks) << i;
        EXPECT_GE(e.velocity, 1) << i;
        EXPECT_LE(e.velocity, 127) << i;
        if (i > 0) {
            const BassEvent& p = events[i - 1];
            // An empty optional compares less than any value, so on a shared tick an unpitched
            // note has to come before the pitched ones. Equal pitches on one tick are allowed.
            EXPECT_TRUE(p.tick < e.tick || (p.tick == e.tick && p.pitch <= e.pitch)) << i;
        }
    }
}

// Builds each kind on two charts at two tempos under the same tempo ceiling. Since the ceiling is
// what both builds are admitted against, the notes must agree between the tempos in all but
// length. The listings at the preferred tempo go into the golden text.
TEST(BuildBassScore, EveryCatalogKindAtPreferredAndMaximumTempo) {
    std::string text;
    for (std::uint8_t kind = 0; kind < kStyleKindCount; ++kind) {
        const StyleManifest manifest = builtin_manifest(static_cast<StyleKind>(kind));
        ASSERT_TRUE(manifest.has_catalog_recipe());
        const GrooveSettings settings = catalog_test::style_settings(kind);
        GenerationOptions policy = bass_part_policy(default_generation_options());
        // The builder refuses a ceiling above 320 BPM, so a faster manifest is cut to that. The
        // same value serves as the tempo of the fast build, the highest one the ceiling still
        // covers.
        const float ceiling = std::min(manifest.maximum_bpm, 320.0f);
        std::string line =
            fmt::format("{:2} {}", kind, style_kind_id(static_cast<StyleKind>(kind)));
        std::string all;
        int chart = 0;
        // The songs are taken by value because the loop sets the tempo on its own copy.
        for (sequencer::Song song : {catalog_test::opening_chart(), slash_chart_in_three()}) {
            SCOPED_TRACE(testing::Message() << "kind " << int{kind} << " chart " << chart++);
            song.tempo_bpm = manifest.preferred_bpm;
            const auto preferred =
                build_bass_score(song, all_chords(song), settings, policy, ceiling);
            ASSERT_TRUE(preferred) << preferred.error().to_string();
            ASSERT_FALSE(preferred->empty());
            expect_score_invariants(song, *preferred);
            for (const BassEvent& e : *preferred) {
                ASSERT_TRUE(e.pitch);
                // The catalog road keeps its notes in the register from 28 to 55. The legacy road
                // has no such bound, which is why this check is not among the shared invariants.
                EXPECT_GE(*e.pitch, 28);
                EXPECT_LE(*e.pitch, 55);
            }
            sequencer::Song fast = song;
            fast.tempo_bpm = ceiling;
            const auto maximum =
                build_bass_score(fast, all_chords(fast), settings, policy, ceiling);
            ASSERT_TRUE(maximum) << maximum.error().to_string();
            // Must stop the test on a mismatch, because the loop below reads both scores by the
            // same index.
            ASSERT_EQ(maximum->size(), preferred->size());
            for (std::size_t i = 0; i < preferred->size(); ++i) {
                EXPECT_TRUE(same_but_length((*preferred)[i], (*maximum)[i])) << i;
            }
            // A second build from the same input has to give equal events, so no state may carry
            // over from one build to the next.
            const auto again = build_bass_score(song, all_chords(song), settings, policy, ceiling);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *preferred);
            line += fmt::format(" {}", preferred->size());
            all += listing(*preferred);
        }
        // One golden line per kind: its number and id, the event count for each chart, then one
        // digest over both listings. The counts show at once whether notes were added or lost,
        // while the digest catches a change in a single field.
        text += line + " " + digest(all) + "\n";
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/bass_score_catalog.txt", text);
}

// Crosses each bass pattern with four phrase recipes, three variations and two charts. A golden
// line covers one pattern and recipe, so it holds six event counts before its digest, in the order
// variation 0 with both charts, then 1, then 2.
TEST(BuildBassScore, EveryBassPatternOnTheLegacyRoad) {
    std::string text;
    for (std::uint8_t pattern = 0; pattern < kBassPatternCount; ++pattern) {
        for (const std::uint8_t recipe : {17, 3, 7, 12}) {
            StyleManifest manifest = family_default_manifest(family_engine_row(StyleFamily::Rock));
            GrooveSettings settings;
            settings.feel = manifest.engine.groove_feel;
            settings.swing = manifest.engine.swing;
            settings.engine = manifest.engine;
            // Only the pattern differs from the rock engine row. Feel, swing and the other engine
            // values stay fixed, so a difference between golden lines comes from the pattern or
            // the recipe.
            settings.engine.bass_pattern = static_cast<BassPattern>(pattern);
            settings.phrase_recipe = recipe;
            // Without a catalog recipe the builder takes the legacy road, where the generated line
            // is converted by bass_line_events.
            settings.catalog_recipe = StyleKind::NoStyle;
            std::string line = fmt::format("pattern {} recipe {:2}", pattern, recipe);
            std::string all;
            for (const std::uint8_t variation : {0, 1, 2}) {
                GenerationOptions policy = bass_part_policy(default_generation_options());
                policy.bass_variation = variation;
                // Seed classes 0, 1 and 2 of the variation pass.
                policy.seed += variation;
                int chart = 0;
                for (const sequencer::Song& song :
                     {catalog_test::opening_chart(), slash_chart_in_three()}) {
                    SCOPED_TRACE(testing::Message()
                                 << "pattern " << int{pattern} << " recipe " << int{recipe}
                                 << " variation " << int{variation} << " chart " << chart++);
                    const auto events =
                        build_bass_score(song, all_chords(song), settings, policy, 320.0f);
                    ASSERT_TRUE(events) << events.error().to_string();
                    ASSERT_FALSE(events->empty());
                    expect_score_invariants(song, *events);
                    const auto again =
                        build_bass_score(song, all_chords(song), settings, policy, 320.0f);
                    ASSERT_TRUE(again);
                    EXPECT_EQ(*again, *events);
                    line += fmt::format(" {}", events->size());
                    all += listing(*events);
                }
            }
            text += line + " " + digest(all) + "\n";
        }
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/bass_score_legacy.txt", text);
}

// Makes a note with times in seconds and a level as a fraction. Role and articulation are fixed at
// values the conversion must carry through unchanged. Without a MIDI number the note gets the
// position that has no pitch, which is different from a pitch of 0.
BassLineNote line_note(float start, float end, float level, std::uint8_t accent,
                       std::optional<std::uint8_t> midi) {
    BassLineNote note;
    note.chord = "C";
    note.start = start;
    note.end = end;
    note.level = level;
    note.accent = accent;
    note.role = kBassRoleFifth;
    note.articulation = BassArticulation::PalmMute;
    if (midi) {
        note.position.pitch.midi_note = *midi;
        // The pitch class has to be set along with the MIDI note, since a position without one is
        // read as unpitched.
        note.position.pitch.pitch_class = static_cast<std::uint8_t>(*midi % 12);
    } else {
        note.position = no_bass_position();
    }
    return note;
}

// Two 4/4 bars at 120 BPM (1920 ticks a second): no chord and no section over
// the first bar, chord "G" and section "B" (role 5) over the second.
sequencer::Song late_chord_song() {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    song.chords = {{"chord-g", "G", "user", 3840, 3840, 1.0f, 7, 12, 0}};
    song.sections = {{"b", "B", 3840, 7680, 1.0f, 5}};
    return song;
}

// Converts one note at a time and compares the fields with values worked out by hand. At 1920
// ticks a second, a start of 2.0 s is tick 3840, exactly where the chord and the section begin, so
// most cases carry labels and the louder section role.
TEST(BassLineEvents, TicksLabelsLengthsAndVelocities) {
    const sequencer::Song song = late_chord_song();
    const BassPatternShaping funk = bass_pattern_shaping(BassPattern::funk_octave_ghost);
    const BassPatternShaping neutral = bass_pattern_shaping(BassPattern::neutral);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        BassLineNote note;
        BassPatternShaping shaping;
        float intensity;
        std::uint64_t tick;
        std::uint64_t duration;
        std::optional<std::uint8_t> pitch;
        std::uint8_t velocity;
        // True when the event must carry the chord, section and role of the second bar; false when
        // it must have no ids and the role byte for no section.
        bool labelled;
    };
    const Case cases[] = {
        // 1.0 s maps past the end of the song: its last tick, for one tick.
        {"past the end", line_note(10.0f, 11.0f, 1.0f, 1, 40), neutral, 1.0f, 7679, 1, 40, 127,
         true},
        // Before the chord and outside the section: no labels, role byte 10,
        // the length limited by the song end only (intensity 1 keeps it
        // whole); level byte 64, plain: 64 x (1 - 0.045) = 61.1.
        {"no labels", line_note(0.0f, 3.0f, 0.5f, 0, 40), neutral, 1.0f, 0, 5760, 40, 61, false},
        // Intensity 0 keeps 76 % of a funk note: 1000 ticks give 760;
        // velocity 127 x 0.4 x 0.84 (accented) = 42.7, x 1.08 (plain) = 54.9.
        {"funk at 0, accented", line_note(2.0f, 2.0f + 1000.0f / 1920.0f, 1.0f, 1, 40), funk, 0.0f,
         3840, 760, 40, 43, true},
        {"funk at 0, plain", line_note(2.0f, 2.0f + 1000.0f / 1920.0f, 1.0f, 0, 40), funk, 0.0f,
         3840, 760, 40, 55, true},
        // Intensity 0.5: 960 x 0.93 = 892.8; spread factor 1 for both; 0.4 +
        // 0.6 x sqrt(0.5) = 0.82426; level 1 in section role 5: 127 x 1.16
        // -> 127; 104.7 -> 105.
        {"half, accented", line_note(2.0f, 2.5f, 1.0f, 1, 40), neutral, 0.5f, 3840, 893, 40, 105,
         true},
        {"half, plain", line_note(2.0f, 2.5f, 1.0f, 0, 40), neutral, 0.5f, 3840, 893, 40, 105,
         true},
        // A level of NaN is byte 0, which the section scale raises to 1.
        {"NaN level", line_note(2.0f, 2.5f, nan, 1, 40), neutral, 1.0f, 3840, 960, 40, 1, true},
        {"infinite level", line_note(2.0f, 2.5f, std::numeric_limits<float>::infinity(), 1, 40),
         neutral, 1.0f, 3840, 960, 40, 1, true},
        // A position without a pitch class gives no pitch; a MIDI note above
        // 127 is held at 127. Plain at intensity 1: 127 x 0.955 = 121.3.
        {"unpitched", line_note(2.0f, 2.5f, 1.0f, 0, std::nullopt), neutral, 1.0f, 3840, 960,
         std::nullopt, 121, true},
        {"clamped pitch", line_note(2.0f, 2.5f, 1.0f, 0, 200), neutral, 1.0f, 3840, 960, 127, 121,
         true},
        // A start before zero maps to tick 0; an end before the start lasts a tick.
        {"end before start", line_note(-1.0f, -2.0f, 1.0f, 0, 40), neutral, 1.0f, 0, 1, 40, 121,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BassLine line;
        line.notes = {c.note};
        // The line holds a single note, so sorting and neighbouring notes have no part in the
        // result.
        const std::vector<BassEvent> events = bass_line_events(song, line, c.shaping, c.intensity);
        ASSERT_EQ(events.size(), 1u);
        const BassEvent& e = events[0];
        EXPECT_EQ(e.tick, c.tick);
        EXPECT_EQ(e.duration_ticks, c.duration);
        EXPECT_EQ(e.pitch, c.pitch);
        EXPECT_EQ(e.velocity, c.velocity);
        EXPECT_EQ(e.accent, c.note.accent);
        EXPECT_EQ(e.role, kBassRoleFifth);
        EXPECT_EQ(e.articulation, static_cast<std::uint8_t>(BassArticulation::PalmMute));
        if (c.labelled) {
            EXPECT_EQ(e.chord_id, std::optional<std::string>("chord-g"));
            EXPECT_EQ(e.section_id, std::optional<std::string>("b"));
            EXPECT_EQ(e.section_role, 5);
        } else {
            EXPECT_FALSE(e.chord_id);
            EXPECT_FALSE(e.section_id);
            EXPECT_EQ(e.section_role, kNoSectionRole);
        }
    }
}

// The notes are handed over out of order, three of them on one tick, so the result shows the sort
// as well as the length limit. The first bar now has a chord that ends at tick 1000, well before
// the bar does.
TEST(BassLineEvents, LengthStopsAtTheChordEndAndOrderIsTickThenPitch) {
    sequencer::Song song = late_chord_song();
    // Appended after a chord that starts later, so the chord list is not in time order. The note
    // at tick 0 must still find this chord.
    song.chords.push_back({"chord-c", "C", "user", 0, 1000, 1.0f, 0, 12, 0});
    BassLine line;
    line.notes = {line_note(0.25f, 0.25f, 1.0f, 0, 45),  // tick 480, pitch 45
                  line_note(0.0f, 1.0f, 1.0f, 0, 43),    // tick 0: held to the chord end
                  line_note(0.25f, 0.5f, 1.0f, 0, std::nullopt),
                  line_note(0.25f, 0.5f, 1.0f, 0, 41)};
    const std::vector<BassEvent> events =
        bass_line_events(song, line, bass_pattern_shaping(BassPattern::neutral), 1.0f);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].tick, 0u);
    // The note asks for 1.0 s, which is 1920 ticks, and the chord's end cuts it to 1000.
    EXPECT_EQ(events[0].duration_ticks, 1000u);
    EXPECT_EQ(events[0].chord_id, std::optional<std::string>("chord-c"));
    // Three notes on tick 480: the unpitched one first, then 41 and 45.
    EXPECT_EQ(events[1].pitch, std::nullopt);
    EXPECT_EQ(events[2].pitch, std::optional<std::uint8_t>(41));
    EXPECT_EQ(events[3].pitch, std::optional<std::uint8_t>(45));
    // The note of no length after its start still lasts one tick.
    EXPECT_EQ(events[3].duration_ticks, 1u);
}

// Sets the tick, length, pitch and role of an event and leaves the rest at its defaults.
BassEvent pitched(std::uint64_t tick, std::uint64_t duration, std::optional<std::uint8_t> pitch,
                  std::uint8_t role) {
    BassEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.pitch = pitch;
    e.role = role;
    return e;
}

// An approach note moves to a semitone below or above the root that follows, whichever is nearer
// to the pitch it had. With a root of 43, a 38 is 4 away from 42 and 6 away from 44, so it becomes
// 42. The remaining cases show when a note is left alone: too wide a gap, a following note that is
// no root, one without a pitch, or a first note that is no approach.
TEST(AimChromaticApproaches, NearestNeighbourOfTheNextRoot) {
    struct Case {
        const char* name;
        std::vector<BassEvent> events;
        std::vector<std::optional<std::uint8_t>> pitches;
    };
    const std::uint8_t a = kBassRoleApproach;
    const std::uint8_t r = kBassRoleRoot;
    const std::vector<Case> cases = {
        {"below the root", {pitched(0, 400, 38, a), pitched(480, 400, 43, r)}, {42, 43}},
        {"above the root", {pitched(0, 400, 50, a), pitched(480, 400, 43, r)}, {44, 43}},
        // 43 is one from both 42 and 44: the lower wins.
        {"tie", {pitched(0, 400, 43, a), pitched(480, 400, 43, r)}, {42, 43}},
        // The gap may reach half the length plus 2 ticks (200 + 2).
        {"gap at the limit", {pitched(0, 400, 38, a), pitched(602, 400, 43, r)}, {42, 43}},
        {"gap too wide", {pitched(0, 400, 38, a), pitched(603, 400, 43, r)}, {38, 43}},
        {"overlap", {pitched(0, 900, 38, a), pitched(480, 400, 43, r)}, {42, 43}},
        {"next is no root",
         {pitched(0, 400, 38, a), pitched(480, 400, 43, kBassRoleFifth)},
         {38, 43}},
        {"no approach", {pitched(0, 400, 38, kBassRoleOther), pitched(480, 400, 43, r)}, {38, 43}},
        {"unpitched root",
         {pitched(0, 400, 38, a), pitched(480, 400, std::nullopt, r)},
         {38, std::nullopt}},
        {"root 0", {pitched(0, 400, 20, a), pitched(480, 400, 0, r)}, {1, 0}},
        {"root 127", {pitched(0, 400, 20, a), pitched(480, 400, 127, r)}, {126, 127}},
        // Each pair sees the earlier pair's change.
        {"chain",
         {pitched(0, 400, 30, a), pitched(480, 400, 40, a), pitched(960, 400, 43, r)},
         {30, 42, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits the events in place, so it works on a copy and the table stays
        // constant.
        std::vector<BassEvent> events = c.events;
        aim_chromatic_approaches(events);
        ASSERT_EQ(events.size(), c.pitches.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ(events[i].pitch, c.pitches[i]) << i;
    }
}

// Gives the rock engine's settings with the bass pattern and phrase recipe chosen by the caller.
// The catalog recipe is cleared, because it would take the builder off the legacy road.
GrooveSettings legacy_settings(BassPattern pattern, std::uint8_t phrase_recipe) {
    const StyleManifest manifest = family_default_manifest(family_engine_row(StyleFamily::Rock));
    GrooveSettings settings;
    settings.feel = manifest.engine.groove_feel;
    settings.swing = manifest.engine.swing;
    settings.engine = manifest.engine;
    settings.engine.bass_pattern = pattern;
    settings.phrase_recipe = phrase_recipe;
    settings.catalog_recipe = StyleKind::NoStyle;
    return settings;
}

// Only the catalog road is held to the bass player's limits: a tempo
// ceiling below the song's tempo fails there and is never read on the
// legacy road, whose notes may leave the catalog register.
TEST(BuildBassScore, PlayabilityCheckOnlyOnTheCatalogRoad) {
    sequencer::Song song = slash_chart_in_three();
    // Faster than the ceiling of 100 BPM passed below, though well under 320, so only the first
    // half of the error's condition is broken.
    song.tempo_bpm = 140.0f;
    const GenerationOptions policy = bass_part_policy(default_generation_options());
    const auto catalog =
        build_bass_score(song, all_chords(song), catalog_test::style_settings(5), policy, 100.0f);
    ASSERT_FALSE(catalog);
    EXPECT_EQ(catalog.error().to_string(),
              "invalid generation options: playability tempo ceiling must cover the song tempo "
              "and be at most 320 BPM");
    // Gathered over all patterns, since a single pattern may well stay inside the register. One
    // note below 28 or above 55 is enough to show that the catalog range is not forced on the
    // legacy road.
    bool outside = false;
    for (std::uint8_t pattern = 0; pattern < kBassPatternCount; ++pattern) {
        const auto legacy = build_bass_score(
            song, all_chords(song),
            legacy_settings(static_cast<BassPattern>(pattern), kNoPhraseRecipe), policy, 100.0f);
        ASSERT_TRUE(legacy) << legacy.error().to_string();
        for (const BassEvent& e : *legacy) {
            if (e.pitch && (*e.pitch < 28 || *e.pitch > 55)) outside = true;
        }
    }
    EXPECT_TRUE(outside);
}

// The walking recipes' re-voicing fails above 65,536 notes: the score is
// then the error alone.
TEST(BuildBassScore, PhraseAnswerErrorEndsTheScore) {
    // Over 2100 bars the limit is passed only with an average of at least 32 notes a bar: 31 give
    // 65,100 notes and 32 give 67,200. Shortening the song or lowering the subdivision below can
    // therefore stop the error from arising.
    sequencer::Song song = catalog_test::bar_song(4, 4, 2100);
    GrooveSettings settings = legacy_settings(BassPattern::rock_eighth_drive, 12);
    settings.engine.subdivisions[0] = 8;
    const GenerationOptions policy = bass_part_policy(default_generation_options());
    const auto events = build_bass_score(song, all_chords(song), settings, policy, 320.0f);
    ASSERT_FALSE(events);
    // The inner bass line error must arrive unchanged inside the band error, and its text is
    // passed on without a prefix.
    EXPECT_EQ(events.error(), BandError::bass_line(BassLineError::no_position()));
    EXPECT_EQ(events.error().to_string(), "no bass position found");
}

// Trap's sustained notes, at 60 BPM with a ceiling of 320 BPM: the bass
// player's limits drop notes after placement, and the release afterwards
// holds each sustained note to 4 + 4 x 0.18 ms (5 ticks) before the next
// note up to its chord's end.
TEST(BuildBassScore, SustainReleasedAfterThePlayabilityPass) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 16);
    // At 60 BPM a second has 960 ticks, so the release of 4.72 ms is 4.53 ticks, which the check
    // below allows for as 5.
    song.tempo_bpm = 60.0f;
    const char* symbols[] = {"C", "G/B", "Am", "F"};
    for (std::size_t i = 0; i < song.chords.size(); ++i) song.chords[i].symbol = symbols[i % 4];
    GenerationOptions policy = bass_part_policy(default_generation_options());
    policy.bass_variation = 2;
    const GrooveSettings settings = catalog_test::style_settings(28);
    // Guards the premise of the test: if the recipe stopped asking for sustained notes, the gaps
    // below would mean nothing.
    ASSERT_EQ(catalog_groove_recipe(28).bass_articulation,
              static_cast<std::uint8_t>(BassArticulation::Sustain));
    const auto events = build_bass_score(song, all_chords(song), settings, policy, 320.0f);
    ASSERT_TRUE(events) << events.error().to_string();
    std::size_t held = 0;
    // Compares each note with the one after it. Writing the bound as i + 1 keeps it correct for an
    // empty score, where size minus one would wrap round.
    for (std::size_t i = 0; i + 1 < events->size(); ++i) {
        const BassEvent& e = (*events)[i];
        const BassEvent& next = (*events)[i + 1];
        // Chords last a bar; the next note may start on the chord's end.
        if (next.tick > (e.tick / 3840 + 1) * 3840 || next.tick <= e.tick) continue;
        // Counts the pairs that were really judged. For a note at tick 4000 the chord ends at
        // 7680, so a next note at 7680 still counts while one at 7700 is skipped, as are two notes
        // on one tick.
        ++held;
        EXPECT_GE(e.tick + e.duration_ticks, next.tick - 5) << i;
        // The note may reach the next one but not overlap it. Together with the line above, this
        // leaves a gap of 0 to 5 ticks.
        EXPECT_LE(e.tick + e.duration_ticks, next.tick) << i;
    }
    // At least as many pairs as the song has bars must have been judged, or the loop could pass by
    // skipping nearly everything.
    EXPECT_GE(held, 16u);
}

}  // namespace
}  // namespace arranger
